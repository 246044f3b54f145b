// The calculated powder pattern and its command: the grid, the settings,
// and line positions and intensities against the card computation.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/calc/card.hpp"
#include "core/directives/powder_pattern.hpp"
#include "core/formats/structure_phase.hpp"
#include "test_support.hpp"

using namespace powder_pattern;

namespace {

// Runs the powder pattern command on a silicon phase and checks the written file, the parsed
// request and the curve in memory. pattern_command turns directive lines into a command; after a
// run that writes, read_xy loads the file back as header, raw lines and two number columns. Line
// positions and areas are held against the reflections and intensities that the card computation
// gives for the same structure. read_pattern_request and generate_powder_pattern are also called
// directly, so settings, grid limits and background are checked without a file. Each test makes
// its own folder and phase, with b_iso 0.5 on every atom.
crystal_phase::CRYSTAL_PHASE_T silicon(const testfiles::TempFolder& dir) {
    crystal_phase::CRYSTAL_PHASE_T phase = directive_test::read_phase(dir, "si.cif", directive_test::kSiliconCif);
    for (auto& a : phase.atoms) a.b_iso = 0.5f;
    return phase;
}

commandsmod::COMMAND_TYPE pattern_command(const std::vector<std::string>& lines) {
    commandsmod::COMMAND_TYPE cmd;
    commandsmod::command_set_code(cmd, commandsmod::kCodeCalculateXpd);
    for (const std::string& l : lines) commandsmod::command_add_directive(cmd, l);
    return cmd;
}

// The raw text is kept beside the numbers because the column widths can only be checked on the
// unparsed line. lines, x and y have one entry each per data line.
struct Xy {
    std::string header;
    std::vector<std::string> lines;
    std::vector<float> x, y;
};

Xy read_xy(const std::string& path) {
    Xy xy;
    std::ifstream in(path);
    std::getline(in, xy.header);
    std::string line;
    // No line is skipped: one without numbers still adds the pair 0, 0, so the size checks count
    // every line after the header.
    while (std::getline(in, line)) {
        xy.lines.push_back(line);
        std::istringstream s(line);
        float a = 0, b = 0;
        s >> a >> b;
        xy.x.push_back(a);
        xy.y.push_back(b);
    }
    return xy;
}

}  // namespace

TEST(PowderPattern, FileGridAndFormat) {
    testfiles::TempFolder dir;
    const crystal_phase::PhaseArray phases{silicon(dir)};
    const std::string out = dir / "Si_Pattern.xy";
    errormod::ERROR_TYPE err;
    powder_pattern_directive(pattern_command({out, "range 10 60", "profile p-v", "fwhm 0.08", "back 50"}), phases, err);
    ASSERT_FALSE(err.error) << err.message;
    const Xy xy = read_xy(out);
    EXPECT_EQ(xy.header, "#      2theta    yoss");
    // The request sets no step; 2501 points mean 0.02 degrees, (60 - 10) / 0.02 = 2500 steps plus
    // the point that closes the range.
    ASSERT_EQ(xy.x.size(), 2501u);
    EXPECT_FLOAT_EQ(xy.x.front(), 10.0f);
    EXPECT_NEAR(xy.x.back(), 60.0f, 1e-4f);
    // The first 16 characters hold 2theta, right-aligned with six decimals, which leaves 17 for
    // the intensity.
    EXPECT_EQ(xy.lines[0].size(), 33u);
    EXPECT_EQ(xy.lines[0].substr(0, 16), "       10.000000");
    EXPECT_NE(xy.lines[0].find("E+01"), std::string::npos) << xy.lines[0];  // background 50 = 5.0E+01
    // The highest point is 1000 with the background included, not 1050: the lines are scaled into
    // the 950 above a background of 50.
    EXPECT_NEAR(*std::max_element(xy.y.begin(), xy.y.end()), 1000.0f, 1e-2f);
    EXPECT_NEAR(*std::min_element(xy.y.begin(), xy.y.end()), 50.0f, 1e-2f);
}

