// Record operations without a caller in the program: the background model
// of a pattern in and out, the background text, the range of a pattern file
// and the record count of an open file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/pattern/background.hpp"
#include "core/pattern/dataset.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/pattern/reflection_files.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/units.hpp"
#include "tests/core/pattern/fixture.hpp"

using namespace datasetmod;

TEST(DatasetRecord, BackgroundModelAndProfilesAreCopiedInAndOut) {
    DATASET_TYPE p;
    EXPECT_TRUE(dataset_get_background_points_xy(p).empty());
    std::vector<float> out(4, -1.0f);
    dataset_get_background_coefficients(p, out);
    EXPECT_EQ(out, std::vector<float>(4, -1.0f));  // nothing to copy

    std::vector<POINT_TYPE> anchors = {{10, 5}, {20, 7}, {30, 4}};
    dataset_set_background_points(p, anchors);
    anchors[0].y = 99;  // the record keeps its own copy
    const auto xy = dataset_get_background_points_xy(p);
    ASSERT_EQ(xy.size(), 3u);
    EXPECT_EQ(xy[0][0], 10);
    EXPECT_EQ(xy[0][1], 5);
    EXPECT_EQ(xy[2][0], 30);
    EXPECT_EQ(xy[2][1], 4);
    auto copy = dataset_get_background_points(p);
    copy.clear();
    EXPECT_EQ(dataset_nbackground_points(p), 3);

    // the out array takes as many leading coefficients as it holds
    p.background_coef.assign(36, 0.0f);
    for (int i = 0; i < 36; ++i) p.background_coef[std::size_t(i)] = float(i + 1);
    dataset_get_background_coefficients(p, out);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4}));
    std::vector<float> wide(40, -1.0f);
    dataset_get_background_coefficients(p, wide);
    EXPECT_EQ(wide[35], 36);
    EXPECT_EQ(wide[36], -1);

    background_settings s;
    s.type = kBackFilter;
    s.iterations = 9;
    s.range_max = 80.5f;
    dataset_set_background_settings(p, s);
    EXPECT_EQ(dataset_get_background_settings(p).iterations, 9);
    EXPECT_EQ(dataset_get_background_settings(p).range_max, 80.5f);
    p.background_centre = 45.25f;
    EXPECT_EQ(dataset_background_centre(p), 45.25f);

    dataset_set_net(p, {1, 2, 3});
    dataset_set_aux_profile(p, {4, 5});
    EXPECT_EQ(p.net, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(p.aux_profile, (std::vector<float>{4, 5}));
    dataset_set_net(p, {});
    EXPECT_TRUE(p.net.empty());
}

TEST(BackgroundText, TypeAndCoefficientCount) {
    struct Case {
        const char* text;
        int status;
        int type;
        int ncoef;
        bool automatic;
    };
    // The settings start as type 2 with 9 coefficients chosen by hand.
    const Case cases[] = {
        {"0 36", 0, 0, 36, false},
        {"  1   4 ", 0, 1, 4, false},
        {"3 0", 0, 3, 9, true},    // a count outside 1..36 turns the choice on
        {"4 37", 0, 4, 9, true},
        {"5 -1", 0, 5, 9, true},
        {"9 6", 0, 9, 6, false},   // the type is taken as it stands
        {"1 2 3", 1, 2, 9, false},
        {"1", 1, 2, 9, false},
        {"", 1, 2, 9, false},
        {"one 6", 1, 2, 9, false},
        {"1 six", 1, 2, 9, false},
    };
    for (const Case& c : cases) {
        background_settings s;
        s.type = 2;
        s.ncoef = 9;
        s.automatic = false;
        int status = -1;
        parse_background_spec(s, c.text, status);
        EXPECT_EQ(status, c.status) << '"' << c.text << '"';
        EXPECT_EQ(s.type, c.type) << '"' << c.text << '"';
        EXPECT_EQ(s.ncoef, c.ncoef) << '"' << c.text << '"';
        EXPECT_EQ(s.automatic, c.automatic) << '"' << c.text << '"';
    }
}

