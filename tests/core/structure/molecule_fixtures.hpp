// Molecules of tests/data/structure/molecules.txt (3D coordinates, bonds
// with RDKit's Kekule orders, RDKit's smallest set of smallest rings; see
// scripts/make_ring_bond_fixtures.py), as fractional atoms in a 30 Å cubic
// cell with bonds whose lengths are the distances.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/connect/bond_table.hpp"
#include "core/structure/atom_bonds.hpp"
#include "structure_test_support.hpp"

namespace structure_test {

// Edge in Å. Dividing by it makes the coordinates fractional and multiplying a fractional
// difference by it gives Å again, so 1.5 Å is stored as 0.05.
inline constexpr float kMoleculeCell = 30.0f;

// Bonds and rings name atoms by 1-based number. The entries of orders run parallel to bonds, so
// both must grow together.
struct Molecule {
    atom_basic::AtomList atoms;   // fractional
    connect_mod::BondList bonds;  // kind 1, length = distance
    std::vector<int> orders;      // RDKit's Kekule order of each bond
    std::vector<std::vector<int>> rings;
};

inline unit_cell::CELL_TYPE molecule_cell() { return cell_of({kMoleculeCell, kMoleculeCell, kMoleculeCell, 90, 90, 90}); }

inline const std::map<std::string, Molecule>& molecules() {
    // The lambda runs on the first call only. If it throws, the static stays uninitialised and the
    // next call reads the data again.
    static std::map<std::string, Molecule> all = [] {
        std::map<std::string, Molecule> out;
        std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/structure/molecules.txt");
        if (!in) throw std::runtime_error("molecules.txt missing");
        std::string line, name;
        Molecule m;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string word;
            s >> word;
            if (word == "molecule") {
                s >> name;
                // Starts the record afresh, so no atoms, bonds or rings carry over from the
                // molecule before.
                m = Molecule{};
            } else if (word == "atom") {
                std::string symbol;
                float x, y, z;
                s >> symbol >> x >> y >> z;
                // The label number is the atom's 1-based place in the molecule, not a count per
                // element: an O on the third atom line becomes O3.
                m.atoms.push_back(atom_of(symbol + std::to_string(m.atoms.size() + 1), symbol, x / kMoleculeCell,
                                          y / kMoleculeCell, z / kMoleculeCell));
            } else if (word == "bond") {
                int i, j, order;
                s >> i >> j >> order;
                // Bond lines count atoms from 1. Both atoms must already have been read, so atom
                // lines come before the bond lines that use them.
                const auto& a = m.atoms[std::size_t(i - 1)];
                const auto& b = m.atoms[std::size_t(j - 1)];
                // Plain differences with no search for a nearer lattice image, so a molecule must
                // be whole and not split across a cell face.
                const float dx = (a.x - b.x) * kMoleculeCell, dy = (a.y - b.y) * kMoleculeCell,
                            dz = (a.z - b.z) * kMoleculeCell;
                m.bonds.push_back({i, j, std::sqrt(dx * dx + dy * dy + dz * dz), 0.3f, 1});
                m.orders.push_back(order);
            } else if (word == "ring") {
                std::vector<int> ring;
                int k;
                while (s >> k) ring.push_back(k);
                m.rings.push_back(ring);
            } else if (word == "end") {
                // A molecule is stored only at its end line; one that lacks it is dropped. A
                // repeated name replaces the earlier entry.
                out[name] = m;
            }
        }
        return out;
    }();
    return all;
}

inline const Molecule& molecule(const std::string& name) {
    const auto& all = molecules();
    const auto it = all.find(name);
    if (it == all.end()) throw std::runtime_error("no molecule " + name);
    return it->second;
}

// The built-in bond-distance table, also as the reader of the bond search.
inline atomlist::BondWindows builtin_windows(int z1, int z2) {
    // Bond kinds run from 1 to 3 and fill slots 0 to 2, each with the smallest and largest
    // distance for the pair.
    atomlist::BondWindows w{};
    for (int k = 1; k <= 3; ++k)
        w[std::size_t(k - 1)] = {connect_mod::bond_table_min(k, z1, z2), connect_mod::bond_table_max(k, z1, z2)};
    return w;
}

inline void load_bond_table() {
    // The element data are loaded before the bond table is set up. The table is set up only if not
    // yet allocated, while the reader is installed on every call, so a test that put in another
    // reader gets this one back.
    load_tables();
    if (!connect_mod::bond_table_allocated()) connect_mod::init_bond_table();
    atomlist::set_bond_table_reader(builtin_windows);
}

}  // namespace structure_test
