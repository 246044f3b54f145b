#include "core/minimise/steepest_descent.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/numerics/nrerror.hpp"

using namespace minimise;

namespace {

// A one-parameter objective from a plain function of x.
Objective of(std::function<float(float)> f) {
    return [f](std::span<const float> p, float& value, std::optional<std::span<float>>, int) { value = f(p[0]); };
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> header(const std::string& lambda_min) {
    return {"",
            "   Line search",
            "   Minimum allowable steplenght: " + lambda_min,
            "",
            "     Steplenght          Chisquared         Difference       Info",
            ""};
}

struct SearchCase {
    const char* what;
    std::function<float(float)> f;
    float start, direction, gradient, step_tolerance, floor;
    std::string lambda_min;            // as the header shows it
    std::vector<std::string> rows;     // the trial rows after the header
    int status;
    float step_length, end, end_direction;
    float entry_drop = 0;  // the value on entry lies this much below f(start)
};

}  // namespace

TEST(LineSearch, TrialTables) {
    const auto quadratic = [](float x) { return x * x; };
    const auto constant = [](float) { return 1.0f; };
    // Overshoots: the full step and the quadratic step land high, a short
    // step descends.
    const auto steps = [](float x) { return x <= -0.5f ? 1.5f : (x <= -0.1f ? 0.04f : x); };
    const SearchCase cases[] = {
        {"full step taken", quadratic, 1, -1, 2, 1e-4f, 1, "  0.1000E-03",
         {"           1.0000            0.0000           -1.0000        success"}, 0, 1, 0, -1},
        {"quadratic step after a failed full step", quadratic, 1, -4, 2, 1e-4f, 1, "  0.2500E-04",
         {"           1.0000            9.0000            8.0000",
          "           0.2500            9.0000            8.0000        quadric",
          "           0.2500            0.0000           -1.0000        success"},
         0, 0.25f, 0, -1},
        {"quadratic step 0.05 raised to 0.1", [](float x) { return x < -0.5f ? 9.0f : x; }, 0, -1, 1, 1e-4f, 1,
         "  0.1000E-03",
         {"           1.0000            9.0000            9.0000",
          "           0.0500            9.0000            9.0000        quadric",
          "           0.1000            9.0000            9.0000        modified",
          "           0.1000           -0.1000           -0.1000        success"},
         0, 0.1f, -0.1f, -0.1f},
        // r1 = 0.24, r2 = 2.5: a = -4.375, b = 6.875, lambda = (sqrt(34.140625) - 6.875) / -13.125.
        {"cubic step", steps, 0, -1, 1, 1e-4f, 1, "  0.1000E-03",
         {"           1.0000            1.5000            1.5000",
          "           0.2000            1.5000            1.5000        quadric",
          "           0.0786            0.0400            0.0400        cubic",
          "           0.0786           -0.0786           -0.0786        success"},
         0, 0.0786292f, -0.0786292f, -0.0786292f},
        // Quadratic 0.5; cubic: r1 = 1, r2 = 2, a = -4, b = 6, (sqrt(12) - 6) / -12.
        {"step below the minimum", constant, 1, -1, 2, 0.5f, 1, "  0.5000    ",
         {"           1.0000            1.0000            0.0000",
          "           0.5000            1.0000            0.0000        quadric",
          "           0.2113            1.0000            0.0000        cubic",
          "           0.2113            1.0000            0.0000        too small"},
         2, 0, 1, -1},
        // Zero direction: the minimum step is infinite, but the decrease test comes first.
        {"zero direction, no rise", quadratic, 1, 0, 2, 1e-4f, 1, "    Infinity",
         {"           1.0000            1.0000            0.0000        success"}, 0, 1, 1, 0},
        {"zero direction, rise", [](float) { return 2.0f; }, 1, 0, 2, 1e-4f, 1, "    Infinity",
         {"           1.0000            2.0000            1.0000        too small"}, 2, 0, 1, 0, 1},
        // The parameter floor sets the scale of a small parameter: test = 1/10,
        // so the search ends below 1e-3 instead of going on to 10 trials.
        {"floor of the relative step", [](float) { return 0.0f; }, 0.001f, -1, 2, 1e-4f, 10, "  0.1000E-02",
         {}, 2, 0, 0.001f, -1},
    };
    for (const auto& c : cases) {
        std::vector<float> p{c.start}, d{c.direction};
        const std::vector<float> g{c.gradient}, floor{c.floor};
        float value = c.f(c.start) - c.entry_drop, step = -1;
        int status = -1;
        testing::internal::CaptureStdout();
        line_search(of(c.f), step, value, p, d, g, c.step_tolerance, floor, status);
        const auto out = lines_of(testing::internal::GetCapturedStdout());
        ASSERT_GE(out.size(), 6u) << c.what;
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 6), header(c.lambda_min)) << c.what;
        if (!c.rows.empty()) {
            EXPECT_EQ(std::vector<std::string>(out.begin() + 6, out.end()), c.rows) << c.what;
        }
        EXPECT_EQ(status, c.status) << c.what;
        if (c.status == 0) {
            EXPECT_NEAR(step, c.step_length, 1e-6) << c.what;
        }
        EXPECT_NEAR(p[0], c.end, 1e-6) << c.what;
        EXPECT_NEAR(d[0], c.end_direction, 1e-6) << c.what;
        EXPECT_FLOAT_EQ(value, c.f(p[0]) - (c.status == 0 ? 0 : c.entry_drop)) << c.what;
    }
}