TEST(PowderPattern, LinesMatchTheCardComputation) {
    testfiles::TempFolder dir;
    crystal_phase::CRYSTAL_PHASE_T card_phase = silicon(dir);
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(card_phase, card);
    ASSERT_EQ(card.status, cardmod::kCardOk);

    // The pattern gets a freshly read phase, so nothing the card computation leaves in card_phase
    // can reach it.
    const crystal_phase::PhaseArray phases{silicon(dir)};
    const std::string out = dir / "si.xy";
    errormod::ERROR_TYPE err;
    powder_pattern_directive(pattern_command({out, "range 20 100", "profile p-v", "fwhm 0.05"}), phases, err);
    ASSERT_FALSE(err.error) << err.message;
    const Xy xy = read_xy(out);
    // Width of the rectangles in the area sums. As a common factor it cancels when areas are
    // divided by the strongest one.
    const float step = 0.02f;

    // Every line of the card between 22 and 98 degrees: the pattern's peak
    // at its place, and the area under it in proportion to its intensity.
    struct Line {
        float two_theta, intensity, area;
    };
    std::vector<Line> lines;
    for (std::size_t k = 0; k < card_phase.reflections.size(); ++k) {
        const float tt = card_phase.reflections[k].two_theta[0];
        // The margin of 2 degrees keeps the whole summing window inside the 20 to 100 degree
        // pattern. Entry k of the intensities belongs to reflection k, so both are tested
        // together.
        if (tt < 22.0f || tt > 98.0f || card.intensities[k] <= 0.0f) continue;
        float area = 0.0f, top = -1.0f, at = 0.0f;
        for (std::size_t i = 0; i < xy.x.size(); ++i) {
            // Half a degree on each side is ten times the 0.05 peak width, enough to take in
            // nearly the whole line. A neighbour inside this window would be added to the same
            // area.
            if (std::fabs(xy.x[i] - tt) > 0.5f) continue;
            area += xy.y[i] * step;
            // top starts below zero, so the first point in the window is taken even at zero
            // intensity; among equal heights the lowest angle stays.
            if (xy.y[i] > top) {
                top = xy.y[i];
                at = xy.x[i];
            }
        }
        // A peak lies at most half a step, 0.01, from the nearest grid point; the extra 0.001
        // covers rounding.
        EXPECT_NEAR(at, tt, 0.011f) << "line at " << tt;
        lines.push_back({tt, card.intensities[k], area});
    }
    // Without lines the comparison loop would pass unseen and strongest would point past the end.
    ASSERT_GE(lines.size(), 6u);
    const auto strongest = std::max_element(lines.begin(), lines.end(),
                                            [](const Line& a, const Line& b) { return a.intensity < b.intensity; });
    for (const Line& l : lines) {
        const float expected = l.intensity / strongest->intensity;
        const float got = l.area / strongest->area;
        // The tolerance is 2% of the expected ratio but not below 0.002: a line of ratio 0.05 gets
        // 0.002 instead of 0.001.
        EXPECT_NEAR(got, expected, 0.02f * std::max(expected, 0.1f)) << "line at " << l.two_theta;
    }
}

