// Processing entries whose core routines come with the pattern preparation
// (background, smoothing, Kα2, peak search, peak files, plot edits).  Until
// then they tell the user that the step is not available.
#include "bridge/bridge.hpp"

namespace {

void notAvailable(const char* what) {
    errormod::ERROR_TYPE err;
    errormod::error_set(err, std::string(what) + " is not available in this build");
    errormod::error_report(err);
}

}  // namespace

extern "C" {

void strip_kalpha2(void) {
    bridge::guarded(nullptr, [] { notAvailable("K-alpha2 stripping"); });
}
void peak_search_dialog_event(int32_t, PeakSearchDialogRecord*) {
    bridge::guarded(nullptr, [] { notAvailable("The peak search"); });
}
void load_peaks(const char*, int32_t, int32_t, int32_t* result) {
    if (result) *result = 1;
    bridge::guarded(nullptr, [] { notAvailable("Reading peak files"); });
}
void save_peaks(const char*, int32_t, int32_t) {
    bridge::guarded(nullptr, [] { notAvailable("Writing peak files"); });
}
void plot_edit_at(int32_t, double, double, int32_t* status) {
    if (status) *status = 0;
}

}  // extern "C"
