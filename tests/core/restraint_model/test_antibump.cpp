/*
 * Tests anti-bump restraints from their making to their evaluation. Text specifications, atom
 * selections and element-pair tables become entries of a RestraintList, and a direct and a grid
 * evaluator turn these into penalties that grow with the fourth power of the shortfall from the
 * target distance. Atom numbers count from one, and a negative first number marks a pair inside
 * one molecule, whose contact within the same copy is not counted. Bonds must be known before
 * fragments, and fragments before restraints, because the marking depends on both. On a real
 * structure the two evaluators are compared with exhaustive sums over lattice copies.
 */
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <sstream>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/install.hpp"
#include "core/restraint_model/antibump.hpp"
#include "core/restraint_model/bump_pair_table.hpp"
#include "core/restraint_model/phase_antibump.hpp"
#include "core/structure/phase_grid.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/phase_settings.hpp"
#include "tests/core/card_phase.hpp"
#include "tests/core/fragments/fixture.hpp"

using namespace rrestr;

namespace {

// Supplies six atoms in a 10 A cubic cell, so a difference in fractional coordinates times ten is
// a distance in A: C1 and C2 differ by 0.15 in x and lie 1.5 A apart.
class AntiBump : public fragment_tests::ChemicalTables {
protected:
    void SetUp() override {
        unit_cell::cell_init_from_parameters(cell, {10, 10, 10, 90, 90, 90});
        struct A { const char* label; const char* element; float x, y, z; } table[] = {
            {"C1", "C", 0.10f, 0.10f, 0.10f}, {"C2", "C", 0.25f, 0.10f, 0.10f}, {"N1", "N", 0.30f, 0.24f, 0.10f},
            {"O1", "O", 0.60f, 0.60f, 0.60f}, {"O2", "O", 0.72f, 0.60f, 0.60f}, {"H1", "H", 0.05f, 0.0f, 0.1f}};
        // The order of the table fixes the atom numbers that the tests write as literals: C1 = 1,
        // C2 = 2, N1 = 3, O1 = 4, O2 = 5, H1 = 6.
        for (const A& a : table) atoms.push_back(fragment_tests::labelled_atom(a.label, a.element, a.x, a.y, a.z));
        // The bonds join atoms 1, 2, 3 and 6 into one fragment and 4 and 5 into another. Adding a
        // bond between the two would change the counts and the marking expected below.
        bonds = {{1, 2, 1.5f, 0.3f, 1}, {2, 3, 1.5f, 0.3f, 1}, {4, 5, 1.2f, 0.3f, 1}, {1, 6, 1.0f, 0.3f, 1}};
        int count = 0;
        fragmentmod::fragment_list_build(atoms, cell, bonds, count, fragments);
    }
    unit_cell::CELL_TYPE cell;
    atom_basic::AtomList atoms;
    connect_mod::BondList bonds;
    fragmentmod::FragmentList fragments;
    BumpSettings settings;
};

// Gives a group whose one operator is the identity, so that the images an evaluator sees are plain
// lattice copies.
spginfom::SPACEG_TYPE p1() {
    spginfom::SPACEG_TYPE g;
    g.n_operators = 1;
    g.operators[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return g;
}

int fragment_with(const fragmentmod::FragmentList& f, int atom) { return fragmentmod::fragment_of_atom(f, atom); }

}  // namespace

TEST_F(AntiBump, ContactRadiiOfElementPairs) {
    const float rn = elements::element_contact_radius_of_z(7), ro = elements::element_contact_radius_of_z(8);
    // With unloaded tables the radii could be zero, and the equalities below would then hold
    // without testing anything.
    ASSERT_GT(rn, 0.5f);
    // Pairs with oxygen are shortened to 0.9 of the sum of radii, whichever place the oxygen
    // takes, while N-N keeps the full sum.
    EXPECT_FLOAT_EQ(pair_contact_radius(8, 8), 0.9f * (ro + ro));
    EXPECT_FLOAT_EQ(pair_contact_radius(7, 8), 0.9f * (rn + ro));
    EXPECT_FLOAT_EQ(pair_contact_radius(8, 7), 0.9f * (rn + ro));
    EXPECT_FLOAT_EQ(pair_contact_radius(7, 7), rn + rn);
}

TEST_F(AntiBump, SpecificationsMakeUpdateAndRefuse) {
    RestraintList list;
    EXPECT_EQ(parse_bump_spec("", atoms, bonds, cell, list, fragments, {}, settings), 0);
    // Five atoms give 5 * 6 / 2 = 15 pairs. An atom is paired with itself because its symmetry
    // images can come too close to it.
    ASSERT_EQ(list.size(), 15u);  // five C/N/O atoms: every unordered pair once, each with itself
    for (const auto& r : list) {
        EXPECT_EQ(r.kind, kAntiBump);
        // The first number may carry the minus sign of the mark, the second does not, so only the
        // first needs the absolute value.
        EXPECT_NE(std::abs(r.atoms[0]), 6);  // no hydrogen
        EXPECT_NE(r.atoms[1], 6);
        EXPECT_FLOAT_EQ(r.sigma, 0.3f);
        EXPECT_FLOAT_EQ(r.weight, settings.default_weight);
        const int za = atom_basic::atom_element_number(atoms[std::abs(r.atoms[0]) - 1]);
        const int zb = atom_basic::atom_element_number(atoms[r.atoms[1] - 1]);
        EXPECT_FLOAT_EQ(r.target, settings.radius_factor * pair_contact_radius(za, zb));
    }
    // once more with a given distance: same length, new targets and weights
    EXPECT_EQ(parse_bump_spec("C1 * 3.1 7", atoms, bonds, cell, list, fragments, {}, settings), 0);
    // The star takes in hydrogen, unlike the default selection. C1 with C1, C2, N1, O1 and O2 is
    // already listed and is updated in place, so the length grows from 15 to 16.
    EXPECT_EQ(list.size(), 15u + 1u);  // only C1-H1 is new
    const int c1n1 = find_restraint(list, [] {
        RESTRAINT_TYPE p;
        p.kind = kAntiBump;
        p.atoms = {3, 1};
        return p;
    }());
    // The position counts from one, so a result that is not positive means not found, and the
    // entry itself is at c1n1 - 1.
    ASSERT_GT(c1n1, 0);
    EXPECT_FLOAT_EQ(list[c1n1 - 1].target, 3.1f);
    EXPECT_FLOAT_EQ(list[c1n1 - 1].weight, 7.0f);

    // fragments: C1 C2 N1 H1 form one, O1 O2 the other
    const int fc = fragment_with(fragments, 1), fo = fragment_with(fragments, 4);
    RestraintList frag;
    // The fragment numbers are looked up through their atoms, so the test does not depend on the
    // order in which the builder numbers them.
    const std::string text = "frag " + std::to_string(fc) + " frag " + std::to_string(fo) + " 3.2 5";
    EXPECT_EQ(parse_bump_spec(text, atoms, bonds, cell, frag, fragments, {}, settings), 0);
    // Four atoms times two give eight pairs. H1 takes part here, since a fragment selection does
    // not leave out hydrogen.
    ASSERT_EQ(frag.size(), 8u);
    for (const auto& r : frag) {
        EXPECT_FLOAT_EQ(r.target, 3.2f);
        EXPECT_FLOAT_EQ(r.weight, 5.0f);
        EXPECT_GT(r.atoms[0], 0);  // different fragments: not marked
    }
    // The status tells the kind of refusal: 1 for an unknown label, 2 for a lone fragment, 3 for
    // fragment words that cannot be used, 4 for a single label. Status 0 does not promise
    // restraints: three fragment words return 0, and the list is still expected to stay empty.
    struct Case { const char* text; int status; } cases[] = {
        {"frag 1", 2},           {"frag 1 frag 4", 3},   {"frag 1 frag 2 frag 3", 0}, {"frag1frag2", 3},
        {"C1", 4},               {"C1 XX", 1},           {"XX C1", 1},                {"frag 1 frag 2 1 2 3", 3},
    };
    for (const Case& c : cases) {
        RestraintList l;
        EXPECT_EQ(parse_bump_spec(c.text, atoms, bonds, cell, l, fragments, {}, settings), c.status) << c.text;
        EXPECT_TRUE(l.empty()) << c.text;
    }
    RestraintList fifth;
    EXPECT_EQ(parse_bump_spec("C1 O1 2.9 4 ignored", atoms, bonds, cell, fifth, fragments, {}, settings), 0);
    ASSERT_EQ(fifth.size(), 1u);
    EXPECT_FLOAT_EQ(fifth[0].target, 2.9f);
    // The distance is filled in when the restraint is made, before any evaluation: 0.5 of 10 A
    // along each axis gives 5 * sqrt(3) = 8.66 A.
    EXPECT_NEAR(fifth[0].value, geometry::dist_metric({0.1f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.6f},
                                                      unit_cell::cell_metric_tensor(cell)),
                1e-5);
}

TEST_F(AntiBump, MarkingInsideOneMolecule) {
    RestraintList list;
    // The two selections are crossed, so {1, 4} with {3} gives C1-N1 and then O1-N1, in that
    // order.
    add_bump_restraints(list, atoms, bonds, cell, fragments, {}, {1, 4}, {3}, settings);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].atoms, (std::vector<int>{-1, 3}));  // one molecule: marked
    EXPECT_EQ(list[1].atoms, (std::vector<int>{4, 3}));   // two fragments: not marked

    // a chain of six atoms, more than three bonds apart: four rotation axes on the path unmark it
    atom_basic::AtomList chain(6, atoms[0]);
    connect_mod::BondList chain_bonds;
    for (int k = 1; k < 6; ++k) chain_bonds.push_back({k, k + 1, 1.5f, 0.3f, 1});
    // Only x is spread out, in steps of 1.5 A. The other coordinates remain those of C1.
    for (int k = 0; k < 6; ++k) chain[k].x = 0.15f * k;
    fragmentmod::FragmentList one;
    int count = 0;
    fragmentmod::fragment_list_build(chain, cell, chain_bonds, count, one);
    // Atoms 1 and 6 are joined by the five bonds 1-2 to 5-6. The first set turns three of them,
    // the second four.
    const RotationAxes three{{1, 2}, {2, 3}, {3, 4}}, four{{1, 2}, {2, 3}, {3, 4}, {4, 5}};
    RestraintList a, b, c;
    add_bump_restraints(a, chain, chain_bonds, cell, one, three, {1}, {6}, settings);
    add_bump_restraints(b, chain, chain_bonds, cell, one, four, {1}, {6}, settings);
    add_bump_restraints(c, chain, chain_bonds, cell, one, four, {1}, {4}, settings);  // three bonds apart
    // Three axes on the path leave the pair marked, and a fourth unmarks it. For atoms 1 and 4 the
    // axis 4-5 lies beyond the path, so the mark stays even with the larger set.
    EXPECT_EQ(a[0].atoms[0], -1);
    EXPECT_EQ(b[0].atoms[0], 1);
    EXPECT_EQ(c[0].atoms[0], -1);
}

