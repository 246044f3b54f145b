// The residual search after an accepted phase and the rescoring of the
// result list that follows it.
#include "app/search/residual.hpp"
#include "app/search/patterncore.hpp"

#include "tests/app/search/fakecore.hpp"

#include <gtest/gtest.h>

#include <QSettings>

namespace {

ObservedPeakSet peakSet(const QList<double>& tth, const QList<double>& intensity) {
    ObservedPeakSet s;
    for (qsizetype i = 0; i < tth.size(); ++i) {
        s.dValues.append(1.5406 / (2 * std::sin(tth[i] / 2 / 57.29577951308232)));
        s.dTolerances.append(0.001 * (i + 1));
        s.twoTheta.append(tth[i]);
        s.workingIntensities.append(intensity[i]);
        s.intensities.append(intensity[i]);
        s.fwhm.append(0.1 + 0.01 * i);
    }
    s.wavelength = 1.5406;
    s.valid = true;
    return s;
}

// A card whose lines lie at the given 2θ for λ = 1.5406 Å.
CardType cardAt(const QList<double>& tth, const QList<double>& intensity, double scale) {
    QList<double> d;
    for (double t : tth) d.append(1.5406 / (2 * std::sin(t / 2 / 57.29577951308232)));
    CardType c;
    c.setDValues(d, 1.5406);
    c.setIntensities(intensity);
    c.setScale(scale);
    return c;
}

}  // namespace

TEST(ResidualSearch, LowersMatchedPeaksAndDropsTheUsedUpOnes) {
    // Peaks at 20, 30, 40, 50; the card explains 95 of the first (used up at
    // ≤ 10 % with the default intensity weight 0.5), 85 of the second (15
    // left), more than the third (0, removed) and misses the fourth.
    ObservedPeakSet s = peakSet({20, 30, 40, 50}, {100, 100, 100, 60});
    const CardType card = cardAt({20.01, 30.02, 40.0, 60.0}, {95, 85, 150, 100}, 1.0);
    subtractAcceptedCard(s, card, 0.08, 0.5);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s.twoTheta, (QList<double>{30, 50}));
    EXPECT_NEAR(s.workingIntensities[0], 15, 1e-9);
    EXPECT_EQ(s.workingIntensities[1], 60);
    EXPECT_EQ(s.intensities, (QList<double>{100, 60}));
    // the six lists stay aligned
    EXPECT_EQ(s.fwhm, (QList<double>{0.11, 0.13}));
    EXPECT_EQ(s.dTolerances, (QList<double>{0.002, 0.004}));
    EXPECT_EQ(s.dValues.size(), 2);
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.wavelength, 1.5406);

    // the scale applies: a line of 40 at scale 2 explains 80 of 100
    ObservedPeakSet t = peakSet({20}, {100});
    subtractAcceptedCard(t, cardAt({20}, {40}, 2.0), 0.08, 0.5);
    ASSERT_EQ(t.size(), 1);
    EXPECT_NEAR(t.workingIntensities[0], 20, 1e-9);
    // the intensity weight sets what counts as used up: 20 % left with weight 0
    subtractAcceptedCard(t, cardAt({20}, {0}, 1.0), 0.08, 0.0);
    EXPECT_EQ(t.size(), 0);
}

TEST(ResidualSearch, LeavesThePeaksAloneWhenNothingIsToBeTakenOff) {
    const ObservedPeakSet before = peakSet({20, 30}, {100, 50});
    ObservedPeakSet s = before;
    subtractAcceptedCard(s, cardAt({20, 30}, {100, 50}, 0.0), 0.08, 0.5);  // scale 0
    EXPECT_EQ(s.workingIntensities, before.workingIntensities);

    s.valid = false;  // a set not filled from the core
    subtractAcceptedCard(s, cardAt({20, 30}, {100, 50}, 1.0), 0.08, 0.5);
    EXPECT_EQ(s.workingIntensities, before.workingIntensities);

    ObservedPeakSet empty;
    empty.valid = true;
    subtractAcceptedCard(empty, cardAt({20}, {100}, 1.0), 0.08, 0.5);
    EXPECT_EQ(empty.size(), 0);

    // a peak that held 0 before goes in the compaction even without a match
    ObservedPeakSet z = peakSet({20, 30}, {100, 0});
    subtractAcceptedCard(z, cardAt({60}, {10}, 1.0), 0.08, 0.5);
    EXPECT_EQ(z.twoTheta, (QList<double>{20}));
}

