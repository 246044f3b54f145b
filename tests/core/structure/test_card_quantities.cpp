// The quantities a reference card takes from a crystal structure, on five
// published structures: site fractions, Z and the formula per unit,
// density, linear absorption at Cu K-alpha1 and the compound class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/crystal/geometry.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_quantities.hpp"
#include "structure_test_support.hpp"

using namespace atomlist;
using structure_test::Fixture;

// The parameter is an index into structure_test::fixtures().
class CardQuantities : public ::testing::TestWithParam<int> {};

TEST_P(CardQuantities, MatchThePublishedStructure) {
    const Fixture& f = structure_test::fixtures()[std::size_t(GetParam())];
    // The lookup with at() throws for a name without a reference row, so a missing row fails the
    // test instead of being compared with zeros.
    const auto oracle = structure_test::oracle_rows().at(f.name);
    auto p = structure_test::phase_of(f);
    // The number of operators turns multiplicities into fractions: a site of multiplicity 4 in a
    // group of 192 operators gets 4/192. The phase atoms must be in the same order as f.sites for
    // the comparisons by index.
    const int n = p.spacegroup.n_operators;

    // Card road: distinct symmetry images at 0.3 A.
    atoms_site_multiplicity(p.atoms, p.spacegroup, unit_cell::cell_metric_tensor(p.cell), 0.3f);
    for (std::size_t i = 0; i < f.sites.size(); ++i)
        EXPECT_FLOAT_EQ(p.atoms[i].doc_factor, float(f.sites[i].wyckoff_multiplicity) / float(n)) << f.sites[i].label;

    // Reader road: 1 / site-symmetry order at 0.6 A gives the same fractions
    // and leaves the coordinates alone without the move flag.
    auto copy = p.atoms;
    atoms_site_symmetry(copy, p.spacegroup, p.cell, false);
    for (std::size_t i = 0; i < copy.size(); ++i) {
        EXPECT_FLOAT_EQ(copy[i].doc_factor, p.atoms[i].doc_factor) << f.sites[i].label;
        EXPECT_EQ(copy[i].x, p.atoms[i].x);
    }

    elements::ElementList per_unit;
    // The fractions set above enter these counts, so the site step has to come first. The return
    // value is Z, and per_unit receives the composition divided by it.
    EXPECT_EQ(phase_formula_counts(p.atoms, n, &per_unit), f.z);
    EXPECT_EQ(f.z, oracle.z);
    // The sizes must agree before the loop looks up each symbol; a missing species would otherwise
    // go unnoticed, since the loop only visits those that were found.
    ASSERT_EQ(per_unit.size(), f.formula.size());
    for (const auto& e : per_unit) {
        // The formula map is keyed by bare symbols, so a charge on the species symbol has to be
        // removed before the lookup.
        const std::string symbol = elements::strip_charge(e.symbol);
        ASSERT_TRUE(f.formula.count(symbol)) << symbol;
        // Despite its name, number_in_cell holds the count per formula unit here.
        EXPECT_NEAR(e.number_in_cell, f.formula.at(symbol), 1e-5) << symbol;
    }

    const float rho = crystal_phase::phase_density(p);
    // The tolerance is relative, 0.01 percent of the reference density. For mu below it is 3
    // percent.
    EXPECT_NEAR(rho, oracle.density, 1e-4 * oracle.density);

    errormod::ERROR_TYPE err;
    // Absorption takes the density just computed, so an error in the site fractions or in
    // Z-related counts would reach it through rho as well.
    const float mu = phase_linear_absorption(p.atoms, rho, 1.54056f, &err);
    EXPECT_FALSE(err.error) << err.message;
    EXPECT_NEAR(mu, oracle.mu, 0.03 * oracle.mu);

    EXPECT_EQ(atoms_compound_class(p.atoms), kInorganic);
}

// The upper end of Range is exclusive, which gives the indices 0 to 4; the fixture list must hold
// at least five entries.
INSTANTIATE_TEST_SUITE_P(Reference, CardQuantities, ::testing::Range(0, 5),
                         [](const auto& param_info) {
                             // The fixture name becomes part of the test name. GoogleTest requires
                             // such names to be unique and to consist of letters and digits, so a
                             // new fixture must not have blanks or hyphens in its name.
                             return structure_test::fixtures()[std::size_t(param_info.param)].name;
                         });

