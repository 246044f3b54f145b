// Lone counts: points that stand far off the points beside them (result_checks.hpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

std::vector<LoneCount> lone_counts(std::span<const pointmod::POINT_TYPE> points) {
    std::vector<LoneCount> found;
    const std::size_t n = points.size();
    // In double: a count near the largest real gives no infinite step.
    const auto y = [&points](std::size_t i) { return double(points[i].y); };
    std::size_t free = 1;  // the first point in no lone count yet
    for (std::size_t i = 1; i + 1 < n; ++i)
        // Two points first: a blank put inside a count makes two low ones,
        // the first of which is also low beside the second.
        for (const std::size_t w : {std::size_t(2), std::size_t(1)}) {
            if (i < free) break;
            if (i + w >= n) continue;
            const std::size_t j = i + w - 1;  // the run's last point
            // The two points on each side where the pattern has them.
            double top = std::max(y(i - 1), y(j + 1)), bottom = std::min(y(i - 1), y(j + 1));
            for (const std::size_t k : {i >= 2 ? i - 2 : i - 1, j + 2 < n ? j + 2 : j + 1}) {
                top = std::max(top, y(k));
                bottom = std::min(bottom, y(k));
            }
            const double low = w == 1 ? y(i) : std::min(y(i), y(j)), high = w == 1 ? y(i) : std::max(y(i), y(j));
            LoneCount c{i, w, true, 0.0f, 0.0};
            if (low > top && low - top > kLoneCountSigmas * std::sqrt(std::max(top, 1.0)) &&
                low > kLoneCountFactor * top) {
                c.beside = static_cast<float>(top);
                c.factor = top > 0.0 ? low / top : std::numeric_limits<double>::infinity();
            } else if (high > 0.0 && high < bottom && bottom - high > kLoneCountSigmas * std::sqrt(bottom) &&
                       bottom > kLowCountFactor * high) {
                c.high = false;
                c.beside = static_cast<float>(bottom);
                c.factor = bottom / high;
            } else {
                continue;
            }
            found.push_back(c);
            free = j + 1;
        }
    return found;
}

void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err) {
    const std::vector<LoneCount> lone = lone_counts(r.points);
    constexpr std::size_t kNamed = 3;  // lone counts named one by one
    const bool d = r.abscissa_kind == datasetmod::kAbscissaDSpacing;
    const std::string file(textutil::trim_both(name));
    for (std::size_t k = 0; k < std::min(lone.size(), kNamed); ++k) {
        const LoneCount& c = lone[k];
        const std::size_t i = c.first;
        const int line = r.count_line ? r.count_line(i) : 0;
        const bool two = c.count == 2;
        char times[32];
        std::snprintf(times, sizeof times, c.factor < 1000.0 ? "%.1f times" : "%.0f times", c.factor);
        const std::string factor = std::isfinite(c.factor) && c.factor < 1e7 ? times : "many times";
        std::string what = (line > 0 ? "Line " + std::to_string(line) + ": the" : std::string("The")) +
                           (two ? " counts " + short_real(r.points[i].y) + " and " + short_real(r.points[i + 1].y) +
                                      " of points " + std::to_string(i + 1) + " and " + std::to_string(i + 2)
                                : " count " + short_real(r.points[i].y) + " of point " + std::to_string(i + 1)) +
                           (d ? " (d " : " (2theta ") + short_real(r.points[i].x) + ") ";
        const std::string them = two ? "them" : "it";
        if (c.high)
            what += (two ? "stand " : "stands ") + factor + " as high as the points beside " + them + " (at most " +
                    short_real(c.beside) + "), far beyond their counting noise: " + (two ? "they" : "it") +
                    " may be a very sharp reflection, or damage (a blank lost between two counts)";
        else
            what +=
                (two ? "are " : "is ") + factor + " lower than the points beside " + them + " (at least " +
                short_real(c.beside) + "), far beyond their counting noise: " +
                (two ? "they may be one count damaged (a blank put inside it)" : "it may be damaged (a digit lost)");
        add_warning(err, what + " (" + file + ")");
    }
    if (lone.size() > kNamed)
        add_warning(err, std::to_string(lone.size() - kNamed) + " more point" + (lone.size() - kNamed == 1 ? "" : "s") +
                             " stand so far from the points beside them (" + file + ")");
}

}  // namespace patternio
