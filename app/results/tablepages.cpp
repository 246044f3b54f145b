#include "app/results/tablepages.hpp"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The most lines a cell of a row is broken over.
constexpr qsizetype kCellLines = 3;

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// The lines of a text in `width`, at most `most`: broken at its blanks, a
// word wider than the width, and what the last line cannot hold, cut with
// an ellipsis.
QStringList brokenLines(const QString& text, const QFontMetricsF& metrics, qreal width, qsizetype most) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || lines.size() + 1 == most || metrics.horizontalAdvance(joined) <= width) {
            line = joined;
        } else {
            lines << line;
            line = word;
        }
    }
    lines << line;
    for (QString& l : lines) l = metrics.elidedText(l, Qt::ElideRight, width);
    return lines;
}

// The lines a cell takes in `width`: its text whole when it fits.
QStringList cellLines(const QString& text, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(text) <= width) return {text};
    return brokenLines(text, metrics, width, kCellLines);
}

// The widest word of a header.
qreal widestWord(const QString& text, const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

}  // namespace

PrintedTable shownTable(const QAbstractItemView* view, const QAbstractItemModel* model, const QString& title,
                        const QList<int>& leaveOut) {
    PrintedTable table;
    table.title = title;
    if (!model) return table;
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!leaveOut.contains(c)) columns.append(c);
    const QLocale locale = view ? view->locale() : QLocale();
    QList<const QStyledItemDelegate*> delegates;
    for (const int c : std::as_const(columns)) {
        table.headers << model->headerData(c, Qt::Horizontal).toString();
        const QAbstractItemDelegate* d = view ? view->itemDelegateForColumn(c) : nullptr;
        if (!d && view) d = view->itemDelegate();
        delegates << qobject_cast<const QStyledItemDelegate*>(d);
        table.rightAligned << false;
    }
    const int rows = model->rowCount();
    table.rows.reserve(rows);
    static const QStyledItemDelegate plain;
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QVariant value = model->index(r, columns[i]).data(Qt::DisplayRole);
            const QStyledItemDelegate* d = delegates[i] ? delegates[i] : &plain;
            cells << (value.isValid() ? d->displayText(value, locale) : QString());
            if (isNumber(value)) table.rightAligned[i] = true;
        }
        table.rows.append(cells);
    }
    return table;
}

TablePages::TablePages(PrintedTable table, const QFont& font, const QPaintDevice* device)
    : table_(std::move(table)), font_(font), bold_(font), titleFont_(font) {
    bold_.setBold(true);
    titleFont_.setBold(true);
    titleFont_.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.4 : 13);
    const qreal dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
    const qreal pageWidth = device->width(), pageHeight = device->height();
    // 2 cm margins, as the report prints.
    const qreal marginX = 2 / 2.54 * dpiX, marginY = 2 / 2.54 * dpiY;
    left_ = marginX;
    top_ = marginY;
    bottom_ = pageHeight - marginY;
    pageWidth_ = std::max<qreal>(pageWidth - 2 * marginX, 1);
    padding_ = 3 * dpiX / 96;
    line_ = std::max<qreal>(1, dpiX / 96);

    const QFontMetricsF plain(font_, device), strong(bold_, device);
    rowHeight_ = std::ceil(strong.height() + 2 * padding_ + line_);
    titleHeight_ = std::ceil(QFontMetricsF(titleFont_, device).height() * 1.6);

    // Each column as wide as its widest cell and its header.  A table wider
    // than the page breaks its headers at their blanks, and the room left
    // makes whole again the headers it can, those nearest to whole first;
    // a table still wider has its widest columns narrowed to an equal
    // share of the room the others leave (their cells then cut with an
    // ellipsis): only what the page cannot hold is cut.
    const qsizetype columns = table_.headers.size();
    const qreal extra = 2 * padding_ + line_;
    QList<qreal> cells(columns, 0);
    for (const QStringList& row : std::as_const(table_.rows))
        for (qsizetype c = 0; c < columns && c < row.size(); ++c)
            cells[c] = std::max(cells[c], plain.horizontalAdvance(row[c]));
    QList<qreal> whole(columns), widths(columns);
    for (qsizetype c = 0; c < columns; ++c) {
        whole[c] = std::ceil(std::max(cells[c], strong.horizontalAdvance(table_.headers[c])) + extra);
        widths[c] = whole[c];
    }
    const qreal room = pageWidth_ - line_;
    const auto total = [&widths] { return std::accumulate(widths.begin(), widths.end(), qreal(0)); };
    if (total() > room) {
        for (qsizetype c = 0; c < columns; ++c)
            widths[c] = std::ceil(std::max(cells[c], widestWord(table_.headers[c], strong)) + extra);
        if (total() <= room) {
            QList<qsizetype> order(columns);
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                return whole[a] - widths[a] < whole[b] - widths[b];
            });
            qreal spare = room - total();
            for (const qsizetype c : std::as_const(order))
                if (const qreal missing = whole[c] - widths[c]; missing <= spare) {
                    widths[c] = whole[c];
                    spare -= missing;
                }
        } else {
            // The narrow columns that fit beside equal shares of the rest
            // keep their width; the rest take those shares.
            QList<qreal> sorted = widths;
            std::sort(sorted.begin(), sorted.end());
            qreal kept = 0;
            qsizetype i = 0;
            while (i < columns && kept + sorted[i] * qreal(columns - i) <= room) kept += sorted[i++];
            const qreal share =
                std::max(std::floor((room - kept) / qreal(std::max<qsizetype>(columns - i, 1))), extra);
            for (qreal& w : widths) w = std::min(w, share);
        }
    }
    qsizetype headerRows = 1;
    for (qsizetype c = 0; c < columns; ++c) {
        headerLines_.append(brokenLines(table_.headers[c], strong, widths[c] - extra, kCellLines));
        headerRows = std::max(headerRows, headerLines_.back().size());
    }
    headerHeight_ = std::ceil(strong.height() * qreal(headerRows) + 2 * padding_ + line_);
    x_.append(0);
    for (const qreal w : std::as_const(widths)) x_.append(x_.back() + w);

    // A cell the column cannot hold on one line is broken over lines at its
    // blanks; its row grows by the lines it takes.
    lineHeight_ = plain.height();
    for (qsizetype c = 0; c < columns; ++c) {
        if (cells[c] <= widths[c] - extra) continue;
        for (qsizetype r = 0; r < table_.rowCount(); ++r) {
            const qsizetype lines = cellLines(table_.rows[r].value(c), plain, widths[c] - extra).size();
            if (lines < 2) continue;
            if (rowLines_.isEmpty()) rowLines_ = QList<qsizetype>(table_.rowCount(), 1);
            rowLines_[r] = std::max(rowLines_[r], lines);
        }
    }

    // A page's worth of rows at a time under the header row; at least one
    // row goes on a page, however small.
    qsizetype first = 0;
    qreal y = top_ + titleHeight_;
    do {
        firstRows_.append(first);
        qreal used = y + headerHeight_ + line_;
        qsizetype end = first;
        while (end < table_.rowCount() && (end == first || used + heightOf(end) <= bottom_)) used += heightOf(end++);
        first = end;
        y = top_;
    } while (first < table_.rowCount());
}

