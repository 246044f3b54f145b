/*
 * Turns one card into a self-contained HTML page by appending to a single string from top to
 * bottom: heading, property table, then reflection table. The row helpers leave out properties
 * that have no value, so a sparse card gives a short page rather than empty rows. Labels are
 * trusted markup written here, while card texts pass through esc before they reach the string. The
 * wavelength affects only the reflection table, where it turns each d value into an angle.
 */
#include "app/shell/cardpage.hpp"
#include "app/text/numbertext.hpp"

#include "app/search/cardtype.hpp"

#include <QUrl>

#include <cmath>

namespace {

QString esc(const QString& s) { return s.toHtmlEscaped(); }

using numbertext::fixed;

// The label goes in as HTML because some labels hold entities such as &mu;, so only the value is
// escaped. A stored "0" counts as no value, like an empty text.
void textRow(QString& html, const QString& label, const QString& value) {
    if (value.isEmpty() || value == "0") return;
    html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(label, esc(value));
}

// Exactly 0 stands for a missing number. The test comes before rounding, so 0.0004 with 3 decimals
// still gets a row.
void numberRow(QString& html, const QString& label, double value, int decimals) {
    if (value == 0) return;
    html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(label, fixed(value, decimals));
}

// The RIR as a card holds it: a database built from CIF files stores the
// computed ratio as a 32-bit real, which reads back with the digits of its
// binary value ("7.525512695..."), more than the ratio means.  Such a text
// is shown with at most the four decimals the build writes in its card
// information ("7.5255"); a text of no more digits than a 32-bit real
// carries (a PDF-2 card's "3.20") is shown as written.
QString rirText(const QString& stored) {
    const QString text = stored.trimmed();
    qsizetype digits = 0;
    for (const QChar c : text)
        if (c.isDigit()) ++digits;
    // Only digits count, not the sign or the point: "3.20" has 3 and is returned untouched.
    if (digits <= 9) return text;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Rounding is applied only when the number is exactly a 32-bit real. "0.10000000149011612" has
    // 18 digits and survives the round trip through float, so it becomes 0.1; a long decimal that
    // float cannot hold exactly keeps its text, as does anything that is not a finite number.
    if (!ok || !std::isfinite(v) || double(float(v)) != v) return text;
    return numbertext::shortest(std::round(v * 1e4) / 1e4);
}

}  // namespace

// The id is percent-encoded so that it stays one path segment: "1000041" is unchanged, while "a/b"
// becomes "a%2Fb".
QString codEntryAddress(const QString& id) {
    return QStringLiteral("https://www.crystallography.net/cod/%1.html")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(id.trimmed())));
}

QString cardInfoHtml(const CardDetails& card, const QString& colour, double wavelength,
                     const QString& contentType) {
    QString html = "<html><body style='font-family:sans-serif;font-size:9pt'>";
    html += QStringLiteral("<h3 style='margin:4px 0;color:%1'>%2</h3>").arg(esc(colour), esc(card.id));
    html += "<table cellspacing='2' cellpadding='2'>";
    textRow(html, "Name", card.name);
    textRow(html, "Mineral Name", card.mineralName);
    textRow(html, "Formula", card.formula);
    textRow(html, "Space Group", card.spaceGroup);
    textRow(html, "Quality", card.quality);
    textRow(html, "RIR", rirText(card.rir));
    // The cell is shown or left out as a whole, and a alone decides: with a at 0 the other five
    // values are not looked at.
    if (card.a != 0)
        html += "<tr><td><b>Cell</b></td><td>" +
                QStringLiteral("a=%1 b=%2 c=%3 &alpha;=%4 &beta;=%5 &gamma;=%6")
                    .arg(fixed(card.a, 4), fixed(card.b, 4), fixed(card.c, 4), fixed(card.alpha, 3),
                         fixed(card.beta, 3), fixed(card.gamma, 3)) +
                "</td></tr>";
    numberRow(html, "Volume (&Aring;&sup3;)", card.volume, 2);
    numberRow(html, "Z", card.z, 0);
    numberRow(html, "Density", card.density, 3);
    numberRow(html, "Calc. Density", card.crystalDensity, 3);
    numberRow(html, "&mu;(CuK&alpha;)", card.mu, 3);
    textRow(html, "Color", card.color);
    textRow(html, "Type", card.type);

    // The parts are escaped one by one because the finished text carries its own <b> tags; passing
    // it through textRow would show those tags as text. Volume, year and pages appear only with a
    // journal, for example "Authors; Journal <b>12</b> (1990) 5-9".
    QString reference = esc(card.authors);
    if (!card.journal.isEmpty()) {
        if (!reference.isEmpty()) reference += "; ";
        reference += esc(card.journal);
        if (!card.journalVolume.isEmpty()) reference += " <b>" + esc(card.journalVolume) + "</b>";
        if (card.journalYear > 0) reference += QStringLiteral(" (%1)").arg(card.journalYear);
        if (!card.pageStart.isEmpty()) reference += " " + esc(card.pageStart);
        if (!card.pageEnd.isEmpty()) reference += "-" + esc(card.pageEnd);
    }
    if (!reference.isEmpty()) html += "<tr><td><b>Reference</b></td><td>" + reference + "</td></tr>";
    if (contentType == "COD") {
        const QString address = esc(codEntryAddress(card.id));
        html += QStringLiteral("<tr><td><b>COD Entry</b></td><td><a href='%1'>%1</a></td></tr>").arg(address);
    }
    html += "</table>";

    const qsizetype n = card.dValues.size();
    if (n > 0) {
        html += QStringLiteral("<h4 style='margin:6px 0 2px 0'>Reflections (&lambda; = %1 &Aring;)</h4>")
                    .arg(fixed(wavelength, 5));
        html += "<table border='1' cellspacing='0' cellpadding='3' style='border-collapse:collapse;font-size:8pt'>";
        // The three index lists are read by line number below, so the columns appear only if each
        // list has exactly one entry per d value.
        const bool hkl = card.h.size() == n && card.k.size() == n && card.l.size() == n;
        html += "<tr style='background:#ddd'><th>#</th><th>2&theta;</th><th>d (&Aring;)</th><th>I (%)</th>";
        if (hkl) html += "<th>h</th><th>k</th><th>l</th>";
        html += "</tr>";
        // Intensities are guarded by the same length test, but their column stays and shows "-" in
        // every line.
        const bool intensities = card.intensities.size() == n;
        auto right = [](const QString& v) { return "<td align='right'>" + v + "</td>"; };
        auto centre = [](int v) { return "<td align='center'>" + QString::number(v) + "</td>"; };
        for (qsizetype i = 0; i < n; ++i) {
            // Each line gets its own 2θ: a line out of reach of the
            // wavelength shows "-" without shifting the lines after it.
            double tth = 0;
            // By Bragg's law sin θ = λ/(2d), which cannot exceed 1: at λ = 1.54 Å a line with d =
            // 0.7 Å would need 1.1 and has no angle.
            const bool reachable = dToTwoTheta(card.dValues[i], wavelength, tth);
            html += "<tr>" + right(QString::number(i + 1)) + right(reachable ? fixed(tth, 3) : "-") +
                    right(fixed(card.dValues[i], 4)) + right(intensities ? fixed(card.intensities[i], 1) : "-");
            if (hkl) html += centre(card.h[i]) + centre(card.k[i]) + centre(card.l[i]);
            html += "</tr>";
        }
        html += "</table>";
    }
    html += "</body></html>";
    return html;
}
