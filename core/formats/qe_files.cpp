// Quantum ESPRESSO: the structure of a pw.x listing, and a pw.x input file.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/formats/qe_pseudo_table.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/textutil.hpp"
#include "core/numerics/angles.hpp"

namespace structure_formats {

using qe_pseudo_table::kPseudoTable;

namespace {

// Recognises and reads a structure in a pw.x listing, and writes a pw.x input for a structure. The
// reader walks the listing once as a small state machine: lattice index and celldm give a first
// cell, later vector and position blocks replace earlier ones, and the cell and fractional
// positions are settled after the last line. The writer picks ibrav and the cell keys by crystal
// system and takes cut-offs and file names from the pseudopotential table. kBohr, the Bohr radius
// in Angstrom, converts the listing's lengths.
constexpr float kBohr = 0.52917725f;

// Takes the second, fourth and sixth words, as in "celldm(1)= 10.2 celldm(2)= 0.0 celldm(3)= 1.6",
// where names and values alternate. A missing, unreadable or non-finite value gives false, and out
// may then be partly filled.
bool reals_at_words(const std::string& line, float (&out)[3]) {
    const std::vector<std::string> w = words_of(line);
    for (int i = 0; i < 3; ++i) {
        const std::size_t k = static_cast<std::size_t>(2 * i + 1);
        int used = 0;
        if (k >= w.size() || textutil::parse_real(w[k], out[i], &used) != 0 || !std::isfinite(out[i])) return false;
    }
    return true;
}

// A cosine rounded to just beyond 1 in size would make acos return NaN; the clamp keeps the angle
// within 0 to 180 degrees.
float acos_deg(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)) * numutil::kRadToDegShort<float>; }

// d[0] is a in bohr, d[1] and d[2] are the ratios b/a and c/a, and d[3] to d[5] are cosines. For
// ibrav 4 with d[0] = 10 and d[2] = 1.6 the lengths are 10, 10 and 16 bohr, thus 5.292, 5.292 and
// 8.467 Angstrom, with angles 90, 90 and 120.
unit_cell::Cell6 cell_from_celldm(int ibrav, const float (&d)[6]) {
    const float a = d[0];
    // An ibrav without a case below, 0 among them, keeps these raw values; zeros among them make
    // usable refuse the cell.
    unit_cell::Cell6 p{a, d[1], d[2], d[3], d[4], d[5]};
    switch (ibrav) {
        case 1: case 2: case 3: p = {a, a, a, 90, 90, 90}; break;
        case 4: p = {a, a, d[2] * a, 90, 90, 120}; break;
        // One cosine serves three equal angles: 0.5 gives 60 degrees.
        case 5: case -5: { const float t = acos_deg(d[3]); p = {a, a, a, t, t, t}; break; }
        case 6: case 7: p = {a, a, d[2] * a, 90, 90, 90}; break;
        case 8: case 9: case 10: case 11: case -9: p = {a, d[1] * a, d[2] * a, 90, 90, 90}; break;
        case 12: case 13: p = {a, d[1] * a, d[2] * a, 90, 90, acos_deg(d[3])}; break;
        case -12: case -13: case 14:
            p = {a, d[1] * a, d[2] * a, acos_deg(d[3]), acos_deg(d[4]), acos_deg(d[5])};
            break;
        default: break;
    }
    for (int i = 0; i < 3; ++i) p[static_cast<std::size_t>(i)] *= kBohr;
    return p;
}

// Zero lengths or angles are refused as well as non-finite ones, so an unfilled celldm set never
// reaches cell_set_parameters.
bool usable(const unit_cell::Cell6& p) {
    for (float v : p)
        if (!std::isfinite(v) || v <= 0.0f) return false;
    return p[3] < 180 && p[4] < 180 && p[5] < 180;
}

}  // namespace

bool is_qe_output(TEXT_SOURCE& source) {
    // Rewound before and after the search, so that whoever reads next starts at the first line. A
    // source without the phrase is read to its end.
    source.rewind();
    std::string line;
    bool found = false;
    while (!found && next_line(source, line, 200)) found = line.find("Quantum ESPRESSO suite") != std::string::npos;
    source.rewind();
    return found;
}

