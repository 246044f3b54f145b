// Which line of a card each of its 2θ values belongs to, when lines too
// short for the wavelength have none.
#include "app/search/cardtype.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LinesCase {
    const char* what;
    QList<double> d;
    QList<int> lines;
};

class CardLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(CardLines, EachTwoThetaBelongsToItsLine) {
    const LinesCase& c = GetParam();
    CardType card;
    card.setDValues(c.d, 1.54056);
    EXPECT_EQ(card.twoThetaLines(), c.lines) << c.what;
    ASSERT_EQ(card.twoThetaValues().size(), c.lines.size()) << c.what;
    // The 2θ of each line found is that line's own.
    for (int j = 0; j < c.lines.size(); ++j) {
        double t = 0;
        ASSERT_TRUE(dToTwoTheta(c.d[c.lines[j]], 1.54056, t)) << c.what;
        EXPECT_DOUBLE_EQ(card.twoThetaValues()[j], t) << c.what;
    }
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, CardLines,
    ::testing::Values(LinesCase{"every line reachable", {3.5, 2.4, 1.9}, {0, 1, 2}},
                      LinesCase{"short lines between", {3.5, 0.6, 2.4, 0.7, 1.9}, {0, 2, 4}},
                      LinesCase{"equal lines kept together", {0.5, 2.0, 2.0, 0.5}, {1, 2}},
                      LinesCase{"not a number", {nan, 2.0, 0.0}, {1}},
                      LinesCase{"none reachable", {0.5, 0.6}, {}},
                      LinesCase{"no lines", {}, {}}));

// A card taken at a wavelength has its lines' 2θ there from its d-values,
// exactly as a card made at that wavelength; at its own, as the core holds
// it in single precision, it is itself.
TEST(CardLines, AtAWavelengthAsIfMadeThere) {
    CardType card;
    card.setDValues({3.1355, 0.7, 1.9201}, 1.54056);  // 0.7 Å is out of Cu Kα1's reach
    card.setIntensities({100, 30, 60});
    card.setMillerIndices({1, 5, 2}, {1, 1, 2}, {1, 1, 0});
    EXPECT_EQ(card.wavelength(), 1.54056);
    const struct {
        double wavelength;
        qsizetype lines;
        double made;  // the wavelength its lines stand at
    } cases[] = {{1.54056, 2, 1.54056},
                 {double(1.54056f), 2, 1.54056},
                 {0.70932, 3, 0.70932},
                 {2.28973, 2, 2.28973},
                 {0, 0, 0}};
    for (const auto& c : cases) {
        const CardType at = card.atWavelength(c.wavelength);
        CardType made;
        made.setDValues(card.dValues(), c.made);
        EXPECT_EQ(at.wavelength(), c.made);
        EXPECT_EQ(at.twoThetaValues(), made.twoThetaValues()) << c.wavelength;
        EXPECT_EQ(at.twoThetaValues().size(), c.lines) << c.wavelength;
        EXPECT_EQ(at.dValues(), card.dValues());
        EXPECT_EQ(at.intensities(), card.intensities());
        EXPECT_EQ(at.millerL(), card.millerL());
    }
    // Back at its own wavelength the lines are those it was made with.
    EXPECT_EQ(card.atWavelength(0.70932).atWavelength(1.54056).twoThetaValues(), card.twoThetaValues());
}

TEST(CardLines, IndicesCountOnlyWhenEveryLineHasThem) {
    CardType card;
    card.setDValues({2.8, 2.6}, 1.54056);
    EXPECT_FALSE(card.hasMillerIndices());
    card.setMillerIndices({1, 0}, {0, 0}, {0});
    EXPECT_FALSE(card.hasMillerIndices());
    card.setMillerIndices({1, 0}, {0, 0}, {0, 2});
    EXPECT_TRUE(card.hasMillerIndices());
}

}  // namespace
