// The crystal phase record: default image, setters and their flags, the
// refinement codes that follow the group, and the phase arrays.
#include <gtest/gtest.h>

#include "core/structure/crystal_phase.hpp"
#include "structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::atom_of;
using structure_test::cell_of;
using structure_test::group_of;

TEST(CrystalPhase, FreshPhaseIsEmptyWithTheDefaultCell) {
    const CRYSTAL_PHASE_T p = default_phase();
    // One sum is enough, since the counts cannot be negative: it is 0 only if each of them is.
    EXPECT_EQ(phase_atom_count(p) + phase_bond_count(p) + phase_species_count(p) + phase_reflection_count(p) +
                  phase_restraint_count(p) + phase_saved_model_count(p),
              0);
    const Cell6 c = phase_cell_parameters(p);
    EXPECT_EQ(c, (Cell6{10, 10, 10, 90, 90, 90}));
    EXPECT_FLOAT_EQ(p.cell.volume, 1000.0f);
    // The 10 A cube is only a placeholder. Whether a cell has been set is tracked apart from its
    // values, so code must ask the flag and not look at the numbers.
    EXPECT_FALSE(phase_cell_and_group_set(p));
    EXPECT_TRUE(phase_is_empty(p));
    EXPECT_EQ(phase_get_formula_text(p), "");
    EXPECT_EQ(p.style[8], 1);
    EXPECT_FALSE(phase_aux_factor_set(p));
    CRYSTAL_PHASE_T q = p;
    // A value one millionth above 1 already counts as set, so the comparison must not be given a
    // wider tolerance.
    q.aux_factor = 1.000001f;
    EXPECT_TRUE(phase_aux_factor_set(q));
}

TEST(CrystalPhase, GroupAndCellAreStoredOnlyTogetherAndUndefinedGroupZeroIsIgnored) {
    CRYSTAL_PHASE_T p = default_phase();
    const auto cell = cell_of({5, 5, 5, 90, 90, 90});
    // Only the cell is given and the group pointer is null, so neither is stored, and axis 1 keeps
    // its default of 10. phase_set_cell, used in a later test, does store a cell alone.
    phase_set_properties(p, nullptr, nullptr, std::nullopt, nullptr, &cell);
    EXPECT_FALSE(phase_has_cell(p));
    EXPECT_FLOAT_EQ(phase_cell_parameter(p, 1), 10.0f);

    spginfom::SPACEG_TYPE undefined;  // number 0, undefined
    phase_set_spacegroup(p, undefined);
    EXPECT_FALSE(phase_has_spacegroup(p));

    errormod::ERROR_TYPE err;
    phase_set_spacegroup_symbol(p, "Q 9 9 9  ", err);
    EXPECT_TRUE(err.error);
    // The expected text has 34 characters and up to 35 are taken from the message, so this also
    // checks that nothing follows the symbol: its trailing blanks are gone.
    EXPECT_EQ(std::string(err.message).substr(0, 35), "Error reading space group: Q 9 9 9");
    EXPECT_FALSE(phase_has_spacegroup(p));
}

