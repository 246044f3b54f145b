// Setting changes of a phase, the cell atoms, the occupancy-correction
// flags and the global instability index (the changes of setting of real
// structures, checked against cctbx, are tested with the structure readers).
#include <gtest/gtest.h>

#include <cmath>

#include "core/crystal/mat3.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/phase_settings.hpp"
#include "structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::atom_of;
using structure_test::cell_of;
using structure_test::group_of;

TEST(PhaseSettings, AtomTransformsAndMissingSymmetry) {
    AtomList atoms = {atom_of("A", "O", 0.1f, 0.2f, 0.3f), atom_of("B", "O", 0.6f, 0.7f, 0.8f)};
    atoms[0].beta = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    atoms[1].beta = {0.0f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};  // U11 = 0: kept as it is

    AtomList shifted = atoms;
    atoms_transform_setting(shifted, unit_cell::identity3(), {-0.5f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(shifted[0].x, -0.4f);
    EXPECT_FLOAT_EQ(shifted[1].x, 0.1f);
    EXPECT_EQ(shifted[0].beta, atoms[0].beta);

    AtomList swapped = atoms;
    const unit_cell::Mat3 swap = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    atoms_transform_setting(swapped, swap, {0, 0, 0});
    EXPECT_FLOAT_EQ(swapped[0].x, 0.2f);
    EXPECT_FLOAT_EQ(swapped[0].y, 0.1f);
    EXPECT_FLOAT_EQ(swapped[0].z, 0.3f);
    EXPECT_EQ(swapped[0].beta, (std::array<float, 6>{0.02f, 0.01f, 0.03f, 0.004f, 0.006f, 0.005f}));
    EXPECT_EQ(swapped[1].beta, atoms[1].beta);

    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, atoms);
    phase_set_cell(p, cell_of({5, 6, 7, 90, 100, 90}));
    int status = 0;
    phase_to_standard_setting(p, status);
    EXPECT_EQ(status, 1);
    EXPECT_FLOAT_EQ(p.atoms[0].x, 0.1f);
    phase_change_setting(p, group_of("P 1 21/n 1"));
    EXPECT_FALSE(phase_has_spacegroup(p));
    EXPECT_FLOAT_EQ(phase_cell_parameter(p, 4 + 1), 100.0f);
}

TEST(PhaseSettings, ChangeOfSettingGivesTheNewGroupsRefinementCodes) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0.1f, 0.2f, 0.3f)});
    phase_set_symmetry_and_cell(p, group_of("P 1 21/c 1"), cell_of({5, 6, 7, 90, 100, 90}));
    p.cell.refine_code = {1, 1, 1, 1, 1, 1};
    const auto target = group_of("P 1 21/n 1");
    phase_change_setting(p, target);
    ASSERT_EQ(p.spacegroup.hm_symbol, target.hm_symbol);
    unit_cell::CELL_TYPE expected = p.cell;
    unit_cell::cell_set_system_refine_codes(expected, target, 0);
    EXPECT_EQ(phase_cell_refine_codes(p), expected.refine_code);
}

