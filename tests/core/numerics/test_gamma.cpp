/*
 * Exercises single-precision log gamma, the incomplete gamma functions and the straight-line fit
 * that takes its goodness of fit from them. Scalar forms are compared with known values, and
 * vector forms are then compared with the scalar ones element by element. Bad input ends in a
 * fatal stop, which stopOf hands back as a pair: the message line first, the stop text second. The
 * debug sink is shared state outside the tests, so the test that installs one also removes it.
 */
#include "core/numerics/gamma.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "core/numerics/debugsink.hpp"
#include "core/numerics/lsq.hpp"
#include "stop_helper.hpp"

using namespace numutil;

TEST(Gammln, KnownValuesScalarAndVector) {
    // The values are logarithms of factorials, ln 2! = 0.6931472 and ln 9! = 12.801827, and for
    // 0.5 the logarithm of sqrt(pi).
    const struct { float x, lng; } cases[] = {
        {1.0f, 0.0f}, {2.0f, 0.0f}, {0.5f, 0.5723649f}, {3.0f, 0.6931472f}, {10.0f, 12.801827f}};
    std::vector<float> xs;
    for (const auto& c : cases) {
        EXPECT_NEAR(gammln_s(c.x), c.lng, 2e-6f) << c.x;
        xs.push_back(c.x);
    }
    const auto v = gammln_v(xs);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(v[i], cases[i].lng, 2e-6f);
        // Scalar and vector may differ by one float step at the result plus 1e-7. The constant is
        // needed for x = 1 and 2, where the result is near 0 and a float step there is almost
        // nothing.
        EXPECT_LE(std::fabs(v[i] - gammln_s(xs[i])), std::nextafter(std::fabs(v[i]), 1e30f) - std::fabs(v[i]) + 1e-7f);
    }
    EXPECT_TRUE(gammln_v({}).empty());
    for (float bad : {0.0f, -1.0f, std::nanf("")})
        EXPECT_EQ(stopOf([&] { gammln_s(bad); }).first, assertTag("gammln_s arg"));
    // One bad element among good ones is enough to stop the whole vector call.
    EXPECT_EQ(stopOf([] { gammln_v(std::vector<float>{1, 2, 0}); }).first, assertTag("gammln_v arg"));
}

TEST(Gammln, TraceGoesToTheDebugSinkOnlyWhenOneIsInstalled) {
    gammln_s(2.5f);  // no sink: nothing is written anywhere
    std::vector<std::pair<std::string, float>> records;
    set_debug_sink([&](std::string_view label, float value) { records.emplace_back(label, value); });
    gammln_s(2.5f);
    stopOf([] { gammln_s(-1.0f); });  // the record comes before the check
    // The sink's lambda holds a reference to records, so it has to be removed before records goes
    // out of scope. The call after it must add nothing, which leaves the two records counted
    // below.
    set_debug_sink({});
    gammln_s(3.0f);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_pair(std::string("xx"), 2.5f));
    EXPECT_EQ(records[1], std::make_pair(std::string("xx"), -1.0f));
}

TEST(Gammq, PublishedValues) {
    // For a = 1 the function is exp(-x), which gives the rows for x = 1, 2 and 3.
    const struct { float a, x, q; } cases[] = {
        {1, 1, 0.3678794f}, {1, 3, 0.04978707f}, {0.5f, 0.5f, 0.3173105f}, {10, 20, 0.0049954f},
        {1, 2, 0.1353353f},  // x = a + 1 exactly: the fraction
        {3, 0, 1.0f}};
    std::vector<float> av, xv;
    for (const auto& c : cases) {
        // The tolerance has an absolute and a relative part: about 2.3e-6 at q = 1, but only about
        // 3.1e-7 at q = 0.005.
        EXPECT_NEAR(gammq_s(c.a, c.x), c.q, 3e-7f + 2e-6f * c.q) << c.a << " " << c.x;
        av.push_back(c.a);
        xv.push_back(c.x);
    }
    const auto qv = gammq_v(av, xv);
    for (std::size_t i = 0; i < av.size(); ++i) EXPECT_NEAR(qv[i], gammq_s(av[i], xv[i]), 2e-7f);
    // The series form returns the lower function and the fraction form the upper one, so at x = 0
    // they give 0 and 1, which add up to 1.
    EXPECT_EQ(gser_s(2.0f, 0.0f), 0.0f);
    EXPECT_EQ(gcf_s(2.0f, 0.0f), 1.0f);
}

TEST(Gammq, LargeArgumentsConvergeInsteadOfStopping) {
    // Q(a, a) tends to 1/2 - 1/(3 sqrt(2 pi a)) for large a.
    const float q1000 = gammq_s(1000.0f, 1000.0f);
    EXPECT_NEAR(q1000, 0.5f - 1.0f / (3.0f * std::sqrt(2.0f * 3.14159265f * 1000.0f)), 2e-3f);
    // Single precision loses most digits of the prefactor here; what matters
    // is that the fraction converges.
    const float q = gammq_s(100000.0f, 100001.0f);
    EXPECT_GT(q, 0.4f);
    EXPECT_LT(q, 0.6f);
    // A straight-line fit through 800 points with sigma asks for gammq(399, ~400).
    std::vector<float> x(800), y(800), s(800, 1.0f);
    for (int i = 0; i < 800; ++i) {
        x[i] = float(i);
        y[i] = 2.0f + 0.5f * x[i] + ((i % 2) ? 1.0f : -1.0f);
    }
    float a, b, sa, sb, chi2, qq;
    fit(x, y, a, b, sa, sb, chi2, qq, s);
    EXPECT_NEAR(chi2, 800.0f, 1.0f);
    EXPECT_GT(qq, 0.0f);
    EXPECT_LT(qq, 1.0f);
}

