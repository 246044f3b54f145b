// A pattern the core takes is one it can work on: finite intensities give
// finite work through every processing step, and a pattern beyond the
// bounds the project file keeps (points, intensities) is refused when it
// is opened, with the pattern before it kept.
#include <cmath>
#include <functional>

#include "core/pattern/dataset.hpp"
#include "fixture.hpp"

namespace {

// Every array of the work the core would save or draw is finite.
::testing::AssertionResult finiteWork(const std::string& step) {
    // The core's current pattern is read afresh on each call, since a step may change its counts.
    // The sizes come first because they set how large the buffers must be.
    int32_t np = 0, nb = 0, nw = 0;
    get_dataset_sizes(&np, &nb, &nw);
    // At least one element is allocated, so data() points at real storage even for an empty
    // pattern or background; the loops below run to np and nb, so that spare element is not
    // checked. The wavelength and ratio buffers hold three entries, so nw must not exceed 3.
    std::vector<float> x(std::size_t(std::max(np, 1))), y(x.size()), b(std::size_t(std::max(nb, 1))), w(3), r(3);
    uint8_t has = 0, sub = 0, ka2 = 0;
    float stepSize = 0;
    int32_t rad = 0;
    get_dataset_arrays(x.data(), y.data(), b.data(), nb, &has, &sub, &ka2, &stepSize, w.data(), r.data(), nw, &rad);
    for (int32_t i = 0; i < np; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return ::testing::AssertionFailure() << step << ": point " << i << " is " << x[i] << ", " << y[i];
    for (int32_t i = 0; i < nb; ++i)
        if (!std::isfinite(b[i])) return ::testing::AssertionFailure() << step << ": background " << i << " is " << b[i];
    std::vector<PeakRow> peaks(static_cast<std::size_t>(peak_count()));
    if (!peaks.empty()) get_peaks(peaks.data());
    for (const PeakRow& p : peaks)
        if (!std::isfinite(p.twotheta) || !std::isfinite(p.d) || !std::isfinite(p.intensity) || !std::isfinite(p.fwhm))
            return ::testing::AssertionFailure() << step << ": peak " << p.twotheta << " " << p.intensity << " " << p.fwhm;
    for (int kind : {VELMO_CURVE_OBSERVED, VELMO_CURVE_BACKGROUND, VELMO_CURVE_SMOOTHING, VELMO_CURVE_PEAKS}) {
        const int32_t n = get_curve_size(kind);
        // A curve with no points counts as finite and is passed over.
        if (n <= 0) continue;
        std::vector<float> cx(static_cast<std::size_t>(n)), cy(static_cast<std::size_t>(n));
        float lambda = 0;
        get_curve_arrays(cx.data(), cy.data(), &lambda, kind);
        for (int32_t i = 0; i < n; ++i)
            if (!std::isfinite(cx[i]) || !std::isfinite(cy[i]))
                return ::testing::AssertionFailure() << step << ": curve " << kind << " point " << i << " is " << cx[i]
                                                     << ", " << cy[i];
    }
    return ::testing::AssertionSuccess();
}

// Every step of the preparation, each background kind in turn.
void workThrough(const std::string& name) {
    // Each round opens the dialog on a zeroed record, overrides only the kind and reports the
    // change, so the other settings are what opening left in the record.
    for (int type = 0; type <= 5; ++type) {
        BackgroundDialogRecord background{};
        background_dialog_apply(&background, VELMO_BACKGROUND_OPEN);
        background.type = type;
        background_dialog_apply(&background, VELMO_BACKGROUND_CHANGED);
        EXPECT_TRUE(finiteWork(name + ", background " + std::to_string(type)));
    }
    // The same record goes through both calls: what opening leaves in it is what gets committed.
    smoothing_settings smoothing{};
    smooth_pattern(VELMO_SMOOTH_OPEN, &smoothing);
    smooth_pattern(VELMO_SMOOTH_COMMIT, &smoothing);
    EXPECT_TRUE(finiteWork(name + ", smoothed"));
    // Nothing is reopened between steps, so each one acts on the state the previous one left, and
    // the order here is part of what is tested.
    run_peak_search();
    EXPECT_TRUE(finiteWork(name + ", peak search"));
    strip_kalpha2();
    EXPECT_TRUE(finiteWork(name + ", Kα2 stripped"));
    subtract_background();
    run_peak_search();
    EXPECT_TRUE(finiteWork(name + ", background subtracted and searched"));
}

// Peaks of 1 on a level of 0.1 every 2°, 10° to 60° every 0.02°; the
// intensity of point `at` is given.
std::vector<float> counts(float scale, std::size_t at = SIZE_MAX, float value = 0) {
    std::vector<float> y;
    // Both ends are included: 2501 points, the last at 10 + 0.02 * 2500 = 60.
    for (int i = 0; i <= 2500; ++i) {
        const float x = 10.0f + 0.02f * float(i);
        // u is the distance to the nearest odd angle. At 11° it is 0 and the intensity is 1.1 *
        // scale; at 10° it is -1, the exponential is about e^-200 and only the level of 0.1 *
        // scale remains.
        const float u = std::fmod(x, 2.0f) - 1.0f;
        y.push_back(scale * (0.1f + std::exp(-u * u / 0.005f)));
    }
    // The index is zero-based, and the default SIZE_MAX lies past the end, so no point is
    // replaced.
    if (at < y.size()) y[at] = value;
    return y;
}

std::string xy(const std::vector<float>& y) {
    std::string s;
    char line[64];
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Nine significant digits are enough for a float to be read back as the same value, which
        // matters for intensities at the edges of the range.
        std::snprintf(line, sizeof line, "%.2f %.9g\n", 10.0 + 0.02 * double(i), double(y[i]));
        s += line;
    }
    return s;
}

class PatternBounds : public Bridge {};

}  // namespace

