// Figure of merit of one reference card against the observed peaks of a
// pattern.  The core's C entry compute_figure_of_merit (bridge) reads the
// current pattern and calls fommod::compute_figure_of_merit; the search
// calls it directly with the pattern view its core access hands out.
#pragma once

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

}  // namespace fommod
