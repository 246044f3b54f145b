// Card values, the figure of merit and the peak matching.
#include "app/search/cardtype.hpp"
#include "core/pattern/figure_of_merit.hpp"
#include "app/search/peakmatch.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/searchscan.hpp"
#include "tests/app/search/earlierscoring.hpp"
#include "core/util/work_threads.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

TEST(CardType, TwoThetaFollowsWavelengthAndDropsUnreachableLines) {
    CardType card;
    EXPECT_FALSE(card.isFomCalculated());
    card.setDValues({3.1355, 0.7, 1.9201}, 1.5406);
    ASSERT_EQ(card.twoThetaValues().size(), 2);  // 0.7 Å is beyond 2θ = 180°
    EXPECT_NEAR(card.twoThetaValues()[0], 28.443, 1e-3);
    EXPECT_NEAR(card.twoThetaValues()[1], 47.303, 1e-3);
    EXPECT_EQ(card.dValues().size(), 3);

    card.setDValues({3.1355}, 0);
    EXPECT_TRUE(card.twoThetaValues().isEmpty());

    card.setIntensities({100, 50});
    EXPECT_EQ(card.scaledIntensities(), (QList<double>{100, 50}));
    card.setScale(2);
    EXPECT_EQ(card.scaledIntensities(), (QList<double>{200, 100}));
    EXPECT_EQ(card.intensities(), (QList<double>{100, 50}));

    card.setFom(0);
    EXPECT_TRUE(card.isFomCalculated());
    CardType copy = card;
    copy.setName("changed");
    EXPECT_TRUE(card.name().isEmpty());
}

namespace {

struct FomInput {
    std::vector<double> lineTth, lineInt, obsTth, obsInt;
    double w1 = 0.5, w2 = 0.5, w3 = 0.5, delta = 0.08;
    float level = 20.f;
    float levelAt45 = -1;  // pattern intensity at 45° when >= 0
};

struct FomOutput { double fom, ppos, pint, scale; };

FomOutput score(const FomInput& in) {
    std::vector<float> x, y;
    for (int i = 0; i <= 3500; ++i) {
        x.push_back(10.f + 0.02f * float(i));
        y.push_back(in.level);
    }
    if (in.levelAt45 >= 0)
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i] - 45.f) < 0.011f) y[i] = in.levelAt45;
    fommod::PatternView pattern{10.f, 80.f, x.data(), y.data(), int(x.size())};
    FomOutput out{-1, -1, -1, -1};
    fommod::compute_figure_of_merit(in.lineTth.data(), in.lineInt.data(), int(in.lineTth.size()), out.fom, in.w1,
                            in.w2, in.w3, in.delta, out.ppos, out.pint, out.scale, in.obsTth.data(),
                            in.obsInt.data(), int(in.obsTth.size()), pattern);
    return out;
}

FomInput workedExample() {
    FomInput in;
    in.obsTth = {20, 30, 40, 50};
    in.obsInt = {1000, 500, 250, 100};
    in.lineTth = {20.02, 30.05, 45.00, 90.00};
    in.lineInt = {100, 40, 10, 50};
    return in;
}

}  // namespace

TEST(FigureOfMerit, WorkedExample) {
    const FomOutput out = score(workedExample());
    EXPECT_NEAR(out.scale, 10.3448, 1e-4);
    EXPECT_NEAR(out.ppos, 0.5625, 1e-4);
    EXPECT_NEAR(out.pint, 0.8971, 1e-4);
    EXPECT_NEAR(out.fom, 0.7424, 1e-4);

    FomInput hidden = workedExample();
    hidden.levelAt45 = 200;  // the unmatched line at 45° is drowned by the pattern
    EXPECT_NEAR(score(hidden).fom, 0.8216, 1e-4);
}

TEST(FigureOfMerit, NoMatchGivesZerosAndBoundariesAreExact) {
    FomInput outside = workedExample();
    outside.lineTth = {5.0, 95.0};
    outside.lineInt = {100, 100};
    const FomOutput a = score(outside);
    EXPECT_EQ(a.fom, 0);
    EXPECT_EQ(a.ppos, 0);
    EXPECT_EQ(a.pint, 0);
    EXPECT_EQ(a.scale, 0);

    // Distance exactly Δ does not match (0.0625 is exact in binary).
    FomInput atDelta = workedExample();
    atDelta.delta = 0.0625;
    atDelta.lineTth = {20.0625};
    atDelta.lineInt = {100};
    EXPECT_EQ(score(atDelta).fom, 0);

    // A line at the window edge (first 2θ − Δ) is inside and can match a peak there.
    FomInput edge;
    edge.delta = 0.5;
    edge.obsTth = {9.75};
    edge.obsInt = {100};
    edge.lineTth = {9.5};
    edge.lineInt = {100};
    EXPECT_GT(score(edge).fom, 0);
}

