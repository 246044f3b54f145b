// The phase listing: the reflections section comes only with a wavelength,
// after the sections of the phase report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/phase_reflections/phase_listing.hpp"
#include "core/util/fileutil.hpp"
#include "tests/core/structure/structure_test_support.hpp"
#include "tests/core/temp_folder.hpp"

using namespace crystal_phase;
using structure_test::text_of;

TEST(PhaseReport, ReflectionsOnlyWithAWavelength) {
    CRYSTAL_PHASE_T p = structure_test::phase_of(structure_test::fixtures()[1]);
    p.reflections.resize(1);
    p.reflections[0].h = 2;
    p.reflections[0].mult = 6;
    p.reflections[0].two_theta[0] = 31.7f;
    const testfiles::TempFolder folder("phase_listing");
    const auto& dir = folder.path();
    // Both calls write the same path, so the text is returned before the next call overwrites it.
    // The file is closed before it is read back, or buffered lines could be absent.
    auto listing = [&](std::optional<float> wavelength) {
        const auto path = dir / "report.lis";
        fileutil::FILE_HANDLE fh;
        fileutil::file_open(fh, path.string(), "w");
        crystal_name(p, fileutil::file_unit(fh), "NSCEAR", 0, wavelength);
        fileutil::file_close(fh);
        return text_of(path);
    };
    const std::string without = listing(std::nullopt);
    const std::string with = listing(1.54056f);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(with.rfind(without, 0), 0u);  // the same sections first
    EXPECT_EQ(without.find("2theta"), std::string::npos);
    EXPECT_NE(with.find("2theta"), std::string::npos);
    // The shared sections are cut off first, so the indices 2 0 0 must come from the part that the
    // wavelength added.
    EXPECT_NE(with.substr(without.size()).find("   2   0   0"), std::string::npos);
}
