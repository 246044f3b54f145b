// Lone counts: points that stand far off the points beside them (result_checks.hpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

namespace {

enum class Stand { Plain, High, Low };

// kLoneCountSigmas standard deviations of a count.
double noise(double count) { return kLoneCountSigmas * std::sqrt(std::max(count, 1.0)); }

// How each point stands beside its neighbourhood.  In double: a count near
// the largest real gives no infinite step.
class Neighbourhood {
public:
    explicit Neighbourhood(std::span<const pointmod::POINT_TYPE> points) : p_(points), n_(points.size()) {
        seen_.fill({std::size_t(-1), Stand::Plain});
    }
    std::size_t size() const { return n_; }
    double y(std::size_t i) const { return double(p_[i].y); }

    // The first point from i on that may stand off the points beside it:
    // the test the judgement starts with, alone and in one pass, as no
    // point of most scans passes it (the first and last points are always
    // judged); the size when none does.
    std::size_t next_suspect(std::size_t i) const {
        if (i == 0 || n_ < 3 || i + 1 >= n_) return i;  // the first or last point, or past it
        const pointmod::POINT_TYPE* p = p_.data();
        double a = p[i - 1].y, v = p[i].y;
        for (; i + 1 < n_; ++i) {
            const double b = p[i + 1].y;
            if (v > kLoneCountFactor * std::min(a, b) || kLowCountFactor * v < std::max(a, b)) return i;
            a = v;
            v = b;
        }
        return i;  // the last point
    }

    // How point i stands, each point worked out once while the scan passes
    // it: the few points around it are asked again and again.
    Stand stand(std::size_t i) const {
        auto& [at, how] = seen_[i % seen_.size()];
        if (at != i) {
            at = i;
            how = judge(i);
        }
        return how;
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
            if (stand(i) == Stand::Plain && (!counted || y(i) > 0.0)) out[got++] = y(i);
            i = step > 0 ? i + 1 : i - 1;
        }
        return got;
    }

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
        if (v > kLoneCountFactor * lo && v - lo > noise(lo)) {
            m = median(i);
            if (v > kLoneCountFactor * m && v - m > noise(m)) return Stand::High;
        }
        if (v != 0.0 && hi > 0.0 && kLowCountFactor * v < hi && hi - v > noise(hi)) {
            if (m < 0.0) m = median(i);
            if (m > 0.0 && kLowCountFactor * v < m && m - v > noise(m)) return Stand::Low;
        }
        return Stand::Plain;
    }

    // The median of the kLoneCountSide points on each side of i, i left out.
    double median(std::size_t i) const {
        std::array<double, 2 * kLoneCountSide> v{};
        std::size_t c = 0;
        for (std::size_t k = i > kLoneCountSide ? i - kLoneCountSide : 0; k < i; ++k) v[c++] = y(k);
        for (std::size_t k = i + 1; k < n_ && k <= i + kLoneCountSide; ++k) v[c++] = y(k);
        const auto mid = v.begin() + std::ptrdiff_t(c / 2);
        std::nth_element(v.begin(), mid, v.begin() + std::ptrdiff_t(c));
        if (c % 2 == 1) return *mid;
        return 0.5 * (*mid + *std::max_element(v.begin(), mid));
    }

    std::span<const pointmod::POINT_TYPE> p_;
    std::size_t n_;
    // The stands last worked out, by point modulo the size: wider than the
    // points a run and its sides reach.
    mutable std::array<std::pair<std::size_t, Stand>, 128> seen_;
};

// A side whose points spread beyond their counting noise: no flat
// background but the flank of a reflection.
bool spread(const double* v, std::size_t n) {
    if (n < 2) return false;
    const auto [lo, hi] = std::minmax_element(v, v + n);
    return *hi - *lo > noise(*hi);
}

// A side that rises away from the point beside it, by more than twice
// that point's counting noise: the point stands between it and a peak.
bool rises(const double* v, std::size_t n) {
    return n >= 2 && *std::max_element(v + 1, v + n) - v[0] > 2.0 * std::sqrt(std::max(v[0], 1.0));
}

bool holds_nothing(const double* v, std::size_t n) {
    return std::any_of(v, v + n, [](double c) { return c <= 0.0; });
}

}  // namespace

