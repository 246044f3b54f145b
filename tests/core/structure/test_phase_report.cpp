// Phase reports: the option letters of the phase report and the
// occupancy-correction line (the card test's report is tested with the
// cards).
#include <gtest/gtest.h>

#include <sstream>

#include "core/structure/phase_report.hpp"
#include "core/structure/phase_settings.hpp"
#include "structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::atom_of;

// N prints the name and A the atoms; a letter that is not known adds nothing and raises no error.
TEST(PhaseReport, OptionLettersChooseTheSections) {
    const CRYSTAL_PHASE_T p = structure_test::phase_of(structure_test::fixtures()[1]);
    std::ostringstream name_only;
    crystal_name(p, name_only, "N");
    EXPECT_EQ(name_only.str(), "Crystal name: halite\n");
    std::ostringstream unknown;
    crystal_name(p, unknown, "xyz");
    EXPECT_EQ(unknown.str(), "");
    // Letters count once each and in their own order.
    std::ostringstream twice, once;
    crystal_name(p, twice, "AANA");
    // Repeated and reordered letters give the same text, because the sections follow a fixed order
    // with the name first.
    crystal_name(p, once, "NA");
    EXPECT_EQ(twice.str(), once.str());
    EXPECT_EQ(once.str().rfind("Crystal name: halite\n", 0), 0u);
    EXPECT_NE(once.str().find("    2)  Cl         0.5000      0.5000      0.5000"), std::string::npos);
}

TEST(PhaseReport, OccupancyCorrectionLine) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0, 0, 0), atom_of("B", "O", 0, 0, 0), atom_of("C", "O", 0, 0, 0)});
    // Prints afresh at each call, so every check sees the flags as they stand then.
    auto line = [&] {
        std::ostringstream out;
        print_occupancy_correction(p, out);
        return out.str();
    };
    // With no atom flagged the line is left out altogether.
    EXPECT_EQ(line(), "");
    phase_set_doc_all(p);
    EXPECT_EQ(line(), "Dynamical Occupancy Correction is active on all atoms\n");
    // Taking B out of the full set leaves atoms 1 and 3, so the wording changes from all atoms to
    // a count with labels.
    phase_set_doc_atom(p, 2, false);
    EXPECT_EQ(line(), "Dynamical Occupancy Correction is active on 2 selected atoms: A,C\n");
    // A single remaining atom is named without a count.
    phase_set_doc_atom(p, 1, false);
    EXPECT_EQ(line(), "Dynamical Occupancy Correction is active on selected atom: C\n");
}
