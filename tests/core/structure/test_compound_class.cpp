// Compound class of a composition: inorganic, organic or metallorganic.
#include <gtest/gtest.h>

#include "core/structure/atom_quantities.hpp"
#include "structure_test_support.hpp"

using namespace atomlist;

TEST(CompoundClass, TableOfCompositions) {
    // The element tables are loaded before any composition is classified.
    structure_test::load_tables();
    struct Case {
        const char* name;
        // Atomic numbers and counts run in parallel: entry i of n belongs to entry i of z.
        std::vector<int> z, n;
        int expected;
    };
    // The decisive features are carbon together with hydrogen and then the metal share. Calcium
    // oxalate has no hydrogen and stays inorganic, while the acetate hydrate has it and, with 1 Ca
    // in 18 atoms, is metallorganic. One copper in four atoms is 25 percent, over the limit.
    const std::vector<Case> cases = {
        {"calcite CaCO3", {20, 6, 8}, {1, 1, 3}, kInorganic},
        {"ferrocene", {6, 1, 26}, {10, 10, 1}, kMetallorganic},
        {"glycine", {6, 1, 7, 8}, {2, 5, 1, 2}, kOrganic},
        {"calcium acetate hydrate", {20, 6, 1, 8}, {1, 4, 8, 5}, kMetallorganic},
        {"calcium oxalate", {20, 6, 8}, {1, 2, 4}, kInorganic},
        {"no carbon", {11, 17}, {1, 1}, kInorganic},
        {"empty", {}, {}, kInorganic},
        // Carbon without C-H is not organic.
        {"graphite", {6}, {4}, kInorganic},
        {"diamond", {6}, {8}, kInorganic},
        {"boron carbide", {5, 6}, {4, 1}, kInorganic},
        {"carbon dioxide", {6, 8}, {1, 2}, kInorganic},
        {"carbon nitride", {6, 7}, {3, 4}, kInorganic},
        // Share boundary: 1 metal in 5 atoms = 20 -> metallorganic, 21 not.
        {"share 20", {6, 1, 29}, {2, 2, 1}, kMetallorganic},
        {"share 25", {6, 1, 29}, {2, 1, 1}, kInorganic},
        // Only the first oxygen entry limits the oxygen share.
        {"two oxygen entries", {29, 6, 1, 8, 8}, {1, 10, 10, 1, 5}, kMetallorganic},
    };
    // The name in the failure message identifies the row, since all cases share this one check.
    for (const auto& c : cases) EXPECT_EQ(compound_class_from_z(c.z, c.n), c.expected) << c.name;
    EXPECT_STREQ(compound_class_name(kMetallorganic), "metallorganic");
}

TEST(CompoundClass, AtomListsCountAtomsAsGiven) {
    AtomList methanol{structure_test::atom_of("C1", "C", 0, 0, 0), structure_test::atom_of("O1", "O", 0.1f, 0, 0),
                      structure_test::atom_of("H1", "H", 0.2f, 0, 0), structure_test::atom_of("H2", "H", 0.3f, 0, 0)};
    // The list gives C, O and two H, without symmetry or site fractions; that is enough for
    // organic.
    EXPECT_EQ(atoms_compound_class(methanol), kOrganic);
    AtomList graphite{structure_test::atom_of("C1", "C", 0, 0, 0), structure_test::atom_of("C2", "C", 0.3f, 0, 0)};
    EXPECT_EQ(atoms_compound_class(graphite), kInorganic);
    // These atoms are default-constructed and have no element assigned. They must fall into the
    // inorganic class and not break the lookup.
    AtomList unresolved(2);
    EXPECT_EQ(atoms_compound_class(unresolved), kInorganic);
}
