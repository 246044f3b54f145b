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

// Lone counts: one point, or two side by side, that stand far off the two
// points on each side of them, where counting noise cannot explain the
// step.  High: above all four, more than kLoneCountFactor times as high as
// the highest of them and more than kLoneCountSigmas standard deviations
// (the square root of that count) above it: a blank lost between two
// counts ("735 763" read as 735763), or a very sharp reflection sampled at
// a coarse step.  Low: below all four, less than 1/kLowCountFactor of the
// lowest of them and more than kLoneCountSigmas of its standard deviations
// below it: a digit lost (4844 read as 844), or a blank put inside a count
// ("3 478").  A count of 0 or less is no digit lost (a channel that counted
// nothing) and is not looked at.  The four points keep a detector's edge
// clear, where counts jump by a factor of twenty from channel to channel.
// The factors keep every measured scan of the shared data and the samples
// clear: the highest stands 2.4 times as high as the points beside it, the
// lowest at 1/4.1 of them but 7 standard deviations only, or 16.5 standard
// deviations below them at 1/1.4.
inline constexpr double kLoneCountFactor = 10.0;
inline constexpr double kLowCountFactor = 2.0;
inline constexpr double kLoneCountSigmas = 10.0;
struct LoneCount {
    std::size_t first = 0;  // its first point (0-based)
    std::size_t count = 1;  // 1 or 2 points
    bool high = true;       // above the points beside it, or below them
    float beside = 0.0f;    // the highest (high) or lowest (low) of the points beside it
    double factor = 0.0;    // how many times as high as `beside`, or as low
};
// Every lone count of the points, in order; the points of one are in no other.
std::vector<LoneCount> lone_counts(std::span<const pointmod::POINT_TYPE> points);
// Warns of the lone counts of the points read, naming the line r.count_line
// gives for a point (0: not known) and the values; the pattern is read.
// The dispatch runs it on every reader's result.
void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err);

}  // namespace patternio
