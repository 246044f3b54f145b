// What the front end asks of the core's patterns without changing them
// (but clear_patterns): how many there are, the current one's wavelength and
// active range, and the bounds pattern files are held to.
#include "bridge/bridge.hpp"
#include "core/pattern/pattern_io.hpp"

using datasetmod::DATASET_TYPE;

extern "C" {

int32_t pattern_count(void) {
    int32_t n = 0;
    bridge::guarded(nullptr, [&] { n = static_cast<int32_t>(datasetmod::pattern_list().size()); });
    return n;
}

void clear_patterns(void) {
    bridge::guarded(nullptr, [] { datasetmod::reset_datasets(); });
}

void get_pattern_limits(PatternLimits* limits) {
    if (!limits) return;
    *limits = PatternLimits{patternio::kMaxPatternFileBytes, datasetmod::kMaxPatternPoints, patternio::kMinWavelength,
                            patternio::kMaxWavelength};
}

double default_wavelength(void) { return datasetmod::kDefaultWavelength<double>; }

double pattern_wavelength(uint8_t* assumed) {
    double wavelength = datasetmod::kDefaultWavelength<double>;
    if (assumed) *assumed = 0;
    bridge::guarded(nullptr, [&] {
        wavelength = datasetmod::dataset_wavelength<double>();
        const DATASET_TYPE* p = datasetmod::current_dataset();
        if (assumed && p && p->wavelength_assumed) *assumed = 1;
    });
    return wavelength;
}

void get_active_range(float* first_twotheta, float* last_twotheta) {
    bridge::guarded(nullptr, [&] {
        float first = 0.0f, last = 0.0f;
        if (const DATASET_TYPE* p = datasetmod::current_dataset()) {
            const int n = datasetmod::dataset_npoints(*p);
            if (p->first >= 0 && p->first <= p->last && p->last < n) {
                first = datasetmod::dataset_first_2theta(*p);
                last = datasetmod::dataset_last_2theta(*p);
            }
        }
        if (first_twotheta) *first_twotheta = first;
        if (last_twotheta) *last_twotheta = last;
    });
}

}  // extern "C"
