// The look of the report's peak table where it is drawn rather than laid
// out by the text document: on screen, where only the rows in sight are
// drawn, and on the printed pages, where the rows are cut into pages.  It
// is the look of the report text's table: the header row bold on grey, a
// grid of lines, 3 px of padding, the numbers to the right.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QStringList>

class QPainter;
class QPaintDevice;

/// The two columns of the table, 2θ and intensity, as their cells read.
struct PeakTableCells {
    QStringList twoTheta, intensity;

    qsizetype rowCount() const { return twoTheta.size(); }
    const QStringList& column(int c) const { return c == 0 ? twoTheta : intensity; }
    /// Rows [first, end) as a copy gives them: tab-separated cells, a line
    /// each; rows are 0-based.
    QString rowsText(qsizetype first, qsizetype end) const;
    /// The header text of a column, as drawn.
    static QString header(int column);
};

/// Where the lines of the table stand and how tall a row is, in pixels of
/// the device the table is drawn on.
struct PeakTableLook {
    qreal x[3] = {};      // the vertical lines, from the table's left edge
    qreal rowHeight = 0;  // a row with its line
    qreal padding = 0;
    qreal line = 1;       // width of a grid line

    /// For `cells` in `font` on `device` (the screen when null), a pixel of
    /// the report text being `pixel` pixels of the device.
    static PeakTableLook measure(const PeakTableCells& cells, const QFont& font, const QPaintDevice* device,
                                 qreal pixel);
    qreal width() const { return x[2] + line; }
};

/// What a drawing of the table holds: from `topLeft` down, the header row
/// when `header`, then the data rows [first, end) (0-based); the rows in
/// [selectedFirst, selectedEnd) stand on the highlight.
struct PeakRowsDrawing {
    QPointF topLeft;
    bool header = true;
    qsizetype first = 0, end = 0;
    qsizetype selectedFirst = 0, selectedEnd = 0;
    QColor text = Qt::black;
    QColor highlight, highlightedText;
    bool cosmeticLines = false;  // lines of one device pixel whatever the look's width (the screen's)
};

void drawPeakRows(QPainter& painter, const PeakTableLook& look, const PeakTableCells& cells, const QFont& font,
                  const PeakRowsDrawing& drawing);
