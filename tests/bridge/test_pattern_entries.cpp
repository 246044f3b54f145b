// What the window asks of the core's patterns through the call interface:
// their count, the current one's wavelength and active range, the checks and
// bounds a project's pattern passes, and the redraw of a work put in place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/pattern/dataset.hpp"
#include "fixture.hpp"

namespace {

// The wavelength and the active range as the window reads them.
struct Seen {
    int32_t patterns;
    double wavelength;
    uint8_t assumed;
    float first, last;
};

Seen seen() {
    Seen s{};
    s.patterns = pattern_count();
    s.wavelength = pattern_wavelength(&s.assumed);
    get_active_range(&s.first, &s.last);
    return s;
}

TEST_F(Bridge, ThePatternsAsTheWindowSeesThem) {
    Seen s = seen();
    EXPECT_EQ(s.patterns, 0);
    EXPECT_EQ(s.wavelength, default_wavelength());
    EXPECT_EQ(s.assumed, 0);
    EXPECT_EQ(s.first, 0.0f);
    EXPECT_EQ(s.last, 0.0f);

    // Read without a window, a file stating no wavelength takes the default,
    // and the window is told so.
    ASSERT_EQ(startup(1, 0, writeFile("plain.xy", columns(41))), 0);  // 10..50
    s = seen();
    EXPECT_EQ(s.patterns, 1);
    EXPECT_EQ(s.wavelength, double(float(default_wavelength())));  // as the pattern holds it
    EXPECT_EQ(s.assumed, 1);
    EXPECT_EQ(s.first, 10.0f);
    EXPECT_EQ(s.last, 50.0f);

    // The active range, not the whole pattern.
    datasetmod::dataset_set_range_2theta(*datasetmod::current_dataset(), 20.0f, 30.0f);
    s = seen();
    EXPECT_EQ(s.first, 20.0f);
    EXPECT_EQ(s.last, 30.0f);

    // A file's own wavelength, appended to: the first pattern is the current one.
    ASSERT_EQ(open(real("PD-01-02-2.UXD")), 0);
    ASSERT_EQ(open(writeFile("more.xy", columns(5)), 1), 0);
    s = seen();
    EXPECT_EQ(s.patterns, 2);
    EXPECT_FLOAT_EQ(float(s.wavelength), datasetmod::current_dataset()->wavelength[0]);
    EXPECT_NE(float(s.wavelength), float(default_wavelength()));
    EXPECT_EQ(s.assumed, 0);
    EXPECT_EQ(s.first, 20.0f);

    // Emptied, the core keeps its peaks (they go with clear_peaks).
    const PeakRow rows[1] = {{30.0f, 2.9f, 100.0f, 0.1f}};
    set_peaks_from_rows(rows, 1);
    clear_patterns();
    s = seen();
    EXPECT_EQ(s.patterns, 0);
    EXPECT_EQ(s.wavelength, default_wavelength());
    EXPECT_EQ(s.first, 0.0f);
    EXPECT_EQ(peak_count(), 1);
    EXPECT_TRUE(log().events.empty()) << joined(log().events);
}

TEST_F(Bridge, AKeptPatternIsCheckedAsAFilesPointsAre) {
    ASSERT_EQ(startup(0, 0, writeFile("kept.xy", columns(11))), 0);
    log().events.clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> x, y, waves;
        std::string fault;  // "" when the points pass
    };
    const std::vector<Case> cases = {
        {"an even scan", {10, 10.5f, 11}, {1, 2, 3}, {1.54056f}, ""},
        {"an angle measured twice", {10, 10, 10.5f}, {1, 2, 3}, {}, ""},
        {"no wavelength", {10, 11}, {1, 2}, {}, ""},
        {"an intensity that is no number", {10, 10.5f, 11}, {1, nan, 3}, {}, "Point 2 of the pattern is not a number (10.5, nan)"},
        {"one point", {10}, {1}, {}, "The file gives 1 point: a pattern needs two or more"},
        {"beyond 180 degrees", {179, 180, 181}, {1, 2, 3}, {}, "The 2theta 181 of point 3 is outside 0 to 180 degrees"},
        {"falling angles", {12, 11, 10}, {1, 2, 3}, {}, "The step of the pattern (-1) is not positive"},
        {"a wavelength no diffractometer uses", {10, 11}, {1, 2}, {1.54f, 25.0f},
         "The wavelength 25 A stated by the file is outside 0.01 to 20 A"},
    };
    for (const Case& c : cases) {
        char fault[512];
        std::fill(std::begin(fault), std::end(fault), 'x');
        int32_t status = -1;
        check_pattern_arrays(c.x.data(), c.y.data(), int32_t(c.x.size()), c.waves.data(), int32_t(c.waves.size()),
                             fault, int32_t(sizeof fault), &status);
        EXPECT_EQ(status, c.fault.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(std::string(fault), c.fault) << c.what;
    }
    // The bounds every pattern the core works with keeps.
    for (const auto& [y, fault] : std::vector<std::pair<std::vector<float>, std::string>>{
             {{1, -1e15f, 3}, ""},
             {{1, 2e15f, 3}, "The intensity of point 2 of the pattern is 2e+15, beyond +-1e+15"}}) {
        char text[512];
        int32_t status = -1;
        check_pattern_bounds(y.data(), int32_t(y.size()), text, int32_t(sizeof text), &status);
        EXPECT_EQ(status, fault.empty() ? 0 : 1) << fault;
        EXPECT_EQ(std::string(text), fault);
    }
    // A check: nothing shown, nothing in the listing, the pattern kept.
    EXPECT_TRUE(log().events.empty()) << joined(log().events);
    EXPECT_EQ(framedBlocks(), 0);
    int32_t np = 0, nb = 0, nw = 0;
    get_dataset_sizes(&np, &nb, &nw);
    EXPECT_EQ(np, 11);
}

TEST_F(Bridge, AWorkPutInPlaceIsRedrawnWithItsPeaks) {
    const std::vector<float> x = {10, 11, 12, 13, 14}, y = {5, 9, 40, 9, 5}, w = {1.54056f}, r = {1.0f};
    const PeakRow rows[1] = {{12.0f, 7.37f, 35.0f, 0.3f}};
    for (const int nogui : {0, 1}) {
        ASSERT_EQ(startup(nogui, 0), 0);
        int32_t status = -1;
        set_dataset_from_arrays(x.data(), 5, y.data(), 5, nullptr, 0, 0, 0, 0, 1.0f, w.data(), 1, r.data(), 1, 0,
                                "p.xy", 4, &status);
        ASSERT_EQ(status, 0);
        set_peaks_from_rows(rows, 1);
        log().events.clear();
        redraw_peak_view();
        // The pattern view of the opening drew no peaks; the peak view does.
        EXPECT_EQ(joined(log().events), nogui ? "" : "flag 1, reset, curve 0, curve 7, rescale") << nogui;
    }
}

}  // namespace
