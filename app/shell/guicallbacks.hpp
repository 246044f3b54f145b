// The front end's side of the core's callbacks in the GUI mode: message
// boxes, status text, the plot, the peak list, the wavelength dialog and the
// table chooser, all reached through the main window.
#pragma once

struct PatternReportInfo;

/// Registers the GUI callbacks with the core and the core's pattern header
/// as the report's source; done at start-up in the GUI mode only (the
/// console keeps the core without callbacks).
void registerGuiCallbacks();

/// The report header of the core's current pattern (empty path without one).
PatternReportInfo corePatternReportInfo();
