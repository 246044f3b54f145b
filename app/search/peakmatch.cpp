#include "app/search/peakmatch.hpp"

#include <cmath>

namespace {

// Index of the entry of xs nearest to x within delta (inclusive), the lower
// index on equal distances; -1 when none is within delta.  A scan rather
// than arrayutil::nearest_index (bisection of an ascending array, ties to
// the higher index, always an index): the lists need not be sorted, the
// window decides, and the ranked lists depend on keeping the first of two
// equal distances.
int nearestWithin(const QList<double>& xs, double x, double delta) {
    int best = -1;
    double bestDist = 0;
    for (int i = 0; i < xs.size(); ++i) {
        const double d = std::fabs(xs[i] - x);
        if (d <= delta && (best < 0 || d < bestDist)) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

}  // namespace

QList<PeakMatch> matchPeaks(const QList<double>& obsTwoTheta, const QList<double>& obsIntensity,
                            const QList<double>& lineTwoTheta, const QList<double>& lineIntensity,
                            double delta) {
    QList<PeakMatch> result(obsTwoTheta.size());
    for (int f = 0; f < obsTwoTheta.size(); ++f) {
        const int g = nearestWithin(lineTwoTheta, obsTwoTheta[f], delta);
        if (g < 0) continue;
        const int u = nearestWithin(obsTwoTheta, lineTwoTheta[g], delta);
        if (u != f && nearestWithin(lineTwoTheta, obsTwoTheta[u], delta) == g) continue;
        result[f].lineIndex = g;
    }

    // One line, one peak: where several peaks chose the same line, only the
    // nearest keeps it.
    for (int f = 0; f < result.size(); ++f) {
        const int g = result[f].lineIndex;
        if (g < 0) continue;
        for (int other = f + 1; other < result.size(); ++other) {
            if (result[other].lineIndex != g) continue;
            const double df = std::fabs(obsTwoTheta[f] - lineTwoTheta[g]);
            const double dother = std::fabs(obsTwoTheta[other] - lineTwoTheta[g]);
            if (dother < df) {
                result[f].lineIndex = -1;
                break;
            }
            result[other].lineIndex = -1;
        }
    }

    for (int f = 0; f < result.size(); ++f) {
        const int g = result[f].lineIndex;
        if (g < 0) continue;
        const double di = std::fabs(obsIntensity[f] - lineIntensity[g]) / 1000.0;
        const double dp = std::fabs(obsTwoTheta[f] - lineTwoTheta[g]) / delta;
        result[f].score = (1.0 - di) * (1.0 - dp);
    }
    return result;
}
