// The program's entry: application object, identity, command line and the
// run modes (help, version, database creation, console, GUI).
#pragma once

#include "app/shell/cmdline.hpp"

#include <QByteArray>
#include <QString>

#include <functional>

class QCoreApplication;

/// The whole program; returns the process exit code.
int velmoMain(int argc, char* argv[]);

/// Ends the program at once with the one line that says it ran out of
/// memory, and status 1: nothing more is allocated or cleared, so a database
/// being built is left as a killed build leaves it.
[[noreturn]] void endOutOfMemory();

/// True when a window can be shown: the build has a graphical front end
/// and the display (or the explicit Qt platform) that the toolkit would use
/// is available.  Asked only for a run that shows the main window, before
/// any application object exists.
bool wantGraphics(int argc, char* argv[]);

/// The graphical front end, installed before velmoMain runs: it makes the
/// GUI application object and runs the GUI mode.  Without it a run that
/// would show the main window runs in the console.
/// What the GUI mode is given by the entry point.
struct GuiRun {
    RunFlags flags{0, 0, 0, -1.0f};
    QString inputFile;
    QString dataFolder;    // empty when it was not found
    QString folderError;   // why it was not found
    SearchOptions search;
    QByteArray inputBytes;  // the input file's name as the system gave it (empty: encode inputFile)
};
struct GuiFrontEnd {
    std::function<QCoreApplication*(int& argc, char** argv)> createApplication;
    std::function<int(QCoreApplication& app, const GuiRun& run)> run;
};
void setGuiFrontEnd(GuiFrontEnd frontEnd);
