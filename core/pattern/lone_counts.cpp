// Lone counts: points that stand far off the points beside them (lone_counts.hpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/pattern/lone_counts.hpp"
#include "core/pattern/read_result.hpp"
#include "core/pattern/reader_blocks.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

namespace {

// High: more than kLoneCountFactor times the median of the points around
// and the points beside it; Raised: more than kStandFactor times them,
// judged only in a scan that shows the widths of its peaks (and otherwise
// plain).
// Sunk: kStandFactor times below the points beside it and the median of
// those around it, and kDipSigmas of that median's noise below it; a run
// of its own, and a plain point of the sides of others.
enum class Stand { Plain, Raised, High, Low, Sunk };

bool above(Stand s) { return s == Stand::High || s == Stand::Raised; }

// The counting noise of a scan, in counts: the standard deviation of a
// count is its square root times the scan's scale (1 for counts as
// measured, other for counts divided down or scaled up: per second, per
// cent, normalised).
class Noise {
public:
    explicit Noise(double scale = 1.0) : scale_(scale) {}
    double sigma(double count) const { return scale_ * std::sqrt(std::max(count, 1.0)); }
    // kLoneCountSigmas standard deviations of a count.
    double noise(double count) const { return kLoneCountSigmas * sigma(count); }

private:
    double scale_;
};

// The noise of a scan as its own scatter shows it: a value is `floor` plus
// `gain` times a count, and the count's standard deviation its square root
// times `scale`.  Counts as measured: floor 0, gain 1, scale 1.
struct NoiseModel {
    double floor = 0.0;
    double gain = 1.0;
    double scale = 1.0;
};

// A step of 0 between neighbours is a step below the digits the file
// writes: taken as the least step of the pairs that is not 0.
double median_step(std::vector<double>& steps, double least) {
    for (double& d : steps) d = std::max(d, least);
    const auto mid = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    return *mid;
}

// The noise of a scan whose background was taken off: the lowest
// kBackgroundShare of the pairs by their mean give the background's level
// and scatter, the pairs kGainSigmas of that scatter above it how the noise
// grows with the value (the gain: the median of (step^2 - background
// scatter^2) / height, the step over kCountScatter); the floor lies as far
// below the background as that gain puts a count of its scatter, at least
// kFloorSigmas of it, and kRiseSigmas of it below the `lowest` value seen
// (a background taken off too high in places leaves residuals far below
// zero there, which no floor above them could make counts of).  Slopes of
// peaks only raise the gain, so that tops are judged with more noise,
// never less.
NoiseModel floored_noise(std::vector<std::pair<double, double>>& pairs, double least, double lowest) {
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::size_t low = std::max<std::size_t>(kScatterPairsLeast, std::size_t(kBackgroundShare * double(pairs.size())));
    std::vector<double> steps(low);
    for (std::size_t k = 0; k < low; ++k) steps[k] = pairs[k].first;
    const double level = pairs[low / 2].second;
    const double sigma = median_step(steps, least) / kCountScatter;
    std::vector<double> gains;
    for (const auto& [d, m] : pairs)
        if (m - level > kGainSigmas * sigma) {
            const double s = d / kCountScatter;
            gains.push_back((s * s - sigma * sigma) / (m - level));
        }
    double gain = sigma * sigma / kFloorCounts;
    if (gains.size() >= kScatterPairsLeast) {
        const auto mid = gains.begin() + std::ptrdiff_t(gains.size() / 2);
        std::nth_element(gains.begin(), mid, gains.end());
        if (*mid > 0.0) gain = std::max(gain, *mid);
    }
    NoiseModel noise;
    noise.gain = std::min(gain, sigma / kFloorSigmas);
    noise.floor = std::min(level - sigma * sigma / noise.gain, lowest - kRiseSigmas * sigma);
    return noise;
}

// The unit all values of the scan are whole multiples of (1 for counts as
// measured and their sums, 2 for counts doubled, 0.1 for counts divided by
// ten and written with one decimal), from up to kScatterPairs values
// spread over it; 0 where they share none: a unit below kGridLeast of
// their median, or more than kUnitOff values off every multiple of it
// beyond the rounding of a float.
double value_unit(std::span<const pointmod::POINT_TYPE> p, std::size_t stride) {
    std::vector<double> v;
    for (std::size_t k = 0; k < p.size(); k += stride)
        if (p[k].y != 0.0f) v.push_back(std::fabs(double(p[k].y)));
    if (v.size() < kScatterPairsLeast) return 0.0;
    const auto off = [](double x, double unit) {
        const double r = std::fmod(x, unit);
        return std::min(r, unit - r);
    };
    const auto close = [](double x) { return 4.0 * double(std::numeric_limits<float>::epsilon()) * x; };
    const auto on_grid = [&](double x, double unit) { return off(x, unit) <= close(x) + close(unit); };
    // Euclid's steps over values, a remainder within a float's rounding of
    // 0 or of the divisor taken as none.
    const auto common = [&](auto from, auto to) {
        double unit = *from;
        for (auto it = from; it != to && unit > 0.0; ++it) {
            double a = std::max(unit, *it), b = std::min(unit, *it);
            while (b > close(a) && off(a, b) > close(a)) {
                const double r = std::fmod(a, b);
                a = b;
                b = r;
            }
            unit = b > close(a) ? b : a;
        }
        return unit;
    };
    // The unit of each of kUnitBlocks stretches of the values; the largest
    // of them that divides all but one is the scan's, so that a damaged
    // value (a digit lost from a count doubled) leaves it whole.  Values off
    // it are then allowed as damage up to kUnitOff of them.
    const std::size_t per = v.size() / kUnitBlocks;
    std::array<double, kUnitBlocks> units{};
    for (std::size_t b = 0; b < kUnitBlocks; ++b)
        units[b] = common(v.begin() + std::ptrdiff_t(b * per),
                          b + 1 == kUnitBlocks ? v.end() : v.begin() + std::ptrdiff_t((b + 1) * per));
    std::array<double, kUnitBlocks> order = units;
    std::sort(order.begin(), order.end(), std::greater<>());
    double unit = 0.0;
    for (const double u : order) {
        if (!(u > 0.0)) break;
        const auto divides = std::count_if(units.begin(), units.end(), [&](double w) { return on_grid(w, u); });
        if (std::size_t(divides) + 1 >= kUnitBlocks) {
            unit = u;
            break;
        }
    }
    if (!(unit > 0.0)) return 0.0;
    std::size_t offs = 0;
    for (const double x : v) offs += !on_grid(x, unit);
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (unit < kGridLeast * *mid || offs > kUnitOff) return 0.0;
    return unit;
}

// The scale of a scan's counting noise, as the scatter of its points shows
// it: the median, over up to kScatterPairs pairs of neighbours spread
// evenly over the scan (both counted), of the step between them over the
// square root of their mean, over the median it has for counts.  A scan
// that scatters less is judged with kScatterMargin times that, up to the
// noise of counts; one that scatters more with the noise it shows.  A few
// points between the reflections are all most pairs see.  A scan of which
// kFloorShare of the points lie below 0 is floored (floored_noise); one
// whose values are whole multiples of a unit is judged in counts of it
// (value_unit).
NoiseModel noise_model(std::span<const pointmod::POINT_TYPE> p) {
    const std::size_t n = p.size();
    if (n < 2 * kScatterPairsLeast) return {};
    const std::size_t stride = std::max<std::size_t>(1, (n - 1) / kScatterPairs);
    std::size_t below = 0, seen = 0;
    for (std::size_t k = 0; k + 1 < n; k += stride) {
        ++seen;
        below += p[k].y < 0.0f;
    }
    // Pairs of which both counted something (counts of 0 beside are gaps of
    // channels), or every pair where the scan is floored.
    const bool floored = below >= 2 && double(below) >= kFloorShare * double(seen);
    std::vector<std::pair<double, double>> pairs;  // the step and the mean
    pairs.reserve(std::min(n, kScatterPairs + 1));
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < n; k += stride) {
        const double a = p[k].y, b = p[k + 1].y;
        if (!floored && !(a > 0.0 && b > 0.0)) continue;
        const double d = std::fabs(b - a);
        if (d > 0.0) least = std::min(least, d);
        pairs.emplace_back(d, 0.5 * (a + b));
    }
    if (pairs.size() < (floored ? 2 : 1) * kScatterPairsLeast || !std::isfinite(least)) return {};
    if (floored) {
        double lowest = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < n; k += stride) lowest = std::min(lowest, double(p[k].y));
        return floored_noise(pairs, least, lowest);
    }
    // Values that are whole multiples of a unit are that many counts (the
    // unit the gain): scaled counts are judged as the counts they were.
    // Others scatter by the steps they show, and more than counts show is
    // taken only from the steps as measured (a scan of equal values, but
    // for a few peaks, steps by the least of those peaks' steps nowhere).
    NoiseModel noise;
    const double unit = value_unit(p, stride);
    if (unit > 0.0 && unit != 1.0) {
        noise.gain = unit;
        for (auto& [d, m] : pairs) {
            d /= unit;
            m /= unit;
        }
        least /= unit;
    }
    std::vector<double> r(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) r[k] = pairs[k].first / std::sqrt(std::max(pairs[k].second, 1.0));
    const double more = median_step(r, 0.0) / kCountScatter;
    if (unit == 0.0 && more > kMoreScatter) {
        noise.scale = more;
        return noise;
    }
    for (std::size_t k = 0; k < pairs.size(); ++k)
        r[k] = std::max(pairs[k].first, least) / std::sqrt(std::max(pairs[k].second, 1.0));
    noise.scale = std::min(1.0, kScatterMargin * median_step(r, 0.0) / kCountScatter);
    return noise;
}

