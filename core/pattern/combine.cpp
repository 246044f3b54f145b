/*
 * Sums patterns by resampling them on a shared grid. combine_datasets drops patterns with too few
 * points, derives the common interval and step from the rest, and only then interpolates, because
 * the splines are evaluated at grid positions that must be fixed first. write_combined_pattern
 * runs it on a local record and writes nothing if an error was set.
 */
#include "core/pattern/combine.hpp"

#include <algorithm>
#include <cmath>

#include "core/numerics/spline.hpp"
#include "core/pattern/export.hpp"
#include "core/util/arrayutil.hpp"

namespace datasetmod {

void combine_datasets(const std::vector<DATASET_TYPE>& list, DATASET_TYPE& combined, errormod::ERROR_TYPE& err) {
    // Cleared before the list is read, so combined must not be an element of list. After an error
    // it stays an empty record.
    combined = DATASET_TYPE{};
    errormod::error_clear(err);
    std::vector<const DATASET_TYPE*> used;
    for (const auto& p : list)
        if (dataset_npoints(p) >= 2) used.push_back(&p);
    if (used.size() < 2) {
        errormod::error_set(err, "Error combining datasets");
        return;
    }
    float lo = -3.4028235e38f, hi = 3.4028235e38f, step = 3.4028235e38f;
    for (const auto* p : used) {
        lo = std::max(lo, p->twotheta_min);
        hi = std::min(hi, p->twotheta_max);
        if (p->step > 0.0f) step = std::min(step, p->step);
    }
    // Both ends count: 10 to 20 degrees in steps of 0.5 gives floor(20 + 1) = 21 points. If no
    // pattern has a positive step, step keeps its huge start value and n becomes 0, which leads to
    // the error below.
    const int n = (hi > lo && step < 3.4e38f) ? static_cast<int>(std::floor((hi - lo) / step + 1.0f)) : 0;
    if (n < 2) {
        errormod::error_set(err, "Error combining datasets");
        return;
    }
    std::vector<float> x(static_cast<std::size_t>(n)), sum(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) x[i] = lo + step * static_cast<float>(i);
    for (const auto* p : used) {
        const int u = arrayutil::nearest_index(p->twotheta, lo), v = arrayutil::nearest_index(p->twotheta, hi);
        // A spline needs two nodes; a pattern with fewer here adds nothing to the sum.
        if (v - u < 1) continue;
        const std::vector<float> px(p->twotheta.begin() + u, p->twotheta.begin() + v + 1);
        const std::vector<float> py(p->intensity.begin() + u, p->intensity.begin() + v + 1);
        std::vector<float> y2(px.size());
        numutil::spline(px, py, 1.0e30f, 1.0e30f, y2);
        for (int i = 0; i < n; ++i) sum[i] += 1.0f * numutil::splint(px, py, y2, x[i]);
    }
    dataset_set_data(combined, x.data(), sum.data(), n, "generated_data.xy", kAbscissaTwoTheta);
    // Set by hand because dataset_set_data leaves the step alone.
    combined.step = step;
    combined.radtype = used.front()->radtype;
    combined.synchrotron = used.front()->synchrotron;
    const DATASET_TYPE& first = list.front();
    if (first.nwave > 0) dataset_set_wavelengths(combined, first.nwave, first.wavelength.data(), first.wave_ratio.data());
}

void write_combined_pattern(const std::vector<DATASET_TYPE>& list, int unit, errormod::ERROR_TYPE& err,
                            std::string_view unit_name) {
    (void)unit_name;
    DATASET_TYPE combined;
    combine_datasets(list, combined, err);
    if (err.error) return;
    patternio::write_columns_file(unit, combined.twotheta, &combined.intensity, "#      2theta    yoss");
}

}  // namespace datasetmod
