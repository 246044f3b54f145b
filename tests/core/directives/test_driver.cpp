// The command-file driver: a whole job runs; a job with an error names the
// file, the line and the word, and runs nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/directives/directive_driver.hpp"
#include "test_support.hpp"

// Runs one phase through both kinds of output. The return value 0 means success, and the phases
// built stay with the caller.
TEST(DirectiveDriver, RunsAStructurePdfAndPatternJob) {
    directive_test::load_tables();
    testfiles::TempFolder dir;
    const std::string si = dir.file("si.cif", directive_test::kSiliconCif);
    // The output name can follow the command word, as for the pdf, or stand on the first line
    // below it, as for the pattern. Both forms must lead to a written file.
    const std::string job = dir.file("job.inp", "%structure " + si + "\nname silicon\n" +
                                                    "%pdf " + (dir / "si_pdf.xy") + "\nrmax 4\n" +
                                                    "%calculate_xpd\n" + (dir / "si.xy") + "\nrange 20 60\n%end\n");
    crystal_phase::PhaseArray phases;
    errormod::ERROR_TYPE err;
    EXPECT_EQ(directive_driver::run_command_file(job, phases, err), 0) << err.message;
    // Stops the test here if the count is wrong, since phases[0] is read next.
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_EQ(phases[0].name, "silicon");
    EXPECT_TRUE(std::filesystem::exists(dir / "si_pdf.xy"));
    EXPECT_TRUE(std::filesystem::exists(dir / "si.xy"));
}

// Each job contains a %pdf command, in most cases ahead of the faulty line. A pdf file on disk
// would thus show that commands were carried out before the whole job had been checked.
TEST(DirectiveDriver, AnErrorNamesFileLineAndWordAndNothingRuns) {
    directive_test::load_tables();
    testfiles::TempFolder dir;
    const std::string si = dir.file("si.cif", directive_test::kSiliconCif);
    const std::string pdf = dir / "early_pdf.xy";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"%structure " + si + "\n%pdf " + pdf + "\n%structure " + si + "\n! note\ncell 5 5 5\n",
         ", line 5 ('cell'): Error reading directive cell 5 5 5"},
        {"%structure " + si + "\n%pdf " + pdf + "\nrmax\n", ", line 3 ('rmax'): Error reading directive rmax"},
        {"%structure " + si + "\n%pdf " + pdf + "\n%structure " + si + "\nFOO bar\n",
         ", line 4 ('FOO'): Error reading directive FOO bar"},
        // Refused while the second phase is built: the first pdf is not written either.
        {"%structure " + si + "\n%pdf " + pdf + "\n%structure " + si + "\nCUT Si1 Si1\n",
         ", line 4 ('CUT'): Error in directive \"CUT Si1 Si1\""},
        // A group kind is checked before anything runs; a selection when the phase is built.
        {"%structure " + si + "\n%pdf " + pdf + "\n%structure " + si + "\nREFINETF atom Si1\n",
         ", line 4 ('REFINETF'): Error in directive \"REFINETF atom Si1\""},
        {"%structure " + si + "\n%pdf " + pdf + "\n%structure " + si + "\nREFINETF atoms X9\n",
         ", line 4 ('REFINETF'): Error in directive \"REFINETF atoms X9\""},
        {"%structure " + si + "\n%pdf " + pdf + "\n%structure " + si + "\nconstr b(Si1) = b(X9)\n",
         ", line 4 ('constr'): Error reading parameter b(X9) in: b(Si1) = b(X9)"},
        {"%structure " + si + "\n%pdf " + pdf + "\n%structure\nfragment smiles CCO\n",
         ", line 4 ('fragment'): Reading a molecule from a line notation (\"smiles CCO\") is not available in this "
         "build"},
        {"%pdf " + pdf + "\n", ", line 1 ('%pdf'): The pdf command needs a phase: put a %structure command before it"},
        {"%structure " + si + "\n%pdf " + pdf + "\n%refine\n",
         ", line 3 ('%refine'): The command %refine is not handled by the directive driver"},
        {"%structure " + si + "\n%pdf " + pdf + "\n%bogus\n", ", line 3: Wrong command on line: \n%bogus"},
    };
    // The job file is rewritten for each case while the pdf path stays the same, so a pdf written
    // by one case would make the later ones fail as well.
    for (const Case& c : cases) {
        const std::string job = dir.file("bad.inp", c.text);
        crystal_phase::PhaseArray phases;
        errormod::ERROR_TYPE err;
        EXPECT_EQ(directive_driver::run_command_file(job, phases, err), 1);
        EXPECT_EQ(err.message, job + c.message);
        // The first %structure is valid in nearly every job, yet its phase must not reach the
        // caller when something later is refused.
        EXPECT_TRUE(phases.empty());
        EXPECT_FALSE(std::filesystem::exists(pdf)) << c.message;
    }
}