// The floor of a side (`v` its points outward, `m` of them, at least one):
// its lowest point before it rises again.
double side_floor(const double* v, std::size_t m) {
    double floor = v[0];
    for (std::size_t k = 1; k < m && v[k] <= v[k - 1]; ++k) floor = v[k];
    return floor;
}

// How far `top` stands over a side (`v` its points outward, `m` of them,
// at least one), in rises of the side's first point: its height above the
// side's floor over the rise of the first point above that floor (at
// least kRiseSigmas of its noise).
double rise_over(double top, const double* v, std::size_t m, const Noise& noise) {
    const double floor = side_floor(v, m);
    return (top - floor) / std::max(v[0] - floor, kRiseSigmas * noise.sigma(v[0]));
}

// A side (`v`, `m` points) whose first point the second falls away from at
// once, beyond the first's noise: the flank of a reflection a point or two
// wide.
bool falls_at_once(const double* v, std::size_t m, const Noise& noise) {
    return m >= 2 && v[0] - v[1] > noise.noise(v[0]);
}

// How each point stands beside its neighbourhood.  In double: a count near
// the largest real gives no infinite step.
class Neighbourhood {
public:
    explicit Neighbourhood(std::span<const pointmod::POINT_TYPE> points)
        : p_(points), n_(points.size()), model_(noise_model(points)), noise_(model_.scale),
          as_written_(model_.floor == 0.0 && model_.gain == 1.0) {}
    std::size_t size() const { return n_; }
    const Noise& counting() const { return noise_; }
    // The count of point i: its value less the floor, over the gain.
    double y(std::size_t i) const { return counted(p_[i].y); }
    double counted(double value) const { return as_written_ ? value : (value - model_.floor) / model_.gain; }
    // A count as the scan writes it.
    double written(double count) const { return as_written_ ? count : count * model_.gain + model_.floor; }
    bool floored() const { return model_.floor != 0.0; }

    // The first point from i on that may stand off the points beside it:
    // the test the judgement starts with, alone and in one pass, as no
    // point of most scans passes it (the first and last points are always
    // judged); the size when none does.
    std::size_t next_suspect(std::size_t i) const {
        if (i == 0 || n_ < 3 || i + 1 >= n_) return i;  // the first or last point, or past it
        return as_written_ ? suspect_from(i, [](float v) { return double(v); })
                           : suspect_from(i, [this](float v) { return counted(v); });
    }

    // How point i stands, each point worked out once while the scan passes
    // it: the few points around it are asked again and again.
    Stand stand(std::size_t i) const {
        if (!seen_) {
            seen_.reset(static_cast<std::uint8_t*>(std::calloc(n_, 1)));
            if (!seen_) return judge(i);  // no room: judged each time asked
        }
        std::uint8_t& how = seen_.get()[i];
        if (how == kUnjudged) how = std::uint8_t(int(judge(i)) + 1);
        return Stand(how - 1);
    }

