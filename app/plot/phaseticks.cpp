/*
 * Computes card line positions for a wavelength and finds list entries near an x value. The
 * nearest-value searches all rest on one binary search, which needs a list sorted in either
 * direction and does not check the order.
 */
#include "app/plot/phaseticks.hpp"

#include "app/search/cardtype.hpp"

#include <cmath>

// The inputs must not be the card's own lists, since these are cleared before reading. Surplus
// entries of the longer input are ignored.
void placeCardLines(CardPlotData& card, const QList<double>& dValues, const QList<double>& intensities,
                    double wavelength) {
    card.twoTheta.clear();
    card.dValues.clear();
    card.scaledIntensities.clear();
    for (qsizetype i = 0; i < dValues.size() && i < intensities.size(); ++i) {
        double twoTheta = 0;
        if (!dToTwoTheta(dValues[i], wavelength, twoTheta)) continue;
        card.twoTheta.append(twoTheta);
        card.dValues.append(dValues[i]);
        card.scaledIntensities.append(intensities[i]);
    }
    card.wavelength = wavelength;
}

bool findBracketIndex(const QList<double>& v, double x, int& index) {
    const int n = int(v.size());
    if (n == 0) return false;
    const bool ascending = v[n - 1] >= v[0];
    auto low = [&](int i) { return ascending ? v[i] <= x : v[i] >= x; };
    if (x == v[0]) { index = 0; return true; }
    int lo = -1, hi = n;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (low(mid)) lo = mid; else hi = mid;
    }
    // An x equal to the last value still gets an interval to its right: in 10, 20, 30, x = 30
    // gives 1, while 35 gives 2.
    if (x == v[n - 1] && n > 1) lo = n - 2;
    index = lo;
    return true;
}

int findNearestIndex(const QList<double>& v, double x) {
    int lo = -1;
    if (!findBracketIndex(v, x, lo)) return -1;
    const int n = int(v.size());
    if (lo < 0) return 0;
    if (lo >= n - 1) return n - 1;
    return std::abs(x - v[lo]) < std::abs(v[lo + 1] - x) ? lo : lo + 1;
}

int findNearestReflection(const PhaseTicks& row, double x) {
    QList<double> positions;
    positions.reserve(row.reflections.size());
    for (const ReflectionItem& r : row.reflections) positions.append(r.position);
    return findNearestIndex(positions, x);
}
