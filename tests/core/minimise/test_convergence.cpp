#include "core/minimise/convergence.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/numerics/nrerror.hpp"
#include "core/util/units.hpp"
#include "tests/core/temp_folder.hpp"

using namespace minimise;
namespace fs = std::filesystem;

namespace {

// Runs f with the listing output sent to a scratch file; returns its lines.
template <class F>
std::vector<std::string> listing_of(F&& f) {
    const testfiles::TempFolder folder("minimise");
    const fs::path path = folder.path() / "listing.out";
    EXPECT_TRUE(fileutil::set_listing_file(path.string()));
    f();
    fileutil::set_listing_file("");
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

struct Case {
    const char* what;
    float tolerance, value;
    std::vector<float> parameters, gradient, shift;
    int code;
};

}  // namespace

TEST(ConvergenceReport, StopCodes) {
    const Case cases[] = {
        // |-5| scales the gradient term: measure 20, far above sqrt(0.01).
        {"negative parameter counts by its size", 0.01f, 0.5f, {-5, 0.2f}, {4, 4}, {0, 0}, 2},
        {"a gradient term only met when signed", 0.01f, 1, {-200}, {0.001f}, {5}, 0},
        // |-100| divides the gradient: 0.005 < 0.1.
        {"large negative value", 0.01f, -100, {1}, {0.5f}, {1}, 1},
        {"value below 1 divides by 1", 0.01f, 0.01f, {1}, {0.05f}, {1}, 1},
        {"measures equal to the thresholds", 0.25f, 1, {1}, {0.5f}, {0.25f}, 0},
        {"both tests met", 0.25f, 1, {1}, {0.49f}, {0.24f}, 3},
        {"shift on a large parameter", 1e-5f, 1, {200}, {1}, {0.001f}, 2},
        {"shift on a small parameter", 1e-5f, 1, {0.3f}, {1}, {0.001f}, 0},
        {"no parameters", 0, 1, {}, {}, {}, 3},
        {"zero tolerance, zero shift", 0, 1, {1}, {0}, {0}, 0},
        {"more parameters than terms", 0.01f, 1, {1, 1000}, {0.01f}, {}, 3},
    };
    for (const auto& c : cases) {
        int code = -1;
        lsq_convergence_report(c.tolerance, c.value, c.parameters, c.gradient, c.shift, code);
        EXPECT_EQ(code, c.code) << c.what;
    }
}

TEST(ConvergenceReport, Measures) {
    const std::vector<float> p{-5, 0.2f};
    EXPECT_FLOAT_EQ(gradient_measure(0.5f, p, std::vector<float>{4, 4}), 20.0f);
    EXPECT_FLOAT_EQ(gradient_measure(-4.0f, p, std::vector<float>{4, 4}), 5.0f);
    EXPECT_FLOAT_EQ(shift_measure(std::vector<float>{200, 0.3f}, std::vector<float>{0.001f, 0}), 5e-6f);
    EXPECT_FLOAT_EQ(shift_measure(std::vector<float>{-0.3f}, std::vector<float>{-0.001f}), 0.001f);
    EXPECT_EQ(gradient_measure(1, {}, {}), -3.4028235e38f);
    EXPECT_EQ(shift_measure({}, {}), -3.4028235e38f);
}

TEST(ConvergenceReport, PrintsThreeLinesOnlyWhenAsked) {
    const std::vector<float> p{-5, 0.2f}, g{4, 4}, d{0.001f, 0};
    int code = -1;
    EXPECT_TRUE(listing_of([&] { lsq_convergence_report(0.01f, 0.5f, p, g, d, code); }).empty());
    EXPECT_TRUE(listing_of([&] { lsq_convergence_report(0.01f, 0.5f, p, g, d, code, 0); }).empty());
    const auto lines = listing_of([&] { lsq_convergence_report(0.01f, 0.5f, p, g, d, code, 1); });
    EXPECT_EQ(code, 2);
    const std::vector<std::string> expected{
        "   Stopping condition    2",
        "   Norm of gradient:       0.2000E+02 Tol =       0.1000E+00",
        "   Norm of shifts  :       0.2000E-03 Tol =       0.1000E-01",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ConvergenceReport, TooFewParametersStop) {
    int code = 0;
    const std::vector<float> p{1}, g{1, 1};
    EXPECT_THROW(lsq_convergence_report(0.01f, 1, p, g, {}, code), numutil::FatalStop);
    EXPECT_THROW(lsq_convergence_report(0.01f, 1, p, {}, g, code), numutil::FatalStop);
}