TEST_F(AntiBump, DirectEvaluation) {
    const auto g = p1();
    atom_basic::AtomList two{atoms[0], atoms[1]};
    RestraintList list(1);
    list[0].kind = kAntiBump;
    list[0].atoms = {1, 2};
    list[0].target = 3.0f;
    list[0].weight = 1.0f;
    // The atoms differ in x alone, so the distances are 2.5, 3.0 and 1.5 A. Against the target of
    // 3.0 this gives 0.5^4 = 0.0625, nothing at the target itself, and 1.5^4 = 5.0625.
    struct Case { float x2, penalty; } cases[] = {{0.35f, 0.0625f}, {0.40f, 0.0f}, {0.25f, 5.0625f}};
    for (const Case& c : cases) {
        two[1].x = c.x2;
        EXPECT_NEAR(eval_antibump(list, two, g, cell, nullptr), c.penalty, 1e-5) << c.x2;
        // The distance is written back even when there is no penalty, as in the second case.
        EXPECT_NEAR(list[0].value, (c.x2 - 0.1f) * 10.0f, 1e-4);
    }
    // two images below the target (inversion at the origin): two terms, the shorter distance kept
    spginfom::SPACEG_TYPE pm1 = p1();
    pm1.n_operators = 2;
    pm1.operators[1].rotation = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    two[0].x = 0.02f;
    two[0].y = two[0].z = 0.0f;
    two[1].x = 0.20f;
    two[1].y = two[1].z = 0.0f;
    list[0].target = 2.5f;
    // The direct contact is (0.20 - 0.02) * 10 = 1.8 A and the one through the inversion (0.20 +
    // 0.02) * 10 = 2.2 A. Against 2.5 A the terms are 0.7^4 = 0.2401 and 0.3^4 = 0.0081.
    EXPECT_NEAR(eval_antibump(list, two, pm1, cell, nullptr), std::pow(0.7f, 4.0f) + std::pow(0.3f, 4.0f), 1e-5);
    EXPECT_NEAR(list[0].value, 1.8f, 1e-4);
    // marked: the contact inside one copy does not count, the inverted image does
    list[0].atoms[0] = -1;
    std::ostringstream trace;
    EXPECT_NEAR(eval_antibump(list, two, pm1, cell, &trace), std::pow(0.3f, 4.0f), 1e-5);
    // The search text includes the leading blanks, so the column layout of the trace is checked
    // too.
    EXPECT_NE(trace.str().find("    1activate bump:C1"), std::string::npos) << trace.str();
    EXPECT_NE(trace.str().find("fbump="), std::string::npos);

    // no operators: the largest real and no penalty; empty selection: earlier terms summed
    list[0].penalty = 0.5f;
    const std::vector<int> none;
    // A null pointer means evaluate everything, whereas a pointer to an empty selection means
    // evaluate nothing. The stored penalty of 0.5 is still summed, so a partial evaluation returns
    // the full total.
    EXPECT_FLOAT_EQ(eval_antibump(list, two, pm1, cell, nullptr, &none), 0.5f);
    EXPECT_FLOAT_EQ(eval_antibump(list, two, spginfom::SPACEG_TYPE{}, cell, nullptr), 0.0f);
    // Without operators no image is met, so the running minimum keeps its starting value. This
    // call also shows that a full evaluation does not carry over the stored 0.5.
    EXPECT_FLOAT_EQ(list[0].value, 3.4028235e38f);

    // two atoms of one element both under occupancy correction closer than 1 A do not bump
    atom_basic::AtomList doc{atoms[3], atoms[4]};
    doc[0].doc_flag = doc[1].doc_flag = true;
    // A shift of 0.08 is 0.8 A, below the 1 A limit of the exemption. The later shift of 0.12 is
    // 1.2 A, where the target of 2.5 A applies again.
    doc[1].x = doc[0].x + 0.08f;
    list[0].atoms = {1, 2};
    EXPECT_FLOAT_EQ(eval_antibump(list, doc, g, cell, nullptr), 0.0f);
    doc[1].x = doc[0].x + 0.12f;
    EXPECT_GT(eval_antibump(list, doc, g, cell, nullptr), 0.0f);

    RestraintList three(3);
    three[0].atoms = {-2, 1};
    three[1].atoms = {1, 2};
    three[2].atoms = {2, 3};
    // Only the first atom of a restraint is matched, with its mark ignored. Entry 1 starts with -2
    // and entry 3 with 2, while entry 2 has atom 2 in second place and is left out. The positions
    // returned count from one.
    EXPECT_EQ(select_bump_restraints(three, {2}), (std::vector<int>{1, 3}));
    EXPECT_TRUE(select_bump_restraints({}, {2}).empty());
}

