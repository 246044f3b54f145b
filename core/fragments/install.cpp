/*
 * Connects the element-pair distance table with the bond search by passing a reader function
 * instead of a filled array.
 */
#include "core/fragments/install.hpp"

#include "core/connect/bond_table.hpp"
#include "core/restraints/bond_valence.hpp"
#include "core/structure/atom_bonds.hpp"

namespace fragmentmod {

namespace {
// Table slots k = 1 to 3 land in entries 0 to 2 of the result.
atomlist::BondWindows windows_of(int z1, int z2) {
    atomlist::BondWindows w{};
    for (int k = 1; k <= 3; ++k) {
        w[static_cast<std::size_t>(k - 1)].dmin = connect_mod::bond_table_min(k, z1, z2);
        w[static_cast<std::size_t>(k - 1)].dmax = connect_mod::bond_table_max(k, z1, z2);
    }
    return w;
}
}  // namespace

void install_connectivity_tables() {
    connect_mod::install_bond_table();
    bond_valence::install_bval_table();
    atomlist::set_bond_table_reader(&windows_of);
}

}  // namespace fragmentmod
