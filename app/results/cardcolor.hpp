// Display colours of reference cards, keyed by card id.
#pragma once

#include <QColor>
#include <QString>

/// The colour the user chose for the card in the result table while the
/// program runs, else the colour derived from the id (idHueColor).
QColor cardColor(const QString& id);

/// The colour derived from the id alone: HSV with hue = fractional part of
/// (the id as an unsigned decimal number, else qHash of the id with seed 0
/// folded to 32 bits) × the golden ratio conjugate, saturation 0.65, value
/// 0.88.  Ids next to each other get hues far apart.
QColor idHueColor(const QString& id);

/// Stores the user's choice for the id, replacing an earlier one; kept for
/// the rest of the process, never saved.
void setUserCardColor(const QString& id, const QColor& color);
