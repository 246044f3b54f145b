// What the search needs of the computing core: the current pattern, its
// preparation and its peaks.  The shell implements it over the core's call
// interface; tests implement it with fixed data.
#pragma once

#include "core/pattern/figure_of_merit.hpp"

#include <string>

class PatternCore {
public:
    virtual ~PatternCore() = default;

    /// Loads the chemical tables from the data folder and reads the pattern
    /// file (when not blank) as the current pattern; 0 on success.
    virtual int startupLoad(const std::string& patternPath, const std::string& dataFolder) = 0;
    virtual void subtractBackground() = 0;
    virtual void runPeakSearch() = 0;
    virtual int peakCount() = 0;
    /// Per peak, in list order: d (Å), d tolerance for the 2θ tolerance (Å),
    /// 2θ, intensity, FWHM; returns the first wavelength (Å).
    virtual double getSearchPeaks(float* d, float* dTolerance, float* twoTheta, float* intensity,
                                  float* fwhm, double twoThetaTolerance) = 0;
    /// The automatic 2θ tolerance (0.5 without peaks).
    virtual double autoTwoThetaTolerance() = 0;
    /// The current pattern as the figure of merit reads it; valid until the
    /// next call into the core.
    virtual fommod::PatternView currentPattern() = 0;
};

/// The process-wide core access (null until the shell installs one).
PatternCore* patternCore();
void setPatternCore(PatternCore* core);