TEST(PowderPattern, SettingsAndErrors) {
    testfiles::TempFolder dir;
    const crystal_phase::PhaseArray phases{silicon(dir)};
    // Each request fails at one line, counted from 1. 1e39 exceeds the largest float, about
    // 3.4e38, and fails as a number; 3e38 reads, and only the sum of two such weights overflows.
    struct Bad {
        std::vector<std::string> lines;
        const char* message;
        int line;
    } bad[] = {
        {{"x.xy", "profile PEARS"}, "Error reading directive profile PEARS", 2},
        {{"x.xy", "profile pears x"}, "Error reading directive profile pears x", 2},
        {{"x.xy", "shapepar 1 2 3 4 5 6 7 8 9 10 11"}, "Error reading directive shapepar 1 2 3 4 5 6 7 8 9 10 11", 2},
        {{"x.xy", "range 5 50 70"}, "Error reading directive range 5 50 70", 2},
        {{"x.xy", "fwhm -0.1"}, "Error reading directive fwhm -0.1", 2},
        {{"x.xy", "scale"}, "Error reading directive scale", 2},
        {{"x.xy", "bac 10"}, "Error reading directive bac 10", 2},
        {{"range 5 50"}, "The pattern command names no output file on its first line", 1},
        // Values that read but make no pattern.
        {{"x.xy", "range -0.5"}, "Error reading directive range -0.5: 2theta must lie between 0 and 180 degrees", 2},
        {{"x.xy", "range 20 180.5"}, "Error reading directive range 20 180.5: 2theta must lie between 0 and 180 degrees", 2},
        {{"x.xy", "range 1e39"}, "Error reading directive range 1e39: the value is too large to be a number", 2},
        {{"x.xy", "weight 0.5 -0.5 1"}, "Error reading directive weight 0.5 -0.5 1: a weight fraction cannot be negative", 2},
        {{"x.xy", "weight 0 0"}, "Error reading directive weight 0 0: the weights must have a positive, finite sum", 2},
        {{"x.xy", "weight 3e38 3e38"}, "Error reading directive weight 3e38 3e38: the weights must have a positive, finite sum", 2},
        {{"x.xy", "fwhm 1e39"}, "Error reading directive fwhm 1e39: the value is too large to be a number", 2},
        {{"x.xy", "scale 1e39"}, "Error reading directive scale 1e39: the value is too large to be a number", 2},
        {{"x.xy", "back 1e39"}, "Error reading directive back 1e39: the value is too large to be a number", 2},
        {{"x.xy", "shapepar 1 1e39"}, "Error reading directive shapepar 1 1e39: the value is too large to be a number", 2},
    };
    for (const Bad& b : bad) {
        PatternRequest request;
        errormod::ERROR_TYPE err;
        int line = 0;
        // Only the parser runs here, so the bare name x.xy never becomes a file in the working
        // folder.
        EXPECT_FALSE(read_pattern_request(pattern_command(b.lines), request, err, &line));
        EXPECT_EQ(err.message, b.message);
        EXPECT_EQ(line, b.line) << b.message;
    }
    PatternRequest r;
    errormod::ERROR_TYPE err;
    ASSERT_TRUE(read_pattern_request(pattern_command({"Mixed.XY", "backg 10", "weight 2 1 1", "range 7", "shapepar 3",
                                                      "profile tchz"}),
                                     r, err));
    EXPECT_EQ(r.output, "Mixed.XY");
    EXPECT_FLOAT_EQ(r.settings.background_level, 10.0f);
    // Weights are divided by their sum: 2, 1, 1 over 4.
    EXPECT_EQ(r.weights, (std::vector<float>{0.5f, 0.25f, 0.25f}));
    // A single number after range moves the lower end only; the upper end keeps its default of 70.
    EXPECT_FLOAT_EQ(r.settings.two_theta_min, 7.0f);
    EXPECT_FLOAT_EQ(r.settings.two_theta_max, 70.0f);
    EXPECT_EQ(r.settings.nshape, 1);
    EXPECT_EQ(r.settings.profile_kind, 2);

    // Nothing asked for: nothing written, no error.
    powder_pattern_directive(pattern_command({}), phases, err);
    EXPECT_FALSE(err.error);
    // No phase: the generation error, no file.
    const std::string out = dir / "none.xy";
    powder_pattern_directive(pattern_command({out}), {}, err);
    EXPECT_EQ(err.message, "Error generating powder pattern");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PowderPattern, GridLimits) {
    testfiles::TempFolder dir;
    const crystal_phase::PhaseArray phases{silicon(dir)};
    const float w[1] = {1.54056f}, ratio[1] = {1.0f};
    // A refused grid must leave x and y empty. The full range gives 180 / 0.02 + 1 = 9001 points,
    // while a step of 0.0001 would need 1.8 million. NaN needs its own case because every ordered
    // comparison with it is false.
    struct Case {
        float tmin, tmax, step;
        const char* message;  // "" when the grid is made
        std::size_t points;
    } cases[] = {
        {0.0f, 180.0f, 0.02f, "", 9001},  // the whole range of the directive
        {0.0f, 180.0f, 0.0001f,
         "Error generating powder pattern: 2theta from 0 to 180 in steps of 0.0001 needs more than 1000000 points", 0},
        {0.0f, 1.0e9f, 0.02f,
         "Error generating powder pattern: 2theta from 0 to 1e+09 in steps of 0.02 needs more than 1000000 points", 0},
        {60.0f, 20.0f, 0.02f, "Error generating powder pattern", 0},  // no grid point
        {std::nanf(""), 60.0f, 0.02f, "Error generating powder pattern", 0},
        {20.0f, 60.0f, 0.0f, "Error generating powder pattern", 0},
    };
    for (const Case& c : cases) {
        std::vector<float> x, y;
        crystal_phase::ReflectionList refl;
        errormod::ERROR_TYPE err;
        generate_powder_pattern(x, y, refl, phases, c.tmin, c.tmax, c.step, w, ratio, 0, false, 0.1f, 1000.0f, {-1.0f},
                                0.0f, 0, 0, {}, err);
        EXPECT_EQ(err.message, c.message) << c.tmin << " " << c.tmax << " " << c.step;
        EXPECT_EQ(x.size(), c.points);
        EXPECT_EQ(y.size(), c.points);
    }
    PatternRequest r;
    errormod::ERROR_TYPE err;
    // Both ends of 0 to 180 are allowed, and a single weight may be zero as long as the sum is
    // positive.
    EXPECT_TRUE(read_pattern_request(pattern_command({"x.xy", "range 0 180", "weight 1 0"}), r, err)) << err.message;
    EXPECT_EQ(r.weights, (std::vector<float>{1.0f, 0.0f}));
}

TEST(PowderPattern, BackgroundAndScale) {
    testfiles::TempFolder dir;
    const crystal_phase::PhaseArray phases{silicon(dir)};
    // The two cases cover both meanings of scale. Above the background it is the height of the
    // maximum, 1000; at or below it, as 500 against 1000, it is added on top and gives 1500.
    struct Case {
        float background, scale, low, high;
    } cases[] = {{100.0f, 1000.0f, 100.0f, 1000.0f}, {1000.0f, 500.0f, 1000.0f, 1500.0f}};
    for (const Case& c : cases) {
        std::vector<float> x, y;
        crystal_phase::ReflectionList refl;
        errormod::ERROR_TYPE err;
        const float w[1] = {1.54056f}, ratio[1] = {1.0f};
        generate_powder_pattern(x, y, refl, phases, 5.0f, 70.0f, 0.02f, w, ratio, 0, false, 0.1f, c.scale, {-1.0f},
                                c.background, 0, 0, {}, err);
        ASSERT_FALSE(err.error) << err.message;
        // (70 - 5) / 0.02 = 3250 steps, plus one point.
        EXPECT_EQ(x.size(), 3251u);
        EXPECT_NEAR(*std::min_element(y.begin(), y.end()), c.low, 0.5f);
        EXPECT_NEAR(*std::max_element(y.begin(), y.end()), c.high, 1e-2f);
        EXPECT_FALSE(refl.empty());
    }
}