TEST(LineSearch, TenFailedTrialsEndWithoutClosingRow) {
    // Every trial lies 1 above the value on entry.
    std::vector<float> p{0}, d{-1};
    const std::vector<float> g{2}, floor{1};
    float value = 0, step = 0;
    int status = -1, calls = 0;
    const Objective high = [&](std::span<const float>, float& v, std::optional<std::span<float>> grad, int mode) {
        ++calls;
        EXPECT_FALSE(grad.has_value());
        EXPECT_EQ(mode, kModeValue);
        v = 1.0f;
    };
    testing::internal::CaptureStdout();
    line_search(high, step, value, p, d, g, 1e-30f, floor, status);
    const auto out = lines_of(testing::internal::GetCapturedStdout());
    EXPECT_EQ(status, kNoStepFound);
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(d[0], -1.0f);
    EXPECT_EQ(value, 0.0f);
    ASSERT_GT(out.size(), 6u);
    for (std::size_t i = 6; i < out.size(); ++i) {
        EXPECT_EQ(out[i].find("success"), std::string::npos);
        EXPECT_EQ(out[i].find("too small"), std::string::npos);
    }
    // The first trial has two rows, each later one an interpolation row and
    // perhaps a "modified" one; nothing follows the tenth.
    EXPECT_GE(out.size(), 6u + 11u);
    EXPECT_LE(out.size(), 6u + 20u);
    EXPECT_GT(step, 0.0f);
    EXPECT_LT(step, 1e-3f);
}

TEST(LineSearch, InfiniteTrialIsNotTaken) {
    // A linear objective along an uphill direction sends the cubic step to
    // infinity; the infinite trial value must not pass as a decrease.
    std::vector<float> p{0}, d{-1};
    const std::vector<float> g{-1}, floor{1};
    float value = 0, step = 0;
    int status = -1;
    testing::internal::CaptureStdout();
    line_search(of([](float x) { return -x; }), step, value, p, d, g, 1e-30f, floor, status);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(status, kStepAccepted);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(d[0], -1.0f);
    EXPECT_EQ(value, 0.0f);
}

TEST(LineSearch, CubicStepThatIsNotANumber) {
    // Uphill (slope +1): the quadratic step is 2; at lambda = 2, r1 = 8 and
    // r2 = -0.25 give a = 2.25, b = -2.5 and b^2 - 3 a slope = -0.5.
    const auto f = [](float x) { return x >= 1.5f ? 10.0f : (x >= 0.5f ? 0.75f : 0.0f); };
    std::vector<float> p{0}, d{1};
    const std::vector<float> g{1}, floor{1};
    float value = 0, step = 0;
    int status = -1;
    testing::internal::CaptureStdout();
    line_search(of(f), step, value, p, d, g, 1e-6f, floor, status);
    const auto out = lines_of(testing::internal::GetCapturedStdout());
    EXPECT_EQ(status, kNoStepFound);
    EXPECT_EQ(step, 2.0f);  // the quadratic step, unchanged by the failed cubic one
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(value, 0.0f);
    const std::vector<std::string> rows{
        "           1.0000            0.7500            0.7500",
        "           2.0000            0.7500            0.7500        quadric",
        "              NaN           10.0000           10.0000        cubic",
    };
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(out.begin() + 6, out.end()), rows);
}

TEST(LineSearch, UnequalArraysStop) {
    std::vector<float> p{0, 0}, d{-1};
    const std::vector<float> g{1, 1}, floor{1, 1};
    float value = 0, step = 0;
    int status = 0;
    EXPECT_THROW(line_search(of([](float) { return 0.0f; }), step, value, p, d, g, 1e-4f, floor, status),
                 numutil::FatalStop);
}
