// Automatic peak search: peaks where the third derivative of the pattern
// (Savitzky-Golay) crosses zero upwards, each measured by a Gaussian fit,
// placed on the highest nearby point, then thresholded.
#pragma once

#include <span>
#include <vector>

#include "core/pattern/peaks.hpp"

namespace peakutil {

struct peak_search_params {
    float derivative_jump = 0.1f;    // least rise of the normalised third derivative
    float intensity_percent = 1.5f;  // threshold, % of the strongest peak
    float typical_fwhm = 0.15f;      // degrees 2θ
    int half_window = 11;            // Savitzky-Golay half-width in points
    int max_poly_order = 9;
    int max_peaks = -1;              // <= 0: no limit
    int min_peaks = -1;              // fewer found: search again at 0.6 %
    float min_twotheta = -1.0f;      // negative: first point
    float max_twotheta = -1.0f;      // negative: last point
    int spare = 0;
    bool auto_window = true;         // half_window from typical_fwhm before each search
};

peak_search_params& module_search_params();

// Gaussian fit ln y = a0 + a1 t + a2 t^2 over points c-a..c+a (from 0).
// flag 1 when the position, height or width is not a number.
void peak_width_estimate(const std::vector<float>& x, const std::vector<float>& y, int c, int a, float& position,
                         float& height, float& fwhm, int& flag);
// True when the least-squares parabola through the abscissae xs and the
// logarithms v of the intensities certainly opens upwards, so that the fit
// of peak_width_estimate over that window gives no width: the search skips
// those fits.  False where that is not certain.
bool peak_fit_opens_upwards(std::span<const float> xs, std::span<const float> v);

// The sums behind peak_fit_opens_upwards for a window that grows point by
// point; origin is an abscissa near the window (its centre).
class window_moments {
public:
    explicit window_moments(float origin) : origin_(origin) {}
    void add(float x, float v);
    bool opens_upwards() const;

private:
    double origin_;
    double p_[5] = {0, 0, 0, 0, 0};  // sums of u^k, u = x - origin
    double q_[3] = {0, 0, 0};        // sums of u^k v
    double vmax_ = 0;
    bool finite_ = true;
};
// Intensities become heights above a straight line between the flank
// minima; areas are set.  The list is in ascending 2θ.
void peak_heights_and_areas(PeakList& list, const std::vector<float>& x, const std::vector<float>& y);

int search_window_from_fwhm(const std::vector<float>& x, const peak_search_params& params, int minimum);
// Index (from 0) of the maximum of v[lo..hi] after shrinking the window
// from the edge that holds it.
int peak_local_maximum(const std::vector<float>& v, int lo, int hi);
// Mean FWHM of up to n neighbours on each side of peak i (from 0) of list[0..count-1].
float neighbour_fwhm_mean(int i, const PeakList& list, int count, int n);

// A scan's new peak on point m (from 0): 2θ and intensity of that point, d 0.
inline PEAK_TYPE scan_peak(const std::vector<float>& x, const std::vector<float>& y, int m, float fwhm) {
    PEAK_TYPE p;
    p.twotheta = x[static_cast<std::size_t>(m)];
    p.dspacing = 0.0f;
    p.intensity = y[static_cast<std::size_t>(m)];
    p.fwhm = fwhm;
    return p;
}

// Finishing steps shared by the scans: pack, sort by 2θ, heights and areas,
// copy to unfiltered (when given), relative threshold, max_peaks cut (the
// cut-off written back to intensity_percent), final sort.  found is used up;
// count receives the number of peaks.
void peak_search_finish(peak_search_params& params, const std::vector<float>& x, const std::vector<float>& y,
                        PeakList& found, PeakList& peaks, int& count, PeakList* unfiltered);

// Searches x, y (equal lengths) into peaks; unfiltered (when given)
// receives the peaks before the threshold and the count limit.  An empty
// or all-zero pattern gives no peaks.
void peak_search(const std::vector<float>& x, const std::vector<float>& y, PeakList& peaks,
                 peak_search_params& params, float wavelength, PeakList* unfiltered = nullptr);
float estimate_typical_fwhm(const std::vector<float>& x, const std::vector<float>& y, float wavelength);

}  // namespace peakutil
