// Weight fractions from the reference intensity ratios of accepted phases.
#include "app/results/quantities.hpp"

#include <gtest/gtest.h>

namespace {

CardType phase(const QString& rir, double scale, const QList<double>& intensities) {
    CardType c;
    c.setRir(rir);
    c.setScale(scale);
    c.setIntensities(intensities);
    return c;
}

}  // namespace

TEST(RirWeights, StrongestScaledLineOverRirAsShareOfTheSum) {
    // raw values 100/3.2 = 31.25 and 50/1.0 = 50
    const QList<double> w = rirWeightPercentages({phase("3.2", 1.0, {40, 100, 7}), phase(" 1.0 ", 0.5, {100, 20})});
    ASSERT_EQ(w.size(), 2);
    EXPECT_NEAR(w[0], 38.4615, 1e-4);
    EXPECT_NEAR(w[1], 61.5385, 1e-4);

    const QList<double> one = rirWeightPercentages({phase("2.5", 0.3, {100})});
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0], 100);
}

TEST(RirWeights, NoFractionsWithoutAUsableRirOrIntensity) {
    for (const char* rir : {"", "0", "-1.5", "n/a", "nan"})
        EXPECT_TRUE(rirWeightPercentages({phase("1.0", 1, {100}), phase(rir, 1, {100})}).isEmpty()) << rir;
    EXPECT_TRUE(rirWeightPercentages({phase("1.0", 0, {100}), phase("2.0", 1, {})}).isEmpty());
    EXPECT_TRUE(rirWeightPercentages({}).isEmpty());
}
