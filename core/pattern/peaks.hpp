// Observed peaks and peak lists.
//
// Peak lists are kept in ascending 2θ by their owners; indices run from 0.
// Two positions or d-spacings are equal when they differ by at most 2^-23.
#pragma once

#include <vector>

#include "core/numerics/epsilon.hpp"

namespace peakutil {

inline constexpr float kPeakTolerance = numutil::kEpsilonF;
inline constexpr int kDeleteMark = -999;

struct PEAK_TYPE {
    float twotheta = 0.0f;   // degrees
    float dspacing = 0.0f;   // Å, at the pattern's first wavelength
    float intensity = 0.0f;  // height
    float area = 0.0f;       // intensity × degrees
    float fwhm = 0.2f;       // degrees
    float aux_value = 0.0f;
    int flag = 0;            // kDeleteMark marks a peak for removal
    int tag = 1;
    int unindexed_mark = 0;  // > 0: no phase explains the peak
};
static_assert(sizeof(PEAK_TYPE) == 36);

using PeakList = std::vector<PEAK_TYPE>;

// Module lists: the peaks of the current pattern, and the raw result of the
// last automatic search before its threshold and count limit.
PeakList& current_peak_list();
PeakList& unfiltered_peak_list();
// An unfiltered list that was never built (or was cleared) differs from one
// that holds no peak; the peak-search dialog tells the two apart.
bool unfiltered_present();
void set_unfiltered_present(bool present);

// Bound operations of one peak.  x is a pattern's ascending 2θ array.
void peak_point_range(const PEAK_TYPE& p, const std::vector<float>& x, int& first, int& last);
void peak_intensity_from_pattern(PEAK_TYPE& p, const std::vector<float>& x, const std::vector<float>& y,
                                 const std::vector<float>* background = nullptr);
void peak_area_from_pattern(PEAK_TYPE& p, const std::vector<float>& x, const std::vector<float>& y,
                            const std::vector<float>* background = nullptr);
float peak_dspacing_update(PEAK_TYPE& p, float wavelength);
void peak_set_position(PEAK_TYPE& p, float twotheta, float wavelength);

// List operations.
void peak_list_insert(PeakList& list, const PEAK_TYPE& peak, int mode);
void peak_list_replace_sorted(PeakList& list, const PEAK_TYPE& peak, int index);
void peak_list_move(PeakList& list, int from, int to);
void peak_list_delete_at(PeakList& list, int index);
void peak_list_delete_near(PeakList& list, float value);
void peak_list_delete_rows(PeakList& list, const std::vector<int>& rows);
void peak_list_cut_range(PeakList& list, float low, float high, int mark = 10, bool outside = false);
void peak_list_pack(PeakList& list);
void peak_list_merge_close(PeakList& list, float tolerance);
void peak_list_threshold(PeakList& list, float fraction, int& count, int key);
void peak_list_sort(PeakList& list, int key);
bool peak_list_find_twotheta(const PeakList& list, float value);
bool peak_twotheta_equals(float value, const PEAK_TYPE& peak);
bool peak_dspacing_equals(const PEAK_TYPE& a, const PEAK_TYPE& b);
float peak_list_fwhm_at(const PeakList& list, float value);
// Nearest index (from 0) of value among the peaks' 2θ; the list must not be empty.
int peak_list_nearest(const PeakList& list, float value);
// y - background (or y) at the point of x nearest to value; no interpolation.
float pattern_value_at(float value, const std::vector<float>& x, const std::vector<float>& y,
                       const std::vector<float>* background = nullptr);

// The automatic 2θ tolerance of the search, degrees: 0.5 for an empty list,
// else 1.3 × the mean FWHM of the peaks, at most 0.5 (single precision).
double automatic_twotheta_tolerance(const PeakList& list);

}  // namespace peakutil
