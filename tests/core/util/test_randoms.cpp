// Random draws: bounds, distributions of the integer draws, reproducibility.
#include "core/util/randoms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace randoms;

// Reseeding must replay the same stream, and an array fill must use the draws in the order single
// calls would. With seed 7 and a skip of 3, the next random_draw equals first[3], so a uniform
// over 0 to 1 also passes the draw through unchanged.
TEST(Randoms, SeededSequencesRepeat) {
    random_seed_init(7);
    std::vector<float> first(50);
    random_uniform_array(first, 50, 0, 1);
    random_seed_init(7);
    std::vector<float> again(50);
    random_uniform_array(again, 50, 0, 1);
    EXPECT_EQ(first, again);
    random_seed_init(7, 3);  // skipping advances the generator
    EXPECT_EQ(random_draw(), first[3]);
    random_seed_init(8);
    EXPECT_NE(random_draw(), first[0]);
    // No fixed value is expected, only the range 0 to 104728.
    const int s = clock_seed_value(3);
    EXPECT_GE(s, 0);
    EXPECT_LT(s, 104729);
}

TEST(Randoms, UniformAndIntegerBounds) {
    random_seed_init(11);
    int counts[3] = {0, 0, 0};
    // With 40000 draws the standard deviation of a share is at most 0.0025, so the 0.02 tolerance
    // leaves about eight of them.
    const int draws = 40000;
    for (int i = 0; i < draws; ++i) {
        EXPECT_EQ(random_uniform(2, 2), 2.0f);
        // The limits are given in reverse. The first one, 5, can be returned and the second, 1,
        // cannot, as when a draw in [0, 1) is scaled from the first limit towards the second.
        const float u = random_uniform(5, 1);
        ASSERT_TRUE(u > 1.0f && u <= 5.0f) << u;
        EXPECT_EQ(random_int(3, 3), 3);
        const int k = random_int(0, 2);
        ASSERT_TRUE(k >= 0 && k <= 2);
        ++counts[k];
        ASSERT_LT(random_draw(), 1.0f);
    }
    // The end values are half as likely as the middle one.
    EXPECT_NEAR(counts[0] / double(draws), 0.25, 0.02);
    EXPECT_NEAR(counts[1] / double(draws), 0.50, 0.02);
    EXPECT_NEAR(counts[2] / double(draws), 0.25, 0.02);

    std::vector<float> arr(4, -1.0f);
    // The count argument limits the fill, not the vector's size; the -1 values past it must
    // survive.
    random_uniform_array(arr, 2, 0, 1);
    EXPECT_EQ(arr[2], -1.0f);
    std::vector<int> ints(3, -7);
    random_int_array(ints, 2, 10, 20);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(ints[i] >= 10 && ints[i] <= 20);
    EXPECT_EQ(ints[2], -7);
}

TEST(Randoms, DistinctDrawsArePermutations) {
    random_seed_init(5);
    for (int rep = 0; rep < 20; ++rep) {
        std::vector<int> a{0, 0, 0, 99, 98};
        // Five values are asked for, but 1 to 3 holds only three distinct ones, so the fill must
        // end after three and leave 99 and 98 alone.
        random_int_array(a, 5, 1, 3, true);
        std::vector<int> head(a.begin(), a.begin() + 3);
        std::sort(head.begin(), head.end());
        EXPECT_EQ(head, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(a[3], 99);
        EXPECT_EQ(a[4], 98);
    }
}

TEST(Randoms, NormalDirectionsAndBall) {
    random_seed_init(3);
    double s = 0, s2 = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double z = random_normal();
        ASSERT_TRUE(std::isfinite(z));
        s += z;
        s2 += z * z;
    }
    // For 20000 draws the standard errors are about 0.007 for the mean and 0.01 for the mean
    // square, so both tolerances are over four of them.
    EXPECT_NEAR(s / n, 0.0, 0.03);
    EXPECT_NEAR(s2 / n, 1.0, 0.05);

    std::array<float, 3> v{};
    for (int i = 0; i < 100; ++i) {
        random_unit_vector(v);
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f, 1e-6f);
    }
    ball_point_from_uniforms(v, {0.3f, 0.7f, 0.0f});
    EXPECT_EQ(v, (std::array<float, 3>{0, 0, 0}));
    ball_point_from_uniforms(v, {0.0f, 1.0f, 0.125f});  // u3^(1/3) = 0.5, straight up
    EXPECT_NEAR(v[2], 0.5f, 1e-6f);
}
