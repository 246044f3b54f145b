// Numbers as the window writes them in its texts (reports, pages, status
// lines, messages) and as the search and the builders write them in theirs
// (SQL conditions, card values): "." as the decimal point whatever the
// locale, no group separators.  The one place these number texts are made.
#pragma once

#include <QLocale>
#include <QString>

namespace numbertext {

/// Fixed notation with `decimals` decimals: fixed(1.5, 3) is "1.500".
inline QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }
/// At most `digits` significant digits, the shorter of fixed and
/// exponent notation: significant(0.2f, 7) is "0.2".
inline QString significant(double v, int digits) { return QString::number(v, 'g', digits); }
/// The shortest text that reads back as the value.
inline QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

}  // namespace numbertext
