// Protein Data Bank coordinate files.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/crystal/cell_check.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/textutil.hpp"

namespace structure_formats {

namespace {

// Names keep the alignment of the three-column residue field: " DA" and "  A" start with blanks,
// and same_residue compares these. In read_pdb an atom of a listed residue with no chain letter
// goes to chain A.
constexpr const char* kStandardResidues[] = {
    "ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU", "MET", "ASN", "PRO", "GLN", "ARG", "SER",
    "THR", "VAL", "TRP", "TYR", " DA", " DC", " DG", " DT", " DI", "  A", "  C", "  G", "  U", "  I", "MSE", "CBR"};
// Placeholder names. Atoms that carry them without a chain letter share one chain, placed after
// those of the named ligands.
constexpr const char* kUnknownResidues[] = {"UNK", "UNX", "UNL", "  N"};

// Case ignored, trailing blanks ignored, leading blanks significant.
bool same_residue(std::string_view a, std::string_view b) {
    return textutil::equal_ignore_case(textutil::trim_right(a), textutil::trim_right(b));
}
template <class Table>
bool in_table(std::string_view name, const Table& table) {
    for (const char* t : table)
        if (same_residue(name, t)) return true;
    return false;
}

// Kept once per atom, not once per residue, at the same index as the atom. The kind is the first
// letter of the record, 'A' for ATOM or 'H' for HETATM.
struct Residue {
    char alt = ' ';
    std::string name = "   ";
    char chain = ' ';
    int number = 0;
    char kind = ' ';
};

// A range of residue numbers in one chain, both ends included, with kind 'H' for a helix or 'S'
// for a sheet strand.
struct Secondary {
    char kind = ' ';
    char chain = ' ';
    int first = 0, last = 0;
};

// Columns are counted from 1 and include both ends, as in the PDB format. Blank, unreadable and
// non-finite fields give false; callers then fail or set a default themselves.
bool real_field(std::string_view line, int first, int last, float& value) {
    const std::string f = trimmed(columns(line, first, last));
    if (f.empty()) return false;
    int used = 0;
    if (textutil::parse_real(f, value, &used) != 0) return false;
    return std::isfinite(value);
}

bool int_field(std::string_view line, int first, int last, int& value) {
    const std::string f = trimmed(columns(line, first, last));
    if (f.empty()) return false;
    int status = 0;
    textutil::parse_integer(f, value, status);
    return status == 0;
}

// The element of an atom name (columns 13-16) without an element column:
// leading non-letters blanked, the first two characters, the longest
// leading match.
int element_from_name(std::string name) {
    // The first two columns hold the symbol, right-aligned: " CA " gives "C", and "1HB " becomes "
    // HB " and gives "H".
    for (std::size_t i = 0; i < name.size() && i < 4 && !textutil::is_letter(name[i]); ++i)
        name[i] = ' ';
    const std::string two = trimmed(name.substr(0, 2));
    if (two.empty()) return 0;
    // Two letters are tried before one, so that a two-letter element is not taken for the one its
    // first letter names. If "CB" finds nothing, "C" is tried.
    if (const int e = elements::element_entry_of_symbol(two)) return e;
    return elements::element_entry_of_symbol(two.substr(0, 1));
}

}  // namespace

// A first pass counts atoms up to the first ENDMDL, and a second collects atoms, residues, links,
// cell and scale. Then the Cartesian positions become fractional, bonds are built from CONECT,
// blank chains get letters and each atom gets its residue tag. With keep_cell the caller's cell is
// used and left unchanged, though symbol is still taken from CRYST1.
void read_pdb(TEXT_SOURCE& source, CELL_TYPE& cell, bool keep_cell, AtomList& atoms, BondList& bonds,
              bool& bonds_from_file, std::string& symbol, ERROR_TYPE& err) {
    errormod::error_clear(err);
    bonds.clear();
    atoms.clear();
    bonds_from_file = false;
    symbol = "P 1";
    std::string line;
    int count = 0;
    while (next_line(source, line, kLineWidth)) {
        const std::string rec = columns(line, 1, 6);
        if (rec == "ENDMDL") break;
        if (rec == "ATOM  " || rec == "HETATM") ++count;
    }
    if (count == 0) {
        errormod::error_set(err, "Cannot read this PDB file");
        return;
    }
    source.rewind();
    // serials, residues and neighbours run parallel to atoms and must grow together, because later
    // steps use one index for all four.
    std::vector<int> serials;
    std::vector<Residue> residues;
    std::vector<std::vector<int>> neighbours;
    // Distinct residue names found in neither table, in order of appearance; that order later
    // decides their chain letters.
    std::vector<std::string> others;
    std::vector<Secondary> secondary;
    float scale[3][3] = {}, shift[3] = {};
    // Number of the SCALE record read last. It is 3 only if SCALE3 came last, which is taken as
    // the sign of a full matrix.
    int last_scale = 0;
    int conect = 0;
    bool have_cell = false;
    unit_cell::Cell6 params{};
    int line_no = 0;
    auto fail = [&] {
        errormod::error_set(err, line_error(line_no) + " of PDB file");
        atoms.clear();
    };

    while (next_line(source, line, kLineWidth)) {
        ++line_no;
        const std::string rec = columns(line, 1, 6);
        if (rec == "ENDMDL") break;
        if (rec == "CRYST1") {
            static constexpr int kCols[6][2] = {{7, 15}, {16, 24}, {25, 33}, {34, 40}, {41, 47}, {48, 54}};
            for (int i = 0; i < 6; ++i)
                if (!real_field(line, kCols[i][0], kCols[i][1], params[static_cast<std::size_t>(i)])) return fail();
            if (const std::string fault = unit_cell::cell_parameters_fault(params); !fault.empty()) {
                // fail() has to run first, since it sets the message that the next line extends.
                fail();
                err.message += ": the CRYST1 cell is no unit cell (" + fault + ")";
                return;
            }
            symbol = trimmed(columns(line, 56, 66));
            have_cell = true;
        } else if (rec == "ATOM  " || rec == "HETATM") {
            int serial = 0;
            if (!int_field(line, 7, 11, serial)) return fail();
            atom_basic::ATOM_TYPE a;
            if (!real_field(line, 31, 38, a.x) || !real_field(line, 39, 46, a.y) || !real_field(line, 47, 54, a.z))
                return fail();
            // A missing, unreadable or zero occupancy counts as full.
            if (!real_field(line, 55, 60, a.occupancy) || a.occupancy == 0.0f) a.occupancy = 1.0f;
            if (!real_field(line, 61, 66, a.b_iso)) a.b_iso = 0.0f;
            a.label = trimmed(columns(line, 13, 16));
            Residue r;
            const char alt = columns(line, 17, 17)[0];
            if (alt != ' ') {
                // The alternate location is kept twice: in lower case with the atom and in upper
                // case for the residue tag.
                a.codes[0] = static_cast<unsigned char>(textutil::to_lower_ascii(alt));
                r.alt = textutil::to_upper_ascii(alt);
            }
            r.kind = line.empty() ? ' ' : line[0];
            r.name = columns(line, 18, 20);
            const bool standard = in_table(r.name, kStandardResidues);
            if (blank(r.name)) {
                r.name = "UNK";
            } else if (!standard && !in_table(r.name, kUnknownResidues)) {
                bool known = false;
                for (const auto& o : others) known = known || same_residue(o, r.name);
                if (!known && others.size() < 100) others.push_back(r.name);
            }
            // A blank chain becomes A for a standard residue and W for water. Others stay blank
            // until all atoms are read, when the letters in use are known.
            const char chain = columns(line, 22, 22)[0];
            if (chain != ' ') r.chain = textutil::to_upper_ascii(chain);
            else if (standard) r.chain = 'A';
            if (r.chain == ' ' && trimmed(r.name) == "HOH") r.chain = 'W';
            int number = 0;
            if (!blank(columns(line, 23, 26)) && int_field(line, 23, 26, number)) r.number = number;
            // The element columns 77-78 take precedence; the atom name is consulted only if they
            // give no element.
            a.element_index = elements::element_entry_of_symbol(trimmed(columns(line, 77, 78)));
            if (a.element_index == 0) a.element_index = element_from_name(columns(line, 13, 16));
            serials.push_back(serial);
            residues.push_back(r);
            neighbours.emplace_back();
            atoms.push_back(a);
        } else if (rec == "CONECT") {
            int serial = 0;
            if (!int_field(line, 7, 11, serial)) continue;
            // Only atoms read so far can be found, so CONECT records count only after their atoms.
            // Links are stored as atom indices, not serial numbers.
            const auto it = std::find(serials.begin(), serials.end(), serial);
            if (it == serials.end()) continue;
            std::vector<int> partners;
            for (int f = 0; f < 10; ++f) {
                // Partner fields are five columns wide, from 12-16 and 17-21 onwards. A blank or
                // zero field ends the list, while an unknown serial is merely skipped.
                int s = 0;
                if (!int_field(line, 12 + 5 * f, 16 + 5 * f, s) || s == 0) break;
                const auto p = std::find(serials.begin(), serials.end(), s);
                if (p != serials.end()) partners.push_back(static_cast<int>(p - serials.begin()));
            }
            auto& list = neighbours[static_cast<std::size_t>(it - serials.begin())];
            list.insert(list.end(), partners.begin(), partners.end());
            conect += static_cast<int>(partners.size());
        } else if (rec == "SCALE1" || rec == "SCALE2" || rec == "SCALE3") {
            // The digit in the record name selects the row: SCALE2 fills row 1 of the matrix,
            // counted from 0.
            const int n = rec[5] - '1';
            for (int j = 0; j < 3; ++j)
                if (!real_field(line, 11 + 10 * j, 20 + 10 * j, scale[n][j])) scale[n][j] = 0.0f;
            if (!real_field(line, 46, 55, shift[n])) shift[n] = 0.0f;
            last_scale = n + 1;
        } else if ((rec == "HELIX " || rec == "SHEET ")) {
            Secondary s;
            const bool helix = rec[0] == 'H';
            s.kind = helix ? 'H' : 'S';
            s.chain = columns(line, helix ? 20 : 22, helix ? 20 : 22)[0];
            int_field(line, helix ? 22 : 23, helix ? 25 : 26, s.first);
            // A record without a readable last residue is dropped, as it gives no range.
            if (int_field(line, 34, 37, s.last)) secondary.push_back(s);
        }
    }

    if (keep_cell) {
        // deorth turns Cartesian into fractional coordinates, the form in which the atoms are
        // returned.
        atomlist::atoms_apply_matrix(atoms, cell.deorth);
    } else if (have_cell) {
        unit_cell::cell_init_from_parameters(cell, params);
        // The file's own matrix is preferred over the one derived from the cell, as it may use
        // other axes or a shifted origin.
        if (last_scale == 3) {
            for (auto& a : atoms) {
                const std::array<float, 3> p = atom_basic::atom_position(a);
                // The result goes to a second array, because each row needs all three original
                // coordinates.
                std::array<float, 3> q{};
                for (int i = 0; i < 3; ++i) q[i] = scale[i][0] * p[0] + scale[i][1] * p[1] + scale[i][2] * p[2] + shift[i];
                atom_basic::atom_set_position(a, q);
            }
        } else {
            atomlist::atoms_apply_matrix(atoms, cell.deorth);
        }
    } else {
        unit_cell::cell_init_default(cell);
        atomlist::atoms_apply_matrix(atoms, cell.deorth);
    }

    const int n = static_cast<int>(atoms.size());
    // CONECT is trusted only if it has more than half as many partner entries as there are atoms:
    // for 10 atoms, 6 entries suffice and 5 do not. Otherwise bonds stays empty and
    // bonds_from_file false.
    if (conect >= 1 && static_cast<float>(conect) > 0.5f * static_cast<float>(n)) {
        bonds_from_file = true;
        std::set<std::pair<int, int>> made;
        for (int i = 0; i < n; ++i)
            for (int j : neighbours[static_cast<std::size_t>(i)]) {
                // A bond is often listed under both of its atoms. The ordered pair makes 2-5 and
                // 5-2 the same, so it is added once, and an atom linked to itself is skipped.
                if (j == i || !made.insert({std::min(i, j), std::max(i, j)}).second) continue;
                connect_mod::BOND_TYPE b;
                b.atom1 = i + 1;
                b.atom2 = j + 1;
                const auto& p = atoms[static_cast<std::size_t>(i)];
                const auto& q = atoms[static_cast<std::size_t>(j)];
                const unit_cell::Vec3 d{p.x - q.x, p.y - q.y, p.z - q.z};
                // The positions are fractional by now, so lengths need the cell metric. The lower
                // limit of 0 keeps a slightly negative rounding result out of the square root.
                const unit_cell::Vec3 gd = unit_cell::mat_vec(cell.metric, d);
                b.length = std::sqrt(std::max(0.0f, d[0] * gd[0] + d[1] * gd[1] + d[2] * gd[2]));
                b.tolerance = 0.03f;
                bonds.push_back(b);
            }
    }

    // Chains for atoms without one.
    bool any_blank = false;
    char highest = ' ';
    for (const auto& r : residues) {
        any_blank = any_blank || r.chain == ' ';
        highest = std::max(highest, r.chain);
    }
    if (any_blank) {
        // New letters follow the highest one in use, or start at A if there is none. With B
        // highest and the names LIG and SO4 collected, LIG gets C, SO4 gets D and the placeholder
        // names get E. The limit of 126 stays within printable characters.
        const int base = highest == ' ' ? 'A' - 1 : highest;
        const int m = static_cast<int>(others.size());
        for (auto& r : residues) {
            if (r.chain != ' ') continue;
            if (in_table(r.name, kUnknownResidues)) {
                r.chain = static_cast<char>(std::min(base + m + 1, 126));
            } else if (m >= 1) {
                for (int k = 0; k < m; ++k)
                    if (same_residue(others[static_cast<std::size_t>(k)], r.name))
                        r.chain = static_cast<char>(std::min(base + k + 1, 126));
            }
        }
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const Residue& r = residues[i];
        std::string tag;
        // Builds name, number and chain, then the secondary structure letter, then L for HETATM:
        // "ALA_12_AH" is residue 12 of chain A in a helix, and "/B_HOH_301_WL" a water at
        // alternate location B.
        if (r.alt != ' ') tag = std::string("/") + r.alt + "_";
        tag += trimmed(r.name) + "_" + std::to_string(r.number) + "_" + (r.chain == ' ' ? std::string() : std::string(1, r.chain));
        for (const auto& s : secondary) {
            // A helix or sheet record without a chain is taken as chain A, matching the letter
            // given to standard residues above.
            const char chain = s.chain == ' ' ? 'A' : s.chain;
            if (r.chain == chain && r.number >= s.first && r.number <= s.last) tag += s.kind;
        }
        if (r.kind == 'H') tag += 'L';
        if (tag.size() > atom_basic::kResidueLength) tag.resize(atom_basic::kResidueLength);
        atoms[i].residue = tag;
    }
}

// Writes the fixed columns that read_pdb reads: the symbol from column 56 and the element in
// 77-78. SCALE holds the Cartesian to fractional matrix, with which a reader can undo the
// conversion made here.
std::string pdb_text(const AtomList& atoms, const CELL_TYPE& cell, const BondList& bonds, const SPACEG_TYPE& group) {
    std::string out = "HEADER    This PDB file is created by wexo\n";
    const auto p = unit_cell::cell_get_parameters(cell);
    out += "CRYST1" + fmt_f(p[0], 9, 3) + fmt_f(p[1], 9, 3) + fmt_f(p[2], 9, 3) + fmt_f(p[3], 7, 2) +
           fmt_f(p[4], 7, 2) + fmt_f(p[5], 7, 2) + " " + trimmed(group.hm_symbol) + "\n";
    for (int n = 0; n < 3; ++n) {
        std::string line = "SCALE" + std::to_string(n + 1) + "    ";
        for (int j = 0; j < 3; ++j) line += fmt_f(unit_cell::at(cell.deorth, n, j), 10, 6);
        out += line + "     " + fmt_f(0.0, 10, 5) + "\n";
    }
    // The conversion works in place, so it is done on a copy and the caller's atoms stay
    // fractional.
    AtomList copy = atoms;
    atomlist::atoms_apply_matrix(copy, cell.orth);
    for (std::size_t j = 0; j < copy.size(); ++j) {
        const auto& a = copy[j];
        std::string label = a.label.substr(0, std::min<std::size_t>(4, a.label.size()));
        label.resize(4, ' ');
        std::string symbol = atom_basic::atom_element_symbol_trim(a).substr(0, 2);
        // One-letter symbols are right-aligned in their two columns, so "C" is written with a
        // blank before it.
        if (symbol.size() < 2) symbol = std::string(2 - symbol.size(), ' ') + symbol;
        // The serial is the position in the list counted from 1, the same number the bonds use, so
        // CONECT needs no translation.
        out += "HETATM" + fmt_i(static_cast<long long>(j + 1), 5) + " " + label + " UNK  " + fmt_i(1, 4) + "    " +
               fmt_f(a.x, 8, 3) + fmt_f(a.y, 8, 3) + fmt_f(a.z, 8, 3) + fmt_f(a.occupancy, 6, 2) +
               fmt_f(a.b_iso, 6, 2) + std::string(10, ' ') + symbol + "\n";
    }
    const int n = static_cast<int>(copy.size());
    for (int i = 1; i <= n; ++i) {
        std::vector<int> partners;
        // Each bond is listed under both of its atoms, and bonds that name atoms outside the list
        // are skipped.
        for (const auto& b : bonds) {
            if (b.atom1 < 1 || b.atom2 < 1 || b.atom1 > n || b.atom2 > n) continue;
            if (b.atom1 == i) partners.push_back(b.atom2);
            else if (b.atom2 == i) partners.push_back(b.atom1);
        }
        // A CONECT record holds up to four partners, so six partners take two lines, with four and
        // two.
        for (std::size_t k = 0; k < partners.size(); k += 4) {
            std::string line = "CONECT" + fmt_i(i, 5);
            for (std::size_t m = k; m < std::min(partners.size(), k + 4); ++m) line += fmt_i(partners[m], 5);
            out += line + "\n";
        }
    }
    return out + "END\n";
}

}  // namespace structure_formats
