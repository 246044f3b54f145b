// Units as the windows write them.  The computing core spells its units in
// ASCII for its listing and the console ("1.54056 A", "A^2", "A^3"); a text
// of the core that a window shows says Å, Å² and Å³ as the rest of the
// window does.
#pragma once

#include <QString>

/// The text with the core's ASCII units of length, area and volume written
/// as the window writes them; the rest of the text as it is.
QString windowUnits(const QString& text);