TEST(PhaseCellAtoms, ImagesOperatorByOperatorInsideTheCell) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0.25f, 0.1f, 0.2f), atom_of("B", "O", 0.0f, 0.5f, 0.5f)});
    phase_set_symmetry_and_cell(p, group_of("P 1 2/m 1"), cell_of({5, 6, 7, 90, 100, 90}));  // 4 operators
    phase_expand_cell_atoms(p);
    ASSERT_EQ(p.cell_atoms.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        const auto& a = p.cell_atoms[k];
        EXPECT_EQ(a.source_atom, int(k % 2) + 1);
        EXPECT_EQ(a.symop.op_number, int(k / 2) + 1);
        for (float v : {a.x, a.y, a.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
        // The wrapping shift brings the raw image back to the stored place.
        const auto& op = p.spacegroup.operators[std::size_t(a.symop.op_number - 1)];
        const auto& src = p.atoms[std::size_t(a.source_atom - 1)];
        const float raw_x = op.r(0, 0) * src.x + op.r(0, 1) * src.y + op.r(0, 2) * src.z + op.translation[0];
        EXPECT_NEAR(raw_x + float(a.symop.lattice_shift[0]), a.x, 1e-6f);
    }
    // Find the image of A at -x: 0.75 with a shift of +1.
    bool found = false;
    for (const auto& a : p.cell_atoms)
        if (a.source_atom == 1 && std::fabs(a.x - 0.75f) < 1e-6f) {
            EXPECT_EQ(a.symop.lattice_shift[0], 1);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(PhaseOccupancyCorrection, FlagsListAndState) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0, 0, 0), atom_of("B", "O", 0, 0, 0), atom_of("C", "O", 0, 0, 0)});
    phase_set_doc_all(p);
    EXPECT_EQ(p.doc_atoms, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(phase_doc_all(p));
    phase_set_doc_atom(p, 2, false);
    EXPECT_EQ(p.doc_atoms, (std::vector<int>{1, 3}));
    EXPECT_EQ(p.doc_state, 2);
    EXPECT_TRUE(phase_doc_active(p));
    const std::vector<int> both = {1, 3};
    phase_set_doc_atoms(p, both, false);
    EXPECT_EQ(p.doc_state, 0);
    phase_set_doc_atoms(p, std::vector<int>{3, 1, 2});
    EXPECT_EQ(p.doc_state, 1);
    phase_set_doc_all(p, false);
    EXPECT_EQ(p.doc_state, 0);
    EXPECT_TRUE(p.doc_atoms.empty());
    CRYSTAL_PHASE_T none = default_phase();
    phase_set_doc_all(none);
    EXPECT_EQ(none.doc_state, 1);
    EXPECT_TRUE(none.doc_atoms.empty());
}

TEST(PhaseBondValence, GlobalInstabilityIndex) {
    // Halite with the valence sums of its six Na-Cl bonds at a/2 from
    // R0 = 2.15 A and b = 0.37 A: S = 6 exp((2.15 - 2.82028)/0.37) = 0.98039
    // for both ions, so GII = 1 - 0.98039.  The formal valences come from the
    // principal oxidation states of the neutral species (Na +1, Cl -1).
    CRYSTAL_PHASE_T p = structure_test::phase_of(structure_test::fixtures()[1]);
    ElementList content;
    atomlist::atoms_cell_content(p.atoms, content);
    phase_set_content(p, content);
    for (auto& a : p.atoms) atom_basic::atom_set_type_from_element(a, p.content);
    const float s = 6.0f * std::exp((2.15f - 5.64056f / 2.0f) / 0.37f);
    const std::vector<float> sums = {s, s};
    EXPECT_NEAR(phase_global_instability_index(p, sums), 1.0f - 0.98039f, 2e-5f);

    // One atom of valence 2 with a sum of 1.8; two with deviations 0.3 and -0.4.
    CRYSTAL_PHASE_T q = default_phase();
    ElementList ions;
    atomlist::atoms_cell_content({atom_of("X", "Mg", 0, 0, 0)}, ions);
    ions[0].charge = 2;
    phase_set_content(q, ions);
    phase_set_atoms(q, {atom_of("Mg1", "Mg", 0, 0, 0)});
    atom_basic::atom_set_type_from_element(q.atoms[0], q.content);
    EXPECT_NEAR(phase_global_instability_index(q, std::vector<float>{1.8f}), 0.2f, 1e-6f);
    phase_set_atoms(q, {q.atoms[0], q.atoms[0]});
    EXPECT_NEAR(phase_global_instability_index(q, std::vector<float>{1.7f, 2.4f}), std::sqrt(0.25f / 2.0f), 1e-6f);
    // Oxygen without a valence uses -2.
    ElementList oxygen;
    atomlist::atoms_cell_content({atom_of("X", "O", 0, 0, 0)}, oxygen);
    phase_set_content(q, oxygen);
    phase_set_atoms(q, {atom_of("O1", "O", 0, 0, 0)});
    atom_basic::atom_set_type_from_element(q.atoms[0], q.content);
    EXPECT_NEAR(phase_global_instability_index(q, std::vector<float>{1.5f}), 0.5f, 1e-6f);
    EXPECT_EQ(phase_global_instability_index(default_phase(), {}), 0.0f);
    EXPECT_FLOAT_EQ(phase_bv_max_distance(default_phase()), 3.0f);
}
