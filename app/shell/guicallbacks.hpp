// The front end's side of the core's callbacks in the GUI mode: message
// boxes, status text, the plot, the peak list, the wavelength dialog and the
// table chooser, all reached through the main window.
#pragma once

#include "app/shell/standins.hpp"

#include <functional>

/// Registers the GUI callbacks with the core; done at start-up in the GUI
/// mode only (the console keeps the core without callbacks).
void registerGuiCallbacks();

/// The wavelength question of a pattern file that names none.  Returns
/// false when the user rejected it; the default runs the wavelength dialog.
/// Tests install their own answer.
using WavelengthChooser = std::function<bool(WaveChoice&)>;
void setWavelengthChooser(WavelengthChooser chooser);

/// Fills the core's outputs from a choice; a rejected dialog gives Cu Kα1
/// (1.54056 Å, one wavelength, X-ray) so that no wavelength of 0 reaches
/// the core.
void wavelengthAnswer(bool accepted, const WaveChoice& choice, int32_t* radiation, int32_t* count,
                      float* wavelengths, float* ratios);
