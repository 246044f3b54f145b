// The GUI mode of the program: the GUI application object and the main
// window's run, installed into the entry point before it starts.
#pragma once

#include "app/shell/runmodes.hpp"

/// Installs the graphical front end (setGuiFrontEnd).
void installGuiFrontEnd();
/// The front end that installGuiFrontEnd installs.
GuiFrontEnd makeGuiFrontEnd();

/// The GUI mode on an existing application object; returns the exit code.
/// In the automatic mode it returns without entering the event loop.
int runGuiMode(QCoreApplication& app, const GuiRun& run);

/// The start-up prompts of the GUI: "No database found" and "Database
/// Error" as message boxes.
void installGuiPrompts();
