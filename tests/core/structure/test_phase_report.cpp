// Phase reports: the option letters of the phase report, the
// occupancy-correction line, and the report and summary that the card test
// writes for a bundled CIF, against committed texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/cards/cifcard.hpp"
#include "core/structure/phase_report.hpp"
#include "core/structure/phase_settings.hpp"
#include "structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::atom_of;
using structure_test::text_of;

namespace {

std::filesystem::path data_path(const std::string& name) {
    return std::filesystem::path(VELMO_SOURCE_DIR) / "tests" / "data" / "structure" / name;
}

// Compares with the committed text; a differing text is left beside the
// temporary files for inspection.
void expect_golden(const std::string& actual, const std::string& golden) {
    const std::string expected = text_of(data_path(golden));
    if (actual != expected) {
        const auto out = std::filesystem::temp_directory_path() / ("actual_" + golden);
        std::ofstream(out, std::ios::binary) << actual;
        ADD_FAILURE() << golden << " differs; this run's text is in " << out;
    }
}

}  // namespace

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
    crystal_name(p, once, "NA");
    EXPECT_EQ(twice.str(), once.str());
    EXPECT_EQ(once.str().rfind("Crystal name: halite\n", 0), 0u);
    EXPECT_NE(once.str().find("    2)  Cl         0.5000      0.5000      0.5000"), std::string::npos);
}

TEST(PhaseReport, OccupancyCorrectionLine) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0, 0, 0), atom_of("B", "O", 0, 0, 0), atom_of("C", "O", 0, 0, 0)});
    auto line = [&] {
        std::ostringstream out;
        print_occupancy_correction(p, out);
        return out.str();
    };
    EXPECT_EQ(line(), "");
    phase_set_doc_all(p);
    EXPECT_EQ(line(), "Dynamical Occupancy Correction is active on all atoms\n");
    phase_set_doc_atom(p, 2, false);
    EXPECT_EQ(line(), "Dynamical Occupancy Correction is active on 2 selected atoms: A,C\n");
    phase_set_doc_atom(p, 1, false);
    EXPECT_EQ(line(), "Dynamical Occupancy Correction is active on selected atom: C\n");
}

TEST(PhaseReport, CardTestWritesTheReportAndTheSummary) {
    structure_test::load_tables();
    const auto dir = std::filesystem::temp_directory_path() / "velmo_structure_card_test";
    std::filesystem::create_directories(dir);
    const auto cif = dir / "TiO2_rutile_9009083.cif";
    std::filesystem::copy_file(std::filesystem::path(VELMO_SOURCE_DIR) / "samples" / "cif" / cif.filename(), cif,
                               std::filesystem::copy_options::overwrite_existing);
    std::ostringstream report;
    ASSERT_EQ(cifcard::cif_card_test(cif.string(), report), 0);
    expect_golden(report.str(), "rutile_phase_report.txt");
    expect_golden(text_of(std::filesystem::path(cif).replace_extension("int")), "rutile_card_summary.txt");
}
