/*
 * Groups atoms into connected molecules with a stack-based walk over the bonds, shifting atoms by
 * whole cells on the way so that bonded atoms lie together. Bond lengths are measured only after
 * all moves are done, and the bond orders are then assigned with those lengths in place. Atoms and
 * bonds are changed in place, while the grouping and the rings are returned.
 */
#include "core/structure/molecule_assembly.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/geometry.hpp"
#include "core/structure/bond_graph.hpp"
#include "core/structure/bond_orders.hpp"

namespace atomlist {

MoleculeAssembly assemble_molecule_c(atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                                     const unit_cell::CELL_TYPE& cell) {
    MoleculeAssembly result;
    const int n = int(atoms.size());
    result.molecule_of.assign(std::size_t(n), 0);
    auto valid = [n](const connect_mod::BOND_TYPE& b) {
        return b.atom1 >= 1 && b.atom1 <= n && b.atom2 >= 1 && b.atom2 <= n && b.atom1 != b.atom2;
    };
    connect_mod::BondList usable;
    // where[k] is the index in bonds that usable[k] came from; the write-back at the end needs it
    // because skipped records make the two lists differ in numbering.
    std::vector<std::size_t> where;
    for (std::size_t k = 0; k < bonds.size(); ++k)
        if (valid(bonds[k])) {
            usable.push_back(bonds[k]);
            where.push_back(k);
        }
    Neighbours lists;
    neighbour_lists(n, usable, lists);

    std::vector<int> stack;
    for (int first = 1; first <= n; ++first) {
        if (result.molecule_of[std::size_t(first - 1)] != 0) continue;
        const int number = int(result.molecules.size()) + 1;
        std::vector<int> members;
        result.molecule_of[std::size_t(first - 1)] = number;
        stack.assign(1, first);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            members.push_back(i);
            const auto& a = atoms[std::size_t(i - 1)];
            const auto& c = lists[std::size_t(i - 1)];
            for (int p = 0; p < c.count; ++p) {
                const int j = c.items[std::size_t(p)];
                if (j < 1 || j > n || result.molecule_of[std::size_t(j - 1)] != 0) continue;
                auto& b = atoms[std::size_t(j - 1)];
                // Rounding the difference gives a whole number of cells: with a.x = 0.95 and b.x =
                // 0.05, 0.90 rounds to 1 and b.x becomes 1.05.
                b.x += std::round(a.x - b.x);
                b.y += std::round(a.y - b.y);
                b.z += std::round(a.z - b.z);
                // Marking the atom when it is pushed, not when it is popped, lets it be moved and
                // listed once only, even if a ring reaches it by two paths.
                result.molecule_of[std::size_t(j - 1)] = number;
                stack.push_back(j);
            }
        }
        std::sort(members.begin(), members.end());
        result.molecules.push_back(std::move(members));
    }

    for (auto& b : usable) {
        const auto& a1 = atoms[std::size_t(b.atom1 - 1)];
        const auto& a2 = atoms[std::size_t(b.atom2 - 1)];
        b.length = geometry::dist_orth(atom_basic::atom_position(a1), atom_basic::atom_position(a2), cell.orth);
    }
    assign_bond_orders(atoms, usable, cell, &result.rings, &result.ring_count);
    for (std::size_t k = 0; k < usable.size(); ++k) bonds[where[k]] = usable[k];
    return result;
}

}  // namespace atomlist
