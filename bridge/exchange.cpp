// Project arrays, report header and search input.
#include <algorithm>

#include "bridge/bridge.hpp"
#include "bridge/text.hpp"
#include "core/pattern/geometry.hpp"
#include "core/pattern/peaks.hpp"

using datasetmod::DATASET_TYPE;

namespace {

// The pattern holds a background curve when it has one value per point:
// computed from anchor points, by the filter, or brought by a project (the
// curve alone, without its points).  Each is handed out, so a project saved
// again after opening keeps its background.
bool holdsBackground(const DATASET_TYPE& p) {
    return !p.background.empty() && p.background.size() == p.twotheta.size();
}

int backgroundCount(const DATASET_TYPE& p) { return holdsBackground(p) ? static_cast<int>(p.background.size()) : 0; }

// A saved pattern whose counts do not fit together is refused: it cannot be
// installed without inventing or dropping values.
std::string checkProjectArrays(int nx, int ny, const float* x, const float* y, bool hasBack, int nb,
                               const float* b, int nw, int nr, const float* w, const float* r) {
    if (nx < 1 || !x) return "The project holds no diffraction data";
    if (ny != nx || !y) return "The project's diffraction data have " + std::to_string(nx) + " angles but " +
                               std::to_string(ny) + " intensities";
    if (hasBack && (nb != nx || !b))
        return "The project's background has " + std::to_string(nb) + " values for " + std::to_string(nx) +
               " points";
    if (nw < 1 || nw > 3 || !w) return "The project's diffraction data need one to three wavelengths";
    if (nr != nw || !r) return "The project's diffraction data have " + std::to_string(nw) + " wavelengths but " +
                               std::to_string(nr) + " intensity ratios";
    for (int i = 1; i < nx; ++i)
        if (x[i] < x[i - 1]) return "The project's 2theta values are not in ascending order";
    return {};
}

}  // namespace

extern "C" {

void get_dataset_sizes(int32_t* np, int32_t* nb, int32_t* nw) {
    bridge::guarded(nullptr, [&] {
        *np = *nb = *nw = 0;
        const DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) return;
        *np = datasetmod::dataset_npoints(*p);
        *nb = backgroundCount(*p);
        *nw = p->nwave;
    });
}

void get_dataset_arrays(float* x, float* y, float* yb, int32_t nb, uint8_t* has_back, uint8_t* back_sub,
                        uint8_t* ka2, float* step, float* wave, float* ratio, int32_t nw, int32_t* radtype) {
    bridge::guarded(nullptr, [&] {
        const DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) return;
        std::copy(p->twotheta.begin(), p->twotheta.end(), x);
        std::copy(p->intensity.begin(), p->intensity.end(), y);
        const int n = std::min<int>(nb, static_cast<int>(p->background.size()));
        if (n > 0) std::copy_n(p->background.begin(), n, yb);
        const int m = std::min<int>(nw, static_cast<int>(std::min(p->wavelength.size(), p->wave_ratio.size())));
        if (m > 0) {
            std::copy_n(p->wavelength.begin(), m, wave);
            std::copy_n(p->wave_ratio.begin(), m, ratio);
        }
        if (has_back) *has_back = holdsBackground(*p) ? 1 : 0;
        if (back_sub) *back_sub = p->back_subtracted ? 1 : 0;
        if (ka2) *ka2 = p->kalpha2_stripped ? 1 : 0;
        if (step) *step = p->step;
        if (radtype) *radtype = p->radtype;
    });
}

void set_dataset_from_arrays(const float* x, int32_t nx, const float* y, int32_t ny, const float* yb, int32_t nb,
                             uint8_t has_back, uint8_t back_sub, uint8_t ka2, float step, const float* wave,
                             int32_t nw, const float* ratio, int32_t nr, int32_t radtype, const char* name,
                             int32_t name_length, int32_t* status) {
    if (status) *status = 0;
    bridge::guarded(status, [&] {
        const std::string problem = checkProjectArrays(nx, ny, x, y, has_back != 0, nb, yb, nw, nr, wave, ratio);
        if (!problem.empty()) {
            errormod::ERROR_TYPE err;
            errormod::error_set(err, problem);
            errormod::error_report(err);
            if (status) *status = 1;
            return;
        }
        const std::string file = bridge::text_in(name, name_length);
        DATASET_TYPE p;
        p.radtype = radtype;
        datasetmod::dataset_set_wavelengths(p, nw, wave, ratio);
        datasetmod::dataset_set_data(p, x, y, nx, file, 1);
        if (has_back) datasetmod::dataset_set_background_curve(p, std::vector<float>(yb, yb + nb));
        p.back_subtracted = back_sub != 0;
        p.kalpha2_stripped = ka2 != 0;
        p.step = step;
        datasetmod::reset_datasets();
        datasetmod::store_dataset(p);
        // The previous pattern's peaks do not belong to this one; a project
        // brings its own through set_peaks_from_rows.
        peakutil::current_peak_list().clear();
        peakutil::unfiltered_peak_list().clear();
        peakutil::set_unfiltered_present(false);
        if (bridge::gui_mode() > 0) bridge::refresh_gui(8, true, 1);
    });
}

void get_report_info(char* name, int32_t capacity, int32_t* np, float* first, float* last, float* step,
                     uint8_t* back_sub, uint8_t* ka2, int32_t* radtype, int32_t* nwave, float* waves,
                     float* ratios) {
    bridge::guarded(nullptr, [&] {
        const DATASET_TYPE* p = datasetmod::current_dataset();
        bridge::text_out(p ? p->file_name : std::string(), name, capacity);
        *np = p ? datasetmod::dataset_npoints(*p) : 0;
        *first = p ? p->twotheta_min : 0.0f;
        *last = p ? p->twotheta_max : 0.0f;
        *step = p ? p->step : 0.0f;
        *back_sub = (p && p->back_subtracted) ? 1 : 0;
        *ka2 = (p && p->kalpha2_stripped) ? 1 : 0;
        *radtype = p ? p->radtype : 0;
        const int n = p ? std::min<int>(3, static_cast<int>(std::min(p->wavelength.size(), p->wave_ratio.size())))
                        : 0;
        *nwave = n;
        for (int i = 0; i < n; ++i) {
            waves[i] = p->wavelength[i];
            ratios[i] = p->wave_ratio[i];
        }
    });
}

void get_search_peaks(float* d, float* dtol, float* tt, float* inten, float* fwhm, double* wavelength,
                      double tolerance) {
    bridge::guarded(nullptr, [&] {
        const float lambda = datasetmod::dataset_wavelength();
        const float delta = static_cast<float>(tolerance);
        const auto& peaks = peakutil::current_peak_list();
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const auto& pk = peaks[i];
            d[i] = pk.dspacing;
            tt[i] = pk.twotheta;
            inten[i] = pk.intensity;
            fwhm[i] = pk.fwhm;
            dtol[i] = diffgeom::width_2theta_to_d(pk.dspacing, delta, lambda);
        }
        *wavelength = lambda;
    });
}

}  // extern "C"
