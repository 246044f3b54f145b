#include "core/structure/molecule_expansion.hpp"

#include <algorithm>

#include "core/connect/bond_edit.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/symmetry_images.hpp"

namespace atomlist {

int expand_molecules(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                     AtomList& expanded, BondList& bonds, std::string* note) {
    expanded = atoms;
    number_atoms_as_parents(expanded);
    bonds.clear();
    if (note) note->clear();
    const std::size_t n = atoms.size();
    if (n == 0) return 0;
    if (group.n_operators >= 1) {
        const std::size_t limit = n * std::size_t(group.n_operators);
        BondList shell_bonds;
        for (int shell = 0;; ++shell) {
            const std::size_t before = expanded.size();
            add_symmetry_bond_partners(atoms, cell, group, expanded, shell_bonds);
            if (expanded.size() == before) break;
            if (expanded.size() > limit || shell + 1 >= kMaxExpansionShells) {
                if (note)
                    *note = "Molecules not completed: the bonded atoms form a network (" +
                            std::to_string(expanded.size()) + " atoms generated)";
                break;
            }
        }
    }
    AtomList cartesian;
    atoms_copy(expanded, cartesian, cell.orth);
    search_bonds_by_table(cartesian, cell, bonds);
    return int(expanded.size() - n);
}

void determine_bonds(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds, float angle_limit) {
    bonds.clear();
    AtomList cartesian;
    atoms_copy(atoms, cartesian, cell.orth);
    BondSearchOptions options;
    options.angle_check = true;
    options.angle_limit = angle_limit;
    search_bonds_by_table(cartesian, cell, bonds, options);
    connect_mod::bonds_orient_by_element(atoms, bonds);
}

}  // namespace atomlist
