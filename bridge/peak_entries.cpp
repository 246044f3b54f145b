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
        if (index < 0) return;
        if (index >= static_cast<int>(list.size())) {
            PEAK_TYPE p;
            p.twotheta = row->twotheta;
            p.intensity = row->intensity;
            // The d-spacing follows the 2θ typed, so that the search never gets a stale one.
            peakutil::peak_dspacing_update(p, datasetmod::dataset_wavelength());
            p.fwhm = peakutil::peak_list_fwhm_at(list, p.twotheta);
            peakutil::peak_list_insert(list, p, 2);
            toRow(p, *row);
            return;
        }
        PEAK_TYPE p = list[index];
        const float lambda = datasetmod::dataset_wavelength();
        if (column == 1) {
            if (std::fabs(row->twotheta - p.twotheta) <= peakutil::kPeakTolerance) return;
            peakutil::peak_set_position(p, row->twotheta, lambda);
        } else if (column == 2) {
            if (std::fabs(row->d - p.dspacing) <= peakutil::kPeakTolerance) return;
            const float tt = diffgeom::twotheta_from_d(row->d, lambda);
            if (tt == diffgeom::kUnreachable) {
                toRow(p, *row);  // no angle reaches that spacing: the peak stays as it was
                return;
            }
            p.twotheta = tt;
            p.dspacing = row->d;
        }
        peakutil::peak_list_replace_sorted(list, p, index);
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
    });
}

double auto_twotheta_tolerance(void) {
    return peakutil::automatic_twotheta_tolerance(peakutil::current_peak_list());
}

}  // extern "C"
