// The scorer made once per pattern against the plain figure of merit.
#include <gtest/gtest.h>

#include "core/pattern/figure_of_merit.hpp"
#include "core/util/arrayutil.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {


// One card to be scored. Entry i of both vectors describes one line, and only the length of
// lineTth is passed on as the count, so lineInt must be at least as long.
struct Case {
    std::vector<double> lineTth, lineInt;
};

// One observed data set: the peaks in tth and intensity, the measured curve in x and y, and the
// weights and Δ handed to both scorers. pattern() copies nothing: the view points into x and y, so
// the Observed must outlive it, and x must not be empty, because front() and back() are read. The
// limits are the first and last x as stored, not the smallest and largest.
struct Observed {
    std::vector<double> tth, intensity;
    std::vector<float> x, y;  // the pattern
    double w1, w2, w3, delta;
    fommod::PatternView pattern() const {
        return {x.front(), x.back(), x.data(), y.data(), int(x.size())};
    }
};

// Both scorers on the same cards; every figure to the last bit.
void expectSameFigures(const Observed& obs, const std::vector<Case>& cards, const std::string& name) {
    const fommod::PatternView pattern = obs.pattern();
    // Built once and reused for all cards of the set, so anything one card left behind in the
    // scorer would show as a difference at a later card.
    fommod::PatternScorer scorer(obs.tth.data(), obs.intensity.data(), int(obs.tth.size()), pattern, obs.w1,
                                 obs.w2, obs.w3, obs.delta);
    // Comparing the bit patterns tells 0.0 from -0.0 and lets a NaN equal the same NaN, neither of
    // which == on doubles does.
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    int scored = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
        const Case& c = cards[i];
        // The two fills differ on purpose: a figure that either call leaves unwritten fails the
        // comparison, even if both leave the same one.
        double f[4] = {-1, -1, -1, -1}, g[4] = {-2, -2, -2, -2};
        fommod::compute_figure_of_merit(c.lineTth.data(), c.lineInt.data(), int(c.lineTth.size()), f[0], obs.w1,
                                        obs.w2, obs.w3, obs.delta, f[1], f[2], f[3], obs.tth.data(),
                                        obs.intensity.data(), int(obs.tth.size()), pattern);
        scorer.score(c.lineTth.data(), c.lineInt.data(), int(c.lineTth.size()), g[0], g[1], g[2], g[3]);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next set.
        for (int k = 0; k < 4; ++k) ASSERT_EQ(bits(f[k]), bits(g[k])) << name << ": card " << i << ", figure " << k;
        if (f[0] > 0) ++scored;
    }
    // The comparison must cover matched cards, not only empty figures.
    EXPECT_GT(scored, int(cards.size()) / 4) << name;
}

// Draws peaks between 8° and 92° over a curve from 10° to 90°, so some peaks can lie beyond its
// ends. With crowded, the peaks form runs of four: j = 1 lies 0.001° above j = 0, j = 2 another
// 0.002° on, and j = 3 exactly on j = 2. All draws come from the caller's generator, so one more
// draw here changes every later set.
Observed randomObserved(std::mt19937& rng, int nobs, bool unsortedPattern, bool nanPeak = false,
                        bool crowded = false) {
    Observed o;
    std::uniform_real_distribution<double> at(8.0, 92.0), height(1.0, 1000.0);
    for (int j = 0; j < nobs; ++j) o.tth.push_back(at(rng));
    // Runs of peaks far closer together than Δ, some at one 2θ.
    if (crowded)
        for (int j = 1; j < nobs; ++j)
            if (j % 4 != 0) o.tth[size_t(j)] = o.tth[size_t(j - 1)] + (j % 4 == 3 ? 0.0 : 1e-3 * (j % 3));
    std::sort(o.tth.begin(), o.tth.end());
    for (int j = 0; j < nobs; ++j) o.intensity.push_back(height(rng));
    // Set after the sort, because a NaN has no place in the ordering std::sort needs.
    if (nanPeak) o.tth[size_t(nobs / 2)] = std::numeric_limits<double>::quiet_NaN();
    std::uniform_real_distribution<float> level(0.f, 400.f);
    for (int i = 0; i <= 4000; ++i) {
        o.x.push_back(10.f + 0.02f * float(i));
        o.y.push_back(level(rng));
    }
    // Exchanges 12° and 50°, both inside the curve, so the first and last x, which pattern() takes
    // as limits, stay as they were.
    if (unsortedPattern) std::swap(o.x[100], o.x[2000]);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    o.w1 = weight(rng);
    o.w2 = weight(rng);
    o.w3 = weight(rng);
    o.delta = std::uniform_real_distribution<double>(0.02, 0.3)(rng);
    return o;
}

