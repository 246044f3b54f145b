// Moving a piece to an anchor and packing a real structure, in oblique
// cells, checked against fractional coordinates computed independently
// (numpy and gemmi, tests/data/connect/make_toolkit_oracle.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../connect/toolkit_fixture.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/packing.hpp"
#include "fixture.hpp"

namespace {

using namespace fragmentmod;
using toolkit_fixture::Record;
using toolkit_fixture::records;

class PackingGeometry : public fragment_tests::ChemicalTables {
protected:
    static unit_cell::CELL_TYPE cell_of(const Record& c) {
        unit_cell::CELL_TYPE cell;
        unit_cell::cell_init_from_parameters(cell, {c.number(0), c.number(1), c.number(2), c.number(3), c.number(4),
                                                    c.number(5)});
        return cell;
    }
    static spginfom::SPACEG_TYPE p21c() {
        spginfom::SPACEG_TYPE g;
        bool found = false;
        spginfom::get_spacegroup(g, found, std::nullopt, std::string_view("P 1 21/c 1"));
        EXPECT_TRUE(found);
        return g;
    }
    static bool near(const atom_basic::ATOM_TYPE& a, const Record& r, std::size_t first, float tol) {
        return std::fabs(a.x - r.number(first)) < tol && std::fabs(a.y - r.number(first + 1)) < tol &&
               std::fabs(a.z - r.number(first + 2)) < tol;
    }
};

}  // namespace

TEST_F(PackingGeometry, FarLigandMovesNextToTheAnchorInAMonoclinicCell) {
    const auto cell = cell_of(records("anchor_cell").at(0));
    const auto group = p21c();
    const Record cu = records("anchor").at(0), o = records("ligand").at(0), expected = records("ligand_near").at(0);
    AtomList atoms{fragment_tests::atom("Cu", cu.number(1), cu.number(2), cu.number(3)),
                   fragment_tests::atom("O", o.number(1), o.number(2), o.number(3))};
    BondList bonds;
    ASSERT_EQ(move_fragments_to_anchor(atoms, bonds, group, {2}, 1, cell), 0);
    EXPECT_TRUE(near(atoms[1], expected, 1, 1e-5f)) << atoms[1].x << " " << atoms[1].y << " " << atoms[1].z;
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_NEAR(bonds[0].length, 1.95f, 1e-3f);
    // once there, it stays: nothing moves
    EXPECT_EQ(move_fragments_to_anchor(atoms, bonds, group, {2}, 1, cell), 1);
}

TEST_F(PackingGeometry, EveryImageTouchingTheCellOfARealStructure) {
    // COD 2000724, P 1 21/c 1: half a molecule on an inversion centre
    const auto cell = cell_of(records("pack_cell").at(0));
    const auto group = p21c();
    AtomList atoms;
    for (const Record& r : records("pack_atom")) {
        atoms.push_back(fragment_tests::atom(r.fields[1].c_str(), r.number(2), r.number(3), r.number(4)));
        atoms.back().label = r.fields[0];
    }
    BondList bonds;
    bondsearch::find_bonds(atoms, &bonds, cell, group);
    int count = 0;
    FragmentList molecules;
    fragment_list_build(atoms, cell, bonds, count, molecules);
    ASSERT_EQ(count, 1);

    AtomList out;
    BondList out_bonds;
    ASSERT_EQ(pack_molecules(atoms, out, bonds, out_bonds, {0, 0, 0}, 3, cell, group), 0);
    const auto images = records("pack_image");
    ASSERT_EQ(out.size(), images.size());
    // output atom of every reference image atom (same parent, same place)
    std::vector<int> of_record;
    std::vector<int> taken(out.size(), 0);
    for (const Record& r : images) {
        int found = 0;
        for (std::size_t k = 0; k < out.size(); ++k)
            if (out[k].source_atom == std::stoi(r.fields[0]) && near(out[k], r, 1, 1e-5f)) {
                found = int(k) + 1;
                ++taken[k];
            }
        EXPECT_GT(found, 0) << r.fields[0] << " " << r.fields[1] << " " << r.fields[2] << " " << r.fields[3];
        of_record.push_back(found);
    }
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(taken[k], 1) << k + 1;

    // the bonds inside every image, and the bonds between the two halves of the molecule
    auto bonded = [&](int i, int j) {
        return std::any_of(out_bonds.begin(), out_bonds.end(), [&](const connect_mod::BOND_TYPE& b) {
            return (b.atom1 == i && b.atom2 == j) || (b.atom1 == j && b.atom2 == i);
        });
    };
    const auto between = records("pack_bond");
    ASSERT_FALSE(between.empty());
    for (const Record& r : between) {
        const int i = of_record.at(std::stoul(r.fields[0]) - 1), j = of_record.at(std::stoul(r.fields[1]) - 1);
        EXPECT_TRUE(bonded(i, j)) << r.fields[0] << "-" << r.fields[1];
    }
    const std::size_t per_image = bonds.size(), n_images = images.size() / atoms.size();
    EXPECT_EQ(out_bonds.size(), per_image * n_images + between.size());
}
