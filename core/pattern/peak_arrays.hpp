// Peak lists to and from plain arrays and an unformatted file, mark
// clearing, and intensities read off a pattern.
#pragma once

#include <optional>
#include <vector>

#include "core/pattern/peaks.hpp"
#include "core/util/errormod.hpp"

namespace peakutil {

// The arrays that fill or receive the fields of a peak list; an absent
// array leaves its field alone.
struct PeakArrays {
    std::vector<float>* twotheta = nullptr;
    std::vector<float>* intensity = nullptr;
    std::vector<float>* fwhm = nullptr;
    std::vector<float>* aux_values = nullptr;
    std::vector<int>* flags = nullptr;
};

// With n the list first becomes n default peaks (peak_list_alloc: a list of
// that size keeps its records).  Every given array then fills its field of
// the leading peaks, as many as both hold; with a tag every peak gets it;
// with the 2θ array and a wavelength every d-spacing is computed from it.
void peak_list_from_arrays(PeakList& list, std::optional<int> n, const PeakArrays& arrays,
                           std::optional<int> tag = std::nullopt, std::optional<float> wavelength = std::nullopt);
// n = the smaller of the list's size and the 2θ array's length; the fields
// of peaks 0..n-1 go into the given arrays (each filled as far as it holds).
void peak_list_to_arrays(const PeakList& list, int& n, const PeakArrays& arrays);
// Every flag back to 0.
void peak_list_clear_marks(PeakList& list);
// Every peak's intensity = y (minus the background, when given) at the
// point of x nearest to its 2θ.  A pattern without points, or whose arrays
// differ in length, leaves the list as it is.
void peak_list_intensities_from_pattern(PeakList& list, const std::vector<float>& x, const std::vector<float>& y,
                                        const std::vector<float>* background = nullptr);

// Unformatted form on an open unit: a record with the number of peaks and,
// when there are any, a record of 36 bytes per peak (its nine fields in
// order, little-endian).  The reader replaces the list; on a failed or
// inconsistent read the list is empty and err says so.
void peak_list_write_unformatted(int unit, const PeakList& list);
void peak_list_read_unformatted(int unit, PeakList& list, errormod::ERROR_TYPE& err);

}  // namespace peakutil