// Cards whose lines lie near the peaks, exactly on them, halfway between
// two, outside the window and anywhere, in ascending or in any order.
std::vector<Case> randomCards(const Observed& o, std::mt19937& rng, int count) {
    // The peak list must not be empty: the index range below ends at size() - 1, which would wrap
    // around for zero peaks.
    std::vector<Case> cards;
    std::uniform_real_distribution<double> anywhere(0.0, 150.0), near(-0.2, 0.2), strength(0.0, 1000.0);
    std::uniform_int_distribution<int> lines(1, 250), kind(0, 5);
    std::uniform_int_distribution<size_t> peak(0, o.tth.size() - 1);
    for (int i = 0; i < count; ++i) {
        Case c;
        const int n = lines(rng);
        for (int k = 0; k < n; ++k) {
            const size_t j = peak(rng);
            double t = 0;
            // Kinds 3 to 5 share the default, so half the lines fall within 0.2° of a peak. As Δ
            // is drawn from 0.02 to 0.3, such lines land on both sides of it.
            switch (kind(rng)) {
            case 0: t = o.tth[j]; break;
            // The last peak has no right neighbour, so the line goes onto the peak itself; with a
            // single peak this is the only outcome.
            case 1: t = j + 1 < o.tth.size() ? (o.tth[j] + o.tth[j + 1]) / 2 : o.tth[j]; break;
            case 2: t = anywhere(rng); break;
            default: t = o.tth[j] + near(rng);
            }
            c.lineTth.push_back(t);
            c.lineInt.push_back(strength(rng));
        }
        // Cards 0, 3, 6 and so on keep the order drawn. Sorting the positions alone is enough,
        // since the strengths are random and belong to no particular position.
        if (i % 3 != 0) std::sort(c.lineTth.begin(), c.lineTth.end());
        cards.push_back(std::move(c));
    }
    return cards;
}

TEST(PatternScorer, GivesThePlainFiguresToTheLastBit) {
    std::mt19937 rng(2026);
    const struct {
        std::string name;
        int peaks;
        bool unsortedPattern, nanPeak, crowded;
    } cases[] = {
        {"1 peak", 1, false, false, false},
        {"2 peaks", 2, false, false, false},
        {"30 peaks", 30, false, false, false},
        {"107 peaks", 107, false, false, false},
        {"400 peaks", 400, false, false, false},
        {"runs of peaks closer than a thousandth of a degree", 80, false, false, true},
        {"pattern not ascending", 40, true, false, false},
        {"a peak without a position", 40, false, true, false},
    };
    for (const auto& c : cases) {
        const Observed o = randomObserved(rng, c.peaks, c.unsortedPattern, c.nanPeak, c.crowded);
        expectSameFigures(o, randomCards(o, rng, 600), c.name);
    }
}

TEST(PatternScorer, TiesAndWindowEdgesAsThePlainFigures) {
    // Peaks and lines at values exact in binary, so that halfway lines are
    // exact ties and lines sit exactly on the window's edges and at Δ.
    Observed o;
    // Neighbours 20, 20.125 and 20.25 are two Δ apart, so a line at 20.0625 is exactly Δ = 0.0625
    // from both 20 and 20.125.
    o.tth = {20, 20.125, 20.25, 30, 30, 40, 50};  // a repeated peak too
    o.intensity = {1000, 500, 250, 100, 80, 400, 60};
    for (int i = 0; i <= 2048; ++i) {
        o.x.push_back(16.f + 0.03125f * float(i));
        o.y.push_back(i % 7 == 0 ? 300.f : 5.f);
    }
    o.w1 = o.w2 = o.w3 = 0.5;
    o.delta = 0.0625;
    // The curve runs from 16 to 80, so the edges are 15.9375 and 80.0625, both exact in binary.
    // The card with nextafter puts its outer lines one representable step beyond them.
    const double lo = o.x.front() - o.delta, hi = o.x.back() + o.delta;
    const std::vector<Case> cards = {
        {{20.0625, 20.1875, 30, 40}, {100, 50, 40, 30}},
        {{20.0625}, {100}},
        {{lo, 20, hi}, {10, 100, 10}},
        {{std::nextafter(lo, 0.0), 20.0625, std::nextafter(hi, 1e9)}, {10, 100, 10}},
        {{20 + 0.0625, 30 - 0.0625, 40.03125}, {1, 2, 3}},
        {{50, 40, 30, 20.125, 20}, {5, 4, 3, 2, 1}},
        {{16.5, 17.0, 20, 63.9375}, {900, 900, 100, 900}},
        {{30, 30, 30}, {1, 1, 1}},
    };
    // With eight cards, at least three must score above zero here.
    expectSameFigures(o, cards, "ties");
}

}  // namespace