TEST(SiteFractions, GreedyImagesInPMinusOne) {
    auto g = structure_test::group_of("P -1");
    const auto cell = structure_test::cell_of({10, 10, 10, 90, 90, 90});
    struct Case { float x; float fraction; };
    // The images are x and -x, 2x apart along a 10 A axis. At 0.01 that is 0.2 A, within the
    // tolerance of 0.3, so they merge and the fraction is 1/2; at 0.02 it is 0.4 A and both count.
    // At 0.5 the images coincide after a cell translation.
    for (const Case c : {Case{0.0f, 0.5f}, Case{0.5f, 0.5f}, Case{0.01f, 0.5f}, Case{0.02f, 1.0f}}) {
        AtomList atoms{structure_test::atom_of("C1", "C", c.x, 0, 0)};
        // For a single atom the return value is the number of distinct images, 1 or 2 here.
        EXPECT_EQ(atoms_site_multiplicity(atoms, g, cell.metric, 0.3f), c.fraction == 0.5f ? 1 : 2);
        EXPECT_FLOAT_EQ(atoms[0].doc_factor, c.fraction) << c.x;
    }
    AtomList none;
    EXPECT_EQ(atoms_site_multiplicity(none, g, cell.metric, 0.3f), 0);
    // A group without operators: fraction 1, never NaN.
    spginfom::SPACEG_TYPE empty;
    AtomList one{structure_test::atom_of("C1", "C", 0.1f, 0, 0)};
    // The start value differs from the expected 1, so the check shows that the fraction is really
    // overwritten.
    one[0].doc_factor = 0.25f;
    atoms_site_multiplicity(one, empty, cell.metric, 0.3f);
    EXPECT_EQ(one[0].doc_factor, 1.0f);
}

// Images closer than the tolerance only through a cell translation, in
// cells from cubic to very oblique: the count is that of comparing every
// pair of images by their nearest-image distance.
TEST(SiteFractions, ImagesMergedAcrossTheCellEdgesInObliqueCells) {
    const unit_cell::Cell6 cells[] = {{10, 10, 10, 90, 90, 90},      {10, 10, 10, 60, 60, 60},
                                      {6, 8, 14, 100, 110, 120},     {10, 10, 10, 89.5f, 90.5f, 170},
                                      {3, 3, 30, 90, 90, 120}};
    // Several points lie just off a cell edge or its middle. In P -1, x = 0.499 gives an image at
    // -0.499: 0.998 of the axis away directly, but only 0.002, or 0.02 A on a 10 A axis, after a
    // translation. The point at 0.1, 0.2, 0.3 is a general one for contrast.
    const float positions[][3] = {{0.499f, 0, 0}, {0.4995f, 0.4995f, 0.0005f}, {0.25f, 0.25f, 0.25f},
                                  {0.999f, 0.001f, 0.5f}, {0.1f, 0.2f, 0.3f}, {0.49f, 0.0f, 0.51f}};
    for (const char* symbol : {"P -1", "C 1 2/m 1", "P 2 2 2"}) {
        const auto g = structure_test::group_of(symbol);
        for (const auto& p : cells) {
            const auto cell = structure_test::cell_of(p);
            for (const auto& x : positions) {
                AtomList atoms{structure_test::atom_of("C1", "C", x[0], x[1], x[2])};
                const int m = atoms_site_multiplicity(atoms, g, cell.metric, 0.3f);
                const auto images = geometry::symmetry_image_scan({x[0], x[1], x[2]}, g);
                std::vector<bool> kept(images.size(), true);
                // The reference count is greedy: a kept image removes the later ones within 0.3 A,
                // while a removed image removes nothing, because kept[k] ends its inner loop at
                // once. The order matters in a chain: if A is close to B and B to C but A not to
                // C, then A and C both remain.
                for (std::size_t k = 0; k < images.size(); ++k)
                    for (std::size_t l = k + 1; kept[k] && l < images.size(); ++l)
                        if (kept[l] && geometry::nearest_image_distance(images[k], images[l], cell.metric).distance <= 0.3f)
                            kept[l] = false;
                EXPECT_EQ(m, int(std::count(kept.begin(), kept.end(), true)))
                    << symbol << " cell " << p[0] << " " << p[5] << " at " << x[0] << " " << x[1] << " " << x[2];
            }
        }
    }
}

