// Whether a window can be shown, decided before any application object
// exists: the toolkit ends the process when its platform cannot start, so
// the display is probed first and the program runs in the console when
// there is none.
#pragma once

#include <QString>

/// The platform the GUI application can use, from the "-platform" argument
/// or QT_QPA_PLATFORM when one is given (its first usable entry: "xcb" needs
/// a reachable X server, "wayland" a compositor's socket, every platform its
/// plugin; "offscreen" and the other platforms without a display need no
/// more), else a reachable Wayland compositor in a Wayland session, else a
/// reachable X server.  Empty when none can be used.
QString usableGuiPlatform(int argc, char* argv[]);

/// usableGuiPlatform, and when it found one the toolkit is told to use
/// exactly that (QT_QPA_PLATFORM), so that it never tries one that was found
/// unusable.  False when the program has to run in the console.
bool prepareGuiPlatform(int argc, char* argv[]);

/// True when an X server answers at `display` (empty: $DISPLAY).
bool xServerReachable(const QString& display = {});
/// True when a Wayland compositor listens at the socket named by
/// $WAYLAND_DISPLAY (default "wayland-0") in $XDG_RUNTIME_DIR.
bool waylandReachable();
