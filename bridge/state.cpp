/*
 * Holds the state that the front end and the core share: the callback table, the two mode numbers,
 * a pending request and replaceable hooks for chemical tables and phases. Each sits in a
 * function-local static, built on first use and reached by reference through its accessor. The
 * front end fills the table with velmo_set_callbacks; the core reads it through callbacks().
 */
#include "bridge/bridge.hpp"

#include "core/crystal/chemtables.hpp"
#include "core/fragments/install.hpp"
#include "core/pattern/peak_search.hpp"
#include "core/pattern/peaks.hpp"

namespace bridge {

namespace {

VelmoCallbacks& table() {
    static VelmoCallbacks t{};
    return t;
}

ChemicalTableLoader& loaderSlot() {
    static ChemicalTableLoader loader;
    return loader;
}

PhaseSource& phaseSlot() {
    static PhaseSource source;
    return source;
}

}  // namespace

int& gui_mode() {
    static int mode = 0;
    return mode;
}

int& auto_mode() {
    static int mode = 0;
    return mode;
}

int& pending_gui_request() {
    static int request = 0;
    return request;
}

const VelmoCallbacks& callbacks() { return table(); }

// Hands out a pending request once: the slot is cleared before the code is converted. With
// gui_mode at 0 or below, the request stays in the slot.
nlsq::GuiRequest poll_gui_request() {
    if (gui_mode() <= 0 || pending_gui_request() == int(nlsq::GuiRequest::None)) return nlsq::GuiRequest::None;
    const int code = pending_gui_request();
    pending_gui_request() = int(nlsq::GuiRequest::None);
    return nlsq::gui_request_of(code);
}

void gui_call_set_enabled_actions(int action, bool on) {
    if (gui_mode() > 0 && table().guiSetEnabledActions) table().guiSetEnabledActions(action, on ? 1 : 0);
}

// An empty loader brings back chemtables::load_chemical_tables.
void set_chemical_table_loader(ChemicalTableLoader loader) { loaderSlot() = std::move(loader); }

void load_chemical_tables(const std::string& folder, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    // The loaders append the file names to the folder directly.
    std::string dir = folder;
    // "data" becomes "data/"; an empty folder stays empty, since a slash would turn it into the
    // root.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    // The bond-distance and bond-valence tables are filled by the loader
    // through hooks that the connectivity code installs once.
    static const bool connectivityInstalled = [] {
        // Must run before either loader below, which fills tables through these hooks.
        fragmentmod::install_connectivity_tables();
        return true;
    }();
    (void)connectivityInstalled;
    if (loaderSlot()) loaderSlot()(dir, err);
    else chemtables::load_chemical_tables(dir, err);
}

void set_phase_source(PhaseSource source) { phaseSlot() = std::move(source); }
const PhaseSource& phase_source() {
    const PhaseSource& s = phaseSlot();
    // One hook is enough to select the registered source as a whole; its empty members are not
    // filled from the crystal source.
    const bool registered = s.reset_to_one_phase || s.show_all || s.first_phase_shown || s.ticks;
    return registered ? s : crystal_phase_source();
}

// The callback table, the chemical loader and the phase source survive a reset.
void reset_core_state() {
    gui_mode() = 0;
    auto_mode() = 0;
    pending_gui_request() = int(nlsq::GuiRequest::None);
    datasetmod::reset_datasets();
    peakutil::current_peak_list().clear();
    peakutil::unfiltered_peak_list().clear();
    peakutil::set_unfiltered_present(false);
    peakutil::module_search_params() = peakutil::peak_search_params{};
    search_window_kept() = false;
    display_states() = DisplayStates{};
}

}  // namespace bridge

// Entries merge into the current table: a null entry keeps the earlier callback, so only a null
// table removes one.
extern "C" void velmo_set_callbacks(const VelmoCallbacks* t) {
    VelmoCallbacks& current = bridge::table();
    if (!t) {
        current = VelmoCallbacks{};
        return;
    }
    // Copy the entries that are given; a front end may leave some out.
#define VELMO_TAKE(name) if (t->name) current.name = t->name
    VELMO_TAKE(guiMessageBox);
    VELMO_TAKE(guiSetStatusText);
    VELMO_TAKE(guiResetPlot);
    VELMO_TAKE(guiPlotCurve);
    VELMO_TAKE(guiPlotReflectionMarks);
    VELMO_TAKE(guiRescalePlot);
    VELMO_TAKE(guiSetPlotFlag);
    VELMO_TAKE(guiRefreshPeakList);
    VELMO_TAKE(guiSetEnabledActions);
    VELMO_TAKE(guiWavelengthDialog);
    VELMO_TAKE(guiChooseFromTable);
    VELMO_TAKE(guiGetApplicationInfo);
#undef VELMO_TAKE
}