TEST_F(PatternBounds, FiniteIntensitiesGiveFiniteWork) {
    startup(1, 0);
    struct Case {
        const char* name;
        std::vector<float> y;
    };
    // Single floats fit while plain sums need not: at 3e37 the level is 3e36, and 2501 such points
    // add up to 7.5e39, beyond the float maximum of about 3.4e38. At 1e-44 floats lie about
    // 1.4e-45 apart, so the level is a single such step.
    const Case cases[] = {
        {"one point of 3.4e38", counts(100.0f, 1200, 3.4e38f)},
        {"every point near the float maximum", counts(3e37f)},
        {"intensities of 1e-38", counts(1e-38f)},
        {"intensities below the normal floats", counts(1e-44f)},
        {"one point at minus the bound", counts(1000.0f, 700, -1e15f)},
        {"a level of minus the bound", counts(0.0f, 0, 0.0f)},
    };
    for (const Case& c : cases) {
        std::vector<float> y = c.y;
        // The last case arrives as all zeros and is filled here; it is picked out by its name, so
        // the two strings must stay identical.
        if (std::string(c.name) == "a level of minus the bound")
            for (float& v : y) v = -1e15f;
        // A refused pattern leaves the one before it loaded, so going on after a failure would
        // test the wrong data.
        ASSERT_EQ(open(writeFile("bounds.xy", xy(y))), 0) << c.name;
        EXPECT_TRUE(finiteWork(c.name));
        workThrough(c.name);
    }
}

