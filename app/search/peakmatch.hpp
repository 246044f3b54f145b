// Pairing of observed peaks with the lines of one card by 2θ position, for
// the residual search and the card-peak comparison.
#pragma once

#include <QList>

struct PeakMatch {
    int lineIndex = -1;  // 0-based card line paired with the peak, -1 none
    double score = 0;    // quality of the pair, 0 when none
};

/// One element per observed peak.  Each peak takes its nearest line within
/// Δ unless that line and another peak choose each other; a line is then
/// paired with at most one peak (the nearest of those that chose it, on equal
/// distance the lower index), so no line's intensity is counted twice.
/// Intensities are on the core's scale (maximum 1000).
QList<PeakMatch> matchPeaks(const QList<double>& obsTwoTheta, const QList<double>& obsIntensity,
                            const QList<double>& lineTwoTheta, const QList<double>& lineIntensity,
                            double delta);
