// SHELX instruction and result files (INS, RES).
#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/crystal/displacement.hpp"
#include "core/crystal/symop.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/listing.hpp"
#include "core/util/textutil.hpp"

namespace cif_frm {

namespace {

constexpr const char* kShelxKeywords[] = {
    "titl", "cell", "zerr", "latt", "symm", "sfac", "unit", "fvar", "affi", "devi", "hkl ", "wght", "exti", "omit", "merg",
    "l.s.", "fmed", "plan", "exyz", "eadp", "sump", "rem ", "list", "fmap", "hklf", "mole", "afix", "dfix", "bond", "bloc",
    "anis", "size", "conf", "eqiv", "htab", "acta", "dang", "isor", "resi", "part", "disp", "end ", "bind", "free", "slim",
    "temp", "wpdb", "grid", "hfix", "rtab", "mpla", "sadi", "same", "flat", "chiv", "bump", "conn", "swat", "delu", "simu",
    "damp", "defs", "spec", "shel", "time", "more", "laue", "twin", "basf", "move", "cgls", "frag", "fend"};

constexpr int kCell = 2, kLatt = 4, kSymm = 5, kSfac = 6, kEnd = 42;
constexpr std::size_t kMaxNumbers = 50;
constexpr int kMaxOperators = 192;

int keyword_number(std::string_view word) {
    for (std::size_t i = 0; i < std::size(kShelxKeywords); ++i)
        if (textutil::equal_ignore_case(textutil::trim_right(kShelxKeywords[i]), word)) return static_cast<int>(i) + 1;
    return 0;
}

constexpr float kEightPi2 = 78.95684f;

float mod10(float v) { return std::fmod(v, 10.0f); }

}  // namespace

void read_shelx_ins(TEXT_SOURCE& source, AtomList& atoms, CELL_TYPE& cell, bool keep_cell, SPACEG_TYPE& group,
                    ERROR_TYPE& err) {
    errormod::error_clear(err);
    group = SPACEG_TYPE{};
    atoms.clear();
    std::vector<spginfom::symmetry_operator> ops(1);
    spginfom::parse_symop("x,y,z", ops[0]);
    char letter = 'P';
    int centro = 1;
    bool too_many = false;
    std::vector<int> sfac;
    bool cell_read = false;
    unit_cell::Cell6 params{};
    CELL_TYPE file_cell = cell;
    int riding = -1;

    std::string line;
    bool continued = false;
    int keyword = 0;
    std::string word;
    std::vector<float> numbers;
    std::vector<int> whole;
    std::vector<std::string> sfac_words;
    while (next_line(source, line, 80)) {
        blank_controls(line);
        if (!continued && (line.rfind("REM", 0) == 0 || line.rfind("rem", 0) == 0 || line.rfind("Rem", 0) == 0 ||
                           (!line.empty() && line[0] == '!')))
            continue;
        if (const std::size_t bang = line.find('!'); bang != std::string::npos) line.resize(bang);
        std::string rest = trimmed(line);
        if (rest.empty()) continue;
        if (!continued) {
            const std::size_t sp = rest.find(' ');
            word = rest.substr(0, sp);
            rest = sp == std::string::npos ? std::string() : trimmed(rest.substr(sp));
            keyword = keyword_number(word);
            numbers.clear();
            whole.clear();
            sfac_words.clear();
        }
        continued = !rest.empty() && rest.back() == '=';
        if (continued) rest = trimmed(rest.substr(0, rest.size() - 1));
        if (keyword == 0) {
            std::vector<int> ints;
            const std::vector<float> v = numbers_of(rest, &ints);
            for (std::size_t i = 0; i < v.size() && numbers.size() < kMaxNumbers; ++i) {
                numbers.push_back(v[i]);
                whole.push_back(ints[i]);
            }
            if (continued) continue;
            const std::size_t n = numbers.size();
            if (n < 4 || whole[0] < 1 || whole[0] > static_cast<int>(sfac.size())) continue;
            atom_basic::ATOM_TYPE a;
            a.label = word.substr(0, atom_basic::kLabelLength);
            a.element_index = sfac[static_cast<std::size_t>(whole[0] - 1)];
            a.x = mod10(numbers[1]);
            a.y = mod10(numbers[2]);
            a.z = mod10(numbers[3]);
            const int z = atom_basic::atom_element_number(a);
            a.occupancy = n >= 5 ? std::fabs(mod10(numbers[4])) : 1.0f;
            if (n <= 5) {
                a.b_iso = atomlist::default_b_of_z(z);
            } else if (n <= 9) {
                const float u = numbers[5];
                if (u >= 0.0f) {
                    a.b_iso = kEightPi2 * u;
                    riding = static_cast<int>(atoms.size());
                } else {
                    a.b_iso = riding >= 0 ? std::fabs(u * atoms[static_cast<std::size_t>(riding)].b_iso) : 0.0f;
                }
            } else {
                if (cell_read) unit_cell::cell_init_from_parameters(file_cell, params);
                const unit_cell::Cell6 r = unit_cell::reciprocal_cell_parameters(unit_cell::cell_get_parameters(file_cell));
                const displacement::Tensor6 u{numbers[5], numbers[6], numbers[7], numbers[10], numbers[9], numbers[8]};
                a.beta = displacement::u_to_beta(u, file_cell.recip_metric, {r[0], r[1], r[2]});
                a.b_iso = displacement::b_equivalent(a.beta, file_cell.metric);
                riding = static_cast<int>(atoms.size());
            }
            atoms.push_back(a);
        } else if (keyword == kCell) {
            const std::vector<float> v = numbers_of(rest);
            if (v.size() >= 7) {
                std::copy(v.begin() + 1, v.begin() + 7, params.begin());
                cell_read = true;
                unit_cell::cell_init_from_parameters(file_cell, params);
            }
        } else if (keyword == kLatt) {
            std::vector<int> ints;
            const std::vector<float> v = numbers_of(rest, &ints);
            int n = v.empty() ? 0 : ints[0];
            centro = n >= 1 ? 1 : 0;
            if (n < 1) n = -n;
            static constexpr char kLetters[] = {'P', 'I', 'R', 'F', 'A', 'B', 'C'};
            if (n >= 1 && n <= 7) letter = kLetters[n - 1];
        } else if (keyword == kSymm) {
            if (static_cast<int>(ops.size()) >= kMaxOperators) {
                too_many = true;
                continue;
            }
            spginfom::symmetry_operator op;
            int errors = 0;
            spginfom::parse_symop(textutil::lower_case(rest), op, &errors);
            ops.push_back(op);
        } else if (keyword == kSfac) {
            for (const std::string& w : words_of(rest))
                if (sfac_words.size() < kMaxNumbers) sfac_words.push_back(w);
            if (continued) continue;
            for (const std::string& w : sfac_words)
                if (const int e = elements::element_entry_of_symbol(w)) sfac.push_back(e);
        } else if (keyword == kEnd) {
            break;
        }
    }

    int count = static_cast<int>(ops.size());
    const int centring = letter == 'P' ? 1 : letter == 'R' ? 3 : letter == 'F' ? 4 : 2;
    const int expanded = count * (centro == 1 ? 2 : 1) * centring;
    bool found = false;
    if (too_many || expanded > kMaxOperators) {
        errormod::error_set_warning(err, "More than 192 symmetry operators: the space group is not set");
    } else {
        spginfom::expand_symops_latt(ops, count, centro, letter);
        spginfom::get_spacegroup(group, found, std::nullopt, std::nullopt, &ops);
    }
    if (!found) spginfom::set_spacegroup(group);

    if (atoms.empty()) {
        errormod::error_set(err, "No coordinates available");
        return;
    }
    if (cell_read) {
        CELL_TYPE read;
        unit_cell::cell_init_from_parameters(read, params);
        if (keep_cell) atomlist::atoms_to_cell_frame(atoms, read, cell);
        else cell = read;
    }
}

std::string shelx_text(const AtomList& atoms, const BondList& bonds, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                       float wavelength, const ElementList& content_in, const std::string& title,
                       const std::string& program, const std::string& date) {
    std::string out = "REM\nREM Shelx file produced by " + trimmed(program) + " on " +
                      (date.empty() ? textutil::format_date() : date) + "\nREM\n";
    out += "TITL " + trimmed(title) + "\n";
    const auto p = unit_cell::cell_get_parameters(cell);
    out += "CELL " + fmt_f(wavelength, 10, 5) + fmt_f(p[0], 10, 5) + fmt_f(p[1], 10, 5) + fmt_f(p[2], 10, 5) +
           fmt_f(p[3], 9, 3) + fmt_f(p[4], 9, 3) + fmt_f(p[5], 9, 3) + "\n";
    const int z = atomlist::phase_formula_counts(atoms, std::max(group.n_operators, 1));
    const auto e = unit_cell::cell_get_esds(cell);
    out += "ZERR " + fmt_f(z, 10, 2) + fmt_f(e[0], 10, 5) + fmt_f(e[1], 10, 5) + fmt_f(e[2], 10, 5) +
           fmt_f(e[3], 9, 3) + fmt_f(e[4], 9, 3) + fmt_f(e[5], 9, 3) + "\n";
    std::ostringstream symm;
    spginfom::write_shelx_symm(group, symm);
    out += symm.str();

    // The scattering types: the cell content, or (when it is empty) the
    // elements of the atoms, so that no atom is left out.
    struct Type {
        int z;
        float count;
    };
    std::vector<Type> content;
    for (const auto& c : content_in) content.push_back({c.atomic_number, c.number_in_cell});
    if (content.empty()) {
        const int m = std::max(group.n_operators, 1);
        for (const auto& a : atoms) {
            const int za = atom_basic::atom_element_number(a);
            auto it = std::find_if(content.begin(), content.end(), [&](const Type& t) { return t.z == za; });
            if (it == content.end()) content.push_back({za, 0.0f}), it = content.end() - 1;
            it->count += a.occupancy * a.doc_factor * static_cast<float>(m);
        }
    }
    std::vector<Type> types;
    for (int first : {6, 1})
        for (const auto& c : content)
            if (c.z == first) {
                types.push_back(c);
                break;
            }
    for (const auto& c : content)
        if (c.z != 6 && c.z != 1) types.push_back(c);
    const bool hydrogen = std::any_of(types.begin(), types.end(), [](const Type& t) { return t.z == 1; });
    if (!types.empty()) {
        std::string sfac = "SFAC ", unit = "UNIT ";
        for (const auto& t : types) {
            const int entry = t.z >= 0 && t.z < static_cast<int>(elements::z_index.size()) ? elements::z_index[static_cast<std::size_t>(t.z)] : 0;
            std::string symbol = entry > 0 ? elements::element_symbol(entry) : std::string("?");
            sfac += std::string(symbol.size() < 8 ? 8 - symbol.size() : 0, ' ') + symbol;
            unit += fmt_i(std::lround(t.count), 8);
        }
        out += sfac + "\n" + unit + "\n";
    }
    out += "ACTA\nCONF\n";
    if (hydrogen) out += "HTAB\nBOND $H\n";
    out += "L.S.       5\nWGHT     0.1\nFMAP       2\nPLAN      25\nFVAR     1.0\n";

    const unit_cell::Cell6 r = unit_cell::reciprocal_cell_parameters(p);
    auto sfac_number = [&](const atom_basic::ATOM_TYPE& a) {
        const int za = atom_basic::atom_element_number(a);
        int best = 1, diff = 1 << 30;
        for (std::size_t k = 0; k < types.size(); ++k)
            if (std::abs(types[k].z - za) < diff) {
                diff = std::abs(types[k].z - za);
                best = static_cast<int>(k) + 1;
            }
        return best;
    };
    auto atom_line = [&](const atom_basic::ATOM_TYPE& a) {
        std::string label = a.label.substr(0, std::min<std::size_t>(4, a.label.size()));
        label.resize(4, ' ');
        std::string line = label + fmt_i(sfac_number(a), 5) + fmt_f(a.x, 10, 5) + fmt_f(a.y, 10, 5) +
                           fmt_f(a.z, 10, 5) + fmt_f(10.0f + a.occupancy * a.doc_factor, 10, 5);
        if (a.beta[0] > 0.0f) {
            const auto u = displacement::beta_to_u(a.beta, cell.recip_metric, {r[0], r[1], r[2]});
            line += fmt_f(u[0], 10, 5) + fmt_f(u[1], 10, 5) + " =\n      " + fmt_f(u[2], 10, 5) + fmt_f(u[5], 10, 5) +
                    fmt_f(u[4], 10, 5) + fmt_f(u[3], 10, 5);
        } else {
            line += fmt_f(displacement::b_to_u(a.b_iso), 10, 5);
        }
        out += line + "\n";
    };
    // Every atom is written: each heavier atom followed by the hydrogen
    // atoms bonded to it, then any hydrogen (or element-less) atom left.
    const int n = static_cast<int>(atoms.size());
    std::vector<bool> written(atoms.size(), false);
    for (int i = 0; i < n; ++i) {
        const auto& a = atoms[static_cast<std::size_t>(i)];
        if (atom_basic::atom_element_number(a) < 2) continue;
        atom_line(a);
        written[static_cast<std::size_t>(i)] = true;
        if (!hydrogen) continue;
        for (const auto& b : bonds) {
            int h = b.atom1 == i + 1 ? b.atom2 : (b.atom2 == i + 1 ? b.atom1 : 0);
            if (h < 1 || h > n || written[static_cast<std::size_t>(h - 1)]) continue;
            if (atom_basic::atom_element_number(atoms[static_cast<std::size_t>(h - 1)]) != 1) continue;
            atom_line(atoms[static_cast<std::size_t>(h - 1)]);
            written[static_cast<std::size_t>(h - 1)] = true;
        }
    }
    for (int i = 0; i < n; ++i)
        if (!written[static_cast<std::size_t>(i)]) atom_line(atoms[static_cast<std::size_t>(i)]);
    return out + "END\n";
}

}  // namespace cif_frm