TEST(SiteFractions, OverlapFractionsOnASpecialPosition) {
    auto g = structure_test::group_of("P 2 2 2");  // four operators, identity first
    const auto cell = structure_test::cell_of({10, 10, 10, 90, 90, 90});
    AtomList atoms{structure_test::atom_of("O1", "O", 0.0f, 0.0f, 0.3f)};  // on the 2-fold along z
    // The axis along z maps the atom onto itself. The other two operators send z to -0.3, which is
    // 0.4 of the axis or 4 A away by the nearest image, beyond the 1 A limit. Two of the four
    // images coincide, hence 1/2.
    overlap_site_fractions(atoms, g, cell.metric, 1.0f);
    EXPECT_FLOAT_EQ(atoms[0].doc_factor, 0.5f);
}

TEST(Density, ZeroVolumeOrMassIsAnErrorNotInfinity) {
    // The value is mass times units times 1.6605 over the volume: 58.44 * 4 * 1.6605 / 179.4 =
    // 2.1637.
    EXPECT_FLOAT_EQ(density_from_mass(58.44f, 179.4f, 4), 2.1637051f);
    errormod::ERROR_TYPE err;
    EXPECT_EQ(density_from_mass(58.44f, 0.0f, 4, &err), 0.0f);
    EXPECT_TRUE(err.error);
    // The error argument is optional; a negative volume gives 0 without it too.
    EXPECT_EQ(density_from_mass(58.44f, -1.0f, 4), 0.0f);
}

TEST(LinearAbsorption, UnknownOrWeightlessCompositionsAreReported) {
    const auto cell = structure_test::cell_of({5, 5, 5, 90, 90, 90});
    AtomList none;
    // An empty atom list gives 0, here without an error record to write to.
    EXPECT_EQ(phase_linear_absorption(none, 2.0f, 1.54056f), 0.0f);

    // Np (Z = 93) is beyond the attenuation table: unknown, not too small.
    AtomList npo2{structure_test::atom_of("Np1", "Np", 0, 0, 0), structure_test::atom_of("O1", "O", 0.25f, 0.25f, 0.25f)};
    errormod::ERROR_TYPE err;
    EXPECT_EQ(phase_linear_absorption(npo2, 11.1f, 1.54056f, &err), 0.0f);
    ASSERT_TRUE(err.error);
    // The message must name the element that has no data, so the user can tell which species
    // stopped the calculation.
    EXPECT_NE(std::string(err.message).find("Np"), std::string::npos);

    // All occupancies zero: no weight, no NaN.
    AtomList empty_site{structure_test::atom_of("O1", "O", 0, 0, 0, 0.0f)};
    errormod::ERROR_TYPE err2;
    // A fresh error record is used because err is already set from the Np case and would make the
    // check meaningless.
    const float mu = phase_linear_absorption(empty_site, 1.0f, 1.54056f, &err2);
    EXPECT_EQ(mu, 0.0f);
    EXPECT_TRUE(err2.error);

    // Only mass fractions enter: doubling every occupancy leaves mu alone.
    AtomList nacl{structure_test::atom_of("Na", "Na", 0, 0, 0), structure_test::atom_of("Cl", "Cl", 0.5f, 0.5f, 0.5f)};
    const float mu1 = phase_linear_absorption(nacl, 2.163f, 1.54056f);
    // The factor of 2 appears in the mass of each species and in the total, so it cancels in the
    // mass fractions. The density is passed in and does not change with the occupancies.
    for (auto& a : nacl) a.occupancy = 2.0f;
    EXPECT_FLOAT_EQ(phase_linear_absorption(nacl, 2.163f, 1.54056f), mu1);
    (void)cell;
}

