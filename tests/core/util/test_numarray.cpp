// Interpolation, integration, grids and predicates of the numeric-array toolkit.
#include "core/util/numarray.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/numerics/nrerror.hpp"

using namespace numarray;

namespace {
// Ordered comparisons with NaN are false, so a range check written as v < lo or v > hi lets it
// through; the cases below pin what happens instead.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(LocateInterval, EndRulesAndDirections) {
    const std::vector<double> up{1, 2, 3}, down{3, 2, 1}, one{5};
    struct Case { const std::vector<double>* x; double v; int j; };
    // An inner node belongs to the interval that starts at it, so 2.0 gives 1, while the last node
    // closes the last interval: 3.0 also gives 1, not 2. A caller can therefore read nodes j and j
    // + 1 for a table of two or more points. The one-point table is the exception, answering 0
    // with no second node. Values outside, and NaN, give -1. A descending table follows the same
    // rules in its own order.
    const Case cases[] = {
        {&up, 1.0, 0},  {&up, 1.5, 0},  {&up, 2.0, 1},   {&up, 3.0, 1},  {&up, 0.5, -1},
        {&up, 3.5, -1}, {&down, 2.5, 0}, {&down, 1.0, 1}, {&down, 3.0, 0}, {&down, 4.0, -1},
        {&one, 5.0, 0}, {&one, 4.0, -1}, {&up, kNaN, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(locate_interval(*c.x, c.v), c.j) << c.v;
}

TEST(Interpolation, SchemesInBothPrecisions) {
    const std::vector<double> x{1, 2, 3}, y{10, 20, 40};
    // Halfway between nodes 2 and 3: 20 + 0.5 * (40 - 20) = 30.
    EXPECT_DOUBLE_EQ(interp_linear(x, y, 2.5), 30.0);
    EXPECT_DOUBLE_EQ(interp_linear(x, y, 1.0), 10.0);
    EXPECT_DOUBLE_EQ(interp_linear(x, y, 3.0), 40.0);
    const std::vector<double> xd{3, 2, 1}, yd{40, 20, 10};
    EXPECT_DOUBLE_EQ(interp_linear(xd, yd, 2.5), 30.0);

    // The first half of the scheme name is the x axis, the second the y axis. Here y is
    // logarithmic, so the midpoint is the geometric mean sqrt(1 * 100) = 10. In the next call x is
    // logarithmic: 10 lies halfway from 1 to 100, giving 1. With both logarithmic the table is y =
    // x^2, and sqrt(10) gives 10.
    EXPECT_NEAR(interp_linlog(std::vector<double>{0, 1}, std::vector<double>{1, 100}, 0.5), 10.0, 1e-12);
    EXPECT_NEAR(interp_loglin(std::vector<double>{1, 100}, std::vector<double>{0, 2}, 10.0), 1.0, 1e-12);
    EXPECT_NEAR(interp_loglog(std::vector<double>{1, 10}, std::vector<double>{1, 100}, std::sqrt(10.0)),
                10.0, 1e-12);
    // A zero ordinate at either end of a log-y segment gives 0 inside it.
    EXPECT_EQ(interp_loglog(std::vector<double>{1, 10}, std::vector<double>{0, 100}, 3.0), 0.0);
    EXPECT_EQ(interp_linlog(std::vector<double>{1, 10}, std::vector<double>{5, 0}, 3.0), 0.0);

    // The single-precision members the dispersion tables use.
    const std::vector<float> xf{1, 10}, yf{1, 100};
    EXPECT_NEAR(interp_loglog(xf, yf, std::sqrt(10.0f)), 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(interp_linear(std::vector<float>{1, 2, 3}, std::vector<float>{10, 20, 40}, 2.5f),
                    30.0f);
}

TEST(Interpolation, OutOfRangeErrorAndFill) {
    const std::vector<double> x{1, 2, 3}, y{10, 20, 40};
    // With the optional arguments left out, a query outside the table returns 0 and raises the
    // error flag, so the 0 alone cannot be told from a tabulated zero.
    EXPECT_EQ(interp_linear(x, y, 4.0), 0.0);
    EXPECT_TRUE(numarray_error_flag);
    // The message is padded with blanks to a fixed 100 characters. The text takes 77: a prefix of
    // 37, then three numbers of 11 characters, each with a leading sign column, and their
    // punctuation.
    ASSERT_EQ(numarray_error_message.size(), 100u);
    EXPECT_EQ(numarray_error_message.substr(0, 37), "ERROR: Interpolation out of bounds : ");
    EXPECT_EQ(numarray_error_message.substr(0, 77),
              "ERROR: Interpolation out of bounds :  4.0000E+00 in [ 1.0000E+00: 3.0000E+00]");
    EXPECT_EQ(numarray_error_message.find_first_not_of(' ', 77), std::string::npos);

    // Passing false turns the error off and returns the fill value, or 0 if none is given. The
    // call also clears the flag and message left by the query before it, so both describe the
    // latest call alone.
    EXPECT_EQ(interp_linear(x, y, 4.0, false, 7.0), 7.0);
    EXPECT_FALSE(numarray_error_flag);
    EXPECT_TRUE(numarray_error_message.empty());
    EXPECT_EQ(interp_linear(x, y, 4.0, false), 0.0);
    EXPECT_FALSE(numarray_error_flag);

    // The single-precision message is written from the float values.
    const std::vector<float> xf{1, 2, 3}, yf{10, 20, 40};
    interp_loglog(xf, yf, 0.5f);
    EXPECT_EQ(numarray_error_message.substr(0, 77),
              "ERROR: Interpolation out of bounds :  5.0000E-01 in [ 1.0000E+00: 3.0000E+00]");
}

TEST(Interpolation, NotANumberQueryIsAnError) {
    // A NaN photon energy must not yield a plausible value from the table.
    const std::vector<float> x{1, 2, 3}, y{10, 20, 40};
    EXPECT_TRUE(std::isnan(interp_linear(x, y, std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(numarray_error_flag);
    // Neither the disabled error nor the fill value 7 applies to a NaN query: it still returns NaN
    // and raises the flag.
    EXPECT_TRUE(std::isnan(interp_loglog(x, y, std::numeric_limits<float>::quiet_NaN(), false, 7.0f)));
    EXPECT_TRUE(numarray_error_flag);
}

TEST(Interpolation, OnePointEmptyAndManyQueries) {
    const std::vector<double> x1{5}, y1{9};
    // A single point has no segment to interpolate in; only a query equal to its abscissa
    // succeeds, and it returns the ordinate unchanged.
    EXPECT_EQ(interp_linear(x1, y1, 5.0), 9.0);
    EXPECT_FALSE(numarray_error_flag);
    interp_linear(x1, y1, 6.0);
    EXPECT_TRUE(numarray_error_flag);

    const std::vector<double> none;
    // An empty table is treated as out of range for any query, with the same error and fill rules.
    EXPECT_EQ(interp_linear(none, none, 1.0), 0.0);
    EXPECT_TRUE(numarray_error_flag);
    EXPECT_EQ(interp_linear(none, none, 1.0, false, 3.0), 3.0);

    const std::vector<double> x{1, 2, 3}, y{10, 20, 40}, q{1.5, 10, 2.5};
    // The query 10 is outside and leaves 0 in its slot, but 2.5 after it succeeds and clears the
    // flag. The flag therefore cannot tell a caller that an earlier query of the batch failed.
    EXPECT_EQ(interp_linear(x, y, q), (std::vector<double>{15, 0, 30}));
    EXPECT_FALSE(numarray_error_flag);  // the state of the last query
}

TEST(Interpolation, Bilinear) {
    const std::vector<double> x{0, 1}, y{0, 1};
    numutil::MatrixD z(2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) z(i, j) = x[i] + 2 * y[j];
    // The first matrix index follows x and the second y. The corners are 0, 2, 1 and 3, and their
    // mean at the centre is 1.5.
    EXPECT_DOUBLE_EQ(interpolate_2d(x, y, z, 0.5, 0.5), 1.5);
    EXPECT_EQ(interpolate_2d(x, y, z, 0.5, 2.0), 0.0);
    EXPECT_TRUE(numarray_error_flag);
    // x is inside here, so the message names the offending y value.
    EXPECT_NE(numarray_error_message.find(" 2.0000E+00 in ["), std::string::npos);
    EXPECT_EQ(interpolate_2d(x, y, z, 3.0, 2.0, false, -1.0), -1.0);

    // Three rows against two x nodes. A shape mismatch stops with FatalStop instead of setting the
    // flag, since it is an error of the caller and not of the query.
    numutil::MatrixD wrong(3, 2);
    try {
        interpolate_2d(x, y, wrong, 0.5, 0.5);
        FAIL() << "no stop";
    } catch (const numutil::FatalStop& e) {
        EXPECT_EQ(e.stop_text(), "x does not match array");
    }
    numutil::MatrixD wrongY(2, 3);
    EXPECT_THROW(interpolate_2d(x, y, wrongY, 0.5, 0.5), numutil::FatalStop);
}

TEST(Integration, BoundedLinear) {
    const std::vector<double> x{1, 2, 3}, y{1, 1, 1};
    struct Case { double lo, hi, expect; };
    // The ordinate is 1, so inside the table the integral is the length covered. For 0 to 4 the
    // expected 3 is 0.5 + 2 + 0.5: the ordinate counts as 0 at a bound outside the table, and the
    // piece out to it is a triangle. Reversed bounds change the sign.
    const Case cases[] = {{1.5, 2.5, 1}, {1.5, 1.8, 0.3}, {1, 3, 2}, {0, 4, 3}, {4, 5, 0}, {2.5, 1.5, -1}};
    for (const auto& c : cases) {
        // The general integrator takes the interpolation and the segment rule as arguments; the
        // named linear form must agree with it for the same bounds.
        EXPECT_NEAR(integrate_1d(x, y, c.lo, c.hi, interp_linear, segment_integral_lin), c.expect, 1e-12)
            << c.lo << ".." << c.hi;
        EXPECT_NEAR(integral_lin_between(x, y, c.lo, c.hi), c.expect, 1e-12);
    }
    const std::vector<float> xf{1, 2, 3}, yf{1, 1, 1};
    EXPECT_NEAR(integral_lin_between(xf, yf, 0.0f, 4.0f), 3.0f, 1e-6f);
}

TEST(Integration, CellAverages) {
    const std::vector<double> x{0, 1, 2};
    std::vector<double> out(3);
    // With y = x the cell edges lie halfway between the new nodes and stop at the end nodes. The
    // cells are [0, 0.5], [0.5, 1.5] and [1.5, 2], with means 0.25, 1 and 1.75.
    cell_average_lin(x, x, x, out);
    EXPECT_NEAR(out[0], 0.25, 1e-12);
    EXPECT_NEAR(out[1], 1.0, 1e-12);
    EXPECT_NEAR(out[2], 1.75, 1e-12);
    std::vector<double> one(1);
    cell_average_lin(x, x, std::vector<double>{1}, one);
    // A single new node has no neighbour to set a cell edge by, and its average is NaN, not the
    // value at the node.
    EXPECT_TRUE(std::isnan(one[0]));
    // A power law averaged under its own scheme is exact.
    const std::vector<double> xp{1, 2, 4}, yp{1, 4, 16}, xn{2, 3};
    std::vector<double> avg(2);
    cell_average_loglog(xp, yp, xn, avg);
    // Under the log-log scheme the edge between nodes 2 and 3 is their geometric mean sqrt(6), not
    // 2.5. The first cell starts at its own node, 2, and the table is y = x^2, whose integral is
    // x^3 / 3.
    const double lo = 2, hi = std::sqrt(6.0);
    EXPECT_NEAR(avg[0], (hi * hi * hi - lo * lo * lo) / 3 / (hi - lo), 1e-12);
}

TEST(Integration, SegmentRulesAndWholeTable) {
    struct Case { double (*f)(std::span<const double>, std::span<const double>);
                  std::vector<double> x, y; double expect; };
    // Several rows sit where a closed form would divide by zero. Equal ordinates make the
    // logarithm of their ratio 0, so {2, 2} must fall back to 2 * 1. The table falling from 1 to
    // 0.1 is y = 1 / x, where the power-law formula fails and the integral is ln 10. A zero
    // ordinate under a logarithmic y, or a segment of no width, contributes 0. A descending x
    // gives a negative integral.
    const Case cases[] = {
        {integral_lin, {0, 1, 2}, {0, 1, 0}, 1.0},
        {integral_lin, {2, 1, 0}, {0, 1, 0}, -1.0},
        {integral_linlog, {0, 1}, {1, 10}, 9 / std::log(10.0)},
        {integral_linlog, {0, 1}, {2, 2}, 2.0},
        {integral_loglin, {1, 10}, {0, 1}, 10 - 9 * 0.43429448190325176},
        {integral_loglog, {1, 2}, {1, 4}, 7.0 / 3},
        {integral_loglog, {1, 10}, {1, 0.1}, std::log(10.0)},
        {integral_loglog, {1, 2}, {0, 4}, 0.0},
        {integral_linlog, {1, 1}, {1, 4}, 0.0},
        {integral_loglin, {1, 1}, {1, 4}, 0.0},
        {integral_lin, {1}, {1}, 0.0},
        {integral_lin, {}, {}, 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.f(c.x, c.y), c.expect, 1e-12) << c.expect;

    const std::vector<double> x{0, 1, 2}, y{0, 1, 0};
    // The result has one entry per node and starts at 0; each triangle half then adds 0.5.
    EXPECT_EQ(cumulative_integral_lin(x, y), (std::vector<double>{0, 0.5, 1}));
    EXPECT_TRUE(cumulative_integral_lin(std::vector<double>{}, std::vector<double>{}).empty());
    EXPECT_EQ(cumulative_integral_loglog(std::vector<double>{3}, std::vector<double>{1}),
              (std::vector<double>{0}));
    EXPECT_DOUBLE_EQ(integral_by_rule(x, y, segment_integral_lin), integral_lin(x, y));

    // Single precision: log10 e is the float one unit below the nearest.
    const std::vector<float> xf{1, 10}, yf{0, 1}, xl{1, 10}, yl{1, 0.1f};
    EXPECT_NEAR(integral_loglin(xf, yf), 6.091350f, 2e-6f);
    EXPECT_NEAR(integral_loglog(xl, yl), 2.302585f, 2e-6f);
    EXPECT_NEAR(integral_linlog(std::vector<float>{0, 1}, std::vector<float>{1, 10}), 3.908650f, 2e-6f);
}

TEST(Grids, LinspaceAndLogspace) {
    std::vector<double> five(5);
    linspace(0.0, 1.0, five);
    EXPECT_EQ(five, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_FALSE(numarray_error_flag);
    std::vector<float> three(3);
    linspace(1.0f, 0.0f, three);
    EXPECT_EQ(three, (std::vector<float>{1, 0.5f, 0}));

    std::vector<double> empty;
    // Leaves an error standing, to show that a call with nothing to fill still clears it.
    numarray_error_set("stale");
    linspace(0.0, 1.0, std::span<double>(empty));
    EXPECT_FALSE(numarray_error_flag);

    // The value -9 marks the element as untouched, so the refused calls below can be seen to write
    // nothing.
    std::vector<double> one{-9};
    linspace(2.5, 2.5, one);
    EXPECT_EQ(one[0], 2.5);
    one[0] = -9;
    linspace(1.0, 2.0, one);
    EXPECT_TRUE(numarray_error_flag);
    EXPECT_EQ(numarray_error_message, "ERROR: Cannot call linspace with n=1 and xmin /= xmax");
    EXPECT_EQ(one[0], -9);
    // NaN differs from itself, so even identical NaN ends count as xmin /= xmax.
    linspace(kNaN, kNaN, one);
    EXPECT_TRUE(numarray_error_flag);
    logspace(1.0, 2.0, one);
    EXPECT_EQ(numarray_error_message, "ERROR: Cannot call logspace with n=1 and xmin /= xmax");
    EXPECT_EQ(one[0], -9);

    // The logarithms of -1 are not numbers: the inner grid reports.
    logspace(-1.0, -1.0, one);
    EXPECT_EQ(numarray_error_message, "ERROR: Cannot call linspace with n=1 and xmin /= xmax");
    // Both logarithms are minus infinity and compare equal, so the one-point grid is accepted, and
    // the exponential brings it back to 0.
    logspace(0.0, 0.0, one);
    EXPECT_FALSE(numarray_error_flag);
    EXPECT_EQ(one[0], 0.0);

    std::vector<double> decades(3);
    logspace(1.0, 100.0, decades);
    EXPECT_NEAR(decades[0], 1, 1e-12);
    EXPECT_NEAR(decades[1], 10, 1e-12);
    EXPECT_NEAR(decades[2], 100, 1e-12);
    // The comparison of the ends matters only for one point; a longer grid fills with NaN and
    // reports no error.
    logspace(-1.0, 100.0, decades);
    EXPECT_FALSE(numarray_error_flag);
    for (double v : decades) EXPECT_TRUE(std::isnan(v));
}

TEST(Predicates, NanFalseOdd) {
    EXPECT_FALSE(numarray_is_nan(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(numarray_is_nan(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(numarray_always_false());
    // A test by remainder against 1 would miss -3, since -3 % 2 is -1 in C++.
    EXPECT_TRUE(numarray_low_bit_set(-3));
    EXPECT_FALSE(numarray_low_bit_set(4));
}