TEST(FigureOfMerit, AHalfwayLineGoesToTheHigherPeak) {
    FomInput in;
    in.obsTth = {20.0, 20.125};  // exact in binary, so the tie is exact
    in.obsInt = {1000, 500};
    in.lineTth = {20.0625};
    in.lineInt = {100};
    EXPECT_NEAR(score(in).scale, 5.0, 1e-6);  // matched to the 500 peak, not the 1000 one
}

TEST(FigureOfMerit, OneMatchedPeakLeavesTheIntensityWeightOut) {
    FomInput in = workedExample();
    in.lineTth = {20.0, 20.01};  // two lines on one peak: nm = 2, m = 1
    in.lineInt = {60, 40};
    const FomOutput base = score(in);
    in.w2 = 0.0;  // without effect when only one observed peak is matched
    const FomOutput noIntensity = score(in);
    EXPECT_GT(base.fom, 0);
    EXPECT_NEAR(base.fom, noIntensity.fom, 1e-6);
    EXPECT_NEAR(base.scale, 10.0, 1e-5);  // 100 attributed against 1000 observed
}

TEST(FigureOfMerit, DegenerateInputsNeverGiveNaN) {
    struct Case { const char* what; FomInput in; };
    FomInput zeroWeights = workedExample();
    zeroWeights.w1 = zeroWeights.w2 = zeroWeights.w3 = 0;
    FomInput zeroObserved = workedExample();
    zeroObserved.obsInt = {0, 0, 0, 0};
    FomInput zeroLines = workedExample();
    zeroLines.lineInt = {0, 0, 0, 0};
    FomInput bigPhases = workedExample();
    bigPhases.w3 = 1.2;  // nint(10 - 9 w3) would be <= 0
    for (const Case& c : {Case{"zero weights", zeroWeights}, Case{"zero observed", zeroObserved},
                          Case{"zero lines", zeroLines}, Case{"phases weight > 1", bigPhases}}) {
        const FomOutput out = score(c.in);
        EXPECT_TRUE(std::isfinite(out.fom) && out.fom >= 0 && out.fom <= 1) << c.what << " " << out.fom;
        EXPECT_TRUE(std::isfinite(out.pint) && std::isfinite(out.ppos) && std::isfinite(out.scale)) << c.what;
    }
    EXPECT_EQ(score(zeroWeights).fom, 0);
}

TEST(FigureOfMerit, PerfectCardScoresOne) {
    FomInput in;
    in.obsTth = {20, 30, 40};
    in.obsInt = {1000, 500, 250};
    in.lineTth = in.obsTth;
    in.lineInt = {100, 50, 25};
    in.w3 = 1.0;  // nExp = nobs = 3 = nm
    const FomOutput out = score(in);
    EXPECT_NEAR(out.fom, 1.0, 1e-6);
    EXPECT_NEAR(out.scale, 10.0, 1e-5);
}

