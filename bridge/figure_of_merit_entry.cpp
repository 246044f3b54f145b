// The core's scoring entry of the search-match.
#include "bridge/bridge.hpp"
#include "bridge/velmo_core.h"
#include "core/pattern/dataset.hpp"
#include "core/pattern/figure_of_merit.hpp"

#include <algorithm>

extern "C" {

// The arrays of the caller, the current pattern of the core.  Without a
// current pattern nothing can be scored.
void compute_figure_of_merit(const double* card_twotheta, const double* card_intensity, int32_t card_count,
                             double* fom, double weight_position, double weight_intensity, double weight_phases,
                             double twotheta_tolerance, double* fom_position, double* fom_intensity, double* scale,
                             const double* observed_twotheta, const double* observed_intensity,
                             int32_t observed_count) {
    *fom = *fom_position = *fom_intensity = *scale = 0;
    // The four results are already zero here, so leaving early, without a pattern or without
    // points, gives the caller a score of 0 rather than undefined values.
    bridge::guarded(nullptr, [&] {
        const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p || p->twotheta.empty()) return;
        // The shorter array sets the count: 1000 angles with 990 intensities are scored as 990
        // points, so neither pointer is read past its end.
        const int n = int(std::min(p->twotheta.size(), p->intensity.size()));
        // The view borrows the dataset's own arrays without copying them, so it must not outlive
        // this call or a change of the dataset.
        const fommod::PatternView pattern{datasetmod::dataset_first_2theta(*p), datasetmod::dataset_last_2theta(*p),
                                          p->twotheta.data(), p->intensity.data(), n};
        // Catches a pattern with angles but no intensities, which passes the test above.
        if (pattern.npoints < 1) return;
        fommod::compute_figure_of_merit(card_twotheta, card_intensity, card_count, *fom, weight_position,
                                        weight_intensity, weight_phases, twotheta_tolerance, *fom_position,
                                        *fom_intensity, *scale, observed_twotheta, observed_intensity,
                                        observed_count, pattern);
    });
}

}  // extern "C"
