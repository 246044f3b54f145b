// Figure of merit of one reference card against the observed peaks of a
// pattern.  The core's C entry compute_figure_of_merit (bridge) reads the
// current pattern and calls fommod::compute_figure_of_merit; the residual
// search calls it directly with the pattern view its core access hands out,
// and the search-match scores its many cards through a PatternScorer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/util/arrayutil.hpp"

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
    /// The same with the lines' 2θ already in single precision (each the
    /// float of its double 2θ): the same figures.
    void score(const float* cardTwoTheta, const double* cardIntensity, int n, double& fom, double& fomPeakPos,
               double& fomIntensity, double& scale);
    /// The window of 2θ (degrees) a card line must lie in to be scored:
    /// lines outside it change nothing.
    float window_low() const { return low_; }
    float window_high() const { return high_; }

private:
    template <typename TwoTheta>
    void score_lines(const TwoTheta* cardTwoTheta, const double* cardIntensity, int n, double& fom,
                     double& fomPeakPos, double& fomIntensity, double& scale);
    int match_lines_at_once(ScoreWork& w, int nIn, float& devSum) const;
    bool may_match(float twoTheta) const {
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
    arrayutil::NearestLookup peaks_, points_;
    double perBin_ = 0;
    std::vector<char> near_;  // per bin of the window: a peak may lie within Δ (empty: not known)
    // Per bin of a fine division of the window: the nearest peak of every
    // line that falls in it, or kSearch where that is not one peak (or one
    // numbered kSearch or above).  Empty when the peaks are not ascending.
    static constexpr int kSearch = 255;
    std::vector<std::uint8_t> nearest_;
    double perTableBin_ = 0;
};

}  // namespace fommod
