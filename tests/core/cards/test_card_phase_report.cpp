// The report and the summary that the card test writes for a bundled CIF,
// against committed texts (tests/data/structure).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/cards/cifcard.hpp"
#include "core/fragments/install.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/structure/structure_test_support.hpp"
#include "tests/core/temp_folder.hpp"

using structure_test::text_of;

namespace {

std::filesystem::path data_path(const std::string& name) {
    return std::filesystem::path(VELMO_SOURCE_DIR) / "tests" / "data" / "structure" / name;
}

// Compares with the committed text; a differing text is left in the test's
// folder, which is then kept for inspection.
void expect_golden(const std::string& actual, const std::string& golden, testfiles::TempFolder& folder) {
    const std::string expected = text_of(data_path(golden));
    if (actual != expected) {
        const std::string out = folder.file("actual_" + golden, actual);
        folder.keep();
        ADD_FAILURE() << golden << " differs; this run's text is in " << out;
    }
}

}  // namespace

TEST(PhaseReport, CardTestWritesTheReportAndTheSummary) {
    structure_test::load_tables();
    // The bond-distance table as the program reads it: the report shows the
    // atoms as read, their fragments gathered by bonds.
    fragmentmod::install_connectivity_tables();
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    testfiles::TempFolder folder("card_report");
    const auto& dir = folder.path();
    const auto cif = dir / "TiO2_rutile_9009083.cif";
    std::filesystem::copy_file(std::filesystem::path(VELMO_SOURCE_DIR) / "samples" / "cif" / cif.filename(), cif,
                               std::filesystem::copy_options::overwrite_existing);
    std::ostringstream report;
    ASSERT_EQ(cifcard::cif_card_test(cif.string(), report), 0);
    expect_golden(report.str(), "rutile_phase_report.txt", folder);
    expect_golden(text_of(std::filesystem::path(cif).replace_extension("int")), "rutile_card_summary.txt", folder);
}
