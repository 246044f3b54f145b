// The groups of the main window's actions that the window, its processing
// dialogs and the core switch (MainWindow::setEnabledActions).  The core
// sends its one value through the call interface as VELMO_PATTERN_ACTION.
#pragma once

#include "bridge/velmo_core.h"

#include <optional>

enum class EnabledActions {
    InitAction = 0,                        ///< the pattern actions and menus off, as at start
    PatternAction = VELMO_PATTERN_ACTION,  ///< on again: a pattern is loaded
    DialogOpenAction = 4,                  ///< File and Pattern off while a processing dialog is open
    RunAction = 5,                         ///< File, Pattern, Search and Entry off, Cancel Search on
    SaveAction = 9,                        ///< the actions' states recorded
    RestoreAction = 10,                    ///< the recorded states given back
    PeaksAction = 16,                      ///< the Pattern menu on
};

/// The group a number of the core's callback names, or none: the core
/// switches the pattern group only.
inline std::optional<EnabledActions> enabledActionsSentByCore(int code) {
    if (code == VELMO_PATTERN_ACTION) return EnabledActions::PatternAction;
    return std::nullopt;
}