TEST_F(PatternBounds, APatternBeyondTheBoundsIsRefusedWhenItOpens) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("kept.xy", xy(counts(100.0f)))), 0);
    int32_t points = 0, nb = 0, nw = 0;
    get_dataset_sizes(&points, &nb, &nw);
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    // 5 000 001 counts under a range header: one point more than a project holds.
    std::string many = "10.0 0.00001 60.0\n";
    // Each count takes two characters, 10 000 002 in all, so the string grows without
    // reallocating. The header agrees with the count: 50 / 0.00001 steps plus one point.
    many.reserve(many.size() + 10'000'010);
    for (int i = 0; i < 5'000'001; ++i) many += "1\n";
    // Points are numbered from 1 in the messages, so index 1200 is reported as 1201. In the second
    // case the strongest point is 1100; brought to 1000, -2e15 becomes about -1.8e15, still past
    // the bound of 1e15.
    const Case cases[] = {
        {"one point of -3.4e38", xy(counts(100.0f, 1200, -3.4e38f)),
         "The intensity of point 1201 of the pattern is -3.4e+38: with the strongest point at 1000 it is"},
        {"one point below minus the bound", xy(counts(1000.0f, 10, -2e15f)),
         "The intensity of point 11 of the pattern is -2e+15: with the strongest point at 1000 it is"},
        {"5 000 001 points", many, "The pattern holds 5000001 points; velmo works with at most 5000000"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the last box can only come from this one.
        log().box_texts.clear();
        // Only the list of counts exceeds a million characters; the two-column patterns stay far
        // below that and go out as .xy.
        const std::string file = writeFile(std::string("beyond") + (c.text.size() > 1'000'000 ? ".dat" : ".xy"), c.text);
        EXPECT_EQ(open(file), 1) << c.name;
        ASSERT_FALSE(log().box_texts.empty()) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the expected texts stop before the rest of the message.
        EXPECT_EQ(log().box_texts.back().rfind(c.says, 0), 0u) << log().box_texts.back();
        EXPECT_NE(log().box_texts.back().find("File: " + file), std::string::npos) << log().box_texts.back();
        int32_t now = 0;
        get_dataset_sizes(&now, &nb, &nw);
        EXPECT_EQ(now, points) << c.name << ": the pattern before stays";
    }
}

// A file of too many points that states no wavelength is refused before the
// user is asked for one.
TEST_F(PatternBounds, TooManyPointsAreRefusedBeforeTheWavelengthIsAsked) {
    startup(0, 0);
    std::string many = "10.0 0.00001 60.0\n";
    many.reserve(many.size() + 10'000'010);
    for (int i = 0; i < 5'000'001; ++i) many += "1\n";
    // Events from startup must not count; only those of the opening below are examined.
    log().events.clear();
    EXPECT_EQ(open(writeFile("many.dat", many)), 1);
    for (const std::string& e : log().events) EXPECT_NE(e, "wave");
    ASSERT_FALSE(log().box_texts.empty());
    EXPECT_EQ(log().box_texts.back().rfind("The pattern holds 5000001 points", 0), 0u) << log().box_texts.back();
}

TEST_F(PatternBounds, AProjectPatternBeyondTheBoundsIsRefused) {
    startup(0, 0);
    const std::vector<float> x = {10.0f, 10.02f, 10.04f}, fine = {1.0f, 2.0f, 1.0f}, huge = {1.0f, 2e15f, 1.0f};
    const float wave[] = {1.54056f}, ratio[] = {1.0f};
    // Starts at a value that is neither success nor refusal, so a call that leaves it untouched
    // fails the check.
    int32_t status = -1;
    // The intensities are good and only the background is out of bounds, so the message must name
    // the background. The next call puts the same values in the intensities and passes no
    // background.
    set_dataset_from_arrays(x.data(), 3, fine.data(), 3, huge.data(), 3, 1, 0, 0, 0.02f, wave, 1, ratio, 1, 0, "p", 1,
                            &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(log().box_texts.back().rfind("The project's background: The intensity of point 2", 0), 0u)
        << log().box_texts.back();
    set_dataset_from_arrays(x.data(), 3, huge.data(), 3, nullptr, 0, 0, 0, 0, 0.02f, wave, 1, ratio, 1, 0, "p", 1,
                            &status);
    EXPECT_EQ(status, 1);
    // Tiny intensities are the project's own: taken, and worked on finitely.
    const std::vector<float> tiny = counts(1e-40f);
    std::vector<float> tx;
    // The same formula as in counts, giving one position for each intensity.
    for (std::size_t i = 0; i < tiny.size(); ++i) tx.push_back(10.0f + 0.02f * float(i));
    set_dataset_from_arrays(tx.data(), int32_t(tx.size()), tiny.data(), int32_t(tiny.size()), nullptr, 0, 0, 0, 0,
                            0.02f, wave, 1, ratio, 1, 0, "p", 1, &status);
    ASSERT_EQ(status, 0);
    workThrough("a project of intensities of 1e-40");
}
