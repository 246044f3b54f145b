// The peak-search conditions the report shows, and their reading from the
// record the peak-search dialog exchanges with the core.
#pragma once

#include "bridge/velmo_core.h"

#include <QtGlobal>

/// The peak-search dialog's conditions as the core exchanges them; the
/// report shows the search interval, the threshold and the sensitivity.
struct PeakSearchConditions {
    double firstTwoTheta = 0;     // range of the dialog's 2θ fields (degrees)
    double lastTwoTheta = 0;
    double minTwoTheta = 0;       // chosen search interval (degrees)
    double maxTwoTheta = 0;
    double intensityPercent = 0;  // threshold, % of the strongest candidate
    qint32 sensitivity = 0;
    qint32 numberOfPeaks = 0;
    qint32 maxPeaks = 0;
    bool append = false;          // keep the peaks outside the interval
};

/// The conditions of a peak-search dialog record.
inline PeakSearchConditions peakSearchConditions(const PeakSearchDialogRecord& r) {
    return {r.first_twotheta, r.last_twotheta, r.min_twotheta, r.max_twotheta, r.intensity_percent,
            r.sensitivity, r.number_of_peaks, r.max_peaks, r.append != 0};
}
