// Reflection listings and the unformatted reflection file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/calc/refllist.hpp"
#include "core/util/fileutil.hpp"
#include "tests/core/temp_folder.hpp"

using namespace reflection_type_util;

namespace {

// The static folder is made on the first call and shared by the tests of one run, so each name
// stands for one path throughout and a second use of a name meets the earlier file.
std::string temp_path(const std::string& name) {
    static const testfiles::TempFolder folder("calc_listings");
    return folder / name;
}

// The options are taken by value, so setting the file name does not reach the caller's copy. Each
// call writes to the same path, and the line counts in the tests hold only if a listing replaces
// the one before it.
std::vector<std::string> listing(const ReflectionList& list, int kind, ListingOptions o) {
    const std::string path = temp_path("listing.txt");
    o.file_name = path;
    write_reflection_list(0, list, kind, o);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    return lines;
}

// Gives h = 1, 2, 3 at 10, 20 and 30 degrees with Fc = 2, 3, 4 and Fo = 1, 2, 3. Fo and Fc differ
// in each entry, so a listing that takes the wrong one shows it.
ReflectionList three() {
    ReflectionList list(3);
    for (int i = 0; i < 3; ++i) {
        list[std::size_t(i)].h = i + 1;
        list[std::size_t(i)].two_theta[0] = 10.0f * float(i + 1);
        list[std::size_t(i)].fc = float(i + 2);
        list[std::size_t(i)].fo = float(i + 1);
    }
    return list;
}

}  // namespace

TEST(ReflectionListings, KindsAndLineCounts) {
    const ReflectionList list = three();
    ListingOptions two;
    // One less than the number of reflections, so that a listing that obeys the maximum must drop
    // a line.
    two.max_lines = 2;
    EXPECT_EQ(listing(list, 1, two).size(), 2u);
    EXPECT_EQ(listing(list, 1, two)[0], "    1)   1   0   0  10.000");
    EXPECT_EQ(listing(list, 3, two).size(), 3u);             // value lists ignore the maximum
    // The value is the square of Fc: 4² = 16. Fo would have given 9.
    EXPECT_EQ(listing(list, 3, two)[2], "   3   0   0   16.00    0.01");
    EXPECT_EQ(listing(list, 4, two).size(), 3u);             // header and two lines
    ListingOptions titled;
    titled.title = "Title";
    // An unknown kind writes the title and no reflections.
    EXPECT_EQ(listing(list, 9, titled), std::vector<std::string>{"Title"});

    // Powder lines, strongest first, a zero line dropped.
    const std::vector<float> inten{100.0f, 50.0f, 0.0f};
    ListingOptions powder;
    powder.intensities = &inten;
    powder.sort_key = 2;
    const auto lines = listing(list, 5, powder);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 122u);
    EXPECT_EQ(lines[1].substr(0, 12), "   1   0   0");
    EXPECT_NE(lines[1].find("1000.0000"), std::string::npos);
    EXPECT_NE(lines[2].find("500.0000"), std::string::npos);

    // Kind 2 with every Fo zero: all values 0.00.
    ReflectionList zero = list;
    for (auto& r : zero) r.fo = 0;
    // The three indices take four characters each, so the value field starts at character 12 and
    // is eight wide.
    for (const auto& s : listing(zero, 2, {})) EXPECT_EQ(s.substr(12, 8), "    0.00");
}

TEST(ReflectionListings, ValueWidthAndIntervals) {
    ReflectionList list(2);
    const std::string path = temp_path("values.txt");
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, path, "w");
    ASSERT_TRUE(fileutil::file_ok(fh));
    // The largest value sets the width of the column. 123456.7 needs more than eight characters
    // and widens it to ten, while 99999.40 in the next call just fills eight and therefore touches
    // the last index.
    write_hkl_values(fileutil::file_unit(fh), list, {123456.7f, 1.0f});
    write_hkl_values(fileutil::file_unit(fh), list, {99999.4f, 1.0f});
    std::vector<float> r(12, 1.0f), pos(12);
    for (int i = 0; i < 12; ++i) pos[std::size_t(i)] = float(i);
    // Twelve points in five intervals leave a remainder of two, so the first two intervals take
    // three points and the others two: 1-3, 4-6, 7-8, 9-10, 11-12. Each point is 1, so the last
    // sum is 2.
    write_interval_sums(r, pos, 5, fileutil::file_unit(fh));
    fileutil::file_close(fh);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    // Two calls of two values, two heading lines and five intervals. The interval rows therefore
    // start at index 6.
    ASSERT_EQ(lines.size(), 4u + 2u + 5u);
    EXPECT_EQ(lines[0], "   0   0   0 123456.70    0.01");
    EXPECT_EQ(lines[2], "   0   0   099999.40    0.01");
    EXPECT_NE(lines[6].find("1-3"), std::string::npos);
    EXPECT_NE(lines[7].find("4-6"), std::string::npos);
    EXPECT_NE(lines[8].find("7-8"), std::string::npos);
    EXPECT_NE(lines[10].find("11-12"), std::string::npos);
    EXPECT_NE(lines[10].find("2.000"), std::string::npos);
}

TEST(ReflectionFile, RoundTripAndBadFiles) {
    const std::string path = temp_path("refl.unf");
    ReflectionList list = three();
    list[1].phase_restriction = 7;
    list[2].lp[1] = 0.25f;
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, path, "wb");
    ASSERT_TRUE(fileutil::file_ok(fh));
    write_reflections_unf(fileutil::file_unit(fh), list);
    // A second, empty list behind the first checks that an empty record can be read back and that
    // the reader stops at the end of its own record.
    write_reflections_unf(fileutil::file_unit(fh), ReflectionList{});
    fileutil::file_close(fh);

    fileutil::file_open(fh, path, "b");
    ASSERT_TRUE(fileutil::file_ok(fh));
    ReflectionList back;
    errormod::ERROR_TYPE err;
    read_reflections_unf(fileutil::file_unit(fh), back, err);
    EXPECT_FALSE(err.error);
    ASSERT_EQ(back.size(), 3u);
    // Comparing bytes covers the whole record, including fields the fixture leaves at their
    // defaults.
    EXPECT_EQ(std::memcmp(back.data(), list.data(), 3 * sizeof(REFLECTION_TYPE)), 0);
    // Two entries are put in beforehand to show that neither an empty record nor a failed read
    // changes the target. The reads have to follow the order of writing, since each one moves on
    // in the file.
    ReflectionList target(2);
    read_reflections_unf(fileutil::file_unit(fh), target, err);  // the empty list
    EXPECT_FALSE(err.error);
    EXPECT_EQ(target.size(), 2u);
    read_reflections_unf(fileutil::file_unit(fh), target, err);  // past the end
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "Error on reading reflections");
    EXPECT_EQ(target.size(), 2u);
    fileutil::file_close(fh);
}
