#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/numerics/angles.hpp"
#include "core/numerics/dfridr.hpp"
#include "core/numerics/mergerank.hpp"
#include "core/numerics/two_theta_lanes.hpp"
#include "stop_helper.hpp"

using namespace numutil;
using namespace mergerank;

TEST(Dfridr, DerivativesAndErrorEstimates) {
    float err;
    int calls = 0;
    const float d = dfridr([&](float x) { ++calls; return x * x; }, 1.0f, 0.1f, err);
    EXPECT_NEAR(d, 2.0f, 5e-6f);
    EXPECT_LT(err, 1e-5f);
    EXPECT_LT(calls, 20);  // the stop test ends the loop after a few steps
    EXPECT_NEAR(dfridr([](float x) { return std::sin(x); }, 0.0f, 1.0f, err), 1.0f, 2e-6f);
    EXPECT_LT(err, 1e-5f);
    EXPECT_NEAR(dfridr([](float x) { return std::exp(x); }, 0.5f, -0.2f, err), std::exp(0.5f), 1e-5f);
    auto [line, stop] = stopOf([&] { dfridr([](float x) { return x; }, 1.0f, 0.0f, err); });
    EXPECT_EQ(line, assertTag("dfridr arg"));
    EXPECT_EQ(stop, "program terminated by assert1");
}

TEST(MergeRank, StableRanks) {
    std::vector<int> r3(3);
    merge_rank(std::vector<double>{3, 1, 2}, r3);
    EXPECT_EQ(r3, (std::vector<int>{1, 2, 0}));
    std::vector<int> r5(5);
    merge_rank_int(std::vector<int>{2, 1, 2, 1, 2}, r5);
    EXPECT_EQ(r5, (std::vector<int>{1, 3, 0, 2, 4}));
    merge_rank_sp(std::vector<float>{5, 4, 3, 2, 1}, r3);  // ranks the first three only
    EXPECT_EQ(r3, (std::vector<int>{2, 1, 0}));
    std::vector<int> big{9, 9, 9, 9, 9};
    merge_rank(std::vector<double>{3, 1, 2}, big);
    EXPECT_EQ(big, (std::vector<int>{1, 2, 0, 9, 9}));
    std::vector<int> one{7};
    merge_rank(std::vector<double>{4}, one);
    EXPECT_EQ(one[0], 0);
    std::vector<int> none;
    merge_rank({}, none);
    std::vector<int> r9(9);
    merge_rank(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}, r9);
    EXPECT_EQ(r9, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    merge_rank(std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}, r9);
    EXPECT_EQ(r9, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // Many ties over every run length: stable and ordered.
    for (int n : {2, 3, 5, 6, 7, 11, 37, 100, 1000}) {
        std::vector<int> v(n), r(n);
        for (int i = 0; i < n; ++i) v[i] = (i * 7919) % 5;
        merge_rank_int(v, r);
        for (int i = 1; i < n; ++i) {
            ASSERT_LE(v[r[i - 1]], v[r[i]]) << n;
            if (v[r[i - 1]] == v[r[i]]) {
                ASSERT_LT(r[i - 1], r[i]) << n;
            }
        }
    }
}

// Bragg's law in double precision: d and 2θ go back and forth (also
// through 1/d and sin θ), a d that no 2θ reaches is refused and leaves the
// result as it was, and the single precision forms agree.
TEST(BraggLaw, DoublePrecisionForms) {
    const double lambda = 1.54056;
    for (double tt : {5.0, 28.44, 90.0, 150.0, 179.9}) {
        const double d = d_from_2theta_double(tt, lambda);
        double back = -1.0;
        ASSERT_TRUE(two_theta_from_d(d, lambda, back)) << tt;
        EXPECT_NEAR(back, tt, 1e-9 * tt) << tt;
        EXPECT_NEAR(1.0 / d, one_over_d_from_2theta_double(tt, lambda), 1e-14) << tt;
        EXPECT_NEAR(two_theta_of_inverse_d(1.0 / d, lambda), tt, 1e-9 * tt) << tt;
        EXPECT_NEAR(sine_theta_of_2theta(tt), sine_theta_of_d(d, lambda), 1e-15) << tt;
        EXPECT_NEAR(d, d_from_2theta(float(tt), float(lambda)), 2e-6 * d) << tt;
        if (tt < 179.0) {  // near 180° single precision loses the angle
            EXPECT_NEAR(two_theta_of_sine_f(float(lambda / (2.0 * d))), tt, 1e-4) << tt;
        }
    }
    EXPECT_DOUBLE_EQ(sine_theta_of_2theta(60.0), 0.5);
    EXPECT_NEAR(d_from_2theta_double(28.44, lambda), 3.135735, 1e-6);  // Si 111 with Cu Ka1
    for (double d : {0.77, 0.5, 0.0, -0.0, std::nan("")}) {
        double t = 42.0;
        EXPECT_FALSE(two_theta_from_d(d, lambda, t)) << d;
        EXPECT_EQ(t, 42.0) << d;
    }
    double t = 0.0;
    ASSERT_TRUE(two_theta_from_d(lambda / 2.0, lambda, t));  // sin θ = 1 exactly
    EXPECT_DOUBLE_EQ(t, 180.0);
}

// Many lines' 2θ at once must be, line by line, the float of the one-line
// double conversion: over random sines, sines whose 2θ lies within a few
// units of the double's last place of a point halfway between two floats
// (where a conversion that errs in its last place rounds the other way),
// the ends of the range, and every length of a last incomplete group.
TEST(TwoThetaLanes, EachIsTheFloatOfItsOwnConversion) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> sine(0.0, 1.0), angle(1.0, 179.0);
    std::vector<double> s = {0.0, -0.0, 1.0, -1.0, 1e-300, 0.5, std::sqrt(0.5), -0.25};
    for (int i = 0; i < 4000; ++i) s.push_back(sine(rng));
    for (int i = 0; i < 4000; ++i) {
        const float f = float(angle(rng));
        const double halfway = (double(f) + double(std::nextafter(f, 200.f))) / 2;
        const double base = std::sin(halfway / 2 * std::numbers::pi / 180);
        for (int step = -2; step <= 2; ++step) s.push_back(base + step * std::numeric_limits<double>::epsilon() * base);
    }
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    std::vector<float> out(s.size());
    float_two_theta_of_sines(s.data(), out.data(), s.size());
    int wrong = 0;
    for (size_t k = 0; k < s.size(); ++k)
        if (bits(out[k]) != bits(float(two_theta_of_sine(s[k]))) && ++wrong <= 5) ADD_FAILURE() << k << " s=" << s[k];
    EXPECT_EQ(wrong, 0);
    for (size_t n = 0; n <= 9; ++n) {
        std::vector<float> part(n + 1, -7.f);
        float_two_theta_of_sines(s.data() + 3, part.data(), n);
        for (size_t k = 0; k < n; ++k) EXPECT_EQ(bits(part[k]), bits(float(two_theta_of_sine(s[3 + k])))) << n;
        EXPECT_EQ(part[n], -7.f) << n;  // nothing written beyond
    }
}
