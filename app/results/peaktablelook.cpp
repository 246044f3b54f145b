/*
 * Turns a two-column peak table into tab-separated text, measures it for a font and device, and
 * paints a run of its rows. measure gives the column edges, row height, padding and line width
 * that drawPeakRows works with, so both need the same font and the same idea of a cell: a grid
 * line at its top and left, then padding around the text. Painting is relative to drawing.topLeft
 * and leaves the painter's state as it was.
 */
#include "app/results/peaktablelook.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPadding = 3;  // th, td {padding:3px}
const QColor kHeaderBackground(0xe0, 0xe0, 0xe0);

}  // namespace

QString PeakTableCells::rowsText(qsizetype first, qsizetype end) const {
    first = std::max<qsizetype>(first, 0);
    end = std::min(end, rowCount());
    QString text;
    for (qsizetype i = first; i < end; ++i) {
        // Line breaks stand only between rows, so the text does not end in one. Bounds outside the
        // table are cut to it, and an empty range gives an empty string.
        if (i > first) text += '\n';
        text += twoTheta[i] + '\t' + intensity[i];
    }
    return text;
}

QString PeakTableCells::header(int column) {
    return column == 0 ? QStringLiteral(u"2\u03B8 (\u00B0)") : QCoreApplication::translate("ReportWidget", "Intensity");
}

PeakTableLook PeakTableLook::measure(const PeakTableCells& cells, const QFont& font, const QPaintDevice* device,
                                     qreal pixel) {
    QFont bold = font;
    bold.setBold(true);
    // QFontMetricsF takes a device only as a non-const pointer; it reads it.
    auto* on = const_cast<QPaintDevice*>(device);
    const QFontMetricsF plain = on ? QFontMetricsF(font, on) : QFontMetricsF(font);
    const QFontMetricsF heavy = on ? QFontMetricsF(bold, on) : QFontMetricsF(bold);
    // The numbers are made of a few characters: their widths summed.
    qreal advance[128] = {};
    // Characters below 32 keep a width of 0; those from 128 up are measured one by one in the loop
    // below.
    for (int ch = 32; ch < 128; ++ch) advance[ch] = plain.horizontalAdvance(QChar(ch));
    qreal widths[2];
    for (int c = 0; c < 2; ++c) {
        // Starting from the bold header leaves room for it even when the column is empty or its
        // numbers are narrower.
        widths[c] = heavy.horizontalAdvance(PeakTableCells::header(c));
        for (const QString& text : cells.column(c)) {
            qreal w = 0;
            for (const QChar ch : text) w += ch.unicode() < 128 ? advance[ch.unicode()] : plain.horizontalAdvance(ch);
            widths[c] = std::max(widths[c], w);
        }
    }
    PeakTableLook look;
    look.padding = kPadding * pixel;
    // Kept at 1 or more, as a small pixel would round to 0: 0.4 gives 1, 3.6 gives 4.
    look.line = std::max<qreal>(1, std::round(pixel));
    // A pixel of room beside the padding and the line.
    look.x[0] = 0;
    // At pixel 1, a text 40.2 wide gives ceil(40.2 + 6 + 2) = 49.
    look.x[1] = std::ceil(widths[0] + 2 * look.padding + 2 * look.line);
    look.x[2] = look.x[1] + std::ceil(widths[1] + 2 * look.padding + 2 * look.line);
    look.rowHeight = std::ceil(std::max(plain.height(), heavy.height()) + 2 * look.padding + look.line);
    return look;
}

void drawPeakRows(QPainter& painter, const PeakTableLook& look, const PeakTableCells& cells, const QFont& font,
                  const PeakRowsDrawing& drawing) {
    const qsizetype first = std::max<qsizetype>(drawing.first, 0);
    const qsizetype end = std::min(drawing.end, cells.rowCount());
    const qsizetype rows = (drawing.header ? 1 : 0) + std::max<qsizetype>(end - first, 0);
    if (rows == 0) return;
    const qreal m = look.line, h = look.rowHeight;
    painter.save();
    painter.translate(drawing.topLeft);
    QFont bold = font;
    bold.setBold(true);
    auto cell = [&](int c, qreal top) {
        return QRectF(look.x[c] + m + look.padding, top + m + look.padding,
                      look.x[c + 1] - look.x[c] - m - 2 * look.padding, h - m - 2 * look.padding);
    };
    qreal top = 0;
    if (drawing.header) {
        painter.fillRect(QRectF(0, 0, look.x[2], h), kHeaderBackground);
        painter.setPen(drawing.text);
        painter.setFont(bold);
        for (int c = 0; c < 2; ++c) painter.drawText(cell(c, 0), Qt::AlignCenter, PeakTableCells::header(c));
        top = h;
    }
    painter.setFont(font);
    for (qsizetype r = first; r < end; ++r, top += h) {
        // The selection is half open and counts rows of the whole table, not from drawing.first.
        const bool selected = r >= drawing.selectedFirst && r < drawing.selectedEnd;
        if (selected) painter.fillRect(QRectF(0, top, look.x[2], h), drawing.highlight);
        painter.setPen(selected ? drawing.highlightedText : drawing.text);
        for (int c = 0; c < 2; ++c) painter.drawText(cell(c, top), Qt::AlignRight | Qt::AlignVCenter, cells.column(c)[r]);
    }
    // The grid is drawn last, as the row fills would cover it. A pen of width 0 is one device
    // pixel wide at any scale.
    painter.setPen(QPen(QColor(Qt::darkGray), drawing.cosmeticLines ? 0 : m));
    const qreal bottom = qreal(rows) * h;
    for (qsizetype r = 0; r <= rows; ++r) {
        const qreal y = qreal(r) * h + m / 2;
        painter.drawLine(QPointF(0, y), QPointF(look.x[2] + m, y));
    }
    for (const qreal x : look.x) painter.drawLine(QPointF(x + m / 2, 0), QPointF(x + m / 2, bottom + m));
    painter.restore();
}