TEST_F(AntiBump, BothEvaluationsOnARealStructureAgreeWithABruteForceSearch) {
    // COD 2000724, P 1 21/c 1: the default C/N/S restraints with a generous radius factor,
    // so that contacts between neighbouring molecules are violated.
    crystal_phase::CRYSTAL_PHASE_T phase;
    // A fatal failure inside the reader ends only the reader, so the macro is needed to stop this
    // test before it works on an incomplete phase.
    ASSERT_NO_FATAL_FAILURE(
        testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/restraints/cod_2000724_C20H12N2S2.cif", phase));
    connect_mod::BondList found;
    bondsearch::find_bonds(phase.atoms, &found, phase.cell, phase.spacegroup);
    ASSERT_FALSE(found.empty());
    fragmentmod::FragmentList frags;
    int nfrag = 0;
    fragmentmod::fragment_list_build(phase.atoms, phase.cell, found, nfrag, frags);
    BumpSettings wide;
    wide.radius_factor = 1.05f;
    wide.default_weight = 2.0f;
    RestraintList list;
    ASSERT_EQ(parse_bump_spec("", phase.atoms, found, phase.cell, list, frags, {}, wide), 0);
    int heavy = 0;
    for (const auto& a : phase.atoms) heavy += atom_basic::atom_element_number(a) != 1;
    // With n non-hydrogen atoms the default list holds n(n + 1)/2 pairs, self pairs included.
    ASSERT_EQ(int(list.size()), heavy * (heavy + 1) / 2);
    int marked = 0;
    for (const auto& r : list) marked += r.atoms[0] < 0;
    EXPECT_EQ(marked, int(list.size()));  // one molecule in the asymmetric unit: every pair marked

    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(phase.cell);
    const auto& group = phase.spacegroup;
    ASSERT_EQ(group.n_operators, 4);
    auto pos = [](const atom_basic::ATOM_TYPE& a) { return unit_cell::Vec3{a.x, a.y, a.z}; };

    // direct evaluation: per operator, the nearest lattice copy (operator 1 without the same copy);
    // the copies searched lie around the one nearest to the second atom, as the read's atoms, their
    // molecule gathered, may lie outside the cell
    double expected_direct = 0.0;
    for (const auto& r : list) {
        const auto& a = phase.atoms[std::abs(r.atoms[0]) - 1];
        const auto& b = phase.atoms[r.atoms[1] - 1];
        for (int k = 0; k < group.n_operators; ++k) {
            const unit_cell::Vec3 img = atomlist::apply_symop_to_point(pos(a), group.operators[k]);
            std::array<int, 3> near{};
            // Rounds the difference to the lattice shift that brings the image next to the second
            // atom. For b = 0.9 and an image at -0.2 the difference is 1.1, so the search is
            // centred on shift 1.
            for (int m = 0; m < 3; ++m) near[m] = int(std::lround(pos(b)[m] - img[m]));
            float best = 3.4e38f;
            for (int i = near[0] - 2; i <= near[0] + 2; ++i)
                for (int j = near[1] - 2; j <= near[1] + 2; ++j)
                    for (int l = near[2] - 2; l <= near[2] + 2; ++l) {
                        // Leaves out the unshifted copy under the first operator. Without this a
                        // marked pair would yield its distance inside the molecule, and a self
                        // pair would yield zero.
                        if (k == 0 && r.atoms[0] < 0 && i == 0 && j == 0 && l == 0) continue;
                        const unit_cell::Vec3 t{img[0] + i, img[1] + j, img[2] + l};
                        best = std::min(best, geometry::dist_metric(pos(b), t, g));
                    }
            // At most one term per operator enters, that of the nearest copy. The direct form
            // multiplies by the weight and does not use sigma.
            if (best < r.target) expected_direct += r.weight * std::pow(best - r.target, 4.0);
        }
    }
    // The evaluator writes distances and penalties into its list, so it gets a copy and the
    // original stays as made for the grid part.
    RestraintList evaluated = list;
    const float direct = eval_antibump(evaluated, phase.atoms, group, phase.cell, nullptr);
    // The tolerance is relative, so a sum of zero would reduce the comparison to zero against
    // zero.
    ASSERT_GT(expected_direct, 0.0);
    EXPECT_NEAR(direct, expected_direct, 1e-4 * expected_direct);

    // grid evaluation: every image of the second atom around the first atom's identity image
    crystal_phase::phase_expand_cell_atoms(phase);
    // The exhaustive sum below tests just d < target and has no cutoff of its own, so the two can
    // be expected to agree only while the targets stay within this distance.
    const float cutoff = 4.0f;
    connect_mod::BoxGrid grid;
    connect_mod::GridFold fold;
    connect_mod::GridDims dims{};
    // Building sets the dimensions that filling then needs, so the order of these two calls
    // matters.
    connect_mod::build_cell_grid(grid, fold, phase.cell, cutoff, 1, dims);
    connect_mod::grid_fill_atoms(phase.cell_atoms, grid, dims);
    double expected_grid = 0.0;
    const int n = int(phase.atoms.size());
    for (const auto& r : list) {
        const int w = std::abs(r.atoms[0]);
        // Relies on the expanded list beginning with the identity images in the order of the
        // atoms, so that atom w sits at index w - 1.
        const auto& centre = phase.cell_atoms[w - 1];
        for (int k = 0; k < int(phase.cell_atoms.size()); ++k) {
            const auto& image = phase.cell_atoms[k];
            // Keeps the images of the second atom. The test on k drops the centre itself together
            // with its lattice translates.
            if (image.source_atom != r.atoms[1] || k == w - 1) continue;
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j)
                    for (int l = -2; l <= 2; ++l) {
                        // For a marked pair the image belongs to the same molecule copy if the
                        // operator matches and its own shift plus the trial shift equals that of
                        // the centre. An image stored with shift (1, 0, 0) beside a centre at (0,
                        // 0, 0) is skipped at i = -1.
                        if (r.atoms[0] < 0 && image.symop.op_number == centre.symop.op_number &&
                            image.symop.lattice_shift[0] + i == centre.symop.lattice_shift[0] &&
                            image.symop.lattice_shift[1] + j == centre.symop.lattice_shift[1] &&
                            image.symop.lattice_shift[2] + l == centre.symop.lattice_shift[2])
                            continue;
                        const float d = geometry::dist_metric(pos(centre), {image.x + i, image.y + j, image.z + l}, g);
                        // Unlike the direct form, this one divides by sigma, scales by the
                        // occupancy of the image, does not use the weight and counts every image
                        // below the target instead of the nearest per operator.
                        if (d < r.target) expected_grid += std::pow((d - r.target) / r.sigma, 4.0) * image.occupancy;
                    }
        }
    }
    ASSERT_LT(n, 40);
    const float gridded = grid_antibump_penalty(phase.cell_atoms, grid, dims, list, phase.atoms, phase.cell, cutoff,
                                                nullptr);
    ASSERT_GT(expected_grid, 0.0);
    EXPECT_NEAR(gridded, expected_grid, 1e-4 * expected_grid);

    // the same through the phase's own grid
    crystal_phase::CRYSTAL_PHASE_T own = phase;
    own.bump_restraints = list;
    EXPECT_EQ(crystal_phase::phase_set_antibump(own, cutoff), 0.0f);  // no grid built yet
    crystal_phase::phase_build_box_grid(own, cutoff);
    crystal_phase::phase_fill_box_grid(own);
    // The same atoms, list and cutoff are used here, so the result is required to be identical and
    // not just close.
    EXPECT_EQ(crystal_phase::phase_set_antibump(own, cutoff), gridded);
}

