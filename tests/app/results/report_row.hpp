// The value the HTML report shows in one of its rows, for the window tests.
#pragma once

#include <QString>

namespace reporttest {

/// The bold value of the report's row `label`; empty when there is none.
inline QString reportRow(const QString& html, const QString& label) {
    const QString start = label + "</td><td><b>";
    const qsizetype i = html.indexOf(start);
    if (i < 0) return {};
    const qsizetype from = i + start.size();
    return html.mid(from, html.indexOf("</b>", from) - from);
}

}  // namespace reporttest
