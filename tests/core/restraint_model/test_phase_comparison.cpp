/*
 * Checks that the figures of the shared comparison state reach a phase only if it has both a model
 * and atoms, while the single-phase call copies them without asking for atoms.
 */
#include <gtest/gtest.h>

#include "core/fragments/model_compare.hpp"
#include "core/restraint_model/phase_comparison.hpp"

using namespace crystal_phase;

TEST(PhaseComparison, FiguresGoToThePhasesWithAModel) {
    auto& last = compare_struct::comparison_state();
    // The state is a reference shared by the whole process, so a copy is kept here and put back at
    // the end.
    const auto saved = last;
    last.peak_summary = {12.0f, 9.0f, 7.0f, 0.25f};
    last.peak_rmsd = 0.31f;

    PhaseArray phases(3);
    phases[0].atoms.resize(2);
    phases[0].has_model = true;
    phases[1].atoms.resize(2);  // no model: keeps its figures
    phases[1].comparison_matches = 3;
    phases[1].comparison_mean_distance = 0.5f;
    phases[2].has_model = true;  // no atoms
    phases_store_comparison(phases);
    EXPECT_EQ(phases[0].comparison_matches, 7);
    EXPECT_FLOAT_EQ(phases[0].comparison_mean_distance, 0.25f);
    EXPECT_FLOAT_EQ(phases[0].comparison_rms_distance, 0.31f);
    EXPECT_EQ(phases[1].comparison_matches, 3);
    EXPECT_FLOAT_EQ(phases[1].comparison_mean_distance, 0.5f);
    EXPECT_EQ(phases[2].comparison_matches, 0);

    PhaseArray none;
    phases_store_comparison(none);
    EXPECT_TRUE(none.empty());
    last.peak_summary[2] = 7.9f;  // the fraction is dropped
    // This phase still has no atoms, yet the direct call stores 7, truncated from 7.9.
    phase_store_comparison(phases[2]);
    EXPECT_EQ(phases[2].comparison_matches, 7);
    last = saved;
}
