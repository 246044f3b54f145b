// Weight fractions from the reference intensity ratios of accepted phases.
#include "app/results/quantities.hpp"

#include <gtest/gtest.h>

#include <cmath>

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

// A hand-edited project may hold a scale or an intensity of 1e308, whose
// products and sums no double holds: the shares stay finite and add up to
// 100, in the proportions the values give.
TEST(RirWeights, ValuesBeyondWhatADoubleHoldsGiveFiniteShares) {
    struct Case {
        const char* what;
        QList<CardType> phases;
        QList<double> expected;
    };
    const Case cases[] = {
        {"a scale of 1e308", {phase("1.0", 1e308, {100}), phase("1.0", 1.0, {100})}, {100, 0}},
        {"two scales of 1e308", {phase("1.0", 1e308, {100}), phase("3.0", 1e308, {100})}, {75, 25}},
        {"an intensity of 1e308 over a small RIR", {phase("0.5", 1.0, {1e308}), phase("0.5", 2.0, {1e308})},
         {100.0 / 3, 200.0 / 3}},
        {"one phase of 1e308", {phase("1.0", 1e308, {1e308})}, {100}},
    };
    for (const Case& c : cases) {
        const QList<double> w = rirWeightPercentages(c.phases);
        ASSERT_EQ(w.size(), c.expected.size()) << c.what;
        double sum = 0;
        for (qsizetype i = 0; i < w.size(); ++i) {
            EXPECT_TRUE(std::isfinite(w[i])) << c.what;
            EXPECT_NEAR(w[i], c.expected[i], 1e-9) << c.what << " " << i;
            sum += w[i];
        }
        EXPECT_NEAR(sum, 100, 1e-9) << c.what;
    }
}
