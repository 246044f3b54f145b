// Tripos MOL2 files: the first molecule's atoms (Cartesian), the bonds of
// the file and the cell and group of a CRYSIN record.
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cmath>

namespace structure_formats {

// Reads the file in two passes: the first finds the molecule header and takes the atom and bond
// counts from it, the second starts again at the top and reads the ATOM, BOND and CRYSIN sections
// in whatever order they come. Bonds are checked and measured only after that, since they may
// stand before the atoms they name. Problems are reported through err, and the caller must check
// it before using the lists.
void read_mol2_file(TEXT_SOURCE& source, AtomList& atoms, BondList& bonds, SPACEG_TYPE& group,
                    CELL_TYPE& cell, ERROR_TYPE& err) {
    atoms.clear();
    bonds.clear();
    errormod::error_clear(err);
    group = SPACEG_TYPE{};
    unit_cell::cell_init_default(cell);
    auto fail = [&](int line) { errormod::error_set(err, line_error(line) + " of mol2 file"); };

    std::string line;
    int line_no = 0;
    bool found = false;
    while (next_line(source, line, kLineWidth)) {
        ++line_no;
        if (line.find("@<TRIPOS>MOLECULE") != std::string::npos) {
            found = true;
            break;
        }
    }
    if (!found) {
        errormod::error_set(err, "It does not seem mol2 file");
        return;
    }
    next_line(source, line, kLineWidth);  // the molecule name
    ++line_no;
    const bool have_counts = next_line(source, line, kLineWidth);
    ++line_no;
    std::vector<int> ints;
    const std::vector<float> counts = have_counts ? numbers_of(line, &ints) : std::vector<float>{};
    // The first two numbers are the atom and bond counts. A molecule without atoms is refused
    // here, while a negative bond count is taken as none.
    if (counts.size() < 2 || ints[0] <= 0) return fail(line_no);
    const int atom_count = ints[0];
    const int bond_count = std::max(ints[1], 0);
    // These defaults remain if no usable CRYSIN record follows.
    spginfom::set_spacegroup(group);
    unit_cell::cell_init_default(cell);

    source.rewind();
    // Counting restarts with the rewind, so that later messages name the true line of the file.
    line_no = 0;
    bool atom_section = false;
    const std::string name = trimmed(source.name());
    // Both lists are emptied, so a truncated file never passes for a smaller molecule.
    auto cut_short = [&](const char* what, std::size_t read, int count) {
        errormod::error_set(err, "The mol2 file " + name + " ends at " + textutil::line_ref(line_no) + " after " +
                                     std::to_string(read) + " of its " + std::to_string(count) + " " + what);
        atoms.clear();
        bonds.clear();
    };
    while (next_line(source, line, 0)) {
        ++line_no;
        if (line.find("@<TRIPOS>ATOM") != std::string::npos) {
            atom_section = true;
            // Every ATOM record fills the atoms from the first one on.
            std::size_t k = 0;
            for (; static_cast<int>(k) < atom_count && next_line(source, line, 0); ++k) {
                ++line_no;
                const std::vector<std::string> w = words_of(trimmed(line));
                // Words 3 to 5 of an atom line are x, y and z, and word 6 is the atom type.
                float v[3];
                for (int i = 0; i < 3; ++i)
                    if (w.size() < static_cast<std::size_t>(3 + i) || textutil::parse_real(w[2 + static_cast<std::size_t>(i)], v[i]) != 0)
                        return fail(line_no);
                std::string type = w.size() >= 6 ? w[5] : std::string();
                const std::size_t dot = type.find('.');
                // The part before the dot becomes the label: "C.ar" gives "C". A dot in first
                // place is no separator, as cutting there would leave an empty label.
                if (dot != std::string::npos && dot >= 1) type.resize(dot);
                if (type.size() > atom_basic::kLabelLength) type.resize(atom_basic::kLabelLength);
                atom_basic::ATOM_TYPE a;
                a.label = type;
                atom_basic::atom_set_position(a, {v[0], v[1], v[2]});
                if (k < atoms.size()) atoms[k] = a;
                else atoms.push_back(a);
            }
            if (static_cast<int>(k) < atom_count) return cut_short("atoms", k, atom_count);
            atoms.resize(k);
        } else if (line.find("@<TRIPOS>BOND") != std::string::npos) {
            // A later BOND section replaces the bonds of an earlier one instead of adding to them.
            bonds.clear();
            for (int k = 0; k < bond_count; ++k) {
                if (!next_line(source, line, 0)) return cut_short("bonds", static_cast<std::size_t>(k), bond_count);
                ++line_no;
                std::vector<int> b;
                if (numbers_of(line, &b).size() < 3) return fail(line_no);
                connect_mod::BOND_TYPE bond;
                // The first number is the bond's own, the next two are 1-based atom numbers: "4 2
                // 7 1" joins atoms 2 and 7.
                bond.atom1 = b[1];
                bond.atom2 = b[2];
                bond.tolerance = 0.03f;
                bonds.push_back(bond);
            }
        } else if (line.find("@<TRIPOS>CRYSIN") != std::string::npos) {
            // A file that ends right after the tag keeps the default cell and group, without an
            // error.
            if (!next_line(source, line, 0)) break;
            ++line_no;
            std::vector<int> n;
            const std::vector<float> v = numbers_of(line, &n);
            // Exactly eight numbers are needed: six cell parameters, the space group number and
            // its setting. Otherwise the record is skipped.
            if (v.size() == 8) {
                unit_cell::cell_init_from_parameters(cell, {v[0], v[1], v[2], v[3], v[4], v[5]});
                spginfom::set_spacegroup(group, std::nullopt, n[6], n[7]);
            }
        }
    }
    if (!atom_section) {
        errormod::error_set(err, "The mol2 file " + name + " has no @<TRIPOS>ATOM section");
        bonds.clear();
        return;
    }
    // Bonds must name two atoms of the list (numbers below 1 included).
    const int n = static_cast<int>(atoms.size());
    // This must run before the length loop, which indexes the atoms with these numbers minus one.
    std::erase_if(bonds, [n](const connect_mod::BOND_TYPE& b) {
        return b.atom1 < 1 || b.atom2 < 1 || b.atom1 > n || b.atom2 > n;
    });
    for (auto& b : bonds) {
        const auto& p = atoms[static_cast<std::size_t>(b.atom1 - 1)];
        const auto& q = atoms[static_cast<std::size_t>(b.atom2 - 1)];
        // The coordinates are Cartesian, so the plain distance holds without the cell: (0, 0, 0)
        // and (3, 4, 0) are 5 apart.
        b.length = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    }
    // The label, already cut at the dot, serves as the element symbol.
    for (auto& a : atoms) a.element_index = elements::element_entry_of_symbol(a.label);
}

}  // namespace structure_formats
