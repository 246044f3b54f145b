// Lone counts: one point, or two side by side, that stand far off their
// neighbourhood where the scan's own noise cannot explain the step.  High:
// a digit put into a count (11988 read as 119880), a blank lost between two
// counts ("735 763" read as 735763).  Low: a digit lost (4844 read as 844),
// a blank put inside a count ("3 478"), a sign put before it.
//
// Each count is judged in the units of counts as measured: the scan's own
// scatter gives a gain and a floor (a value of the scan is floor + gain
// times a count), so that a scan scaled, normalised, divided down, summed,
// thinned or with its background taken off is judged as the counts it was
// made from.  Each point is judged against the median of the points around
// it, itself left out, and then against the points on each side that stand
// off nothing themselves: so that one damaged neighbour does not hide
// another.  A first or last point has one side, and is judged by what that
// side says.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/util/errormod.hpp"
#include "core/util/pointmod.hpp"

namespace patternio {

struct PatternReadResult;

// Where a point stands off its neighbourhood.
// More than this many times the median around it and the points right beside
// it is high whatever the shape of the scan: no reflection of a measured scan
// rises tenfold in one step over its neighbours and its neighbourhood alike.
inline constexpr double kLoneCountFactor = 10.0;
// Below half of the points beside it and of the median around it is low: a
// digit lost leaves less than half of a count (19 read as 9 at the least);
// the valleys between reflections are told by their flanks.
inline constexpr double kLowCountFactor = 2.0;
// A step is damage only this many standard deviations of its noise beyond
// what the shape of the scan allows: beyond chance in a scan of millions of
// points, and beyond a noise its own scatter shows a few times too low.
inline constexpr double kLoneCountSigmas = 10.0;
// More than this many times the points beside it and the median around it a
// point is raised: judged by the widths of the scan's peaks where it shows
// them, and between flat sides.
inline constexpr double kStandFactor = 4.0;
// The points on each side of a point whose median it is judged against.
inline constexpr std::size_t kLoneCountSide = 4;
// The points on each side nearest a run whose extremes it is measured against.
inline constexpr std::size_t kLoneCountNear = 2;
// The lone counts named in a warning; the rest are counted.
inline constexpr std::size_t kLoneCountsNamed = 3;

// The scan's noise.
// The median step between neighbours over the square root of their mean,
// for counts as measured (the median of |N(0, 2)|).
inline constexpr double kCountScatter = 0.954;
// Neighbour pairs spread over the scan whose steps give its scatter, and the
// fewest that say anything.
inline constexpr std::size_t kScatterPairs = 4096;
inline constexpr std::size_t kScatterPairsLeast = 16;
// A scan that scatters less than counts do (counts smoothed or divided down
// and rounded) is judged with up to this many times the noise its scatter
// shows, and never less than that of counts.
inline constexpr double kScatterMargin = 2.0;
// A scan whose values are whole multiples of one unit (counts, their sums,
// counts scaled and written to the digits that keep them whole) is judged
// in counts of that unit; the unit is none below this share of the median
// value (the rounding of values written to any digits).
inline constexpr double kGridLeast = 1e-5;
// The unit is found in this many stretches of the values, and holds where
// it divides the units of all but one; this many values off it are damage.
inline constexpr std::size_t kUnitBlocks = 8;
inline constexpr std::size_t kUnitOff = 2;
// A scan of no such unit that scatters more than this many times as much as
// counts do is judged with the noise it shows: counts normalised.  The
// slopes of peaks among the steps make counts as measured show up to 1.5,
// and counts summed to a coarse step far more, but those are whole counts
// and judged by their unit.
inline constexpr double kMoreScatter = 1.3;
// A scan of which at least this share of the points lies below 0 has a
// floor: its background was taken off (residuals about zero).  Counts as
// measured lie below 0 nowhere but where damaged.
inline constexpr double kFloorShare = 0.01;
// The lowest share of the neighbour pairs, by their mean, whose steps give
// the scatter of a floored scan's background.
inline constexpr double kBackgroundShare = 0.4;
// Pairs that stand this many standard deviations of the background above
// it show how the noise grows with the counts (the gain).
inline constexpr double kGainSigmas = 20.0;
// The floor lies this many standard deviations of the background below it
// or further (the gain no more than the background's scatter over this):
// slopes of peaks among the pairs raise the gain, and a floor close under
// the background would make each low count of its noise a count lost and
// each step of its edge a fall by many times.
inline constexpr double kFloorSigmas = 30.0;
// The counts a floored scan's background is taken as where no pair stands
// high enough to show its gain.
inline constexpr double kFloorCounts = 100.0;

// The shape of the scan's peaks.
// A peak is measured at half height where it stands this many standard
// deviations above its floor within kPeakReach points on each side.
inline constexpr double kPeakSigmas = 20.0;
inline constexpr std::size_t kPeakReach = 32;
// The narrowest width measured, divided by this for the sampling: a top
// between two points reads wider than one on a point.
inline constexpr double kWidthMargin = 1.5;
// The width taken where no peak is measured (too broad or too low).
inline constexpr double kUnmeasuredWidth = 2.0;
// A scan that shows this many peaks a point or two wide shows no widths: very
// sharp reflections at a coarse step.
inline constexpr std::size_t kSharpPeaksShown = 2;
// A top stands over its higher neighbour (both above their floor) no more
// than a bell as wide as the narrowest of the scan's other peaks allows
// (16^(1/w^2) for w points at half height, the most of a bell sampled
// anywhere), this many times over: a Lorentzian as wide rises up to 1.06
// times as far at three points, and less at fewer.
inline constexpr double kTopMargin = 1.15;
// The narrowest width measured, divided by this where a top is judged by
// it: a bell sampled half a step off its top reads up to 1.17 times as
// wide as one sampled on it (at two points wide).
inline constexpr double kTopWidthMargin = 1.2;
// Tops are judged so where the scan's other peaks are this many points wide
// or more: narrower ones, sampled at a coarse step, read widths from two or
// three points.
inline constexpr double kTopWidthLeast = 1.5;
// ... and where it measures at least this many peaks besides the one judged.
inline constexpr std::size_t kTopPeaksMeasured = 3;
// A point may be such a top only where it stands this many times over both
// neighbours: the cheap test every point passes through.
inline constexpr double kTopSuspect = 1.25;

// The rise a side allows a smooth profile.
// The rise of the first point of a side above its floor is taken as at
// least this many standard deviations of its noise.
inline constexpr double kRiseSigmas = 3.0;
// A bell's rise from the narrowest width, this many times over for the tails
// of other shapes.
inline constexpr double kRiseSlack = 3.5;
// A side's highest point may be reached this many times over.
inline constexpr double kReachFactor = 1.5;
// No side lets a profile rise more than the scan's measured peaks rise at
// their tops, this many times over.
inline constexpr double kShownRiseMargin = 3.0;
// A point beside a shoulder on its low-angle side is lone where it rises
// over the shoulder this many times as far as the shoulder stands above the
// lowest of both sides (real scans summed to a coarse step reach 1.97).
inline constexpr double kShoulderStandFactor = 2.5;

// Scans of very sharp reflections (no widths shown).
// A side that falls away at once explains as much as the scan's other sharp
// peaks rise over such a side, this many times over ...
inline constexpr double kSharpRiseMargin = 8.0;
// ... and at most this many times that side.
inline constexpr double kSharpPeakFactor = 100.0;
// A single point both of whose sides fall away at once rises over each no
// more than this many times as far as the other sharp peaks rise over the
// same side (a K-alpha2 lifts the high-angle side of them all alike).
inline constexpr double kSideRiseMargin = 5.0;

// Valleys and flat sides.
// A side whose second point falls below its first by no more than this
// share of it, and whose third stands below half of it, is a narrow top of
// two near-equal points (a K-alpha2 at a coarse step).
inline constexpr double kLevelTop = 0.1;
// Sides whose points lie within this many standard deviations of each other
// are flat: background no profile lifts.
inline constexpr double kFlatSigmas = 4.0;
// Between flat sides a point kStandFactor times below them and this many
// standard deviations of their median's noise is a valley no profile makes.
inline constexpr double kDipSigmas = 5.0;

struct LoneCount {
    std::size_t first = 0;  // its first point (0-based)
    std::size_t count = 1;  // 1 or 2 points
    bool high = true;       // above the points beside it, or below them
    bool negative = false;  // a count below 0 in a scan that has no floor
    float beside = 0.0f;    // the highest (high) or lowest (low) of the points right beside it, as written
    double factor = 0.0;    // how many times as high as `beside`, or as low, in counts (infinite: no count beside)
};
// The lone counts of a pattern: the first kLoneCountsNamed, in order, how
// many there are in all, and how many points they hold (the points of one
// are in no other).
struct LoneCounts {
    std::vector<LoneCount> first;
    std::size_t total = 0;
    std::size_t points = 0;
    bool empty() const { return total == 0; }
};
// `d_spacing`: the abscissae are d-spacings (the low-angle side is the
// high-d one).
LoneCounts lone_counts(std::span<const pointmod::POINT_TYPE> points, bool d_spacing = false);

// Warns of the lone counts of the points read, naming the line r.count_line
// gives for a point (0: not known) and the values; the pattern is read.
// Several are said under a line that gives the number of their points,
// the first kLoneCountsNamed named.  The dispatch runs it on every reader's result.
void warn_lone_count(const PatternReadResult& r, std::string_view name, errormod::ERROR_TYPE& err);

}  // namespace patternio
