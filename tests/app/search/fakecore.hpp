// A computing core stand-in for the search tests: a flat pattern and a fixed
// peak list.
#pragma once

#include "app/search/cardtype.hpp"
#include "app/search/patterncore.hpp"

#include <cmath>
#include <vector>

// Stands in for the computing core with data the test sets by hand, so a search sees exactly known
// peaks over a level pattern. Peaks are put in directly or through peaksFromLines, and
// getSearchPeaks turns them back into d values with the same lambda. A peak search replaces them
// with peaksAfterSearch, which leaves none unless the test filled it.
struct FakeCore : PatternCore {
    struct Peak { double tth, intensity, fwhm; };
    std::vector<Peak> peaks;
    std::vector<Peak> peaksAfterSearch;  // what a peak search finds
    std::vector<float> x, y;
    double lambda = 1.5406;
    int backgroundCalls = 0, peakSearchCalls = 0;

    explicit FakeCore(float first = 10.f, float last = 80.f, float level = 20.f) {
        for (float t = first; t <= last + 1e-4f; t += 0.02f) {
            x.push_back(t);
            y.push_back(level);
        }
    }
    // Peaks at the card's lines (2θ for lambda), intensities as the card's.
    void peaksFromLines(const std::vector<double>& d, const std::vector<double>& in) {
        peaks.clear();
        for (size_t i = 0; i < d.size(); ++i) {
            // A d below lambda / 2 (0.7703 at 1.5406) has no angle: asin would give NaN, which
            // passes both range comparisons below and upsets the sort.
            const double s = lambda / (2 * d[i]);
            if (s > 1) continue;
            const double tth = 2 * std::asin(s) * 57.29577951308232;
            if (tth < x.front() || tth > x.back()) continue;
            peaks.push_back({tth, in[i], 0.1});
        }
        std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.tth < b.tth; });
    }

    int startupLoad(const std::string&, const std::string&) override { return 0; }
    void subtractBackground() override { ++backgroundCalls; }
    void runPeakSearch() override { ++peakSearchCalls; peaks = peaksAfterSearch; }
    int peakCount() override { return int(peaks.size()); }
    // Each array needs room for peakCount() values, and tol must stay below every peak's 2θ. dt is
    // how far d grows when 2θ drops by tol: at 30° with tol 0.13, d is 2.9762 and dt about 0.0127.
    double getSearchPeaks(float* d, float* dt, float* tth, float* in, float* fw, double tol) override {
        for (size_t i = 0; i < peaks.size(); ++i) {
            const double th = peaks[i].tth / 2 / 57.29577951308232;
            const double dd = lambda / (2 * std::sin(th));
            const double dlow = lambda / (2 * std::sin((peaks[i].tth - tol) / 2 / 57.29577951308232));
            d[i] = float(dd);
            dt[i] = float(dlow - dd);
            tth[i] = float(peaks[i].tth);
            in[i] = float(peaks[i].intensity);
            fw[i] = float(peaks[i].fwhm);
        }
        return lambda;
    }
    double autoTwoThetaTolerance() override { return peaks.empty() ? 0.5 : 0.13; }
    fommod::PatternView currentPattern() override {
        return {x.front(), x.back(), x.data(), y.data(), int(x.size())};
    }
};
