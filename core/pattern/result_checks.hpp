// The checks every reader's result passes, whatever its format: the
// values a pattern must have, and the lone counts that are said.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/util/errormod.hpp"
#include "core/util/pointmod.hpp"

namespace patternio {

struct PatternReadResult;

// Stated wavelengths outside this range (A) are no radiation a
// diffractometer uses: the file is refused rather than read with them.
inline constexpr float kMinWavelength = 0.01f;
inline constexpr float kMaxWavelength = 20.0f;

// The checks every reader's result passes: finite abscissae and
// intensities, a positive step, stated wavelengths in the range above.
// Sets the error naming the fault and the file; false when one is set.
bool check_pattern_result(const PatternReadResult& r, std::string_view file, errormod::ERROR_TYPE& err);

// Lone counts: one point, or two side by side, that stand far off their
// neighbourhood where counting noise cannot explain the step.  Each point
// is judged against the median of the kLoneCountSide points on each side
// of it (itself left out; the first and last points against their one
// side), so that one damaged neighbour does not hide another, and a point
// or a pair that stands off it is then measured against the kLoneCountNear
// nearest points on each side that stand off nothing themselves.
//   High: more than kLoneCountFactor times as high as the highest of those
// and more than kLoneCountSigmas standard deviations (the square root of
// that count) above it: a blank lost between two counts ("735 763" read as
// 735763).  A side that falls away from it at once beyond its counting
// noise explains it when it stands less than kSharpPeakFactor times as
// high as that side: a very sharp reflection sampled at a coarse step on
// its own flanks (its tails hold a few hundredths of it even where the
// step is four times its width).  So does a side that holds a count of 0
// or less: a detector's edge, where counts jump from nothing by a factor
// of twenty from channel to channel, is no flat background.
//   Low: less than 1/kLowCountFactor of the lowest of those and more than
// kLoneCountSigmas of its standard deviations below it: a digit lost (4844
// read as 844), a blank put inside a count ("3 478"), a sign put before
// it.  A count of 0 is no digit lost (a channel that counted nothing) and
// is not looked at.  A point between two sides that both spread beyond
// their noise, the lower of which rises away from it beyond its noise, is
// explained by them: the valley between two close peaks, or between a
// K-alpha1 and its K-alpha2.  Where the lower side falls away the point
// lies far below a slope, and where both do at the top of one peak: it is
// judged.  A first or last point is explained by its one side rising away.
// The factors keep every measured scan of the shared data and the samples
// clear, and the same scans summed to 2, 4 and 8 times their step.
inline constexpr double kLoneCountFactor = 10.0;
inline constexpr double kLowCountFactor = 2.0;
inline constexpr double kLoneCountSigmas = 10.0;
inline constexpr double kSharpPeakFactor = 100.0;
inline constexpr std::size_t kLoneCountSide = 4;
inline constexpr std::size_t kLoneCountNear = 2;
struct LoneCount {
    std::size_t first = 0;  // its first point (0-based)
    std::size_t count = 1;  // 1 or 2 points
    bool high = true;       // above the points beside it, or below them
    float beside = 0.0f;    // the highest (high) or lowest (low) of the points beside it
    double factor = 0.0;    // how many times as high as `beside`, or as low (infinite for a count below 0)
};
// The lone counts of a pattern: the first kLoneCountsNamed, in order, and
// how many there are in all (the points of one are in no other).
inline constexpr std::size_t kLoneCountsNamed = 3;
struct LoneCounts {
    std::vector<LoneCount> first;
    std::size_t total = 0;
    bool empty() const { return total == 0; }
};
LoneCounts lone_counts(std::span<const pointmod::POINT_TYPE> points);
// Warns of the lone counts of the points read, naming the line r.count_line
// gives for a point (0: not known) and the values; the pattern is read.
// Several are said under a line that gives their number, the first
// kLoneCountsNamed named.  The dispatch runs it on every reader's result.
void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err);

// A missing row: where every step of an equally spaced column scan (the
// points' 2theta as written, r.abscissae_as_written) but a few equals the
// scan's step to the digits the file writes, each of those few that is a
// multiple of it (up to kLoneCountsNamed named, the rest counted) is said
// with its lines and 2theta, as rows that may be missing.  `text` is the
// text read, where r.count_line's lines stand.
void warn_missing_rows(const PatternReadResult& r, std::string_view text, std::string_view name,
                       errormod::ERROR_TYPE& err);

}  // namespace patternio
