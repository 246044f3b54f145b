// The program's entry: application object, identity, command line and the
// run modes (help, version, database creation, console, GUI).
#pragma once

#include <functional>

class QCoreApplication;

/// The whole program; returns the process exit code.
int velmoMain(int argc, char* argv[]);

/// True when a window can be shown: "--nogui" not given and a display (or
/// an explicit Qt platform) is available.  Decided before any application
/// object exists.
bool wantGraphics(int argc, char* argv[]);

/// The graphical front end, installed before velmoMain runs: it makes the
/// GUI application object and runs the GUI mode.  Without it a run that
/// would show the main window runs in the console.
struct GuiFrontEnd {
    std::function<QCoreApplication*(int& argc, char** argv)> createApplication;
    std::function<int(QCoreApplication& app)> run;
};
void setGuiFrontEnd(GuiFrontEnd frontEnd);
