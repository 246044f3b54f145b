// SHELX instruction and result files (INS, RES).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/crystal/cell_check.hpp"
#include "core/crystal/displacement.hpp"
#include "core/crystal/symop.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/listing.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace structure_formats {

namespace {

// Reads a SHELX instruction file into atoms, cell and space group, and writes a structure as such
// a file. The reader gathers continued lines under one keyword: SFAC types and FVAR values must
// stand before the atoms that refer to them, while the symmetry operators are expanded after END.
// An error leaves the atom list empty and the caller's cell as it was. The writer settles the list
// of scattering types first, because SFAC, UNIT and the type number on the atom lines all follow
// its order.
constexpr const char* kShelxKeywords[] = {
    "titl", "cell", "zerr", "latt", "symm", "sfac", "unit", "fvar", "affi", "devi", "hkl ", "wght", "exti", "omit", "merg",
    "l.s.", "fmed", "plan", "exyz", "eadp", "sump", "rem ", "list", "fmap", "hklf", "mole", "afix", "dfix", "bond", "bloc",
    "anis", "size", "conf", "eqiv", "htab", "acta", "dang", "isor", "resi", "part", "disp", "end ", "bind", "free", "slim",
    "temp", "wpdb", "grid", "hfix", "rtab", "mpla", "sadi", "same", "flat", "chiv", "bump", "conn", "swat", "delu", "simu",
    "damp", "defs", "spec", "shel", "time", "more", "laue", "twin", "basf", "move", "cgls", "frag", "fend",
    // Instructions of later SHELXL versions, read over like the others.
    "rigu", "ncsy", "abin", "ansc", "ansr", "twst", "xnpd", "stir", "neut", "elec", "wigl", "bede", "lone"};

// These are 1-based positions in kShelxKeywords, as keyword_number returns them: "cell" is second
// and "end " forty-second. New words belong behind "end ", or the constants must move with the
// table.
constexpr int kCell = 2, kLatt = 4, kSymm = 5, kSfac = 6, kFvar = 8, kEnd = 42;
// Limits the numbers kept for one atom and the words kept for one SFAC instruction, continuation
// lines included; what exceeds it is dropped.
constexpr std::size_t kMaxNumbers = 50;
constexpr int kMaxOperators = 192;

// The whole word must match, after the blanks that pad short entries are removed, so END finds
// "end ". A result of 0 sends the line to the atom branch of the reader.
int keyword_number(std::string_view word) {
    for (std::size_t i = 0; i < std::size(kShelxKeywords); ++i)
        if (textutil::equal_ignore_case(textutil::trim_right(kShelxKeywords[i]), word)) return static_cast<int>(i) + 1;
    return 0;
}

// Takes off the 10 that marks a parameter as fixed: 10.25 gives 0.25 and 11.0 gives 1.0. fmod
// keeps the sign, so -10.25 gives -0.25.
float mod10(float v) { return std::fmod(v, 10.0f); }

// A word written as a whole number (the scattering-type number of an atom).
bool whole_word(std::string_view w) {
    // An optional sign is stepped over, and a sign alone is refused. "1" and "+2" pass; "1.5" and
    // "C1" do not.
    std::size_t i = !w.empty() && (w[0] == '+' || w[0] == '-') ? 1 : 0;
    if (i >= w.size()) return false;
    for (; i < w.size(); ++i)
        if (w[i] < '0' || w[i] > '9') return false;
    return true;
}

bool number_word(const std::string& w) {
    float v = 0;
    int used = 0;
    // The number must reach the end of the word, so that a word with merely a numeric start still
    // counts as a type name in SFAC.
    return textutil::parse_real(w, v, &used) == 0 && used == static_cast<int>(w.size());
}

// A parameter written as 10 m + p with |10 m + p| > 15: p times free
// variable m (p (1 - fv(m)) when negative).  False when FVAR gives no
// variable m; `m` receives its number.
bool free_variable_value(float x, const std::vector<float>& fvar, float& value, int& m) {
    const float a = std::fabs(x);
    // Adding 5 rounds to the nearest m and leaves p between -5 and 5: 31 gives q = 3.6, m = 3 and
    // p = 1. With fv(3) = 0.7, 31 yields 0.7 and -31 yields 0.3, the usual way to let two disorder
    // parts share one occupancy.
    const float q = (a + 5.0f) / 10.0f;
    m = q < 1.0e8f ? static_cast<int>(q) : 100000000;  // beyond any FVAR (and no overflow)
    const float p = a - 10.0f * static_cast<float>(m);
    // m is set before this test, so the caller can name the absent variable in its message.
    if (m < 1 || m > static_cast<int>(fvar.size())) return false;
    const float fv = fvar[static_cast<std::size_t>(m - 1)];
    value = x > 0 ? p * fv : p * (1.0f - fv);
    return true;
}

}  // namespace

