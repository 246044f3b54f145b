// Whether a window can be shown, decided before any application object
// exists: the toolkit ends the process when its platform cannot start, so
// the display is probed first and the program runs in the console when
// there is none.
#pragma once

#include <QString>

/// The platform the GUI application can use, from the "-platform" argument
/// or QT_QPA_PLATFORM when one is given (its first usable entry: every
/// platform needs its plugin; "xcb" an X server that answers at the display
/// of the "-display" argument, else $DISPLAY; "wayland" a
/// compositor's socket, "linuxfb" its framebuffer; "offscreen", "minimal"
/// and "vnc" need no more; eglfs, minimalegl and any other platform must
/// start and paint a window in a child process), else a reachable Wayland
/// compositor in a Wayland session, else a reachable X server.  Empty when
/// none can be used.  Each probe that could wait on a server or a device
/// gives up after a few seconds.
QString usableGuiPlatform(int argc, char* argv[]);

/// usableGuiPlatform, and when it found one the toolkit is told to use
/// exactly that (QT_QPA_PLATFORM), so that it never tries one that was found
/// unusable.  False when the program has to run in the console.
bool prepareGuiPlatform(int argc, char* argv[]);

/// True when an X server at `display` (empty: $DISPLAY) completes the
/// connection set-up within a few seconds.
bool xServerReachable(const QString& display = {});
/// True when a Wayland compositor listens at the socket named by
/// $WAYLAND_DISPLAY (default "wayland-0") in $XDG_RUNTIME_DIR.
bool waylandReachable();
