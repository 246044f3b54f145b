// Peak-table entries: read, edit, delete, clear, install, tolerance.
#include <cmath>

#include "bridge/bridge.hpp"
#include "core/pattern/geometry.hpp"
#include "core/pattern/peaks.hpp"

using peakutil::PEAK_TYPE;

namespace {

void toRow(const PEAK_TYPE& p, PeakRow& r) {
    r.twotheta = p.twotheta;
    r.d = p.dspacing;
    r.intensity = p.intensity;
    r.fwhm = p.fwhm;
}

// Why a typed position is no peak's (0 when it is one): 1 a 2θ that is not
// above 0 and below 180° with a finite d-spacing, 2 a d-spacing that is not
// a positive number, 3 a d-spacing that no 2θ below 180° reaches at the
// wavelength.  The 2θ of the position goes to twotheta.
int32_t positionFault(bool spacing, float value, float lambda, float& twotheta) {
    if (spacing) {
        if (!std::isfinite(value) || !(value > 0)) return 2;
        twotheta = diffgeom::twotheta_from_d(value, lambda);
        return twotheta > 0 && twotheta < 180 ? 0 : 3;
    }
    twotheta = value;
    if (!(value > 0 && value < 180)) return 1;
    return std::isfinite(diffgeom::d_from_2theta(value, lambda)) ? 0 : 1;
}

}  // namespace

extern "C" {

int32_t peak_count(void) { return static_cast<int32_t>(peakutil::current_peak_list().size()); }

void get_peaks(PeakRow* rows) {
    bridge::guarded(nullptr, [&] {
        const auto& list = peakutil::current_peak_list();
        for (std::size_t i = 0; i < list.size(); ++i) toRow(list[i], rows[i]);
    });
}

void peak_table_edited(PeakRow* row, int32_t row_number, int32_t column, int32_t* status) {
    if (status) *status = 0;
    bridge::guarded(nullptr, [&] {
        auto& list = peakutil::current_peak_list();
        const int index = row_number - 1;
        if (index < 0 || !row) return;
        const bool fresh = index >= static_cast<int>(list.size());
        if (!fresh && column != 1 && column != 2) return;  // only 2θ and d place a peak
        PEAK_TYPE p = fresh ? PEAK_TYPE{} : list[index];
        if (!fresh && column == 1 && std::fabs(row->twotheta - p.twotheta) <= peakutil::kPeakTolerance) return;
        if (!fresh && column == 2 && std::fabs(row->d - p.dspacing) <= peakutil::kPeakTolerance) return;
        const float lambda = datasetmod::dataset_wavelength();
        float twotheta = 0;
        if (const int32_t fault = positionFault(column == 2, column == 2 ? row->d : row->twotheta, lambda, twotheta)) {
            if (status) *status = fault;
            if (!fresh) toRow(p, *row);  // the peak stays as it was
            return;
        }
        // The d-spacing follows the 2θ, so that the search never gets a stale one.
        peakutil::peak_set_position(p, twotheta, lambda);
        if (column == 2) p.dspacing = row->d;
        if (fresh) {
            p.intensity = row->intensity;
            p.fwhm = peakutil::peak_list_fwhm_at(list, p.twotheta);
            peakutil::peak_list_insert(list, p, 2);
        } else {
            peakutil::peak_list_replace_sorted(list, p, index);
        }
        toRow(p, *row);
    });
}

void delete_peaks(const int32_t* rows, int32_t count) {
    bridge::guarded(nullptr, [&] {
        if (count <= 0 || !rows) return;
        std::vector<int> r(rows, rows + count);  // from 0 here, as the core counts
        peakutil::peak_list_delete_rows(peakutil::current_peak_list(), r);
    });
}

void clear_peaks(void) {
    bridge::search_window_kept() = false;
    peakutil::current_peak_list().clear();
    peakutil::unfiltered_peak_list().clear();
    peakutil::set_unfiltered_present(false);
}

void set_peaks_from_rows(const PeakRow* rows, int32_t count) {
    bridge::guarded(nullptr, [&] {
        peakutil::PeakList list;
        for (int i = 0; i < count && rows; ++i) {
            PEAK_TYPE p;
            p.twotheta = rows[i].twotheta;
            p.dspacing = rows[i].d;
            p.intensity = rows[i].intensity;
            p.fwhm = rows[i].fwhm;
            list.push_back(p);
        }
        peakutil::peak_list_sort(list, 1);
        peakutil::current_peak_list() = std::move(list);
        bridge::search_window_kept() = false;  // until conditions are given with the peaks
    });
}

double auto_twotheta_tolerance(void) {
    return peakutil::automatic_twotheta_tolerance(peakutil::current_peak_list());
}

}  // extern "C"