void read_qe_output(TEXT_SOURCE& source, AtomList& atoms, CELL_TYPE& cell, SPACEG_TYPE& group, ERROR_TYPE& err) {
    atoms.clear();
    errormod::error_clear(err);
    // The default cell and P1 remain when the listing yields no usable cell; the group is not
    // touched again below.
    unit_cell::cell_init_default(cell);
    spginfom::spaceg_set_p1(group);
    source.rewind();
    std::string line;
    auto fail = [&] {
        errormod::error_set(err, "Error reading QE file: " + trimmed(source.name()) + "\nLine: " + trimmed(line));
    };
    int ibrav = 0;
    float alat = 0.0f;
    float vectors[3][3] = {};
    int rows = 0;
    bool complete = false, crystal = false, in_atoms = false, in_vectors = false;
    // The order of the tests matters. Lattice and celldm lines are recognised in any state, then
    // an open atom or vector block claims the line, and new headings are looked for last.
    while (next_line(source, line, 0)) {
        line = trimmed(line);
        if (line.find("bravais-lattice index") != std::string::npos) {
            const std::size_t eq = line.find('=');
            // status starts at 1, so a line without "=" leaves ibrav as it was.
            int v = 0, status = 1;
            if (eq != std::string::npos) textutil::parse_integer(trimmed(line.substr(eq + 1)), v, status);
            if (status == 0) ibrav = v;
        } else if (line.find("celldm") != std::string::npos) {
            float d[6];
            float first[3], second[3];
            // The six values stand on two consecutive lines of three, so the next line is consumed
            // here. ibrav must be known by now, as it decides what the values mean.
            if (!reals_at_words(line, first)) return fail();
            if (!next_line(source, line, 0)) return fail();
            line = trimmed(line);
            if (!reals_at_words(line, second)) return fail();
            for (int i = 0; i < 3; ++i) d[i] = first[i], d[i + 3] = second[i];
            const unit_cell::Cell6 p = cell_from_celldm(ibrav, d);
            if (usable(p)) unit_cell::cell_set_parameters(cell, p);
            // With ibrav 0 the axes are printed instead: two lines are skipped, then come three
            // rows such as "a(1) = ( 1.0 0.0 0.0 )", whose numbers are words 3 to 5 counted from
            // 0. alat keeps their unit, in bohr.
            if (ibrav == 0) {
                alat = d[0];
                std::string skip;
                if (!next_line(source, skip, 0) || !next_line(source, skip, 0)) break;
                for (int r = 0; r < 3; ++r) {
                    std::string row;
                    if (!next_line(source, row, 0)) break;
                    const std::vector<std::string> w = words_of(trimmed(row));
                    for (int c = 0; c < 3; ++c) {
                        float v = 0.0f;
                        const std::size_t k = static_cast<std::size_t>(3 + c);
                        if (k < w.size() && textutil::parse_real(w[k], v) == 0 && std::isfinite(v)) vectors[r][c] = v;
                        else vectors[r][c] = 0.0f;
                    }
                    // Set on the third row, so that a listing cut short gives no metric from
                    // partial axes.
                    if (r == 2) complete = true;
                }
            }
        } else if (in_atoms) {
            if (line.empty() || line.find("End final coordinates") != std::string::npos) {
                in_atoms = false;
                continue;
            }
            // The symbol ends at the first blank and three coordinates must follow. Further
            // columns, such as the 0 and 1 movement flags, are ignored.
            const std::size_t sp = line.find(' ');
            const std::string symbol = line.substr(0, sp);
            const std::vector<float> v = numbers_of(sp == std::string::npos ? std::string_view() : std::string_view(line).substr(sp));
            if (v.size() < 3) return fail();
            atom_basic::ATOM_TYPE a;
            a.element_index = elements::element_entry_of_symbol(symbol);
            atom_basic::atom_set_position(a, {v[0], v[1], v[2]});
            atoms.push_back(a);
        } else if (in_vectors) {
            // A blank line closes the block once three rows are in; an earlier one has too few
            // numbers and is an error.
            if (rows >= 3 && line.empty()) {
                in_vectors = false;
                continue;
            }
            const std::vector<float> v = numbers_of(line);
            if (v.size() < 3) return fail();
            if (rows < 3) {
                for (int c = 0; c < 3; ++c) vectors[rows][c] = v[static_cast<std::size_t>(c)];
                if (++rows == 3) complete = true;
            }
        } else if (line.find("CELL_PARAMETERS") != std::string::npos) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                float v = 0.0f;
                std::string tail = line.substr(eq + 1);
                // "(alat= 10.20)" leaves " 10.20)" behind the "=", and the bracket is blanked so
                // that the number can be parsed.
                for (char& ch : tail)
                    if (ch == ')') ch = ' ';
                if (textutil::parse_real(trimmed(tail), v) == 0 && std::isfinite(v)) alat = v;
            }
            in_vectors = true;
            rows = 0;
            // The axes read before no longer count. If this block breaks off, the cell from
            // celldm, or the default one, remains.
            complete = false;
        } else if (line.find("ATOMIC_POSITIONS") != std::string::npos) {
            crystal = line.find("crystal") != std::string::npos;
            // A relaxation prints a block per step; clearing here makes the last one win.
            atoms.clear();
            in_atoms = true;
        }
    }
    if (complete) {
        // A listing without alat gives its vectors in Angstrom.
        const float s = alat > 0.0f ? alat * kBohr : 1.0f;
        unit_cell::Mat3 g{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // The metric element is the dot product of two axes in square Angstrom. With alat
                // = 10 and a first row (1, 0, 0), s is 5.2918 and the element 28.003, whose root
                // gives back a = 5.2918.
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k) sum += vectors[i][k] * s * vectors[j][k] * s;
                unit_cell::at(g, i, j) = sum;
            }
        const unit_cell::Cell6 p = unit_cell::parameters_from_metric(g);
        if (usable(p)) unit_cell::cell_set_parameters(cell, p);
    }
    if (atoms.empty()) {
        errormod::error_set(err, "Problems reading a QE output file: no structure found!", 1004);
        return;
    }
    // This waits until the cell is final, since deorth belongs to the cell set just above.
    if (!crystal) atomlist::atoms_apply_matrix(atoms, cell.deorth);
}