// Works in three stages: the line loop, the checks for END and CELL, then symmetry and cell. group
// is reset before anything is read, whereas cell is written in the last step. With keep_cell, cell
// must come in holding the axes in which the atoms are wanted.
void read_shelx_ins(TEXT_SOURCE& source, AtomList& atoms, CELL_TYPE& cell, bool keep_cell, SPACEG_TYPE& group,
                    ERROR_TYPE& err) {
    errormod::error_clear(err);
    group = SPACEG_TYPE{};
    atoms.clear();
    // The list starts with the identity, which SYMM instructions leave unsaid.
    std::vector<spginfom::symmetry_operator> ops(1);
    spginfom::parse_symop("x,y,z", ops[0]);
    // These defaults equal LATT 1, primitive with a centre of symmetry, which SHELX assumes when
    // LATT is absent.
    char letter = 'P';
    int centro = 1;
    bool too_many = false;
    std::vector<int> sfac;
    std::vector<std::string> sfac_names;
    std::vector<float> fvar;
    bool cell_read = false;
    bool end_seen = false;
    bool other_instruction = false;
    int line_no = 0, first_line = 0;
    const std::string name = trimmed(source.name());
    auto fail = [&](int at, const std::string& what) {
        errormod::error_set(err, line_error(at) + " in file " + name + ": " + what);
        atoms.clear();
    };
    unit_cell::Cell6 params{};
    // A working copy for the displacement conversions, so that the caller's cell stays unchanged
    // until the read has succeeded.
    CELL_TYPE file_cell = cell;
    // Index of the last atom that brought its own displacement value; -1 while there is none.
    int riding = -1;

    std::string line;
    // True while the previous line ended in "=". The keyword, word and lists below then carry over
    // from the first line of the instruction.
    bool continued = false;
    int keyword = 0;
    std::string word;
    std::vector<float> numbers;
    std::vector<int> whole;
    std::vector<std::string> sfac_words;
    while (next_line(source, line, 80)) {
        ++line_no;
        textutil::blank_nonprintable(line);
        // A comment: REM, in any case as every keyword, or "!" first.
        if (!continued && (textutil::starts_with_ignore_case(line, "REM") || (!line.empty() && line[0] == '!')))
            continue;
        // Trailing comments are cut before the test for "=", which would otherwise not be the last
        // character.
        if (const std::size_t bang = line.find('!'); bang != std::string::npos) line.resize(bang);
        std::string rest = trimmed(line);
        if (rest.empty()) continue;
        const bool starts_instruction = !continued;
        if (!continued) {
            first_line = line_no;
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
            // An atom line: a label, then its scattering-type number written
            // as a whole number; any other line is an instruction this
            // reader does not know, and is read over.
            if (starts_instruction) {
                // Decided on the first line alone: "C1 1 0.1 0.2 0.3" starts an atom because 1 is
                // a whole number, while "DFIX_A 1.5 C1 C2" does not.
                const std::vector<std::string> w = words_of(rest);
                other_instruction = w.empty() || !whole_word(w[0]);
            }
            if (other_instruction) continue;  // its continuation lines too
            std::vector<int> ints;
            const std::vector<float> v = numbers_of(rest, &ints);
            for (std::size_t i = 0; i < v.size() && numbers.size() < kMaxNumbers; ++i) {
                // The two lists grow in step, so whole[i] is the integer reading of numbers[i].
                numbers.push_back(v[i]);
                whole.push_back(ints[i]);
            }
            if (continued) continue;
            // The order is type, x, y, z, occupancy, then one U or the six values U11 U22 U33 U23
            // U13 U12. So 4 or 5 numbers carry no displacement, 6 to 9 are read as isotropic, 11
            // or more as anisotropic, and 10 falls one short.
            const std::size_t n = numbers.size();
            if (n < 4) {
                fail(first_line, "atom " + word + " has no three coordinates");
                return;
            }
            if (n == 10) {
                fail(first_line, "atom " + word + " has five of its six anisotropic displacement parameters");
                return;
            }
            // The type is a 1-based position in the SFAC list read so far, which is why SFAC has
            // to come before the atoms.
            if (whole[0] < 1 || whole[0] > static_cast<int>(sfac.size())) {
                fail(first_line, "atom " + word + " has scattering type " + std::to_string(whole[0]) + ", but SFAC " +
                                     (sfac.empty() ? std::string("names none")
                                                   : "names " + std::to_string(sfac.size())));
                return;
            }
            atom_basic::ATOM_TYPE a;
            a.label = word.substr(0, atom_basic::kLabelLength);
            a.element_index = sfac[static_cast<std::size_t>(whole[0] - 1)];
            // A SFAC word that was no element kept its place with entry 0, so that the types after
            // it keep their numbers; it is an error just when an atom uses it.
            if (a.element_index == 0) {
                fail(first_line, "atom " + word + " has scattering type " + std::to_string(whole[0]) + ", '" +
                                     sfac_names[static_cast<std::size_t>(whole[0] - 1)] + "', which is no element");
                return;
            }
            // Values above 15 in size are tied to free variables (10 m + p).
            bool unknown_variable = false;
            // Up to 15 in size a value is literal, less a fixing 10: an occupancy of 10.5 becomes
            // 0.5. Beyond that, 21 means 1 times free variable 2. The flag keeps a second unknown
            // variable from replacing the first message, and the test after the occupancy ends the
            // read.
            auto value = [&](float x, const char* what, bool fixed_mod10) {
                if (std::fabs(x) <= 15.0f) return fixed_mod10 ? mod10(x) : x;
                float out = 0;
                int m = 0;
                if (!free_variable_value(x, fvar, out, m) && !unknown_variable) {
                    unknown_variable = true;
                    fail(first_line, "the " + std::string(what) + " " + numfmt::short_real(x, 6) + " of atom " + word +
                                         " names free variable " + std::to_string(m) + ", but FVAR gives " +
                                         std::to_string(fvar.size()));
                }
                return out;
            };
            // Braces evaluate left to right: x, y, z are read in file order.
            atom_basic::atom_set_position(a, {value(numbers[1], "x", true), value(numbers[2], "y", true),
                                              value(numbers[3], "z", true)});
            const int z = atom_basic::atom_element_number(a);
            a.occupancy = n >= 5 ? std::fabs(value(numbers[4], "occupancy", true)) : 1.0f;
            if (unknown_variable) return;
            if (n <= 5) {
                a.b_iso = atomlist::default_b_of_z(z);
            } else if (n <= 9) {
                const float u = numbers[5];
                // A negative U is a multiple of the value of an earlier atom: -1.2 after an atom
                // with B = 3.0 gives 3.6. Such atoms leave riding alone, so several hydrogens in a
                // row refer to the same parent.
                if (u >= 0.0f) {
                    a.b_iso = displacement::u_to_b(u);
                    // The size before push_back is the index this atom is about to get.
                    riding = static_cast<int>(atoms.size());
                } else {
                    a.b_iso = riding >= 0 ? std::fabs(u * atoms[static_cast<std::size_t>(riding)].b_iso) : 0.0f;
                }
            } else {
                if (cell_read) unit_cell::cell_init_from_parameters(file_cell, params);
                // Beta depends on the reciprocal lengths and metric of the axes the U values refer
                // to, hence the file's own cell and not the caller's.
                const unit_cell::Cell6 r = unit_cell::reciprocal_cell_parameters(unit_cell::cell_get_parameters(file_cell));
                // The tensor is filled as 11, 22, 33, 12, 13, 23 while the file gives 23, 13, 12
                // last, so the final three indices run backwards. shelx_text makes the same swap.
                const displacement::Tensor6 u{numbers[5], numbers[6], numbers[7], numbers[10], numbers[9], numbers[8]};
                a.beta = displacement::u_to_beta(u, file_cell.recip_metric, {r[0], r[1], r[2]});
                a.b_iso = displacement::b_equivalent(a.beta, file_cell.metric);
                riding = static_cast<int>(atoms.size());
            }
            atoms.push_back(a);
        } else if (keyword == kCell) {
            const std::vector<float> v = numbers_of(rest);
            if (v.size() < 7) {
                fail(first_line, "CELL needs the wavelength and six cell parameters");
                return;
            }
            // The first number is the wavelength, which is skipped.
            std::copy(v.begin() + 1, v.begin() + 7, params.begin());
            if (const std::string fault = unit_cell::cell_parameters_fault(params); !fault.empty()) {
                fail(first_line, "the cell is no unit cell (" + fault + ")");
                return;
            }
            cell_read = true;
            unit_cell::cell_init_from_parameters(file_cell, params);
        } else if (keyword == kFvar) {
            // Values from several FVAR instructions join one list, so variable numbers run on from
            // one to the next.
            for (float f : numbers_of(rest)) fvar.push_back(f);
        } else if (keyword == kLatt) {
            std::vector<int> ints;
            const std::vector<float> v = numbers_of(rest, &ints);
            int n = v.empty() ? 0 : ints[0];
            centro = n >= 1 ? 1 : 0;
            if (n < 1) n = -n;
            static constexpr char kLetters[] = {'P', 'I', 'R', 'F', 'A', 'B', 'C'};
            if (n >= 1 && n <= 7) letter = kLetters[n - 1];
        } else if (keyword == kSymm) {
            // Operators beyond the limit are dropped, and too_many then withholds the space group
            // rather than deriving it from a partial list.
            if (static_cast<int>(ops.size()) >= kMaxOperators) {
                too_many = true;
                continue;
            }
            spginfom::symmetry_operator op;
            int errors = 0;
            spginfom::parse_symop(textutil::lower_case(rest), op, &errors);
            ops.push_back(op);
        } else if (keyword == kSfac) {
            // Words are gathered until the last continuation line. "SFAC C H O" gives three types,
            // whereas "SFAC C 2.31 20.84 =" with more numbers below gives just C.
            for (const std::string& w : words_of(rest))
                if (sfac_words.size() < kMaxNumbers) sfac_words.push_back(w);
            if (continued) continue;
            // Element symbols, each possibly followed by the numbers of its
            // scattering factor; a word that is neither keeps its place as
            // a type that is no element.
            for (const std::string& w : sfac_words) {
                if (number_word(w)) continue;
                sfac.push_back(elements::element_entry_of_symbol(w));
                sfac_names.push_back(w);
            }
        } else if (keyword == kEnd) {
            // Reading stops here, so whatever a result file holds after END, such as difference
            // peaks, does not become atoms.
            end_seen = true;
            break;
        }
    }
    if (!end_seen) {
        // Atoms may have been left out of a file cut short.
        errormod::error_set(err, "File " + name + " ends at " + textutil::line_ref(line_no) +
                                     " before its END instruction: it may be cut short");
        atoms.clear();
        return;
    }
    if (!cell_read) {
        errormod::error_set(err, "File " + name + " has no CELL instruction");
        atoms.clear();
        return;
    }

    int count = static_cast<int>(ops.size());
    const int centring = letter == 'P' ? 1 : letter == 'R' ? 3 : letter == 'F' ? 4 : 2;
    // Operators read, times 2 for a centre, times the lattice points per cell: 24 operators with a
    // centre and F centring give 24 x 2 x 4 = 192, which still fits the limit.
    const int expanded = count * (centro == 1 ? 2 : 1) * centring;
    bool found = false;
    if (too_many || expanded > kMaxOperators) {
        errormod::error_set_warning(err, "More than 192 symmetry operators: the space group is not set");
    } else {
        spginfom::expand_symops_latt(ops, count, centro, letter);
        spginfom::get_spacegroup(group, found, std::nullopt, std::nullopt, &ops);
    }
    // Reached both when the search was left out and when it found no group.
    if (!found) spginfom::set_spacegroup(group);

    if (atoms.empty()) {
        errormod::error_set(err, "No coordinates available");
        return;
    }
    if (cell_read) {
        CELL_TYPE read;
        unit_cell::cell_init_from_parameters(read, params);
        // Either the atoms are re-expressed on the caller's axes, or the caller's cell is replaced
        // by that of the file; doing both would leave atoms and cell in different frames.
        if (keep_cell) atomlist::atoms_to_cell_frame(atoms, read, cell);
        else cell = read;
    }
}