TEST(FormulaCounts, SharedSitesCountForTheirFirstSpecies) {
    AtomList atoms{structure_test::atom_of("Fe1", "Fe", 0.1f, 0.1f, 0.1f, 0.5f),
                   structure_test::atom_of("Mg1", "Mg", 0.1f, 0.1f, 0.1f, 0.5f),
                   structure_test::atom_of("O1", "O", 0.5f, 0.5f, 0.5f)};
    elements::ElementList per_unit;
    // With one operator the cell holds 0.5 Fe, 0.5 Mg and 1 O. The halves take no part in Z, so
    // the single oxygen sets it to 1.
    EXPECT_EQ(phase_formula_counts(atoms, 1, &per_unit), 1);
    ASSERT_EQ(per_unit.size(), 3u);
    // Entries are recognised by atomic number, so the test does not depend on the order of the
    // list.
    for (const auto& e : per_unit) {
        if (e.atomic_number == 26 || e.atomic_number == 12) { EXPECT_FLOAT_EQ(e.number_in_cell, 0.5f); }
        if (e.atomic_number == 8) { EXPECT_FLOAT_EQ(e.number_in_cell, 1.0f); }
    }
    // A species 0.5 away from an integer takes no part in Z.
    AtomList half{structure_test::atom_of("C1", "C", 0, 0, 0, 0.75f), structure_test::atom_of("O1", "O", 0.5f, 0, 0)};
    // Two operators give 2 * 0.75 = 1.5 C and 2 O. Carbon is left out, and oxygen alone gives Z =
    // 2.
    EXPECT_EQ(phase_formula_counts(half, 2), 2);
    AtomList none;
    // One entry is put in beforehand to show that an empty atom list clears the output. Z is then
    // 1 and not 0, so callers can divide by it.
    per_unit.assign(1, {});
    EXPECT_EQ(phase_formula_counts(none, 4, &per_unit), 1);
    EXPECT_TRUE(per_unit.empty());
}

TEST(FormulaCounts, ContentCountsSkipSpeciesOutsideTheList) {
    AtomList atoms{structure_test::atom_of("C1", "C", 0, 0, 0)};
    atoms[0].type_code = 300;  // species 3 of a list of one
    elements::ElementList content(1);
    auto g = structure_test::group_of("P -1");
    content_counts_from_atoms(atoms, content, g);
    // The hundreds of type_code are the species number, counted from 1. Species 3 does not exist
    // in this list, so the atom is skipped instead of being written past the end.
    EXPECT_EQ(content[0].number_in_cell, 0.0f);
    atoms[0].type_code = 100;
    content_counts_from_atoms(atoms, content, g);
    // Both operators count, giving 2, although the atom sits on the inversion centre: this
    // function does not detect special positions itself.
    EXPECT_EQ(content[0].number_in_cell, 2.0f);
}

TEST(SiteFractions, OverlapVariantsAndClosePairs) {
    auto g = structure_test::group_of("P 2 2 2");
    const auto cell = structure_test::cell_of({10, 10, 10, 90, 90, 90});
    AtomList atoms{structure_test::atom_of("O1", "O", 0.0f, 0.0f, 0.3f), structure_test::atom_of("O2", "O", 0.3f, 0.3f, 0.3f)};
    // Equal type codes make both atoms the same species for the overlap and close-pair functions.
    atoms[0].type_code = atoms[1].type_code = 100;
    std::vector<float> table;
    atom_symmetry_images(atoms, g, table);
    // The table holds one value per atom, axis and operator. The atom index runs fastest, then the
    // axis, then the operator, as the index in the next check shows.
    ASSERT_EQ(table.size(), 2u * 3u * 4u);
    EXPECT_FLOAT_EQ(table[(1 * 3 + 2) * 2 + 0], 0.3f);   // operator 2, z of atom 1
    AtomList a = atoms, b = atoms;
    overlap_site_fractions(a, g, cell.metric, 1.0f);
    // This variant reads the images from the table, which must have been built from the same atoms
    // and the same group.
    overlap_site_fractions_from_images(b, g, cell.metric, 1.0f, table);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_FLOAT_EQ(a[i].doc_factor, b[i].doc_factor);
    EXPECT_FLOAT_EQ(a[0].doc_factor, 0.5f);
    AtomList listed = atoms;
    listed[1].doc_factor = 0.7f;
    // Atom numbers in the list start at 1, so only O1 is recomputed. The 0.7 on O2 is a marker
    // that any recalculation would replace.
    overlap_site_fractions_listed(listed, g, cell.metric, 1.0f, {1});
    EXPECT_FLOAT_EQ(listed[0].doc_factor, 0.5f);
    EXPECT_FLOAT_EQ(listed[1].doc_factor, 0.7f);  // not listed: unchanged

    // Same type at exactly the tolerance is close; another type never is.
    AtomList pair{structure_test::atom_of("C1", "C", 0, 0, 0), structure_test::atom_of("C2", "C", 0.125f, 0, 0)};
    // The distance is 0.125 * 10 = 1.25 A. Both numbers are exact in binary, so the equality at
    // the limit is a real test of the inclusive comparison.
    EXPECT_TRUE(has_close_same_type_pair(pair, 1.25f, cell));
    EXPECT_FALSE(has_close_same_type_pair(pair, 1.2f, cell));
    pair[1].type_code = 200;
    // The group is passed here as well. C2 has an image at x = -0.125, only 2.5 A away, and the
    // result is still false, so an atom does not form a close pair with its own images.
    EXPECT_FALSE(has_close_same_type_pair(pair, 5.0f, cell, &g));
}

