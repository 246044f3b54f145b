#include "core/minimise/size_measures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/install.hpp"
#include "core/formats/structure_phase.hpp"
#include "tests/core/card_phase.hpp"
#include "tests/core/fragments/fixture.hpp"

using namespace minimise;
using atom_basic::AtomList;
using fragmentmod::FragmentList;
using testcells::atom_at;
using testcells::cell_of;

namespace {

fragmentmod::FRAGMENT_TYPE fragment(std::vector<int> numbers) {
    fragmentmod::FRAGMENT_TYPE f;
    f.natoms = int(numbers.size());
    f.atom_numbers = std::move(numbers);
    return f;
}

}  // namespace

TEST(AsuHalfExtent, AxisOfTheLargestLimit) {
    struct Case {
        unit_cell::Vec3 limits;
        float a, b, c, expected;
    } cases[] = {
        {{1, 1, 1}, 7, 9, 11, 3.5f},            // P 1: a / 2
        {{0.5f, 0.5f, 0.25f}, 8, 9, 10, 2.0f},  // tie of x and y: x
        {{0.5f, 0.5f, 1}, 10, 10, 10, 5.0f},    // z only when strictly largest
        {{0.5f, 0.75f, 0.75f}, 4, 12, 20, 4.5f},
        {{0.25f, 0.5f, 0.5f}, 40, 6, 8, 1.5f},  // the limit decides, not the product
    };
    for (const auto& c : cases) {
        spginfom::SPACEG_TYPE group;
        group.asu_upper = c.limits;
        EXPECT_FLOAT_EQ(asu_half_extent(cell_of(c.a, c.b, c.c), group), c.expected)
            << c.limits[0] << " " << c.limits[1] << " " << c.limits[2];
    }
}

TEST(LargestFragmentRadius, HandCases) {
    const auto cubic = cell_of(10, 10, 10);
    const AtomList atoms{atom_at(0.38f, 0.5f, 0.5f), atom_at(0.62f, 0.5f, 0.5f),  // 1.2 A from (5, 5, 5)
                         atom_at(0.2f, 0.15f, 0.3f), atom_at(0.2f, 0.85f, 0.3f),  // 3.5 A from (2, 5, 3)
                         atom_at(0.9f, 0.9f, 0.9f)};
    EXPECT_FLOAT_EQ(largest_fragment_radius(atoms, cubic, {fragment({1, 2}), fragment({3, 4})}), 3.5f);
    EXPECT_FLOAT_EQ(largest_fragment_radius(atoms, cubic, {fragment({1, 2})}), 1.2f);
    // Single atoms have radius 0: the start value stays.
    EXPECT_EQ(largest_fragment_radius(atoms, cubic, {fragment({5}), fragment({1})}),
              std::numeric_limits<float>::min());
    EXPECT_EQ(largest_fragment_radius({}, cubic, {fragment({1})}), -1.0f);
    EXPECT_EQ(largest_fragment_radius(atoms, cubic, {}), -1.0f);
    // Numbers outside the atom list and empty fragments add nothing.
    EXPECT_FLOAT_EQ(largest_fragment_radius(atoms, cubic, {fragment({1, 2, 0, 6, -3}), fragment({})}), 1.2f);
    EXPECT_EQ(largest_fragment_radius(atoms, cubic, {fragment({99})}), std::numeric_limits<float>::min());
}

TEST(LargestFragmentRadius, UsesTheCellMetric) {
    // a + c with a = c = 5 A at beta = 120 degrees is 5 A long (7.07 A if the
    // cell were taken as orthogonal).
    const auto monoclinic = cell_of(5, 6, 5, 90, 120, 90);
    const AtomList atoms{atom_at(0, 0, 0), atom_at(1, 0, 1)};
    EXPECT_NEAR(largest_fragment_radius(atoms, monoclinic, {fragment({1, 2})}), 2.5f, 1e-5);
}

// A real molecule: C22H22O in P c a b, read through the CIF reader, its
// fragments from the bond search.
class MolecularStructure : public fragment_tests::ChemicalTables {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/minimise/cod_2001826_C22H22O.cif", phase));
        ASSERT_EQ(phase.atoms.size(), 47u);
    }

    crystal_phase::CRYSTAL_PHASE_T phase;
};

TEST_F(MolecularStructure, RadiusOfTheMoleculeAndOfAPhenylRing) {
    connect_mod::BondList bonds;
    bondsearch::find_bonds(phase.atoms, &bonds, phase.cell, phase.spacegroup);
    int count = 0;
    FragmentList fragments;
    fragmentmod::fragment_list_build(phase.atoms, phase.cell, bonds, count, fragments);
    ASSERT_EQ(count, 1);  // one whole molecule
    ASSERT_EQ(fragments[0].atom_numbers.size(), 47u);

    // By hand: the cell is orthorhombic, so Cartesian = (x a, y b, z c).
    const double a = phase.cell.a, b = phase.cell.b, c = phase.cell.c;
    double centre[3] = {};
    for (const auto& atom : phase.atoms) {
        centre[0] += atom.x * a / 47;
        centre[1] += atom.y * b / 47;
        centre[2] += atom.z * c / 47;
    }
    double expected = 0;
    for (const auto& atom : phase.atoms)
        expected = std::max(expected, std::hypot(atom.x * a - centre[0], atom.y * b - centre[1],
                                                 atom.z * c - centre[2]));
    const float r = largest_fragment_radius(phase.atoms, phase.cell, fragments);
    EXPECT_NEAR(r, expected, 1e-4 * expected);
    EXPECT_GT(r, 5.0f);  // a molecule of three phenyl groups
    EXPECT_LT(r, 8.0f);

    // Atoms 4 to 9 are the ring C(11) .. C(16): aromatic C-C 1.39 A is
    // also the distance of each carbon from the ring centre.
    const float ring = largest_fragment_radius(phase.atoms, phase.cell, {fragment({4, 5, 6, 7, 8, 9})});
    EXPECT_NEAR(ring, 1.39f, 0.02f);
    // Both measures together: the molecule governs.
    EXPECT_FLOAT_EQ(largest_fragment_radius(phase.atoms, phase.cell, {fragment({4, 5, 6, 7, 8, 9}), fragments[0]}),
                    r);
}

TEST_F(MolecularStructure, HalfExtentOfTheAsymmetricUnit) {
    // P c a b: 0 <= x < 1, 0 <= y <= 1/4, 0 <= z < 1/2, so the x axis: a / 2.
    EXPECT_EQ(phase.spacegroup.number, 61);
    EXPECT_FLOAT_EQ(asu_half_extent(phase.cell, phase.spacegroup), 0.5f * 7.7305f);
}