LoneCounts lone_counts(std::span<const pointmod::POINT_TYPE> points) {
    LoneCounts found;
    const Neighbourhood nb(points);
    const std::size_t n = nb.size();
    constexpr std::size_t kSide = kLoneCountSide + 1;
    for (std::size_t i = nb.next_suspect(0); i < n; i = nb.next_suspect(i)) {
        const Stand s = nb.stand(i);
        if (s == Stand::Plain) {
            ++i;
            continue;
        }
        std::size_t j = i;  // the run's last point
        while (j + 1 < n && nb.stand(j + 1) == s) ++j;
        const std::size_t next = j + 1;
        // Three points or more off their neighbourhood are a feature of
        // the pattern, not lone counts.
        if (j - i >= 2) {
            i = next;
            continue;
        }
        std::array<double, kSide> left{}, right{};
        const bool below = s == Stand::Low;
        const std::size_t nl = i > 0 ? nb.plain_side(i - 1, -1, kSide, left.data(), below) : 0;
        const std::size_t nr = nb.plain_side(j + 1, 1, kSide, right.data(), below);
        const std::size_t near_left = std::min(nl, kLoneCountNear), near_right = std::min(nr, kLoneCountNear);
        if (near_left + near_right == 0) {
            i = next;
            continue;
        }
        const auto nearest = [&](auto pick) {
            double v = near_left > 0 ? left[0] : right[0];
            for (std::size_t k = 0; k < near_left; ++k) v = pick(v, left[k]);
            for (std::size_t k = 0; k < near_right; ++k) v = pick(v, right[k]);
            return v;
        };
        const double low = std::min(nb.y(i), nb.y(j)), high = std::max(nb.y(i), nb.y(j));
        LoneCount c{i, j - i + 1, s == Stand::High, 0.0f, 0.0};
        bool lone = false;
        if (c.high) {
            const double top = nearest([](double a, double b) { return std::max(a, b); });
            // A side that holds nothing, or that falls away from it at once
            // beyond its noise, explains it: a detector's edge, or the
            // flank of a very sharp reflection, whose tails stand no lower
            // than 1/kSharpPeakFactor of it.
            const auto flank = [low](const double* v, std::size_t m) {
                return holds_nothing(v, m) || (m >= 2 && v[0] - v[1] > noise(v[0]) && low < kSharpPeakFactor * v[0]);
            };
            lone = low > kLoneCountFactor * top && low - top > noise(top) && !flank(left.data(), nl) &&
                   !flank(right.data(), nr);
            c.beside = static_cast<float>(top);
            c.factor = top > 0.0 ? low / top : std::numeric_limits<double>::infinity();
        } else {
            const double bottom = nearest([](double a, double b) { return std::min(a, b); });
            // Between two flanks, the lower of which rises away from it to
            // a peak beyond: a valley (where the lower flank falls away it
            // is a point far below the slope it lies on, and where both do
            // a point at the top of one peak).  A first or last point has
            // one flank, which must rise away from it.
            const bool lowerLeft = nl > 0 && (nr == 0 || left[0] <= right[0]);
            const bool flanked = (nl == 0 || spread(left.data(), nl)) && (nr == 0 || spread(right.data(), nr)) &&
                                 (lowerLeft ? rises(left.data(), nl) : rises(right.data(), nr));
            lone = bottom > 0.0 && kLowCountFactor * high < bottom && bottom - high > noise(bottom) && !flanked;
            c.beside = static_cast<float>(bottom);
            c.factor = high > 0.0 ? bottom / high : std::numeric_limits<double>::infinity();
        }
        if (lone) {
            if (found.first.size() < kLoneCountsNamed) found.first.push_back(c);
            ++found.total;
        }
        i = next;
    }
    return found;
}

void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err) {
    const LoneCounts lone = lone_counts(r.points);
    if (lone.empty()) return;
    const bool d = r.abscissa_kind == datasetmod::kAbscissaDSpacing;
    const std::string file(textutil::trim_both(name));
    // One lone count is said with what it may be; several under one line
    // that says so and how many there are, each named in short, so that
    // the count and the first of them fit the warning's length.
    const bool one = lone.total == 1;
    if (!one)
        add_warning(err, std::to_string(lone.total) +
                             " points stand far off the points beside them, beyond their counting noise: damage, or "
                             "very sharp reflections (" +
                             file + ")" + (lone.total > lone.first.size() ? "; the first three:" : ":"));
    for (const LoneCount& c : lone.first) {
        const std::size_t i = c.first;
        const int line = r.count_line ? r.count_line(i) : 0;
        const bool two = c.count == 2;
        const std::string factor = std::isfinite(c.factor) && c.factor < 1e7
                                       ? numfmt::fixed_text(c.factor, c.factor < 1000.0 ? 1 : 0) + " times"
                                       : "many times";
        std::string what = (line > 0 ? textutil::line_text(line) + ": the" : std::string("The")) +
                           (two ? " counts " + short_real(r.points[i].y) + " and " + short_real(r.points[i + 1].y) +
                                      " of points " + std::to_string(i + 1) + " and " + std::to_string(i + 2)
                                : " count " + short_real(r.points[i].y) + " of point " + std::to_string(i + 1)) +
                           (d ? " (d " : " (2theta ") + short_real(r.points[i].x) + ") ";
        const std::string them = two ? "them" : "it";
        std::string why;
        if (c.high) {
            what += (two ? "stand " : "stands ") + factor + " as high as the points beside " + them + " (at most " +
                    short_real(c.beside) + ")";
            why = std::string(two ? "they" : "it") +
                  " may be a very sharp reflection, or damage (a blank lost between two counts)";
        } else if (!two && r.points[i].y < 0.0f) {
            what += "is negative, below the points beside it (at least " + short_real(c.beside) + ")";
            why = "it may be damaged (a sign put before it)";
        } else {
            what += (two ? "are " : "is ") + factor + " lower than the points beside " + them + " (at least " +
                    short_real(c.beside) + ")";
            why = two ? "they may be one count damaged (a blank put inside it)" : "it may be damaged (a digit lost)";
        }
        add_warning(err, one ? what + ", far beyond their counting noise: " + why + " (" + file + ")" : what);
    }
}

}  // namespace patternio
