// The peak search's widths of isolated peaks on the measured mixtures agree
// with an independent estimate (scipy's peak widths on background-subtracted
// data, scripts/independent_peak_widths.py, committed as a fixture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/velmo_core.h"

namespace {

const std::string kAcceptance = std::string(VELMO_SOURCE_DIR) + "/tests/data/acceptance";

struct Peak {
    float twotheta, fwhm;
};

// Rows are grouped by file name so that the test loads each pattern once. A CSV that can't be
// opened gives an empty map, not an error, and std::stof throws on a field that holds no number.
std::map<std::string, std::vector<Peak>> independentWidths() {
    std::map<std::string, std::vector<Peak>> out;
    std::ifstream in(kAcceptance + "/peak_widths.csv");
    std::string line;
    // The first line is dropped unparsed; data rows start at the second.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string file, tt, w;
        std::getline(s, file, ',');
        std::getline(s, tt, ',');
        std::getline(s, w, ',');
        out[file].push_back({std::stof(tt), std::stof(w)});
    }
    return out;
}

}  // namespace

TEST(PeakWidths, IsolatedPeaksOfTheMeasuredMixturesAgreeWithAnIndependentEstimate) {
    const auto reference = independentWidths();
    ASSERT_FALSE(reference.empty());
    const std::string folder = VELMO_DATA_DIR;
    std::vector<float> ratios;
    for (const auto& [file, peaks] : reference) {
        const std::string path = kAcceptance + "/xrdml/" + file;
        const RunFlags flags{1, 0, 0, -1.0f};
        int32_t status = 0;
        startup_load(&flags, path.data(), static_cast<int32_t>(path.size()), folder.data(),
                     static_cast<int32_t>(folder.size()), &status);
        ASSERT_EQ(status, 0) << file;
        // The reference widths come from background-subtracted data, so the background must go
        // before the search.
        subtract_background();
        run_peak_search();
        const int n = peak_count();
        // The call below takes no length, so the arrays are sized from the count after the search.
        std::vector<float> d(n), dt(n), tt(n), in(n), fw(n);
        double wavelength = 0;
        get_search_peaks(d.data(), dt.data(), tt.data(), in.data(), fw.data(), &wavelength, 0.0);
        for (const Peak& p : peaks) {
            // Below 40 degrees the K-alpha doublet is one peak for both estimates.
            if (p.twotheta > 40.0f) continue;
            // A reference peak without a match adds no ratio; one with two found peaks within 0.05
            // degrees adds both.
            for (int k = 0; k < n; ++k)
                if (std::fabs(tt[static_cast<std::size_t>(k)] - p.twotheta) < 0.05f)
                    ratios.push_back(fw[static_cast<std::size_t>(k)] / p.fwhm);
        }
    }
    // Stops the test when too few peaks matched, and keeps the median's index valid.
    ASSERT_GE(ratios.size(), 20u);
    std::sort(ratios.begin(), ratios.end());
    // For an even count this is the upper middle value: of 20 ratios, the 11th smallest.
    const float median = ratios[ratios.size() / 2];
    EXPECT_GT(median, 0.8f);
    EXPECT_LT(median, 1.2f);
}