TEST(Composition, QuotientsLabelsAndCopies) {
    // Hydrogen is left out of the divisor: 240 / (6 + 6) = 20.
    EXPECT_FLOAT_EQ(value_per_non_h_entry({"C", "H", "O"}, {6, 12, 6}, 240.0f), 20.0f);
    // With hydrogen alone the divisor would be 0, and the result is 0 instead of a division by
    // zero.
    EXPECT_EQ(value_per_non_h_entry({"H"}, {2}, 1.0f), 0.0f);
    AtomList water{structure_test::atom_of("O1", "O", 0, 0, 0), structure_test::atom_of("H1", "H", 0.1f, 0, 0),
                   structure_test::atom_of("H2", "H", 0, 0.1f, 0)};
    water[0].doc_factor = 0.25f;
    water[0].occupancy = 0.5f;
    // Oxygen contributes 8 * 0.25 * 0.5 = 1 atom. The flag leaves out the hydrogens.
    EXPECT_FLOAT_EQ(atoms_per_cell(water, 8, true), 1.0f);
    EXPECT_FLOAT_EQ(value_per_non_h_atom(water, 8, 3.0f), 3.0f);
    elements::ElementList content;
    atoms_cell_content(water, content);
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[0].atomic_number, 1);  // element-table order
    EXPECT_FLOAT_EQ(content[0].number_in_cell, 2.0f);
    // Only oxygen is left without hydrogen, and it counts as 1: unlike atoms_per_cell,
    // atoms_cell_content ignores its occupancy of 0.5 and its fraction of 0.25.
    EXPECT_FLOAT_EQ(content_total_count(content, true), 1.0f);
    EXPECT_TRUE(content_has_hydrogen(content));

    AtomList labels(3);
    labels[0].label = "C1";
    labels[1].label = "c7";
    labels[2].label = "C7AB";
    // The letters of the given label select the series and case is ignored, so c7 counts along
    // with C1.
    EXPECT_EQ(highest_label_number(labels, std::string_view("C3")), 7);
    EXPECT_EQ(highest_label_number(labels, std::nullopt, std::string_view("N")), 0);
    EXPECT_FALSE(label_repeats_earlier(labels, 1));

    // Copies per asymmetric unit: a nearest integer of 0 with non-hydrogen atoms gives e + 1.
    const auto big = structure_test::cell_of({2, 2, 2, 90, 90, 90});
    AtomList one{structure_test::atom_of("Si1", "Si", 0, 0, 0)};
    auto p1 = structure_test::group_of("P 1");
    // A cell of 8 cubic A is very small for a silicon atom, so the raw estimate rounds to 0 and
    // the added 1 puts the result between 1 and 2.
    const float e = estimate_copies_per_asu(one, big, p1);
    EXPECT_GT(e, 1.0f);
    EXPECT_LT(e, 2.0f);
}
