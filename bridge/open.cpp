// Opening a pattern file, start-up and the chemical tables.
#include "bridge/bridge.hpp"
#include "bridge/style.hpp"
#include "bridge/text.hpp"
#include "core/pattern/peaks.hpp"
#include "core/pattern/read_dataset.hpp"
#include "core/util/units.hpp"

namespace bridge {

namespace {

using datasetmod::AskedRadiation;

// The dialog's answers are the question's of the same numbers.
static_assert(int(AskedRadiation::Xray) == VELMO_WAVEDIALOG_XRAY &&
              int(AskedRadiation::Synchrotron) == VELMO_WAVEDIALOG_SYNCHROTRON &&
              int(AskedRadiation::Neutron) == VELMO_WAVEDIALOG_NEUTRON);

// An answer the dialog does not give changes nothing, as X-ray.
AskedRadiation askedRadiation(int32_t answer) {
    switch (answer) {
    case VELMO_WAVEDIALOG_SYNCHROTRON: return AskedRadiation::Synchrotron;
    case VELMO_WAVEDIALOG_NEUTRON: return AskedRadiation::Neutron;
    default: return AskedRadiation::Xray;
    }
}

void askWavelength(AskedRadiation& radiation, int& nwave, float* waves, float* ratios) {
    if (!callbacks().guiWavelengthDialog) {
        nwave = 1;
        return;
    }
    int32_t rad = VELMO_WAVEDIALOG_XRAY, n = nwave;
    callbacks().guiWavelengthDialog(&rad, &n, waves, ratios);
    radiation = askedRadiation(rad);
    nwave = n;
    ratios[0] = 1.0f;
    if (nwave < 2) {
        waves[1] = 0.0f;
        ratios[1] = 0.0f;
    }
}

}  // namespace

void load_pattern(const std::string& name, int add, int& error) {
    datasetmod::DATASET_TYPE p;
    error = 0;
    const datasetmod::WavelengthQuestion question = askWavelength;
    datasetmod::read_dataset_file(p, name, gui_mode() > 0 ? &question : nullptr, error);
    if (error != 0) return;
    // Work that opens can be saved and worked on: a pattern beyond the
    // bounds the project file and the processing hold to is refused now,
    // with the pattern list as it was.  The first pattern is scaled to 1000
    // below (the ones added to it keep their counts).
    const double scale = add == 0 ? datasetmod::normalise_factor(p.intensity) : 1.0;
    if (const std::string fault = datasetmod::pattern_bounds_fault(p.twotheta.size(), p.intensity, scale);
        !fault.empty()) {
        errormod::ERROR_TYPE err;
        errormod::error_set(err, fault + "\nFile: " + name);
        errormod::error_report(err);
        error = 1;
        return;
    }
    if (add == 0) {
        datasetmod::reset_datasets();
        // The peaks belonged to the pattern that is gone.
        peakutil::current_peak_list().clear();
        peakutil::unfiltered_peak_list().clear();
        peakutil::set_unfiltered_present(false);
    }
    datasetmod::store_dataset(std::move(p));
    datasetmod::dataset_normalise(datasetmod::pattern_list().front());
    if (gui_mode() > 0) refresh_gui(kPlotPattern, true, PlotFlag::FitAxes);
}

void refresh_plot_if_gui() {
    if (gui_mode() > 0) refresh_gui(kPlotPattern, true, PlotFlag::FitAxes);
}

void read_pattern_file(const std::string& name, int& error) { load_pattern(name, 0, error); }

void clear_all_data() {
    gui_mode() = 1;
    datasetmod::reset_datasets();
    if (phase_source().reset_to_one_phase) phase_source().reset_to_one_phase();
}

}  // namespace bridge

extern "C" {

void open_pattern_file(const char* name, int32_t name_length, const char* listing, int32_t listing_length,
                       int32_t add, int32_t* error) {
    bridge::guarded(error, [&] {
        const std::string file = bridge::trimmed(bridge::text_in(name, name_length));
        int e = 0;
        bridge::load_pattern(file, add, e);
        if (error) *error = e;
        // The listing of this pattern, once it has been read: a file that is
        // refused leaves no listing.  A listing that names the pattern
        // itself, or cannot be written, is not taken.
        const std::string out = bridge::trimmed(bridge::text_in(listing, listing_length));
        if (e == 0 && !out.empty()) fileutil::set_listing_file(out, file);
    });
}

void startup_load(const RunFlags* flags, const char* pattern, int32_t pattern_length, const char* data_folder,
                  int32_t data_folder_length, int32_t* error) {
    bridge::guarded(error, [&] {
        const std::string file = bridge::trimmed(bridge::text_in(pattern, pattern_length));
        const std::string folder = bridge::trimmed(bridge::text_in(data_folder, data_folder_length));
        bridge::gui_mode() = 1;
        datasetmod::reset_datasets();
        if (bridge::phase_source().reset_to_one_phase) bridge::phase_source().reset_to_one_phase();
        bridge::auto_mode() = flags ? flags->automatic_mode : 0;
        if (flags && flags->no_graphics == 1) bridge::gui_mode() = 0;
        bridge::program_name_version();
        bridge::install_structure_chooser();
        bridge::set_window_thread();
        errormod::ERROR_TYPE err;
        bridge::load_chemical_tables(folder, err);
        if (err.error) {
            // The program can still read and search patterns; say why the
            // structure side is missing.
            errormod::error_report(err);
            if (error) *error = 1;
            return;
        }
        if (file.find_first_not_of(' ') != std::string::npos) {
            int e = 0;
            bridge::load_pattern(file, 0, e);
            if (error) *error = e;
        }
    });
}

void name_listing_file(const char* listing, int32_t listing_length, const char* data_file,
                       int32_t data_file_length, int32_t* status) {
    bridge::guarded(status, [&] {
        const bool ok = fileutil::set_listing_file(bridge::trimmed(bridge::text_in(listing, listing_length)),
                                                   bridge::trimmed(bridge::text_in(data_file, data_file_length)));
        if (status) *status = ok ? 0 : 1;
    });
}

void init_chemical_tables(const char* data_folder, int32_t data_folder_length, int32_t* error) {
    bridge::guarded(error, [&] {
        errormod::ERROR_TYPE err;
        bridge::load_chemical_tables(bridge::trimmed(bridge::text_in(data_folder, data_folder_length)), err);
        if (error) *error = err.error ? 1 : 0;
    });
}

}  // extern "C"
