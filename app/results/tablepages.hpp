// A table of the window (the result list, the peak list, the comparison)
// laid out on the pages of a printer: its title on the first page, its
// header row at the top of every page, every cell the page is narrow for
// broken over lines at its blanks (only what a column cannot hold on three
// lines is cut), every row once, each cell as the
// window's table shows it (the numbers with the decimals of its column).
// The rows are drawn, not laid out by the text document, so a table of
// 100 000 rows costs no more than its pages.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QAbstractItemView;
class QPainter;
class QPaintDevice;

/// The cells of a table as they are printed.
struct PrintedTable {
    QString title;
    QStringList headers;
    QList<QStringList> rows;
    QList<bool> rightAligned;  // per column: numbers stand to the right

    qsizetype rowCount() const { return rows.size(); }
};

/// The rows of `model` with the texts `view` shows for them (the delegate
/// of each column gives the text), the columns in `leaveOut` left out.
/// `view` may show a proxy of `model`: only its delegates are asked.
PrintedTable shownTable(const QAbstractItemView* view, const QAbstractItemModel* model, const QString& title,
                        const QList<int>& leaveOut = {});

class TablePages {
public:
    /// Laid out for `device` in `font`, 2 cm from the edges of its pages.
    TablePages(PrintedTable table, const QFont& font, const QPaintDevice* device);

    int pageCount() const { return int(firstRows_.size()); }
    /// The rows on page `index` (from 0): [first, end).
    qsizetype firstRow(int index) const { return firstRows_.value(index); }
    qsizetype endRow(int index) const;
    /// Draws page `index` with its header row, its rows and its number.
    void drawPage(QPainter& painter, int index) const;

private:
    PrintedTable table_;
    QFont font_, bold_, titleFont_;
    QList<qreal> x_;  // the column lines, from the left margin
    qreal heightOf(qsizetype row) const;

    QList<QStringList> headerLines_;  // each header as its column breaks it
    QList<qsizetype> rowLines_;       // the lines of each row, or empty: one each
    qreal rowHeight_ = 0, headerHeight_ = 0, lineHeight_ = 0, padding_ = 0, line_ = 1;
    qreal left_ = 0, top_ = 0, bottom_ = 0, titleHeight_ = 0, pageWidth_ = 0;
    QList<qsizetype> firstRows_;
};
