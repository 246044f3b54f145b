// Peak-list files.
#include "bridge/bridge.hpp"
#include "bridge/text.hpp"
#include "core/pattern/background.hpp"
#include "core/pattern/peak_files.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/listing.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/units.hpp"

// Loads and saves peak lists for the front end. Loading reads one column of numbers, turns them
// into peaks with the help of the current pattern, and replaces the current peak list only when at
// least one value proved usable. Saving asks the core for the text in one format and passes it on
// together with the error state. The formats arrive as plain integers, so their agreement with the
// core's enum is asserted at compile time.
static_assert(VELMO_PEAKS_TWOTHETA == static_cast<int>(peakutil::PeakFileKind::TwoTheta) &&
                  VELMO_PEAKS_D == static_cast<int>(peakutil::PeakFileKind::DSpacing) &&
                  VELMO_PEAKS_TABLE == static_cast<int>(peakutil::PeakFileKind::Table),
              "peak-file formats of the call interface");

extern "C" {

// The status is 0 unless a step fails: 1 when the column cannot be read, 2 when the values, the
// pattern or the format give no peak.
void load_peaks(const char* name, int32_t name_length, int32_t format, int32_t* result) {
    if (result) *result = 0;
    bridge::guarded(result, [&] {
        const std::string file = bridge::trimmed(bridge::text_in(name, name_length));
        errormod::ERROR_TYPE err;
        std::vector<float> values;
        peakutil::read_value_column(file, values, err);
        // Returns void, so that "return fail(...)" reports the error, sets the status and leaves
        // the lambda in one statement.
        auto fail = [&](int status) {
            errormod::error_report(err);
            if (result) *result = status;
        };
        if (err.error) return fail(1);
        if (values.empty()) {
            errormod::error_set(err, "No peaks found!");
            return fail(2);
        }
        datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) {
            errormod::error_set(err, "No valid peaks found!");
            return fail(2);
        }
        const float lambda = datasetmod::primary_wavelength(p->wavelength);
        // Positions are 2θ or d values; the table is written, not read.
        const std::optional<peakutil::PeakFileKind> kind = peakutil::peak_file_kind(format);
        // The empty optional has to be tested first, because the second half dereferences it.
        if (!kind || *kind == peakutil::PeakFileKind::Table) {
            errormod::error_set(err, "No valid peaks found!");
            return fail(2);
        }
        // Built aside: a file without a usable peak leaves the current peaks alone.
        peakutil::PassedOver passed;
        peakutil::PeakList fresh =
            peakutil::peaks_from_values(values, *kind, p->twotheta, p->intensity, p->background, lambda, &passed);
        // How many values gave no peak, and why, in one line.
        const std::string passedOver = peakutil::passed_over_text(passed, values.size(), file);
        // Here the reasons for the skipped values go into the error text; on success the same text
        // becomes a listing warning instead.
        if (fresh.empty()) {
            errormod::error_set(err, "No valid peaks found!" + (passedOver.empty() ? "" : "\n" + passedOver));
            return fail(2);
        }
        // Done only after a peak was found, so a useless file does not alter the pattern either.
        // The peaks were first built against an empty background and are therefore built again.
        // The text on skipped values already exists, so this second call takes no counter.
        if (p->background.empty()) {
            datasetmod::dataset_compute_background(*p);
            bridge::display_states().background.state = 1;
            bridge::display_states().background_points.state = 1;
            fresh = peakutil::peaks_from_values(values, *kind, p->twotheta, p->intensity, p->background, lambda);
        }
        peakutil::current_peak_list() = fresh;
        bridge::search_window_kept() = false;  // no search found these
        if (!passedOver.empty()) fileutil::listing_warning(passedOver);
        if (fileutil::unit_stream(fileutil::kListingUnit)) {
            const std::string title = "Peak positions from external file " + fileutil::path_file_name(file) + ":";
            for (const auto& line : peakutil::peak_table_lines(fresh, title))
                fileutil::unit_write_line(fileutil::kListingUnit, line);
        }
        // The peak view is applied here, which also switches on the background, its points and the
        // peaks.
        if (bridge::gui_mode() > 0) {
            if (bridge::callbacks().guiRefreshPeakList) bridge::callbacks().guiRefreshPeakList();
            bridge::refresh_gui(bridge::kPlotPeaks, true, bridge::PlotFlag::FitAxes);
        }
    });
}

void save_peaks(int32_t format, int64_t* size, int32_t* status) {
    if (status) *status = 0;
    if (size) *size = 0;
    bridge::guarded(status, [&] {
        errormod::ERROR_TYPE err;
        std::string text;
        // An unknown format leaves the text empty and sets the error; keep_file_text is called
        // either way and receives both.
        if (const std::optional<peakutil::PeakFileKind> kind = peakutil::peak_file_kind(format))
            text = peakutil::peak_file_text(*kind, err);
        else
            errormod::error_set(err, "Peak lists cannot be saved in this format");
        bridge::keep_file_text(std::move(text), err, size, status);
    });
}

}  // extern "C"
