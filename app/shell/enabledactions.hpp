// The groups of the main window's actions that the window, its processing
// dialogs and the core switch (MainWindow::setEnabledActions), under their
// numbers.  The core sends its one value through the call interface as
// VELMO_PATTERN_ACTION.
#pragma once

#include "bridge/velmo_core.h"

#include <optional>

enum class EnabledActions {
    InitAction = 0,                        ///< the pattern actions and menus off, as at start
    PatternAction = VELMO_PATTERN_ACTION,  ///< on again: a pattern is loaded
    StructureAction = 2,                   ///< acts on nothing: the window holds no structure
    PatternAndStructureAction = 3,         ///< acts on nothing
    DialogOpenAction = 4,                  ///< File and Pattern off while a processing dialog is open
    RunAction = 5,                         ///< File, Pattern, Search and Entry off, Cancel Search on
    RunSkipAction = 6,                     ///< acts on nothing
    NextAction = 7,                        ///< acts on nothing
    PhaseAction = 8,                       ///< acts on nothing
    SaveAction = 9,                        ///< the actions' states recorded
    RestoreAction = 10,                    ///< the recorded states given back
    IntervalsAction = 11,                  ///< acts on nothing
    ExtraAction = 12,                      ///< acts on nothing
    ExtraBackgroundAction = 13,            ///< acts on nothing
    ProfileAction = 14,                    ///< acts on nothing
    CycleAction = 15,                      ///< acts on nothing
    PeaksAction = 16,                      ///< the Pattern menu on
};

/// The group a number of the core's callback names, or none: the core
/// switches the pattern group only.
inline std::optional<EnabledActions> enabledActionsSentByCore(int code) {
    if (code == VELMO_PATTERN_ACTION) return EnabledActions::PatternAction;
    return std::nullopt;
}