TEST(MatchPeaks, PairsByMutualNearestAndOneLineToOnePeak) {
    struct Case {
        const char* what;
        QList<double> obs, lines;
        QList<int> expected;
    } cases[] = {
        {"line beyond delta", {20.0}, {20.0801}, {-1}},
        {"equal distances take the lower index", {20.0}, {19.95, 20.05}, {0}},
        {"single line chooses the nearer peak", {20.00, 20.06}, {20.05}, {-1, 0}},
        {"second peak prefers another line", {20.00, 20.06}, {20.05, 20.065}, {0, 1}},
        // Both 20.00 and 20.02 choose 20.05; only the nearer keeps it, so its
        // intensity cannot be taken twice by the residual search.
        {"shared line goes to the nearer peak", {20.00, 20.02, 20.07}, {20.05, 20.075}, {-1, 0, 1}},
        {"empty card", {20.0, 30.0}, {}, {-1, -1}},
        {"no peaks", {}, {20.0}, {}},
    };
    for (const Case& c : cases) {
        const QList<double> obsInt(c.obs.size(), 500.0), lineInt(c.lines.size(), 500.0);
        const QList<PeakMatch> result = matchPeaks(c.obs, obsInt, c.lines, lineInt, 0.08);
        QList<int> got;
        for (const PeakMatch& m : result) got << m.lineIndex;
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(MatchPeaks, ScoreWeighsIntensityAndPosition) {
    const QList<PeakMatch> r = matchPeaks({20.02}, {600}, {20.05}, {400}, 0.08);
    ASSERT_EQ(r.size(), 1);
    EXPECT_NEAR(r[0].score, (1 - 200.0 / 1000) * (1 - 0.03 / 0.08), 1e-12);
    // Exactly Δ away still pairs (0.0625 is exact in binary).
    EXPECT_EQ(matchPeaks({20.0}, {500}, {20.0625}, {500}, 0.0625)[0].lineIndex, 0);
    const QList<PeakMatch> negative = matchPeaks({20.0}, {2500}, {20.0}, {100}, 0.08);
    EXPECT_LT(negative[0].score, 0);
}

// The search's scorer leaves the lines far outside the pattern unconverted
// and scores once per pattern: every card must come out as the plain
// scoring (every line converted, the plain figure of merit; the one the
// benchmark compares with) gives it.
TEST(CardScorer, SkippingFarLinesGivesThePlainScoresAndLines) {
    std::vector<float> x, y;
    for (int i = 0; i <= 4500; ++i) {
        x.push_back(10.f + 0.02f * float(i));
        y.push_back(float(i % 13) * 4.f);
    }
    const fommod::PatternView pattern{x.front(), x.back(), x.data(), y.data(), int(x.size())};
    ObservedPeakSet observed;
    const double lambda = 1.5406;
    for (double t = 12.3; t < 99; t += 3.7) {
        observed.twoTheta.append(t);
        observed.workingIntensities.append(100 + std::fmod(t * 37, 900));
    }
    DbQueryBuilder builder;
    builder.setWavelength(lambda);
    builder.setDelta2theta(0.12);
    builder.setMinFom(0);
    builder.setWeight2thetaD(0.5);
    builder.setWeightIntensity(0.4);
    builder.setWeightPhases(0.3);
    CardScorer fast(builder, observed, pattern);
    search_test::EarlierCardScorer plain(builder, observed, pattern);

    auto dAt = [&](double twoTheta) { return lambda / (2 * std::sin(twoTheta / 2 * M_PI / 180)); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Lines exactly on the window's edges (first 2θ − Δ, last 2θ + Δ) and
    // just beside them, far outside, unreachable (λ/2d > 1), d = 0, NaN and
    // negative d, intensities shorter than the lines.
    std::vector<std::pair<std::vector<double>, std::vector<double>>> cards = {
        {{dAt(9.88), dAt(9.8799), dAt(9.8801), dAt(100.12), dAt(100.1199), dAt(100.1201)}, {1, 2, 3, 4, 5, 6}},
        {{dAt(2), dAt(5), dAt(140), dAt(170), 0.5}, {10, 20, 30, 40, 50}},
        {{0.5, 0.6}, {10, 20}},
        {{0.0, nan, -3.0, dAt(12.3), dAt(49.3)}, {1, 2, 3, 4, 5}},
        {{dAt(12.3), dAt(16.0), dAt(19.7), dAt(120)}, {100, 50}},
        {{}, {}},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> tth(1.0, 179.0), strength(0.0, 1000.0);
    for (int c = 0; c < 300; ++c) {
        std::vector<double> d, in;
        for (int k = 0; k < 120; ++k) {
            d.push_back(dAt(tth(rng)));
            in.push_back(strength(rng));
        }
        std::sort(d.begin(), d.end(), std::greater<>());
        cards.emplace_back(d, in);
    }
    auto bits = [](double v) { return std::bit_cast<quint64>(v); };
    for (size_t i = 0; i < cards.size(); ++i) {
        const auto& [d, in] = cards[i];
        CardScore a, b;
        const bool scoredA = fast.score(d, in, a), scoredB = plain.score(d, in, b);
        ASSERT_EQ(scoredA, scoredB) << i;
        if (!scoredA) continue;
        EXPECT_EQ(bits(a.fom), bits(b.fom)) << i;
        EXPECT_EQ(bits(a.peakPos), bits(b.peakPos)) << i;
        EXPECT_EQ(bits(a.intensity), bits(b.intensity)) << i;
        EXPECT_EQ(bits(a.scale), bits(b.scale)) << i;
        CardType ca, cb;
        fast.fill(d, in, a, ca);
        plain.fill(d, in, b, cb);
        EXPECT_EQ(ca.dValues(), cb.dValues()) << i;
        EXPECT_EQ(ca.twoThetaValues(), cb.twoThetaValues()) << i;
        EXPECT_EQ(ca.intensities(), cb.intensities()) << i;
    }
    CardScore none;
    EXPECT_FALSE(fast.score({0.5, 0.6}, {1, 2}, none));  // no line has a 2θ
    CardScore far;
    ASSERT_TRUE(fast.score({dAt(150)}, {1}, far));  // a 2θ, outside the pattern
    EXPECT_EQ(far.fom, 0);
}

// The scoring threads follow the processors the process may run on (its
// affinity, as `taskset` or a container narrows it), not the machine's.
TEST(ParallelScoring, WorkersFollowTheAffinity) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    for (size_t n : {size_t(1), size_t(2), size_t(3), cpus.size()}) {
        if (n > cpus.size()) continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(workthreads::processors(), unsigned(n));
        // The caller's thread steps the rows; on fewer than three it scores too.
        EXPECT_EQ(ParallelScoring::defaultWorkers(), n > 2 ? std::min(int(n) - 1, 15) : 0) << n;
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