    // Up to `count` values of the plain points from `from` on, going by
    // `step`, no further than 4 kLoneCountSide points away; with `counted`
    // those that counted something only (a count of 0 beside a low point
    // may be the rest of the count a blank split).
    std::size_t plain_side(std::size_t from, int step, std::size_t count, double* out, bool counted) const {
        std::size_t got = 0;
        // Going down from 0 wraps to past the end, which ends the walk.
        std::size_t i = from;
        for (std::size_t k = 0; got < count && k < 4 * kLoneCountSide && i < n_; ++k) {
            const Stand t = stand(i);
            if ((t == Stand::Plain || t == Stand::Raised || t == Stand::Sunk) && (!counted || y(i) > 0.0)) out[got++] = y(i);
            i = step > 0 ? i + 1 : i - 1;
        }
        return got;
    }

    // The most a smooth peak's top may rise over a point one step off it,
    // as the narrowest peak of the scan shows (16^(1/w^2) for a bell w
    // points wide at half height, w the narrowest width measured over
    // kWidthMargin), worked out once; 0 when the scan shows
    // kSharpPeaksShown peaks a point or two wide (very sharp reflections at
    // a coarse step), whose widths it does not show.  Lone counts
    // themselves (one or two points that stand high) are no peak of it.
    double width_rise() const {
        if (width_rise_ < 0.0) width_rise_ = measure_width_rise();
        return width_rise_;
    }

    // The narrowest width measured of the peaks whose top is not within a
    // point of points i to j (infinite where none is).
    double other_width(std::size_t i, std::size_t j) const {
        width_rise();
        const auto mine = [&](std::size_t top) { return top + 1 >= i && top <= j + 1; };
        return mine(narrowest_[0].second) ? narrowest_[1].first : narrowest_[0].first;
    }

    // The most a top at point i may rise over its higher neighbour, from the
    // narrowest width of the scan's other peaks over kTopWidthMargin (over
    // kWidthMargin where none is measured: kUnmeasuredWidth).
    double other_top_rise(std::size_t i) const {
        const double w = other_width(i, i);
        return bell_rise(std::isfinite(w) ? w / kTopWidthMargin : kUnmeasuredWidth / kWidthMargin);
    }

    // The scan measures kTopPeaksMeasured peaks or more besides the one
    // topped at i, the narrowest of them (other_width) kTopWidthLeast points
    // wide or more: its tops show their shape.  (A scan summed to a coarse
    // step measures its strongest peak alone, the others within its reach.)
    bool tops_shown(std::size_t i) const {
        const double w = other_width(i, i);
        const bool mine = narrowest_[0].second + 1 >= i && narrowest_[0].second <= i + 1;
        return measured_ >= kTopPeaksMeasured + (mine ? 1 : 0) && w >= kTopWidthLeast;
    }

    // The most that the scan's measured peaks (those width_rise measures)
    // rise at their tops, each over the side it rises less over
    // (rise_over); 0 when none is measured.  Worked out with width_rise.
    double shown_rise() const {
        width_rise();
        return shown_rise_;
    }

    // The most that the scan's sharp peaks (a point or two that stand
    // above their neighbourhood, as width_rise counts them) other than the
    // one of points i to j rise over the nearest point of a side that falls
    // away at once (the higher of two such sides); 0 when no other does.
    // The scan's sharp peaks are found once.
    double other_sharp_rise(std::size_t i, std::size_t j) const {
        find_sharp_rises_once();
        return other_rise(sharp_rises_, i, j);
    }

    // The same over one side only where it falls away at once (`side` 0:
    // the points before them, 1: those after them): the same side of every
    // peak of a scan lies on the same side in 2theta.
    double other_sharp_side_rise(std::size_t i, std::size_t j, std::size_t side) const {
        find_sharp_rises_once();
        return other_rise(side_rises_[side], i, j);
    }

private:
    // The suspects' test over the counts `count` makes of the values.
    template <class Count>
    std::size_t suspect_from(std::size_t i, Count count) const {
        const pointmod::POINT_TYPE* p = p_.data();
        // tops_beyond_noise squared, without a root: the test runs on every point.
        const double top2 = noise_.noise(1.0) * noise_.noise(1.0);
        double a = count(p[i - 1].y), v = count(p[i].y);
        for (; i + 1 < n_; ++i) {
            const double b = count(p[i + 1].y);
            const double lo = std::min(a, b), hi = std::max(a, b), up = v - hi;
            // (Each test taken whole, without a branch between: a point of a
            // noisy scan passes one or another unpredictably.)
            const bool top = (v > kTopSuspect * hi) & (up * up > top2 * std::max(hi, 1.0));
            if ((v > kStandFactor * lo) | (kLowCountFactor * v < hi) | top) return i;
            a = v;
            v = b;
        }
        return i;  // the last point
    }

public:
    // A point tops its higher neighbour `hi` beyond that neighbour's noise:
    // what a top must do before beyond_widths judges it.
    bool tops_beyond_noise(double v, double hi) const { return v - hi > noise_.noise(hi); }

    // The lowest point of the fall from point i outward (`step` -1 or 1),
    // within kPeakReach points, channels that counted nothing left out: the
    // floor a top stands on.
    double fall_floor(std::size_t i, int step) const {
        double floor = y(i);
        for (std::size_t k = 1, at = i; k <= kPeakReach; ++k) {
            if (step < 0 ? at == 0 : at + 1 >= n_) break;
            at = step < 0 ? at - 1 : at + 1;
            if (y(at) > floor || !(y(at) > 0.0)) break;
            floor = y(at);
        }
        return floor;
    }

    // How far point i tops the higher of `a` and `b` (its neighbours), both
    // above the floor their flanks fall to, in rises of that neighbour over
    // the floor (`floor` set to it); 0 where it is no top of a peak five
    // points wide: no higher than a neighbour, beside a channel that counted
    // nothing, or its neighbours or the points beyond them less than
    // kPeakSigmas of noise above the floor (a scan sampled so coarsely that
    // its reflections are a point or three wide shows no shape of a top).
    double top_rise(std::size_t i, double a, double b, double& floor) const {
        if (i < 2 || i + 2 >= n_) return 0.0;
        const double v = y(i);
        if (!(v > a && v > b && y(i - 1) > 0.0 && y(i + 1) > 0.0)) return 0.0;
        const double left = fall_floor(i - 1, -1), right = fall_floor(i + 1, 1), near = std::max(left, right);
        floor = std::min(left, right);
        // Five points over the nearer floor: a flank that goes on falling
        // down a slope of the background says nothing of the top's width.
        const double hi = std::max(a, b), least = near + kPeakSigmas * noise_.sigma(near);
        if (!(hi > least && y(i - 2) > least && y(i + 2) > least)) return 0.0;
        return (v - floor) / (hi - floor);
    }