// Returns a 1-based row so that 0 can mean "no pseudopotential"; callers subtract 1 before
// indexing. Entry 0 of the element table is not looked up.
int pseudo_table_index(int element_index) {
    if (element_index <= 0 || element_index >= static_cast<int>(elements::element_table.size())) return 0;
    const std::string symbol = trimmed(elements::element_table[static_cast<std::size_t>(element_index)].symbol);
    for (std::size_t i = 0; i < kPseudoTable.size(); ++i)
        if (textutil::equal_ignore_case(kPseudoTable[i].symbol, symbol)) return static_cast<int>(i) + 1;
    return 0;
}

std::string qe_input_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                          const std::string& title, bool hydrogen_only, const std::string& working_folder) {
    std::error_code ec;
    // With an error_code, current_path returns an empty path on failure instead of throwing.
    const std::string cwd = working_folder.empty() ? std::filesystem::current_path(ec).string() : working_folder;
    const std::string pad = "    ";
    std::string out = "&CONTROL\n" + pad + "calculation='relax',\n" + pad + "!calculation='vc-relax',\n";
    out += pad + "prefix='" + trimmed(title) + "',\n";
    out += pad + "pseudo_dir='" + linux_path(cwd) + "/SSSP_efficiency_pseudos',\n";
    out += pad + "outdir='" + home_folder() + "/scratch',\n";
    out += pad + "nstep=500,\n" + pad + "etot_conv_thr=5.D-5,\n" + pad + "forc_conv_thr=5.D-4,\n" + pad + "verbosity='high'\n/\n\n";
    out += "&SYSTEM\n";
    const auto p = unit_cell::cell_get_parameters(cell);
    auto key_i = [&](const char* k, int v) { out += pad + k + std::to_string(v) + ",\n"; };
    auto key_len = [&](const char* k, float v) { out += pad + k + fmt_f(v, 10, 4) + ",\n"; };
    // Angles go out as cosines: 120 degrees is written as -0.500000.
    auto key_cos = [&](const char* k, float deg) {
        out += pad + k + fmt_f(std::cos(deg * numutil::kDegToRadShort<float>), 12, 6) + ",\n";
    };
    const char letter = group.lattice_letter;
    switch (group.crystal_system) {
        case 1:
            key_i("ibrav=", 14), key_len("a=", p[0]), key_len("b=", p[1]), key_len("c=", p[2]);
            key_cos("cosbc=", p[3]), key_cos("cosac=", p[4]), key_cos("cosab=", p[5]);
            break;
        case 2:
            // The unique axis decides both the sign of ibrav and the free angle: -12 or -13 with
            // cosac for b, otherwise 12 or 13 with cosab. The 13 forms are for centred lattices.
            if (spginfom::unique_axis_letter(group) == 'b') {
                key_i("ibrav=", group.n_centring <= 1 ? -12 : -13);
                out += pad + "uniqueb=.true.,\n";
                key_len("a=", p[0]), key_len("b=", p[1]), key_len("c=", p[2]), key_cos("cosac=", p[4]);
            } else {
                key_i("ibrav=", group.n_centring <= 1 ? 12 : 13);
                out += pad + "uniqueb=.false.,\n";
                key_len("a=", p[0]), key_len("b=", p[1]), key_len("c=", p[2]), key_cos("cosab=", p[5]);
            }
            break;
        case 3:
            key_i("ibrav=", letter == 'P' ? 8 : letter == 'C' ? 9 : letter == 'F' ? 10 : letter == 'I' ? 11 : 0);
            key_len("a=", p[0]), key_len("b=", p[1]), key_len("c=", p[2]);
            break;
        case 4:
            key_i("ibrav=", letter == 'P' ? 6 : letter == 'I' ? 7 : 0), key_len("a=", p[0]), key_len("c=", p[2]);
            break;
        case 5: case 6:
            // Trigonal groups may be described on hexagonal or rhombohedral axes, so the cell
            // itself is tested rather than the group.
            if (spginfom::cell_fits_hexagonal(p, 0.01f)) {
                key_i("ibrav=", 4), key_len("a=", p[0]), key_len("c=", p[2]);
            } else if (spginfom::cell_fits_rhombohedral(p, 0.01f)) {
                key_i("ibrav=", letter == 'P' ? 5 : -5), key_len("a=", p[0]), key_cos("cosbc=", p[3]);
            }
            break;
        case 7:
            key_i("ibrav=", letter == 'P' ? 1 : letter == 'F' ? 2 : letter == 'I' ? 3 : 0), key_len("a=", p[0]);
            break;
        default: break;
    }
    std::vector<int> entries;
    for (const auto& a : atoms)
        if (a.element_index > 0) entries.push_back(a.element_index);
    // std::unique drops adjacent repeats only, hence the sort: 8, 6, 8, 1 becomes 1, 6, 8.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    key_i("nat=", static_cast<int>(atoms.size()));
    key_i("ntyp=", static_cast<int>(entries.size()));
    if (!entries.empty()) {
        // One pair of cut-offs serves the whole run, so the highest demand among the elements
        // counts: 30 and 45 Ry give 45.
        float rho = 0.0f, wfc = 0.0f;
        for (int e : entries)
            if (const int k = pseudo_table_index(e)) {
                rho = std::max(rho, kPseudoTable[std::size_t(k - 1)].rho);
                wfc = std::max(wfc, kPseudoTable[std::size_t(k - 1)].wfc);
            }
        out += pad + "ecutrho=" + fmt_f0(rho, 2) + "\n" + pad + "ecutwfc=" + fmt_f0(wfc, 2) + "\n";
    }
    out += pad + "!occupations='fixed',\n" + pad + "!occupations='smearing',\n" + pad + "!degauss=0.01\n";
    out += pad + "space_group=" + std::to_string(group.number) + ",\n" + pad + "vdw_corr = 'grimme-d3',\n/\n\n";
    out += "&ELECTRONS\n" + pad + "!conv_thr=1.D-6,\n" + pad + "!electron_maxstep = 200,\n/\n\n";
    out += "&IONS\n" + pad + "!ion_dynamics='bfgs',\n/\n\n&CELL\n/\n\nATOMIC_SPECIES\n";
    for (int e : entries) {
        const int k = pseudo_table_index(e);
        if (k == 0) continue;
        std::string symbol = elements::element_table[static_cast<std::size_t>(e)].symbol;
        symbol.resize(8, ' ');
        out += pad + symbol + fmt_f(elements::element_table[static_cast<std::size_t>(e)].atomic_weight, 10, 4) + pad +
               kPseudoTable[std::size_t(k - 1)].file + "\n";
    }
    // crystal_sg marks fractional positions of symmetry-independent atoms, which pw.x completes
    // with the space_group number written above.
    out += "\nATOMIC_POSITIONS crystal_sg\n";
    for (const auto& a : atoms) {
        std::string symbol = atom_basic::atom_element_symbol_trim(a);
        // Padded to five characters at least; a longer symbol is not cut.
        symbol.resize(std::max<std::size_t>(5, symbol.size()), ' ');
        // In pw.x a flag of 1 lets a coordinate move and 0 holds it, whatever the variable's name
        // suggests. With hydrogen_only, hydrogen atoms get 1 1 1 and the others 0 0 0.
        const bool fix = !hydrogen_only || atom_basic::atom_element_number(a) == 1;
        const char* flag = fix ? "  1" : "  0";
        out += symbol + fmt_f(a.x, 12, 5) + fmt_f(a.y, 12, 5) + fmt_f(a.z, 12, 5) + flag + flag + flag + "\n";
    }
    const auto k = unit_cell::cell_kpoint_grid(cell, 0.15f);
    // Gamma sampling is the active choice; the grid computed for the cell follows on a commented
    // line with zero shifts.
    out += "\nK_POINTS gamma\n!K_POINTS automatic\n!";
    for (int v : {k[0], k[1], k[2], 0, 0, 0}) out += " " + std::to_string(v);
    return out + "\n";
}

}  // namespace structure_formats
