// Figure of merit of one reference card against the observed peaks of a
// pattern.  The core's C entry compute_figure_of_merit (bridge) reads the
// current pattern and calls fommod::compute_figure_of_merit; the residual
// search calls it directly with the pattern view its core access hands out,
// and the search-match scores its many cards through a PatternScorer.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace fommod {

/// What the score reads of the current pattern: its stored 2θ limits and its
/// ascending 2θ and (net) intensity arrays, single precision.
struct PatternView {
    float firstTwoTheta = 0;
    float lastTwoTheta = 0;
    const float* twoTheta = nullptr;
    const float* intensity = nullptr;
    int npoints = 0;
};

/// Scores n card lines (2θ in degrees, relative intensities) against nobs
/// observed peaks (ascending 2θ, working intensities) and the current
/// pattern.  Writes the figure of merit (0..1), its position and intensity
/// parts and the scale of the card intensities; all zero when no line falls
/// in the pattern's range or none matches.  Single precision inside, like
/// the core; keeps work arrays between calls, one set per thread.
void compute_figure_of_merit(const double* cardTwoTheta, const double* cardIntensity, int n,
                             double& fom, double weightPosition, double weightIntensity,
                             double weightPhases, double delta, double& fomPeakPos,
                             double& fomIntensity, double& scale, const double* obsTwoTheta,
                             const double* obsIntensity, int nobs,
                             const PatternView& pattern);

/// The index of the value of an ascending float array nearest to x, as
/// arrayutil::nearest_index finds it (ties to the higher index), found
/// from the step of an evenly spaced array, or from a table of equal-width
/// buckets, made once, instead of by halving.
/// An array that is not ascending (or holds a NaN) is searched by halving.
/// Holds a pointer to the array, which must outlive it.
class NearestLookup {
public:
    NearestLookup() = default;
    NearestLookup(const float* a, int n);
    int operator()(float x) const;

private:
    int halving(float x) const;

    const float* a_ = nullptr;
    int n_ = 0;
    bool sorted_ = false, uniform_ = false;
    double origin_ = 0, perUnit_ = 0;
    std::vector<int> first_;  // per bucket: a start for the walk to the upper bound
};

inline int NearestLookup::operator()(float x) const {
    if (!sorted_) return halving(x);
    if (n_ == 0) return -1;
    if (x <= a_[0]) return 0;
    if (x >= a_[n_ - 1]) return n_ - 1;
    // a[0] < x < a[n-1]: hi is the first index with a[hi] > x, the point the
    // halving search ends on in an ascending array; any start is walked there.
    int hi = 1;
    if (uniform_) {
        hi = int(std::clamp((double(x) - origin_) * perUnit_ + 1.0, 1.0, double(n_ - 1)));
    } else if (!first_.empty()) {
        const double b = (double(x) - origin_) * perUnit_;
        hi = first_[std::size_t(std::clamp(b, 0.0, double(first_.size() - 1)))];
    }
    while (hi > 1 && a_[hi - 1] > x) --hi;
    while (a_[hi] <= x) ++hi;
    return (a_[hi] - x <= x - a_[hi - 1]) ? hi : hi - 1;
}

struct ScoreWork;

/// compute_figure_of_merit for many cards against one set of observed
/// peaks, one pattern and one set of weights: what depends on those alone
/// (the single-precision peak lists, the 2θ window, the nearest-peak and
/// nearest-point tables) is done once.  Every figure equals the one
/// compute_figure_of_merit gives, to the last bit.  Holds its own work
/// arrays: one per thread; the pattern's arrays must outlive it.
class PatternScorer {
public:
    PatternScorer(const double* obsTwoTheta, const double* obsIntensity, int nobs, const PatternView& pattern,
                  double weightPosition, double weightIntensity, double weightPhases, double delta);
    ~PatternScorer();
    PatternScorer(const PatternScorer&) = delete;
    PatternScorer& operator=(const PatternScorer&) = delete;

    void score(const double* cardTwoTheta, const double* cardIntensity, int n, double& fom, double& fomPeakPos,
               double& fomIntensity, double& scale);
    /// The window of 2θ (degrees) a card line must lie in to be scored:
    /// lines outside it change nothing.
    float windowLow() const { return low_; }
    float windowHigh() const { return high_; }

private:
    bool mayMatch(float twoTheta) const {
        if (near_.empty()) return true;
        const double b = (double(twoTheta) - double(low_)) * perBin_;
        return !(b >= 0 && b < double(near_.size())) || near_[std::size_t(b)];
    }

    PatternView pattern_;
    int nobs_;
    double weightPosition_, weightIntensity_, weightPhases_, delta_;
    float low_, high_;
    float iall_ = 0;  // the observed intensities summed
    std::unique_ptr<ScoreWork> work_;
    NearestLookup peaks_, points_;
    double perBin_ = 0;
    std::vector<char> near_;  // per bin of the window: a peak may lie within Δ (empty: not known)
};

}  // namespace fommod