// SHELXL expects TITL, CELL, ZERR, LATT, SYMM, SFAC and UNIT in this order ahead of the other
// instructions, and the atoms come after FVAR, so the appends below must not be rearranged. An
// empty date is replaced by that of format_date.
std::string shelx_text(const AtomList& atoms, const BondList& bonds, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                       float wavelength, const ElementList& content_in, const std::string& title,
                       const std::string& program, const std::string& date) {
    std::string out = "REM\nREM Shelx file produced by " + trimmed(program) + " on " +
                      (date.empty() ? listingmod::format_date() : date) + "\nREM\n";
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
            // push_back may move the storage and invalidate the iterator, so it is taken anew.
            if (it == content.end()) content.push_back({za, 0.0f}), it = content.end() - 1;
            // Atoms per cell from one site: full occupancy, a doc_factor of 0.5 and 8 operators
            // add 1.0 x 0.5 x 8 = 4.
            it->count += a.occupancy * a.doc_factor * static_cast<float>(m);
        }
    }
    std::vector<Type> types;
    // Carbon goes first and hydrogen second, the rest in their given order: O, H, C becomes C, H,
    // O.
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
            // An atomic number outside z_index, or one without an entry, is written as "?", which
            // keeps the SFAC and UNIT columns equal in number.
            const int entry = t.z >= 0 && t.z < static_cast<int>(elements::z_index.size()) ? elements::z_index[static_cast<std::size_t>(t.z)] : 0;
            std::string symbol = entry > 0 ? elements::element_symbol(entry) : std::string("?");
            // Right-aligned in eight columns, the width of the counts, so that each symbol stands
            // above its UNIT value.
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
        // An exact match has difference 0 and wins. An element that is not listed takes the type
        // nearest in atomic number, the earlier one on a tie: nitrogen among C, H, O is one away
        // from both C and O and gets C.
        int best = 1, diff = 1 << 30;
        for (std::size_t k = 0; k < types.size(); ++k)
            if (std::abs(types[k].z - za) < diff) {
                diff = std::abs(types[k].z - za);
                best = static_cast<int>(k) + 1;
            }
        return best;
    };
    auto atom_line = [&](const atom_basic::ATOM_TYPE& a) {
        // SHELX atom names have at most four characters; longer labels are cut and shorter ones
        // padded to keep the columns.
        std::string label = a.label.substr(0, std::min<std::size_t>(4, a.label.size()));
        label.resize(4, ' ');
        // Adding 10 holds the occupancy fixed in refinement. A product of 1 is written as
        // 11.00000, which mod10 in the reader turns back into 1.
        std::string line = label + fmt_i(sfac_number(a), 5) + fmt_f(a.x, 10, 5) + fmt_f(a.y, 10, 5) +
                           fmt_f(a.z, 10, 5) + fmt_f(10.0f + a.occupancy * a.doc_factor, 10, 5);
        // A positive first beta marks an anisotropic atom. U11 and U22 end the first line and U33,
        // U23, U13, U12 follow after "=". When the numbers fit their fields the first line has 71
        // characters; all six values would exceed the 80 that SHELX reads.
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
    // Marks the atoms already put out, so that a hydrogen bonded to two heavier atoms appears
    // once, behind the first of them.
    std::vector<bool> written(atoms.size(), false);
    for (int i = 0; i < n; ++i) {
        const auto& a = atoms[static_cast<std::size_t>(i)];
        if (atom_basic::atom_element_number(a) < 2) continue;
        atom_line(a);
        written[static_cast<std::size_t>(i)] = true;
        // Without hydrogen among the types, hydrogen atoms are not placed behind their parents but
        // left to the last loop.
        if (!hydrogen) continue;
        for (const auto& b : bonds) {
            // h is the 1-based other end of the bond, or 0 when the bond does not touch atom i.
            int h = b.atom1 == i + 1 ? b.atom2 : (b.atom2 == i + 1 ? b.atom1 : 0);
            if (h < 1 || h > n || written[static_cast<std::size_t>(h - 1)]) continue;
            if (atom_basic::atom_element_number(atoms[static_cast<std::size_t>(h - 1)]) != 1) continue;
            atom_line(atoms[static_cast<std::size_t>(h - 1)]);
            written[static_cast<std::size_t>(h - 1)] = true;
        }
    }
    // Picks up what has no heavier partner, such as the two atoms of an H2 molecule.
    for (int i = 0; i < n; ++i)
        if (!written[static_cast<std::size_t>(i)]) atom_line(atoms[static_cast<std::size_t>(i)]);
    return out + "END\n";
}

}  // namespace structure_formats
