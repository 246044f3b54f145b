// The core side of the call interface: module flags, the registered
// callbacks, messages, the refresh of the plot, and the hooks through which
// later parts of the core (chemical tables, crystal phases) plug in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/velmo_core.h"
#include "core/nlsq/gui_request.hpp"
#include "core/pattern/dataset.hpp"
#include "core/util/errormod.hpp"

namespace bridge {

// Callbacks may be made only when gui_mode() > 0; boxes not when auto_mode() != 0.
int& gui_mode();
int& auto_mode();
// The code of a request to a running computation (a nlsq::GuiRequest), 0
// while none is pending.
int& pending_gui_request();
const VelmoCallbacks& callbacks();

// Takes a pending request once; None without a window or request, and for
// a code that is no request.
nlsq::GuiRequest poll_gui_request();
void gui_call_set_enabled_actions(int action, bool on = true);

// ------------------------------------------------------------ messages

// Writes the framed copy to the listing output and, under the GUI outside
// the automatic mode, shows the box.  Returns the box's answer; without a
// box None for YesNoDefaultNo and OkYes for the rest.
errormod::BoxAnswer report_error_to_gui(std::string_view title, std::string_view message, errormod::BoxKind kind);
void show_status_text(std::string_view text);
// The core's program name for messages (empty until fetched).
std::string& program_name_text();
// Makes errormod::error_report reach report_error_to_gui, and
// fileutil::listing_warning the user: the window's status line (shown when
// the outermost entry ends) or, without a window, standard error.
void install_report_sink();
// The thread of the window (the one that runs the start-up entry).
void set_window_thread();
// Entry bracket of guarded: warnings raised inside are shown at its end.
void begin_entry() noexcept;
void end_entry() noexcept;

// ------------------------------------------------------------- refresh

struct DisplayStates {
    datasetmod::curve_style background, calculated, difference, cumulative, peaks, background_points,
        unindexed_peaks, smoothing;
};
DisplayStates& display_states();

// Plot modes: the display states of the derived curves that a redraw
// sets (the table in refresh.cpp).  The program passes only the pattern
// view and the peak view.
enum PlotMode : int {
    kPlotNoBackground = 1,   // background, its points and the peaks hidden
    kPlotDataOnly = 2,       // no derived curve applies
    kPlotBackground = 3,     // background and its anchor points
    kPlotProfile = 4,        // background, calculated and difference curves
    kPlotPeaks = 5,          // the peak view: background, its anchor points, peaks
    kPlotProfilePeaks = 6,   // the profile curves and the peaks
    kPlotProfileOther = 7,   // as kPlotProfile
    kPlotPattern = 8         // the pattern view, after a pattern or a project is loaded: as kPlotProfile
};

// What the rescale that ends a redraw does with the axes (the plot flags of
// the interface).
enum class PlotFlag : int { KeepXRange = VELMO_PLOT_KEEP_X_RANGE, FitAxes = VELMO_PLOT_FIT_AXES };

void set_curve_visibility(PlotMode plot_mode);
void refresh_gui(std::optional<PlotMode> plot_mode = std::nullopt, bool apply_mode = true,
                 PlotFlag plot_flag = PlotFlag::FitAxes);
// first/last: point indices from 0 of each pattern's observed curve.
void send_curves_to_plot(const std::vector<int>& first, const std::vector<int>& last);

// ---------------------------------------------------------------- hooks

// Loads the chemical tables from the program data folder (the loader of
// the crystallographic base; a test driver may register another).
using ChemicalTableLoader = std::function<void(const std::string& folder, errormod::ERROR_TYPE& err)>;
void set_chemical_table_loader(ChemicalTableLoader loader);
void load_chemical_tables(const std::string& folder, errormod::ERROR_TYPE& err);

// The crystal phases as far as the plot needs them.  Until the structure
// model registers its source there are no phases and no tick rows.
struct PhaseTicks {
    std::vector<float> twotheta;  // first wavelength
    std::vector<std::int32_t> h, k, l;
};
struct PhaseSource {
    std::function<void()> reset_to_one_phase;   // free the phases, then one empty phase
    std::function<void()> show_all;             // display state 1 for every phase
    std::function<bool()> first_phase_shown;    // display state of the first phase is 1
    std::function<std::vector<PhaseTicks>()> ticks;  // one entry per phase, in list order
};
// An empty source (the default) stands for the core's own phases,
// crystal_phase::crystal_phases (crystal_phase_source); a test driver may
// register another.
void set_phase_source(PhaseSource source);
const PhaseSource& phase_source();
const PhaseSource& crystal_phase_source();

// The table chooser of structure reads that ask the user (a CIF holding
// several structures): under the window the front end's list dialog
// (choose_from_table); without one the preselected row, named in one line
// through fileutil::listing_warning.  Installed by the start-up entry.
int structure_choice(const std::string& title, const std::string& prompt,
                     const std::vector<std::string>& column_titles,
                     const std::vector<std::vector<std::string>>& cells, int selected);
void install_structure_chooser();

// --------------------------------------------------------------- opening

// Reads a file into a new pattern; on success it replaces the pattern list
// (add 0) or is appended, the first pattern is normalised, the peak lists
// are cleared when the current pattern was replaced, and the plot refreshed.
void load_pattern(const std::string& name, int add, int& error);
void read_pattern_file(const std::string& name, int& error);
void refresh_plot_if_gui();
// Back to a window-mode core without patterns and with one empty phase.
void clear_all_data();

// ----------------------------------------------------------------- peaks

// True while the peak-search conditions are the ones a project gave with
// its peaks: the peak-search dialog then rebuilds their candidates with the
// half-window they were searched with, instead of deriving a new one.  Set
// by set_peak_search_parameters; peaks installed from rows or a file, or
// cleared, reset it, and so does the rebuild.
bool& search_window_kept();

// -------------------------------------------------------- files' texts

// Keeps the text of a file the front end is to write (export_pattern,
// save_peaks) for take_file_text; size its length, status 0.  An error set
// on err is reported instead, nothing kept, and status is 1.
void keep_file_text(std::string text, const errormod::ERROR_TYPE& err, std::int64_t* size, std::int32_t* status);

// ------------------------------------------------------------------ guard

// Reports a fatal stop or any other exception that escaped the core as a
// core error (one framed block, one box).
void report_exception(std::string_view what);

// Runs the body of an entry point: installs the report sink, catches every
// exception and turns it into a reported core error with status 1.
template <class F>
void guarded(std::int32_t* status, F&& body) noexcept;

// Restores the process-wide state of the core as at start: no patterns, no
// peaks, the peak-search parameters of a new core, flags 0, display states
// 0, hooks kept.  For test drivers.
void reset_core_state();

}  // namespace bridge

#include "bridge/guard.inl"
