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
// or a pair that stands off it is then measured against the points on each
// side that stand off nothing themselves (counts of 0 passed over: beside a
// high point they are a gap of channels that counted nothing, beyond which
// the scan goes on, and beside a low one the rest of a count a blank split).
//   High: more than kLoneCountFactor times the median and the points right
// beside it, or, in a scan that shows the widths of its peaks, more than
// kStandFactor times, and more than kLoneCountSigmas standard deviations
// (the square root of that count) above them.  It is lone where it stands
// higher, beyond that noise, than a smooth profile could rise there from
// either side: from the side's floor (its lowest point before it rises
// again), the rise of the point next to it above that floor (at least
// kRiseSigmas of its noise) times the rise per step that the side's own
// fall shows (a bell's rise shrinks toward its top) or that the narrowest
// peak of the scan allows (a Gaussian w points wide at half height stands
// at most 16^(1/w^2) times as high as a point one step off its top; w the
// narrowest width measured, over kWidthMargin for the sampling), kRiseSlack
// times over for other shapes; and no less than kReachFactor times the
// highest of the side's points.  A digit put into a count (11988 read as
// 119880), a blank lost between two counts ("735 763" read as 735763).
// The scan shows its widths when fewer than kSharpPeaksShown of its peaks
// are a point or two wide: the narrowest of those of kPeakSigmas noise or
// more measured at half height within kPeakReach points, or
// kUnmeasuredWidth points where none is measured; where it does not (a
// scan of very sharp reflections at a coarse step), a point is lone above
// kLoneCountFactor times the highest of the two nearest points on each
// side and a side that falls away at once beyond its noise explains it
// as far as the scan's other sharp peaks rise over such a side of theirs
// (their lower point over its nearest point), kSharpRiseMargin times over,
// and at most kSharpPeakFactor times that side; a single point both of
// whose sides fall away at once is explained so only where it rises over
// each no more than kSideRiseMargin times as far as the scan's other sharp
// peaks rise over the same side where it falls away at once (a K-alpha2
// lifts the high-angle side of every reflection of a scan alike, so that
// its tops rise less over that side).  Where the scan's peaks
// are measured, no side lets a profile rise more than they rise at their
// tops (each over the side it rises less over, in rises of its first
// point above its floor) kShownRiseMargin times over: a digit put in at
// the top of a reflection a point or two wide stands beyond what its
// peaks show.  There a point whose low-angle side falls away from a
// shoulder of its own beyond that shoulder's noise, with the shoulder's
// next point above the nearest point of the other side beyond its noise,
// is lone where it rises over that shoulder kShoulderStandFactor times as
// far as the shoulder stands above the lowest of both sides (real scans
// summed to a coarse step reach 1.97): one peak centred
// nearer the point than the shoulder puts that next point no higher than
// the other side's nearest (a digit put in on a flank beside a top; on
// the high-angle side a K-alpha2 makes such a shoulder, and is left
// alone).  A side that counted nothing as far as the walk reaches is
// a detector's edge, where counts jump from nothing by a factor of twenty
// from channel to channel, and explains it.
//   Low: less than 1/kLowCountFactor of the lowest of those and more than
// kLoneCountSigmas of its standard deviations below it: a digit lost (4844
// read as 844), a blank put inside a count ("3 478"), a sign put before
// it.  A count of 0 is no digit lost (a channel that counted nothing) and
// is not looked at.  A point between two sides that both spread beyond
// their noise, the lower of which rises away from it beyond its noise, or
// stands level (its second point no more than that or kLevelTop of it
// lower, its third below half of it: a narrow top of two near-equal
// points, as a K-alpha2's at a coarse step), is explained by them: the
// valley between two close peaks, or between a K-alpha1 and its K-alpha2.  Where the lower side falls away the
// point lies far below a slope, and where both do at the top of one peak:
// it is judged.  A first or last point is explained by its one side rising
// away.
// The factors keep every measured scan of the shared data and the samples
// clear of new warnings, and the same scans summed to 2 to 16 times their
// step.
inline constexpr double kLoneCountFactor = 10.0;
inline constexpr double kLowCountFactor = 2.0;
inline constexpr double kLoneCountSigmas = 10.0;
inline constexpr double kSharpPeakFactor = 100.0;
inline constexpr double kSharpRiseMargin = 8.0;
inline constexpr double kSideRiseMargin = 5.0;
inline constexpr double kShownRiseMargin = 3.0;
inline constexpr double kStandFactor = 4.0;
inline constexpr double kShoulderStandFactor = 2.5;
inline constexpr double kRiseSigmas = 3.0;
inline constexpr double kRiseSlack = 3.5;
inline constexpr double kReachFactor = 1.5;
inline constexpr double kPeakSigmas = 20.0;
inline constexpr std::size_t kPeakReach = 32;
inline constexpr double kWidthMargin = 1.5;
inline constexpr double kUnmeasuredWidth = 2.0;
inline constexpr std::size_t kSharpPeaksShown = 2;
inline constexpr double kLevelTop = 0.1;
inline constexpr std::size_t kLoneCountSide = 4;
inline constexpr std::size_t kLoneCountNear = 2;
// The noise above is that of counts as measured, the square root of the
// count; a scan whose points scatter less (counts divided down: per second,
// per cent, normalised) is judged by the scatter they show: its standard
// deviations are scaled by kScatterMargin times the median step between
// neighbours over the square root of their mean (up to kScatterPairs
// pairs spread over the scan, both counted; a step of 0 taken as the least
// one that is not) over kCountScatter, the median that has for counts, and
// never above 1.  The sides of a point are flat where their points lie
// within kFlatSigmas standard deviations of each other: between flat sides
// (a side that counted nothing left out) a point far from any reflection
// is lone more than kStandFactor times above the nearest two points on
// each side and kLoneCountSigmas of their standard deviations, or
// kStandFactor times below them and kDipSigmas of theirs, whatever the
// width of the scan's peaks (a reflection lifts its neighbours).  A side
// that counted nothing within the walk is the detector's edge only where
// the scan ends within the walk; a gap that the scan goes on after leaves
// the point to the other side.
inline constexpr std::size_t kScatterPairs = 4096;
inline constexpr std::size_t kScatterPairsLeast = 16;
inline constexpr double kScatterMargin = 2.0;
inline constexpr double kCountScatter = 0.954;
inline constexpr double kFlatSigmas = 4.0;
inline constexpr double kDipSigmas = 5.0;
struct LoneCount {
    std::size_t first = 0;  // its first point (0-based)
    std::size_t count = 1;  // 1 or 2 points
    bool high = true;       // above the points beside it, or below them
    float beside = 0.0f;    // the highest (high) or lowest (low) of the points beside it
    double factor = 0.0;    // how many times as high as `beside`, or as low (infinite for a count below 0)
};
// The lone counts of a pattern: the first kLoneCountsNamed, in order, how
// many there are in all, and how many points they hold (the points of one
// are in no other).
inline constexpr std::size_t kLoneCountsNamed = 3;
struct LoneCounts {
    std::vector<LoneCount> first;
    std::size_t total = 0;
    std::size_t points = 0;
    bool empty() const { return total == 0; }
};
LoneCounts lone_counts(std::span<const pointmod::POINT_TYPE> points, bool d_spacing = false);
// Warns of the lone counts of the points read, naming the line r.count_line
// gives for a point (0: not known) and the values; the pattern is read.
// Several are said under a line that gives the number of their points,
// the first kLoneCountsNamed named.  The dispatch runs it on every reader's result.
void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err);

// A missing row: where every step of an equally spaced column scan but a
// few equals the scan's step to the digits the file writes (the 2theta
// words of its rows, r.abscissae_as_written, in units of their last
// decimal: each written value its own rounding, so that the steps are a
// unit apart at most), each of those few that is a multiple of it is said
// with its lines and 2theta, as rows that may be missing: one in a
// sentence, several under a line that counts them, up to kLoneCountsNamed
// named in short.  A step of 0 (a row given twice) is passed over.  `text`
// is the text read, where r.count_line's lines stand.
void warn_missing_rows(const PatternReadResult& r, std::string_view text, std::string_view name,
                       errormod::ERROR_TYPE& err);

}  // namespace patternio