    // The highest top_rise of the scan's other points that stand over both
    // neighbours as the suspects' test asks (kTopSuspect times, beyond the
    // noise) but not far above their neighbourhood (those are judged
    // themselves): a scan sampled so coarsely that its real tops stand high
    // over their neighbours shows it.  Found once, when first asked.
    double other_top_rise_shown(std::size_t i) const {
        if (!tops_found_) {
            tops_found_ = true;
            for (std::size_t k = 1; k + 1 < n_; ++k) {
                const double v = y(k), a = y(k - 1), b = y(k + 1);
                if (!(v > kTopSuspect * a && v > kTopSuspect * b && tops_beyond_noise(v, std::max(a, b))) ||
                    above(stand(k)))
                    continue;
                double floor = 0.0;
                keep_rise(top_rises_, {top_rise(k, a, b, floor), k});
            }
        }
        return top_rises_[0].second == i ? top_rises_[1].first : top_rises_[0].first;
    }

private:

    void find_sharp_rises_once() const {
        if (sharp_found_) return;
        sharp_found_ = true;
        find_sharp_rises();
    }

    // The points of the run of high points that point i (high) is in, up
    // to 3.
    std::size_t high_run(std::size_t i) const {
        std::size_t run = 1;
        for (std::size_t k = i; run < 3 && k > 0 && above(stand(k - 1)); --k) ++run;
        for (std::size_t k = i; run < 3 && k + 1 < n_ && above(stand(k + 1)); ++k) ++run;
        return run;
    }

    // The highest of two rises whose top is not within points i to j.
    static double other_rise(const std::array<std::pair<double, std::size_t>, 2>& most, std::size_t i, std::size_t j) {
        return most[0].second >= i && most[0].second <= j ? most[1].first : most[0].first;
    }

    // The two highest rises of the scan's sharp peaks (other_sharp_rise),
    // over the higher side and over each side, with their tops.
    void find_sharp_rises() const {
        constexpr std::size_t kSide = kLoneCountSide + 1;
        std::array<double, kSide> left{}, right{};
        for (std::size_t k = 1; k + 1 < n_; ++k) {
            const double v = y(k);
            if (!(v > y(k - 1) && v >= y(k + 1)) || !above(stand(k))) continue;
            std::size_t a = k, b = k;
            while (b - a < 2 && a > 0 && above(stand(a - 1))) --a;
            while (b - a < 2 && b + 1 < n_ && above(stand(b + 1))) ++b;
            if (b - a >= 2) continue;
            const std::size_t nl = a > 0 ? plain_side(a - 1, -1, kSide, left.data(), true) : 0;
            const std::size_t nr = plain_side(b + 1, 1, kSide, right.data(), true);
            const bool left_falls = falls_at_once(left.data(), nl, noise_);
            const bool right_falls = falls_at_once(right.data(), nr, noise_);
            double nearest = 0.0;
            if (left_falls) nearest = left[0];
            if (right_falls) nearest = std::max(nearest, right[0]);
            if (!(nearest > 0.0)) continue;
            const double top = std::min(y(a), y(b));
            keep_rise(sharp_rises_, {top / nearest, k});
            if (left_falls) keep_rise(side_rises_[0], {top / left[0], k});
            if (right_falls) keep_rise(side_rises_[1], {top / right[0], k});
        }
    }

    // Keeps the two highest rises, with their tops.
    static void keep_rise(std::array<std::pair<double, std::size_t>, 2>& most, std::pair<double, std::size_t> here) {
        if (here.first > most[0].first) {
            most[1] = most[0];
            most[0] = here;
        } else if (here.first > most[1].first) {
            most[1] = here;
        }
    }

    // Point i lies within 4 kLoneCountSide points of a run of channels that
    // counted nothing as far as the scan's first or last point.
    bool at_edge(std::size_t i) const {
        const std::size_t reach = 4 * kLoneCountSide;
        std::size_t lead = 0, trail = 0;
        while (lead < n_ && lead <= i && !(p_[lead].y > 0.0f)) ++lead;
        while (trail < n_ && n_ - 1 - trail >= i && !(p_[n_ - 1 - trail].y > 0.0f)) ++trail;
        return (lead > 0 && i < lead + reach) || (trail > 0 && i + reach >= n_ - trail);
    }

    double measure_width_rise() const {
        constexpr std::size_t reach = kPeakReach;
        double narrowest = std::numeric_limits<double>::infinity();
        std::size_t sharp = 0;
        for (std::size_t i = 1; i + 1 < n_; ++i) {
            const double v = y(i);
            if (!(v > y(i - 1) && v >= y(i + 1))) continue;
            if (above(stand(i)) && high_run(i) <= 2) {
                // A peak a point or two wide: a very sharp reflection, or
                // damage; the scan shows such peaks when it has several.
                // At the detector's edge, where counts jump from nothing
                // from channel to channel, it shows nothing of the scan.
                if (!at_edge(i) && ++sharp >= kSharpPeaksShown) return 0.0;
                continue;
            }
            // The top of the points within reach, and the floor on each side.
            const std::size_t from = i > reach ? i - reach : 0, to = std::min(n_ - 1, i + reach);
            double left = v, right = v;
            bool top = true;
            // (A point that stands above its own neighbourhood hides no
            // peak's top.)
            for (std::size_t k = i; top && k-- > from;) {
                top = y(k) <= v || above(stand(k));
                left = std::min(left, y(k));
            }
            for (std::size_t k = i + 1; top && k <= to; ++k) {
                top = y(k) <= v || above(stand(k));
                right = std::min(right, y(k));
            }
            const double floor = std::max(left, right);
            if (!top || v - floor <= kPeakSigmas * noise_.sigma(floor)) continue;
            const double half = 0.5 * (v + floor);
            std::size_t a = i, b = i;
            while (a > from && y(a - 1) >= half) --a;
            while (b < to && y(b + 1) >= half) ++b;
            if (a == from || b == to) continue;
            const double width = double(b - a) + (y(a) - half) / (y(a) - y(a - 1)) + (y(b) - half) / (y(b) - y(b + 1));
            narrowest = std::min(narrowest, width);
            ++measured_;
            if (width < narrowest_[0].first) {
                narrowest_[1] = narrowest_[0];
                narrowest_[0] = {width, i};
            } else if (width < narrowest_[1].first) {
                narrowest_[1] = {width, i};
            }
            // How far it rises at its top, over the side it rises less over.
            std::array<double, kLoneCountSide + 1> l{}, r{};
            std::size_t ml = 0, mr = 0;
            for (std::size_t k = i; ml < l.size() && k-- > 0;) l[ml++] = y(k);
            for (std::size_t k = i + 1; mr < r.size() && k < n_; ++k) r[mr++] = y(k);
            shown_rise_ =
                std::max(shown_rise_, std::min(rise_over(v, l.data(), ml, noise_), rise_over(v, r.data(), mr, noise_)));
            i = b;
        }
        // A scan whose peaks are too broad or too low to measure here, and
        // that shows no sharp one, is taken as one whose narrowest peak is
        // kUnmeasuredWidth points wide.
        return bell_rise((std::isfinite(narrowest) ? narrowest : kUnmeasuredWidth) / kWidthMargin);
    }

public:
    // The most a bell w points wide at half height rises at its top over a
    // point one step off it.
    static double bell_rise(double w) { return std::pow(16.0, 1.0 / (w * w)); }

private:

    Stand judge(std::size_t i) const {
        if (n_ < 2) return Stand::Plain;
        const double v = y(i);
        // The common case first, and cheaply: the points right beside it
        // leave no room for a lone count.
        const double a = y(i > 0 ? i - 1 : i + 1), b = y(i + 1 < n_ ? i + 1 : i - 1);
        const double lo = std::min(a, b), hi = std::max(a, b);
        // (Both may hold: the higher of a count split in two, "3 478",
        // stands high beside the lower and low beside the rest.)
        double m = -1.0;
        bool raised = false;
        if (v > kStandFactor * lo && v - lo > noise_.noise(lo)) {
            m = median(i);
            if (v - m > noise_.noise(m)) {
                if (v > kLoneCountFactor * lo && v > kLoneCountFactor * m) return Stand::High;
                raised = v > kStandFactor * m;
            }
        }
        if (v != 0.0 && hi > 0.0 && kLowCountFactor * v < hi && hi - v > noise_.noise(hi)) {
            if (m < 0.0) m = median(i);
            if (m > 0.0 && kLowCountFactor * v < m && m - v > noise_.noise(m)) return Stand::Low;
        }
        if (v != 0.0 && kStandFactor * v < lo) {
            if (m < 0.0) m = median(i);
            if (kStandFactor * v < m && m - v > kDipSigmas * noise_.sigma(m)) return Stand::Sunk;
        }
        return raised ? Stand::Raised : Stand::Plain;
    }