TEST(CrystalPhase, RefinementCodesFollowTheGroupWhicheverIsStoredSecond) {
    CRYSTAL_PHASE_T p = default_phase();
    auto cell = cell_of({5, 5, 5, 90, 90, 90});
    cell.refine_code = {1, 1, 1, 1, 1, 1};
    phase_set_cell(p, cell);  // no group yet: the codes stay as given
    EXPECT_EQ(phase_cell_refine_codes(p), (unit_cell::Codes6{1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(phase_cell_refined(p));
    phase_set_spacegroup(p, group_of("F m -3 m"));
    // In a cubic group only a is independent. Its code changes from 1 to 0, so storing the group
    // also drops the refinement flag, while b, c and the three angles get negative codes.
    const auto codes = phase_cell_refine_codes(p);
    EXPECT_EQ(codes[0], 0);  // a free, flag false
    for (int i = 1; i < 6; ++i) EXPECT_LT(codes[std::size_t(i)], 0) << i;  // tied or fixed
    // Negative codes and 0 do not count as refined; after the group is stored the caller has to
    // set the flag on a again.
    EXPECT_FALSE(phase_cell_refined(p));
    EXPECT_TRUE(phase_cell_and_group_set(p));
    EXPECT_FALSE(phase_is_empty(p));
}

TEST(CrystalPhase, KeepCartesianChangesFractionalCoordinates) {
    CRYSTAL_PHASE_T p = default_phase();
    atom_basic::AtomList atoms{atom_of("C1", "C", 0.2f, 0.4f, 0.6f)};
    // The atoms are stored under the default 10 A cell, which defines their Cartesian positions
    // for the next step.
    phase_set_atoms(p, atoms);
    phase_set_symmetry_keep_cartesian(p, group_of("P 1"), cell_of({20, 20, 20, 90, 90, 90}));
    // x = 0.2 of 10 A is 2 A, and 2 A in the new 20 A cell is 0.1. The same halving applies to y
    // and z.
    EXPECT_NEAR(p.atoms[0].x, 0.1f, 1e-6f);
    EXPECT_NEAR(p.atoms[0].y, 0.2f, 1e-6f);
    EXPECT_NEAR(p.atoms[0].z, 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(phase_cell_parameter(p, 3), 20.0f);
}

TEST(CrystalPhase, NamesAreCutToTheFieldAndBondsInvalidateGroups) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_name(p, std::string(350, 'x'));
    EXPECT_EQ(p.name.size(), kPhaseTextLength);
    phase_set_formula_text(p, "Na Cl   ");
    EXPECT_EQ(phase_get_formula_text(p), "Na Cl");
    // The flag is set by hand so that the test can see phase_set_bonds clear it: anything derived
    // from the old bonds is out of date once the list is replaced.
    p.bonds_valid = true;
    phase_set_bonds(p, {{1, 2, 1.5f, 0.3f, 1}});
    EXPECT_FALSE(p.bonds_valid);
    EXPECT_EQ(phase_bond_count(p), 1);
}

TEST(CrystalPhase, AppendedBondsAreRenumberedAfterTheFormerAtoms) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, atom_basic::AtomList(5));
    // The bonds passed along number the new atoms from 1, as if they stood alone. With five atoms
    // already present, 1-2 becomes 6-7.
    const BondList extra{{1, 2, 1.4f, 0.3f, 1}};
    phase_append_atoms(p, atom_basic::AtomList(2), &extra);
    ASSERT_EQ(phase_atom_count(p), 7);
    ASSERT_EQ(phase_bond_count(p), 1);
    EXPECT_EQ(p.bonds[0].atom1, 6);
    EXPECT_EQ(p.bonds[0].atom2, 7);
}

TEST(CrystalPhase, FragmentDofCountCountsEveryPositiveTranslationAndRotationFlag) {
    CRYSTAL_PHASE_T p = default_phase();
    EXPECT_EQ(phase_fragment_dof_count(p), 0);
    p.fragments.resize(2);
    p.fragments[0].refine_translation = {1, 1, 1};
    p.fragments[1].refine_translation = {1, 1, 1};
    p.fragments[1].refine_rotation = {1, 1, 1};
    EXPECT_EQ(phase_fragment_count(p), 2);
    // Three translations in each of two fragments and three rotations in the second make 9. The
    // rotation flags of the first fragment were left at their defaults and add nothing.
    EXPECT_EQ(phase_fragment_dof_count(p), 9);
    // Zero and negative flags must not count, nor may negative ones be subtracted from the total.
    p.fragments[0].refine_translation = {0, -1, 0};
    p.fragments[1].refine_translation = {-1, -1, 0};
    p.fragments[1].refine_rotation = {0, 0, -1};
    EXPECT_EQ(phase_fragment_dof_count(p), 0);
}

TEST(CrystalPhase, DensityFromAtomsOrContentAndUpdateStoresIt) {
    structure_test::load_tables();
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_symmetry_and_cell(p, group_of("P 1"), cell_of({10, 10, 10, 90, 90, 90}));
    auto c = atom_of("C1", "C", 0, 0, 0);
    const float w = elements::element_table[std::size_t(c.element_index)].atomic_weight;
    phase_set_atoms(p, {c});
    // One atom of weight w in 1000 cubic A; the factor 1.6605438 converts atomic mass units per
    // cubic A to g/cm3.
    EXPECT_FLOAT_EQ(phase_density(p), 1.6605438f * w / 1000.0f);

    // Half a site in a group of two operators gives the same density.
    CRYSTAL_PHASE_T q = p;
    phase_set_spacegroup(q, group_of("P -1"));
    // Two operators times a fraction of 0.5 make one atom per cell again. Without this line the
    // density would double.
    q.atoms[0].doc_factor = 0.5f;
    EXPECT_FLOAT_EQ(phase_density(q), phase_density(p));

    // Without atoms the cell content is used.
    CRYSTAL_PHASE_T r = p;
    r.atoms.clear();
    elements::ELEMENT_TYPE e = elements::element_table[std::size_t(c.element_index)];
    e.number_in_cell = 2.0f;
    phase_set_content(r, {e});
    // The update both returns the density and stores it in the phase, whereas phase_density only
    // computes it.
    EXPECT_FLOAT_EQ(phase_update_density(r), 1.6605438f * (w * 2.0f) / 1000.0f);
    EXPECT_EQ(r.density, phase_density(r));

    // A cell without volume is an error, never an infinite density.
    CRYSTAL_PHASE_T flat = p;
    // Only the stored volume is zeroed and the axes stay at 10 A, so the check shows that the
    // density uses this field directly.
    flat.cell.volume = 0.0f;
    errormod::ERROR_TYPE err;
    EXPECT_EQ(phase_density(flat, &err), 0.0f);
    EXPECT_TRUE(err.error);

    // A failed formula keeps the previous formula and content.
    int status = 0;
    phase_set_formula_text(r, "C2");
    // An empty formula is the failing input; the error comes back through status.
    phase_set_content_from_formula(r, "", 1.54056f, 0, status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(phase_get_formula_text(r), "C2");
    EXPECT_EQ(phase_species_count(r), 1);
}

TEST(PhaseArrays, ResetResizeAppendAndStartUp) {
    PhaseArray a;
    reset_phase_array(a, 3);
    ASSERT_EQ(phase_array_size(a), 3);
    phase_set_name(a[1], "kept");
    reset_phase_array(a, 3);  // same size: untouched
    EXPECT_EQ(a[1].name, "kept");
    // Growing keeps the existing entries and fills the new ones with empty phases, as the last of
    // the 20 shows.
    resize_phase_array(a, 20);
    EXPECT_EQ(a[1].name, "kept");
    EXPECT_TRUE(phase_is_empty(a[19]));
    resize_phase_array(a, 2);
    EXPECT_EQ(phase_array_size(a), 2);
    EXPECT_FALSE(phase_array_has_atoms(a));
    reset_phase_array(a, 0);
    EXPECT_EQ(phase_array_size(a), 0);
    phase_array_append(a, default_phase());
    EXPECT_EQ(phase_array_size(a), 1);

    // This array is global, so it is first filled with four phases; start-up must replace whatever
    // it holds with exactly one empty phase.
    crystal_phases.assign(4, default_phase());
    crystal_phases_startup();
    ASSERT_EQ(phase_array_size(crystal_phases), 1);
    EXPECT_TRUE(phase_is_empty(crystal_phases[0]));
}