TEST(DirectiveDriver, AFailingStructureKeepsNoPhase) {
    directive_test::load_tables();
    testfiles::TempFolder dir;
    const std::string job = dir.file("job.inp", "%structure " + (dir / "absent.cif") + "\nname x\n");
    crystal_phase::PhaseArray phases;
    errormod::ERROR_TYPE err;
    EXPECT_EQ(directive_driver::run_command_file(job, phases, err), 1);
    // Only the start of the message is compared; the word and the reason after it are left open.
    EXPECT_EQ(err.message.rfind(job + ", line 1 ('", 0), 0u) << err.message;
    EXPECT_TRUE(phases.empty());
}

// Values that read as numbers but make no sense, and requests beyond the
// limits: refused with the file, the line and the word before anything runs.
TEST(DirectiveDriver, ImpossibleValuesAndLimitsAreRefusedByLine) {
    // These jobs are fixture files in the source tree, not texts written here. The line numbers
    // expected below depend on their content, so adding or removing a line in a fixture means
    // changing its message too.
    directive_test::load_tables();
    // Some values sit right on a limit: an edge of 0 is refused because it must lie above 0, and
    // the angles 60 60 120 because 60 + 60 equals the third angle instead of exceeding it. In
    // "range 0 1e9" the start is allowed and only the end is out of bounds.
    struct Case {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"cell_zero_edge.inp",
         ", line 3 ('cell'): Error reading directive cell 0 5.43 5.43 90 90 90: a cell edge must lie above 0 and at "
         "most 10000 Angstrom"},
        {"cell_flat_angles.inp",
         ", line 3 ('cell'): Error reading directive cell 5 5 5 60 60 120: the angles make no cell (each must be "
         "smaller than the sum of the other two, and all three together smaller than 360 degrees)"},
        {"weight_negative.inp",
         ", line 13 ('weight'): Error reading directive weight 1 -1.5: a weight fraction cannot be negative"},
        {"range_below_zero.inp",
         ", line 8 ('range'): Error reading directive range -50 60: 2theta must lie between 0 and 180 degrees"},
        {"range_above_180.inp",
         ", line 8 ('range'): Error reading directive range 20 400: 2theta must lie between 0 and 180 degrees"},
        {"range_huge.inp",
         ", line 8 ('range'): Error reading directive range 0 1e9: 2theta must lie between 0 and 180 degrees"},
        {"pdf_rmax_200.inp",
         ", line 7 ('rmax'): Error reading directive rmax 200: rmax must lie above 0 and at most 100 Angstrom"},
    };
    for (const Case& c : cases) {
        // The driver puts the path into its message just as it was given, so the same string
        // serves as input and as the start of the expected text.
        const std::string job = std::string(VELMO_SOURCE_DIR) + "/tests/data/directives/" + c.fixture;
        crystal_phase::PhaseArray phases;
        errormod::ERROR_TYPE err;
        EXPECT_EQ(directive_driver::run_command_file(job, phases, err), 1) << c.fixture;
        // Comparing the whole message pins the reason and the allowed limits as well as the place;
        // changing a limit in the driver means changing the text here.
        EXPECT_EQ(err.message, job + c.message);
        EXPECT_TRUE(phases.empty());
    }
}