    // The median of the kLoneCountSide points on each side of i, i left out.
    double median(std::size_t i) const {
        std::array<double, 2 * kLoneCountSide> v{};
        std::size_t c = 0;
        for (std::size_t k = i > kLoneCountSide ? i - kLoneCountSide : 0; k < i; ++k) v[c++] = y(k);
        for (std::size_t k = i + 1; k < n_ && k <= i + kLoneCountSide; ++k) v[c++] = y(k);
        static_assert(2 * kLoneCountSide == 8);
        if (c == 8) {
            // Away from the ends: the 19 exchanges that sort eight values
            // (Batcher), as most points of a scan are judged.
            static constexpr std::pair<int, int> kNet[] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                                           {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                                           {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
            for (const auto& [a, b] : kNet) {
                const double lo = std::min(v[std::size_t(a)], v[std::size_t(b)]);
                v[std::size_t(b)] = std::max(v[std::size_t(a)], v[std::size_t(b)]);
                v[std::size_t(a)] = lo;
            }
            return 0.5 * (v[4] + v[3]);
        }
        const auto mid = v.begin() + std::ptrdiff_t(c / 2);
        std::nth_element(v.begin(), mid, v.begin() + std::ptrdiff_t(c));
        if (c % 2 == 1) return *mid;
        return 0.5 * (*mid + *std::max_element(v.begin(), mid));
    }

    std::span<const pointmod::POINT_TYPE> p_;
    std::size_t n_;
    NoiseModel model_;
    Noise noise_;
    bool as_written_;  // floor 0 and gain 1: the values are the counts
    // How each point stands, worked out once, when first asked: a byte a
    // point, the stand plus one, 0 not yet judged.  Zeroed pages from the
    // system (calloc), so that only the pages of points judged are touched.
    static constexpr std::uint8_t kUnjudged = 0;
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    mutable std::unique_ptr<std::uint8_t, Free> seen_;
    mutable double width_rise_ = -1.0;
    // The two narrowest widths measured, with their tops.
    mutable std::array<std::pair<double, std::size_t>, 2> narrowest_{
        {{std::numeric_limits<double>::infinity(), std::size_t(-1)},
         {std::numeric_limits<double>::infinity(), std::size_t(-1)}}};
    mutable double shown_rise_ = 0.0;
    mutable bool sharp_found_ = false;
    mutable bool tops_found_ = false;
    mutable std::size_t measured_ = 0;  // the peaks width_rise measured
    mutable std::array<std::pair<double, std::size_t>, 2> top_rises_{};
    mutable std::array<std::pair<double, std::size_t>, 2> sharp_rises_{};
    mutable std::array<std::array<std::pair<double, std::size_t>, 2>, 2> side_rises_{};
};

// A side whose points spread beyond their counting noise: no flat
// background but the flank of a reflection.
bool spread(const double* v, std::size_t n, const Noise& noise) {
    if (n < 2) return false;
    const auto [lo, hi] = std::minmax_element(v, v + n);
    return *hi - *lo > noise.noise(*hi);
}

// A side whose nearest kLoneCountNear points stand within kFlatSigmas of
// the higher one's noise above its lowest point: background no profile lifts.
bool flat_side(const double* v, std::size_t n, const Noise& noise) {
    if (n < 2) return false;
    const double nearest = *std::max_element(v, v + std::min(n, kLoneCountNear));
    return nearest - *std::min_element(v, v + n) <= kFlatSigmas * noise.sigma(nearest);
}

// A side that rises away from the point beside it, by more than twice
// that point's counting noise, or whose second point falls below its first
// by no more than that or kLevelTop of it and whose third stands below half
// of it (a narrow top of two near-equal points, as a K-alpha2's at a coarse
// step): the point stands between it and a peak.
bool rises(const double* v, std::size_t n, const Noise& noise) {
    if (n < 2) return false;
    const double by = 2.0 * noise.sigma(v[0]);
    return *std::max_element(v + 1, v + n) - v[0] > by ||
           (n >= 3 && v[0] - v[1] <= std::max(by, kLevelTop * v[0]) && v[2] < 0.5 * v[0]);
}

// The highest a smooth profile may reach at a point beside one side of it
// (`v` the side's counted points outward, `m` of them): the side's floor
// (its lowest point before it rises again: a side that rises away from the
// point stands on its first) plus the rise of the point next to it above
// that floor
// (at least kRiseSigmas of its noise) times the rise from one point to the
// next that the side's own fall shows (a bell's rise per step shrinks
// toward its top: the rise of the last step bounds the next), or that the
// narrowest peak of the scan allows (`width_rise`, Neighbourhood::
// width_rise), but no more than the scan's measured peaks rise at their
// tops kShownRiseMargin times over (`shown`, Neighbourhood::shown_rise; 0:
// none measured), kRiseSlack times over for the tails of other shapes; and
// no less than kReachFactor times the highest of the side's points.
double side_allows(const double* v, std::size_t m, double width_rise, double shown, const Noise& noise) {
    const double floor = side_floor(v, m);
    const double n0 = v[0] - floor;
    double rise = width_rise;
    if (m >= 2 && v[0] > v[1] && v[1] - floor > kRiseSigmas * noise.sigma(v[1])) {
        const double n1 = v[1] - floor;
        rise = std::max(rise, (n0 + 2.0 * noise.sigma(v[0])) / (n1 - 2.0 * noise.sigma(v[1])));
    }
    if (shown > 0.0) rise = std::min(rise, kShownRiseMargin * shown);
    const double smooth = floor + std::max(n0, kRiseSigmas * noise.sigma(v[0])) * rise * kRiseSlack;
    return std::max(smooth, kReachFactor * *std::max_element(v, v + m));
}

// A point beside a shoulder: one peak centred nearer it than its higher
// neighbour puts the second point on that side (`a`, its points outward,
// `na` of them) no higher than the nearest point of the other (`b1`), but
// here that side falls away from a shoulder of its own, beyond the
// shoulder's noise, and its second point stands above `b1` beyond its
// noise, while the point rises over the shoulder kShoulderStandFactor
// times as far as the shoulder stands above the lowest of both sides
// (`floor`): a digit put in on the flank of a reflection, beside its top.
bool beside_shoulder(double low, const double* a, std::size_t na, double b1, double floor, const Noise& noise) {
    return na >= 3 && a[0] - a[1] > noise.noise(a[0]) && a[1] - a[2] > 2.0 * noise.sigma(a[1]) &&
           a[1] - b1 > noise.noise(a[1]) && low - floor > kShoulderStandFactor * (a[0] - floor);
}

constexpr std::size_t kSide = kLoneCountSide + 1;

// A run of one or two points that stand off their neighbourhood, with the
// counted plain points of each side (outward) that it is judged by.
struct Run {
    std::size_t i = 0, j = 0;  // its first and last point
    bool high = true;
    bool flat_only = false;  // raised where the scan shows no widths: judged between flat sides alone
    // (Left unset: read up to nl and nr alone, and made for every suspect.)
    std::array<double, kSide> left, right;
    std::size_t nl = 0, nr = 0;
    std::size_t near_left = 0, near_right = 0;  // of them, the nearest kLoneCountNear
    bool flat = false;  // both sides flat: far from any reflection
    bool edge = false;  // a side of channels that counted nothing as far as the scan goes
    double low = 0.0, high_count = 0.0;  // its lowest and highest count

    // The highest (`pick` max) or lowest (min) of the nearest points of both sides.
    template <class Pick>
    double nearest(Pick pick) const {
        double v = near_left > 0 ? left[0] : right[0];
        for (std::size_t k = 0; k < near_left; ++k) v = pick(v, left[k]);
        for (std::size_t k = 0; k < near_right; ++k) v = pick(v, right[k]);
        return v;
    }
    // The same of the one point right beside it on each side: the figure a
    // warning quotes.
    template <class Pick>
    double next_to(Pick pick) const {
        return nl > 0 && nr > 0 ? pick(left[0], right[0]) : nl > 0 ? left[0] : right[0];
    }
};

// A single point that tops both its neighbours, themselves kPeakSigmas of
// noise above the floor their flanks fall to, further than a bell as wide
// as the narrowest of the scan's other peaks tops its neighbours (each
// above that floor), and further than the scan's other tops rise over
// theirs, kTopMargin times over and beyond its noise: a digit put in or
// changed at a top, or on the flank beside it.  No reflection is narrower
// than the scan's narrowest; the flank the point stands on says nothing of
// its own height.  `a` and `b` are the nearest counted points on each side
// that stand off nothing themselves.
bool beyond_widths(const Neighbourhood& nb, std::size_t i, double a, double b) {
    double floor = 0.0;
    const double rise = nb.top_rise(i, a, b, floor);
    if (rise == 0.0 || nb.width_rise() == 0.0 || !nb.tops_shown(i)) return false;
    const double bound = std::max(nb.other_top_rise(i), nb.other_top_rise_shown(i)) * kTopMargin;
    if (!(rise > bound)) return false;
    const double allowed = floor + (std::max(a, b) - floor) * bound;
    return nb.y(i) - allowed > nb.counting().noise(allowed);
}

// The run of points from i on (i stands off: `s` how, Plain for a point
// raised where the scan shows no widths) and its sides; false where it is
// no run to judge: three points or more (a feature of the pattern), a
// raised point beside another point above, or no counted point on either
// side.  `next` is where the walk goes on.
bool find_run(const Neighbourhood& nb, std::size_t i, Stand s, bool widths, Run& run, std::size_t& next) {
    const std::size_t n = nb.size();
    const auto kind = [&](std::size_t k) {
        const Stand t = nb.stand(k);
        return t == Stand::Raised ? (widths ? Stand::High : Stand::Plain) : t;
    };
    run.i = run.j = i;
    run.flat_only = s == Stand::Plain;
    if (run.flat_only) {
        next = i + 1;
        if ((i > 0 && above(nb.stand(i - 1))) || (i + 1 < n && above(nb.stand(i + 1)))) return false;
        s = Stand::High;
    } else {
        while (run.j + 1 < n && kind(run.j + 1) == s) ++run.j;
        next = run.j + 1;
    }
    run.high = above(s);
    if (run.j - run.i >= 2) return false;
    // Counted points only: a count of 0 beside a low point may be the rest
    // of the count a blank split, and beside a high one a gap of channels
    // that counted nothing, beyond which the scan goes on.
    run.nl = i > 0 ? nb.plain_side(i - 1, -1, kSide, run.left.data(), true) : 0;
    run.nr = nb.plain_side(run.j + 1, 1, kSide, run.right.data(), true);
    run.near_left = std::min(run.nl, kLoneCountNear);
    run.near_right = std::min(run.nr, kLoneCountNear);
    if (run.near_left + run.near_right == 0) return false;
    const Noise& noise = nb.counting();
    run.flat = (run.nl == 0 || flat_side(run.left.data(), run.nl, noise)) &&
               (run.nr == 0 || flat_side(run.right.data(), run.nr, noise));
    // A side that counted nothing as far as the scan goes: the detector's
    // edge, where counts jump from nothing by a factor of twenty from
    // channel to channel.  (A gap of channels that counted nothing, beyond
    // which the scan goes on, leaves the point to the other side.)
    const std::size_t reach = 4 * kLoneCountSide;
    run.edge = (i > 0 && run.nl == 0 && i <= reach) || (run.j + 1 < n && run.nr == 0 && n - 1 - run.j <= reach);
    run.low = std::min(nb.y(run.i), nb.y(run.j));
    run.high_count = std::max(nb.y(run.i), nb.y(run.j));
    return true;
}

// What the sides of a high run allow in a scan whose peaks are a point or
// two wide: a side that falls away at once beyond its noise explains as
// much as the scan's other sharp peaks rise over such a side,
// kSharpRiseMargin times over, up to kSharpPeakFactor times it, as a very
// sharp reflection sampled at a coarse step on its own flanks; one point
// that falls away at once on both sides rises over each no further than
// the scan's other sharp peaks rise over the same side, kSideRiseMargin
// times over (a K-alpha2 lifts the high-angle side of them all alike).
// Otherwise kLoneCountFactor times the points beside it.
double sharp_allows(const Neighbourhood& nb, const Run& run, double top) {
    const Noise& noise = nb.counting();
    double allowed = kLoneCountFactor * top;
    double sharp = -1.0, at_once = 0.0;
    bool beyond_side = false;
    std::size_t falling = 0, side = 0;
    for (const auto& [v, m] : {std::pair{run.left.data(), run.nl}, std::pair{run.right.data(), run.nr}}) {
        if (m > 0) {
            allowed = std::max(allowed, kReachFactor * *std::max_element(v, v + m));
            if (falls_at_once(v, m, noise)) {
                if (sharp < 0.0) {
                    const double shown = nb.other_sharp_rise(run.i, run.j);
                    sharp = shown > 0.0 ? std::min(kSharpPeakFactor, kSharpRiseMargin * shown) : kSharpPeakFactor;
                }
                at_once = std::max(at_once, sharp * v[0]);
                ++falling;
                if (run.i == run.j) {
                    const double same = nb.other_sharp_side_rise(run.i, run.j, side);
                    beyond_side = beyond_side || (same > 0.0 && run.low > kSideRiseMargin * same * v[0]);
                }
            }
        }
        ++side;
    }
    if (!(run.i == run.j && falling == 2 && beyond_side)) allowed = std::max(allowed, at_once);
    return allowed;
}

// A high run is lone where it stands beyond its noise over the points beside
// it and higher than the shape of its sides lets a smooth profile reach (in
// a scan that shows the widths of its peaks: side_allows, beside_shoulder,
// beyond_widths; in one of very sharp reflections: sharp_allows), or, far
// from any reflection between flat sides, kStandFactor times as high.
bool high_is_lone(const Neighbourhood& nb, const Run& run, bool d_spacing,
                  std::span<const pointmod::POINT_TYPE> points) {
    const Noise& noise = nb.counting();
    const double top = run.nearest([](double a, double b) { return std::max(a, b); });
    if (run.edge || !(run.low - top > noise.noise(top))) return false;
    if (run.flat && run.low > kStandFactor * top) return true;
    if (run.flat_only) return false;
    const double width = nb.width_rise();
    if (width == 0.0) {
        const double allowed = sharp_allows(nb, run, top);
        return run.low > allowed;
    }
    const double shown = nb.shown_rise();
    double allowed = 0.0;
    if (run.nl > 0) allowed = std::max(allowed, side_allows(run.left.data(), run.nl, width, shown, noise));
    if (run.nr > 0) allowed = std::max(allowed, side_allows(run.right.data(), run.nr, width, shown, noise));
    if (run.low > allowed && run.low > allowed + noise.noise(allowed)) return true;
    if (run.i == run.j && run.nl > 0 && run.nr > 0 && beyond_widths(nb, run.i, run.left[0], run.right[0])) return true;
    // The shoulder on the low-angle side only: on the other a K-alpha2 makes one.
    if (run.i != run.j || run.nl == 0 || run.nr == 0) return false;
    const std::size_t i = run.i;
    const bool lowLeft = (points[i - 1].x < points[i].x) != d_spacing;
    const double floor = std::min(*std::min_element(run.left.data(), run.left.data() + run.nl),
                                  *std::min_element(run.right.data(), run.right.data() + run.nr));
    if (lowLeft && run.left[0] > run.right[0])
        return beside_shoulder(run.low, run.left.data(), run.nl, run.right[0], floor, noise);
    if (!lowLeft && run.right[0] > run.left[0])
        return beside_shoulder(run.low, run.right.data(), run.nr, run.left[0], floor, noise);
    return false;
}

// A low run is lone where it lies below half of the points beside it beyond
// their noise and no valley explains it: between two flanks, the lower of
// which rises away from it to a peak beyond, or stands level at a top of
// two near-equal points (where the lower flank falls away it is a point
// far below the slope it lies on, and where both do a point at the top of
// one peak; a first or last point has one flank, which must rise away from
// it); or, below every point of its sides kStandFactor times over and
// kDipSigmas of their median's noise, in a valley no profile makes (the
// background beneath two reflections is no lower than the lowest counts
// around them).
bool low_is_lone(const Neighbourhood& nb, const Run& run) {
    const Noise& noise = nb.counting();
    const double bottom = run.nearest([](double a, double b) { return std::min(a, b); });
    const bool lowerLeft = run.nl > 0 && (run.nr == 0 || run.left[0] <= run.right[0]);
    const bool flanked = (run.nl == 0 || spread(run.left.data(), run.nl, noise)) &&
                         (run.nr == 0 || spread(run.right.data(), run.nr, noise)) &&
                         (lowerLeft ? rises(run.left.data(), run.nl, noise) : rises(run.right.data(), run.nr, noise));
    std::array<double, 2 * kSide> around{};
    std::copy_n(run.left.begin(), run.nl, around.begin());
    std::copy_n(run.right.begin(), run.nr, around.begin() + std::ptrdiff_t(run.nl));
    const auto sides = around.begin() + std::ptrdiff_t(run.nl + run.nr);
    const double lowest = *std::min_element(around.begin(), sides);
    std::nth_element(around.begin(), around.begin() + std::ptrdiff_t((run.nl + run.nr) / 2), sides);
    const double level = around[(run.nl + run.nr) / 2];
    const double high = run.high_count;
    // Beside the detector's edge (a side that counted nothing as far as the
    // scan goes) counts rise from nothing: a first channel, or a first sum
    // of channels partly in the edge, counts little.
    return bottom > 0.0 && !run.edge &&
           ((kLowCountFactor * high < bottom && bottom - high > noise.noise(bottom) && !flanked) ||
            (kStandFactor * high < lowest && level - high > kDipSigmas * noise.sigma(level)));
}

// The lone count a run makes, as a warning quotes it: the points right
// beside it in the scan's units, the factor in counts.
LoneCount lone_count(const Neighbourhood& nb, const Run& run, std::span<const pointmod::POINT_TYPE> points) {
    LoneCount c{run.i, run.j - run.i + 1, run.high, false, 0.0f, 0.0};
    const double beside = run.high ? run.next_to([](double a, double b) { return std::max(a, b); })
                                   : run.next_to([](double a, double b) { return std::min(a, b); });
    c.beside = static_cast<float>(nb.written(beside));
    c.negative = !run.high && c.count == 1 && !nb.floored() && points[run.i].y < 0.0f;
    if (run.high)
        c.factor = beside > 0.0 ? run.low / beside : std::numeric_limits<double>::infinity();
    else
        c.factor = run.high_count > 0.0 ? beside / run.high_count : std::numeric_limits<double>::infinity();
    return c;
}

// A point that no ordinary test raises but that tops its neighbours beyond
// the scan's widths (beyond_widths), as a run of its own.
bool top_run(const Neighbourhood& nb, std::size_t i, Run& run) {
    if (i == 0 || i + 1 >= nb.size()) return false;
    const double v = nb.y(i), a = nb.y(i - 1), b = nb.y(i + 1);
    if (!(v > kTopSuspect * a && v > kTopSuspect * b && nb.tops_beyond_noise(v, std::max(a, b)))) return false;
    run.i = run.j = i;
    run.high = true;
    run.nl = nb.plain_side(i - 1, -1, kSide, run.left.data(), true);
    run.nr = nb.plain_side(i + 1, 1, kSide, run.right.data(), true);
    run.low = run.high_count = nb.y(i);
    return run.nl > 0 && run.nr > 0 && beyond_widths(nb, i, run.left[0], run.right[0]);
}

}  // namespace

LoneCounts lone_counts(std::span<const pointmod::POINT_TYPE> points, bool d_spacing) {
    LoneCounts found;
    const Neighbourhood nb(points);
    const std::size_t n = nb.size();
    const auto keep = [&](const Run& run) {
        const LoneCount c = lone_count(nb, run, points);
        if (found.first.size() < kLoneCountsNamed) found.first.push_back(c);
        ++found.total;
        found.points += c.count;
    };
    for (std::size_t i = nb.next_suspect(0); i < n; i = nb.next_suspect(i)) {
        // Raised points are judged by the shape of their sides only where
        // the scan shows the widths of its peaks, and elsewhere alone and
        // between flat sides only; a run is of points above, or of points
        // below.
        const Stand t = nb.stand(i);
        if (t == Stand::Plain) {
            if (Run run; top_run(nb, i, run)) keep(run);
            ++i;
            continue;
        }
        Run run;
        const bool widths = nb.width_rise() > 0.0;
        std::size_t next = i + 1;
        const Stand s = t == Stand::Raised ? (widths ? Stand::High : Stand::Plain) : t;
        if (find_run(nb, i, s, widths, run, next) &&
            (run.high ? high_is_lone(nb, run, d_spacing, points) : low_is_lone(nb, run)))
            keep(run);
        i = next;
    }
    return found;
}

void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err) {
    const bool d = r.abscissa_kind == datasetmod::kAbscissaDSpacing;
    const LoneCounts lone = lone_counts(r.points, d);
    if (lone.empty()) return;
    const std::string file(textutil::trim_both(name));
    // One lone count is said with what it may be; several under one line
    // that says so and how many there are, each named in short, so that
    // the count and the first of them fit the warning's length.
    // The points are counted as they are named: a pair is two.
    const bool one = lone.total == 1;
    std::size_t named = 0;
    for (const LoneCount& c : lone.first) named += c.count;
    if (!one)
        add_warning(err,
                    std::to_string(lone.points) +
                        " points stand far off the points beside them, beyond their counting noise: damage, or "
                        "very sharp reflections (" +
                        file + ")" +
                        (lone.total > lone.first.size() ? "; the first " + std::to_string(named) + " of them:" : ":"));
    for (const LoneCount& c : lone.first) {
        const std::size_t i = c.first;
        const int line = r.count_line ? r.count_line(i) : 0;
        const bool two = c.count == 2;
        const auto n = static_cast<long long>(c.count);
        const std::string factor = std::isfinite(c.factor) && c.factor < 1e7
                                       ? numfmt::fixed_text(c.factor, c.factor < 1000.0 ? 1 : 0) + " times"
                                       : "many times";
        std::string what = (line > 0 ? textutil::line_text(line) + ": the" : std::string("The")) +
                           (two ? " counts " + short_real(r.points[i].y) + " and " + short_real(r.points[i + 1].y) +
                                      " of points " + std::to_string(i + 1) + " and " + std::to_string(i + 2)
                                : " count " + short_real(r.points[i].y) + " of point " + std::to_string(i + 1)) +
                           (d ? " (d " : " (2theta ") + short_real(r.points[i].x) + ") ";
        const std::string them = textutil::agreeing(n, "it", "them");
        std::string why;
        if (c.high) {
            what += textutil::agreeing(n, "stands ", "stand ") + factor + " as high as the points beside " + them +
                    " (at most " + short_real(c.beside) + ")";
            why = std::string(textutil::agreeing(n, "it", "they")) +
                  " may be a very sharp reflection, or damage (a blank lost between two counts)";
        } else if (c.negative) {
            what += "is negative, below the points beside it (at least " + short_real(c.beside) + ")";
            why = "it may be damaged (a sign put before it)";
        } else {
            what += textutil::agreeing(n, "is ", "are ") + factor + " lower than the points beside " + them +
                    " (at least " + short_real(c.beside) + ")";
            why = two ? "they may be one count damaged (a blank put inside it)" : "it may be damaged (a digit lost)";
        }
        add_warning(err, one ? what + ", far beyond their counting noise: " + why + " (" + file + ")" : what);
    }
}

}  // namespace patternio