qreal TablePages::heightOf(qsizetype row) const {
    return rowLines_.isEmpty() ? rowHeight_ : rowHeight_ + std::ceil(lineHeight_ * qreal(rowLines_[row] - 1));
}

qsizetype TablePages::endRow(int index) const {
    return index + 1 < firstRows_.size() ? firstRows_[index + 1] : table_.rowCount();
}

void TablePages::drawPage(QPainter& painter, int index) const {
    if (index < 0 || index >= pageCount()) return;
    painter.save();
    painter.setPen(Qt::black);
    qreal y = top_;
    if (index == 0) {
        painter.setFont(titleFont_);
        painter.setPen(QColor(0x00, 0x33, 0x66));
        painter.drawText(QRectF(left_, y, pageWidth_, titleHeight_), Qt::AlignLeft | Qt::AlignTop, table_.title);
        painter.setPen(Qt::black);
        y += titleHeight_;
    }
    const qreal width = x_.back();
    QList<qreal> rowTops;
    auto drawRow = [&](const QStringList& cells, bool header, qreal height) {
        rowTops.append(y);
        if (header) painter.fillRect(QRectF(left_, y, width, height), QColor(0xe0, 0xe0, 0xe0));
        const QFontMetricsF metrics(painter.font(), painter.device());
        for (qsizetype c = 0; c + 1 < x_.size(); ++c) {
            const QRectF cell(left_ + x_[c] + line_ + padding_, y + line_ + padding_,
                              x_[c + 1] - x_[c] - line_ - 2 * padding_, height - line_ - 2 * padding_);
            const QString text = header ? headerLines_.value(c).join(QLatin1Char('\n'))
                                        : cellLines(cells.value(c), metrics, cell.width()).join(QLatin1Char('\n'));
            const bool right = !header && table_.rightAligned.value(c) && text != QLatin1String("-");
            const Qt::Alignment align = text == QLatin1String("-") && !header ? Qt::AlignHCenter
                                        : right                               ? Qt::AlignRight
                                                                              : Qt::AlignLeft;
            painter.drawText(cell, align | (header ? Qt::AlignBottom : Qt::AlignVCenter), text);
        }
        y += height;
    };
    const qreal tableTop = y;
    painter.setFont(bold_);
    drawRow(table_.headers, true, headerHeight_);
    painter.setFont(font_);
    for (qsizetype r = firstRow(index); r < endRow(index); ++r) drawRow(table_.rows[r], false, heightOf(r));
    rowTops.append(y);
    // The grid: a line above every row and below the last, and between the
    // columns.
    QPen pen(QColor(0xcc, 0xcc, 0xcc));
    pen.setWidthF(line_);
    painter.setPen(pen);
    const auto across = [&](qreal at) {
        painter.drawLine(QPointF(left_, at + line_ / 2), QPointF(left_ + width, at + line_ / 2));
    };
    for (const qreal at : std::as_const(rowTops)) across(at);
    for (const qreal at : x_) painter.drawLine(QPointF(left_ + at + line_ / 2, tableTop), QPointF(left_ + at + line_ / 2, y));
    // The page number at the foot, on the right.
    painter.setPen(Qt::black);
    painter.setFont(font_);
    const QString number = QString::number(index + 1);
    painter.drawText(QRectF(left_, bottom_, pageWidth_, rowHeight_), Qt::AlignRight | Qt::AlignTop, number);
    painter.restore();
}
