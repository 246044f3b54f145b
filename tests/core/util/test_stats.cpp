// Running accumulator, array mean and variance, clipped mean, R factor.
#include "core/util/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace stats;

TEST(RunningStats, ShiftKeepsLargeValuesExact) {
    RUNNING_STATS_TYPE acc;
    stats_reset(acc);
    EXPECT_TRUE(std::isnan(stats_mean(acc)));
    EXPECT_TRUE(std::isnan(stats_variance(acc)));
    // The deviations from the mean are -6, -3, 3 and 6, so the variance is 90 / 3 = 30. Raw
    // squares near 1e18 are 128 apart in a double and would swallow that 90.
    for (double v : {1000000004.0, 1000000007.0, 1000000013.0, 1000000016.0}) stats_add(acc, v);
    EXPECT_EQ(stats_count(acc), 4);
    EXPECT_EQ(stats_mean(acc), 1000000010.0);
    EXPECT_EQ(stats_variance(acc), 30.0);
    stats_reset(acc);
    stats_add(acc, 5);
    EXPECT_EQ(stats_mean(acc), 5.0);
    EXPECT_TRUE(std::isnan(stats_variance(acc)));
}

TEST(ArrayStats, MeanVarianceAndClippedMean) {
    float m = 0, v = 0;
    array_mean_variance(std::vector<float>{1, 2, 3, 4}, m, v);
    EXPECT_FLOAT_EQ(m, 2.5f);
    // The squared deviations sum to 5 and are divided by n - 1 = 3, which is why a single value
    // has a mean but a NaN variance.
    EXPECT_FLOAT_EQ(v, 1.6666666f);
    array_mean_variance(std::vector<float>{7}, m, v);
    EXPECT_EQ(m, 7.0f);
    EXPECT_TRUE(std::isnan(v));
    array_mean_variance(std::vector<float>{}, m, v);
    EXPECT_TRUE(std::isnan(m) && std::isnan(v));

    const std::vector<float> x{1, 2, 3, 100};
    float r = 0;
    int rejected = -1;
    // The mean is 26.5 and the standard deviation about 49, so 100, which is 73.5 away, falls
    // outside one deviation but inside two.
    clipped_mean(x, 1.0f, r, &rejected);
    EXPECT_FLOAT_EQ(r, 2.0f);
    EXPECT_EQ(rejected, 1);
    clipped_mean(x, 2.0f, r, &rejected);
    EXPECT_FLOAT_EQ(r, 26.5f);
    EXPECT_EQ(rejected, 0);
    // One value has no spread to clip by: it is counted as rejected, yet the result is still its
    // mean.
    clipped_mean(std::vector<float>{4}, 3.0f, r, &rejected);
    EXPECT_EQ(r, 4.0f);
    EXPECT_EQ(rejected, 1);
}

TEST(ArrayStats, ScaledRFactor) {
    EXPECT_FLOAT_EQ(sum_scaled_r_factor(std::vector<float>{1, 2, 3}, std::vector<float>{2, 4, 6}), 0.0f);
    // b scaled to (0.5, 1.5): differences 0.5 and 0.5 over a sum of 2.
    EXPECT_FLOAT_EQ(sum_scaled_r_factor(std::vector<float>{1, 1}, std::vector<float>{1, 3}), 50.0f);
    // With no data the ratio is undefined and comes out as NaN, not as a perfect 0.
    EXPECT_TRUE(std::isnan(sum_scaled_r_factor(std::vector<float>{}, std::vector<float>{})));
}