TEST(Gammq, VectorFormsPerElementAndChecks) {
    const std::vector<float> a{2.0f, 2.0f, 30.0f}, x{0.0f, 0.1f, 25.0f};
    // One slot more than the three elements, filled with -9, shows that nothing is written past
    // the third.
    std::vector<float> glnStore(4, -9.0f);
    std::span<float> gln(glnStore);
    const auto p = gser_v(a, x, &gln);
    EXPECT_EQ(p[0], 0.0f);
    for (int i = 1; i < 3; ++i) EXPECT_NEAR(p[i], gser_s(a[i], x[i]), 2e-7f);
    EXPECT_NEAR(glnStore[0], gammln_s(2.0f), 1e-6f);
    EXPECT_EQ(glnStore[3], -9.0f);
    std::span<float> shortGln(glnStore.data(), 2);
    EXPECT_EQ(stopOf([&] { gcf_v(a, x, &shortGln); }).first, "nrerror: gser: Not enough space for gln");
    // The vector form takes the log gamma of its whole a array, so a = -1 stops even though its x
    // is 0. The scalar form returns 0 for the same pair, as checked below.
    EXPECT_EQ(stopOf([] { gser_v(std::vector<float>{-1, 2}, std::vector<float>{0, 1}); }).first,
              assertTag("gammln_v arg"));
    EXPECT_EQ(gser_s(-1.0f, 0.0f), 0.0f);
    EXPECT_EQ(stopOf([] { gammq_v(std::vector<float>{1, 1, 1}, std::vector<float>{1, 1}); }).first,
              sizeTag("gammq_v"));
    EXPECT_EQ(stopOf([] { gammq_v(std::vector<float>{1, 0}, std::vector<float>{1, 1}); }).first,
              assertTag("gammq_v args"));
    EXPECT_TRUE(gammq_v({}, {}).empty());
    // The valid range is a > 0 and x >= 0; the pairs break it with a negative x, a zero a, a
    // negative a and a NaN.
    for (const auto& args : {std::pair{1.0f, -1.0f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {std::nanf(""), 1.0f}}) {
        auto [line, stop] = stopOf([&] { gammq_s(args.first, args.second); });
        EXPECT_EQ(line, assertTag("gammq_s args"));
        EXPECT_EQ(stop, "program terminated by assert2");
    }
}

TEST(StraightLine, ExactLineWithAndWithoutSigma) {
    const std::vector<float> x{0, 1, 2, 3}, y{2, 5, 8, 11}, s(4, 1.0f);
    float a, b, sa, sb, chi2, q;
    fit(x, y, a, b, sa, sb, chi2, q);
    EXPECT_NEAR(a, 2, 1e-6f);
    EXPECT_NEAR(b, 3, 1e-6f);
    EXPECT_NEAR(chi2, 0, 1e-10f);
    EXPECT_EQ(q, 1.0f);
    // Without sigmas the uncertainties are scaled by the scatter about the line, so an exact line
    // gives 0; q is simply set to 1.
    EXPECT_NEAR(sa, 0, 1e-5f);
    fit(x, y, a, b, sa, sb, chi2, q, s);
    EXPECT_NEAR(a, 2, 1e-6f);
    // With unit sigmas the sums are S = 4, Sx = 6 and Sxx = 14, so the determinant is 4 * 14 - 36
    // = 20. The variances are 14 / 20 = 0.7 for a and 4 / 20 = 0.2 for b.
    EXPECT_NEAR(sa, std::sqrt(0.7f), 1e-6f);
    EXPECT_NEAR(sb, std::sqrt(0.2f), 1e-6f);
    EXPECT_NEAR(q, 1.0f, 1e-6f);
    // Scaling every sigma by k scales the uncertainties and divides chi2.
    const std::vector<float> yn{2.1f, 4.8f, 8.3f, 10.9f}, s3(4, 3.0f);
    float a1, b1, sa1, sb1, c1, q1, a3, b3, sa3, sb3, c3, q3;
    fit(x, yn, a1, b1, sa1, sb1, c1, q1, s);
    fit(x, yn, a3, b3, sa3, sb3, c3, q3, s3);
    EXPECT_NEAR(a3, a1, 1e-5f);
    EXPECT_NEAR(sb3, 3 * sb1, 1e-5f);
    EXPECT_NEAR(c3, c1 / 9, 1e-6f);
    EXPECT_EQ(stopOf([&] { fit(x, std::vector<float>{1, 2}, a, b, sa, sb, chi2, q); }).first, sizeTag("fit"));
    EXPECT_EQ(stopOf([&] { fit(x, y, a, b, sa, sb, chi2, q, std::vector<float>{1}); }).second,
              "program terminated by assert_eq3");
}