TEST_F(AntiBump, ElementPairTable) {
    // atoms C1 C2 N1 O1 O2 H1: elements in the order C, N, O, H
    RestraintList table(3);
    build_bump_pair_table(atoms, table);
    const int c = elements::element_entry_of_symbol("C"), n = elements::element_entry_of_symbol("N"),
              o = elements::element_entry_of_symbol("O"), h = elements::element_entry_of_symbol("H");
    // Four elements give 4 * 5 / 2 = 10 unordered pairs, listed row by row in order of first
    // appearance. The three entries the table held before the call are gone.
    const std::vector<std::vector<int>> pairs{{c, c}, {c, n}, {c, o}, {c, h}, {n, n},
                                              {n, o}, {n, h}, {o, o}, {o, h}, {h, h}};
    ASSERT_EQ(table.size(), pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // A negative kind means the entry is present but inactive. The atoms field holds positions
        // in the element table here, not atom numbers.
        EXPECT_EQ(table[k].kind, -kAntiBump);
        EXPECT_EQ(table[k].atoms, pairs[k]);
        const int za = elements::element_table[pairs[k][0]].atomic_number;
        const int zb = elements::element_table[pairs[k][1]].atomic_number;
        EXPECT_FLOAT_EQ(table[k].target, pair_contact_radius(za, zb));  // not scaled by the radius factor
    }
    build_bump_pair_table({}, table);
    EXPECT_TRUE(table.empty());
    build_bump_pair_table(atoms, table);

    // nothing active: nothing made; then O-C in reverse order without a distance, N-N with one
    RestraintList restraints;
    expand_bump_pair_table(table, restraints, atoms, bonds, cell, fragments, {}, settings);
    EXPECT_TRUE(restraints.empty());
    // The pair is given as O, C but stored as C, O, so the entry at index 2 must be found in
    // either order. Without a distance it keeps its contact radius.
    set_bump_pair(table, o, c);
    set_bump_pair(table, n, n, 2.6f);
    EXPECT_EQ(table[2].kind, kAntiBump);
    EXPECT_FLOAT_EQ(table[2].target, pair_contact_radius(6, 8));
    EXPECT_EQ(table[4].kind, kAntiBump);
    EXPECT_FLOAT_EQ(table[4].target, 2.6f);
    expand_bump_pair_table(table, restraints, atoms, bonds, cell, fragments, {}, settings);
    // Two carbons times two oxygens give four restraints, and the lone nitrogen gives one with
    // itself.
    ASSERT_EQ(restraints.size(), 2u * 2u + 1u);  // C1, C2 with O1, O2; N1 with itself
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(atoms[std::abs(restraints[k].atoms[0]) - 1].label[0], 'C');
        EXPECT_EQ(atoms[restraints[k].atoms[1] - 1].label[0], 'O');
        EXPECT_FLOAT_EQ(restraints[k].target, pair_contact_radius(6, 8));  // the entry's target, unscaled
    }
    // The self pair is marked, so the zero distance of the atom to itself is not taken for a
    // contact.
    EXPECT_EQ(restraints[4].atoms, (std::vector<int>{-3, 3}));
    EXPECT_FLOAT_EQ(restraints[4].target, 2.6f);
}