class Rescoring : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().remove("SearchOptions");
        QSettings().setValue("SearchOptions/delta2thetaAuto", false);
        QSettings().setValue("SearchOptions/delta2theta", 0.08);
        setPatternCore(&core_);
    }
    void TearDown() override {
        setPatternCore(nullptr);
        QSettings().remove("SearchOptions");
    }
    FakeCore core_;
};

// A card whose lines were computed at another wavelength is scored, and
// taken off the peaks, with its lines at the peaks' wavelength: as the same
// card made there.
TEST_F(Rescoring, TakesACardsLinesAtThePeaksWavelength) {
    const ObservedPeakSet peaks = peakSet({20, 30, 40, 50}, {1000, 500, 250, 100});
    const CardType here = cardAt({20.02, 30.05, 45.00}, {100, 40, 10}, 1.0);
    CardType elsewhere = here;
    elsewhere.setDValues(here.dValues(), 0.70932);  // as a search at a Mo pattern made it
    ASSERT_NE(elsewhere.twoThetaValues(), here.twoThetaValues());
    CardType scoredHere = here, scoredElsewhere = elsewhere;
    scoreCard(scoredHere, peaks, core_.currentPattern());
    scoreCard(scoredElsewhere, peaks, core_.currentPattern());
    EXPECT_GT(scoredHere.fom(), 0.5);
    EXPECT_EQ(scoredElsewhere.fom(), scoredHere.fom());
    EXPECT_EQ(scoredElsewhere.scale(), scoredHere.scale());
    ObservedPeakSet takenHere = peaks, takenElsewhere = peaks;
    subtractAcceptedCard(takenHere, here, 0.08, 0.5);
    subtractAcceptedCard(takenElsewhere, elsewhere, 0.08, 0.5);
    EXPECT_NE(takenHere.workingIntensities, peaks.workingIntensities);
    EXPECT_EQ(takenElsewhere.twoTheta, takenHere.twoTheta);
    EXPECT_EQ(takenElsewhere.workingIntensities, takenHere.workingIntensities);
}

TEST_F(Rescoring, ScoresFiltersOrdersAndCutsAgainstTheResidual) {
    // The worked example of the score: peaks at 20, 30, 40, 50 on a flat
    // pattern of intensity 20; the card scores 0.7424.
    ObservedPeakSet s = peakSet({20, 30, 40, 50}, {1000, 500, 250, 100});
    CardType example = cardAt({20.02, 30.05, 45.00}, {100, 40, 10}, 0);
    example.setId("example");
    scoreCard(example, s, core_.currentPattern());
    EXPECT_NEAR(example.fom(), 0.7424, 5e-4);
    EXPECT_NEAR(example.scale(), 10.3448, 1e-3);

    CardType perfect = cardAt({20, 30, 40, 50}, {1000, 500, 250, 100}, 0);
    perfect.setId("perfect");
    CardType miss = cardAt({70}, {100}, 0);
    miss.setId("miss");
    QList<CardType> out = recalculatedFoms({example, miss, perfect}, s, core_.currentPattern(), 0.35, 10);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].id(), "perfect");
    EXPECT_EQ(out[1].id(), "example");
    EXPECT_TRUE(out[1].isFomCalculated());

    // a card exactly at the minimum stays; the list is cut to the maximum
    const double atMinimum = out[1].fom();
    out = recalculatedFoms({example, perfect}, s, core_.currentPattern(), atMinimum, 10);
    EXPECT_EQ(out.size(), 2);
    out = recalculatedFoms({example, perfect}, s, core_.currentPattern(), 0.35, 1);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].id(), "perfect");

    // once the accepted card has used up every peak, nothing is left
    subtractAcceptedCard(s, out[0], 0.08, 0.5);
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(recalculatedFoms({example, perfect}, s, core_.currentPattern(), 0.35, 10).isEmpty());
    CardType again = example;
    scoreCard(again, s, core_.currentPattern());
    EXPECT_EQ(again.fom(), 0);
    EXPECT_EQ(again.scale(), example.scale());  // parts and scale stay as they were
}