TEST(PatternByName, RangeAndWavelengthOfAFile) {
    struct Case {
        const char* name;
        const char* text;
        float first, last, wavelength;
    };
    const Case cases[] = {
        {"probe1.xy", "# scan\n1.78897\n20 5\n20.5 6\n21 9\n", 20, 21, 1.78897f},
        {"probe2.xye", "20 5 1\n20.5 6 1\n", 20, 20.5f, 1.54056f},  // no wavelength: Cu Kα1
        {"probe3.dat", "10 0.5 12\n1 2 3 4 5\n", 10, 12, 1.54056f},  // counts after a range line
    };
    for (const Case& c : cases) {
        const std::string file = fixture::write(c.name, c.text);
        float first = -1, last = -1, wavelength = -1;
        int error = -1;
        errormod::ERROR_TYPE err;
        patternio::load_pattern_by_name(file, first, last, wavelength, error, err);
        ASSERT_EQ(error, 0) << c.name << ": " << err.message;
        EXPECT_FLOAT_EQ(first, c.first) << c.name;
        EXPECT_FLOAT_EQ(last, c.last) << c.name;
        EXPECT_FLOAT_EQ(wavelength, c.wavelength) << c.name;
    }
}

TEST(PatternByName, FailuresGiveErrorOneAndTheMessage) {
    const std::string missing = (fixture::dir() / "nothing.xy").string();
    struct Case {
        std::string file;
        std::string start;
    };
    const Case cases[] = {
        {missing, "Cannot open " + missing},
        {fixture::write("noext", "20 5\n21 6\n"), "Unknown File Type.\nFile: "},
        {fixture::write("down.xy", "21 5\n20 6\n"), "Error reading column of 2theta"},
        // a range line running downwards would give a descending 2θ
        {fixture::write("down.dbw", "30 -0.5 20\n1 2 3\n"), "2theta min =30\n"},
    };
    for (const Case& c : cases) {
        float first = 7, last = 8, wavelength = 9;
        int error = 0;
        errormod::ERROR_TYPE err;
        patternio::load_pattern_by_name(c.file, first, last, wavelength, error, err);
        EXPECT_EQ(error, 1) << c.file;
        EXPECT_TRUE(err.error) << c.file;
        EXPECT_EQ(err.message.rfind(c.start, 0), 0u) << err.message;
        EXPECT_EQ(first, 7) << c.file;  // outputs are not touched
        EXPECT_EQ(wavelength, 9) << c.file;
    }
}

TEST(RecordCount, CountsToTheEndAndRewinds) {
    struct Case {
        const char* name;
        const char* text;
        int count;
    };
    const Case cases[] = {
        {"three.txt", "a\n\nc", 3},  // a blank line counts; so does a last line without a line feed
        {"crlf.txt", "a\r\nb\r\n", 2},
        {"empty.txt", "", 0},
    };
    for (const Case& c : cases) {
        fileutil::FILE_HANDLE fh;
        fileutil::file_open(fh, fixture::write(c.name, c.text));
        ASSERT_TRUE(fileutil::file_ok(fh));
        const int unit = fileutil::file_unit(fh);
        int count = -1, status = -1;
        reflfile::count_records(unit, count, status);
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(status, 0) << c.name;
        std::string line;
        EXPECT_EQ(fileutil::read_text_line(unit, line), c.count > 0) << c.name;  // back at the start
        if (c.count > 0) { EXPECT_EQ(line, "a") << c.name; }
        fileutil::file_close(fh);
    }
    // a unit that is not open reports the failed read
    int count = -1, status = 0;
    reflfile::count_records(fileutil::free_unit(), count, status);
    EXPECT_EQ(count, 0);
    EXPECT_GT(status, 0);
}