TEST_F(AntiBump, ElementPairTableFromDistanceRestraints) {
    auto distance = [](int a, int b, float t) {
        RESTRAINT_TYPE r;
        r.kind = kDistance;
        r.atoms = {a, b};
        r.target = t;
        return r;
    };
    const int c = elements::element_entry_of_symbol("C"), o = elements::element_entry_of_symbol("O"),
              n = elements::element_entry_of_symbol("N");
    // A pair of elements becomes active when all its atom pairs are restrained to one common
    // distance. In the first case C-O qualifies, with one pair given in reverse, while C-N lacks
    // C2-N1. In the second case the single 3.2 among the 3.0 values keeps C-O inactive.
    struct Case {
        RestraintList distances;
        bool co_active, oo_active, cn_active;
        int state;
    } cases[] = {
        // C1, C2 with O1, O2 all at 3.0; O1-O2 at 2.8; N1 with only C1
        {{distance(1, 4, 3.0f), distance(5, 1, 3.0f), distance(2, 4, 3.0f), distance(2, 5, 3.0f),
          distance(4, 5, 2.8f), distance(1, 3, 3.1f)},
         true, true, false, 1},
        // one C-O pair with a different target, no O-O restraint
        {{distance(1, 4, 3.0f), distance(1, 5, 3.0f), distance(2, 4, 3.0f), distance(2, 5, 3.2f)},
         false, false, false, 1},
    };
    for (const Case& k : cases) {
        RestraintList table;
        build_bump_pair_table(atoms, table);
        BumpSettings s;
        // The derived target is the distance divided by this factor, so 3.0 becomes 6.0 and 2.8
        // becomes 5.6. With a factor of one a missing division would go unnoticed.
        s.radius_factor = 0.5f;
        derive_bump_pair_table(table, k.distances, atoms, s);
        // Searches in either order and throws if the pair is absent, as there would be no entry to
        // refer to.
        auto entry = [&](int e1, int e2) -> const RESTRAINT_TYPE& {
            for (const auto& e : table)
                if ((e.atoms[0] == e1 && e.atoms[1] == e2) || (e.atoms[0] == e2 && e.atoms[1] == e1)) return e;
            throw std::runtime_error("no entry");
        };
        EXPECT_EQ(entry(c, o).kind > 0, k.co_active);
        if (k.co_active) {
            EXPECT_FLOAT_EQ(entry(c, o).target, 6.0f);
        }
        EXPECT_EQ(entry(o, o).kind > 0, k.oo_active);
        if (k.oo_active) {
            EXPECT_FLOAT_EQ(entry(o, o).target, 5.6f);
        }
        EXPECT_EQ(entry(c, n).kind > 0, k.cn_active);
        EXPECT_EQ(entry(n, n).kind, -kAntiBump);  // a single N atom has no pair
        EXPECT_EQ(s.state, k.state);
    }
    // every C/N/O pair present active: ready
    RestraintList table;
    build_bump_pair_table(atoms, table);
    // The double loop activates mixed pairs twice, once in each order, which must leave one active
    // entry. Pairs with hydrogen stay inactive and do not stand in the way of state 2.
    for (int a : {c, n, o})
        for (int b : {c, n, o}) set_bump_pair(table, a, b);
    BumpSettings s;
    derive_bump_pair_table(table, {distance(1, 2, 3.0f)}, atoms, s);
    EXPECT_EQ(s.state, 2);
    BumpSettings untouched;
    // With no distance restraints the state is left at 0, even though the table is the complete
    // one that gave 2 just before.
    derive_bump_pair_table(table, {}, atoms, untouched);
    EXPECT_EQ(untouched.state, 0);
}
