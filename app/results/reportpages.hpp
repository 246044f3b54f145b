// The report laid out on the pages of a printer.  The text before the peak
// table and the text after it are laid out by the text document, as its own
// print lays them out (2 cm margins, the page number at the foot on the
// right); the table's rows are drawn in the table's look and cut into pages,
// its header row at the top of each, so that a table of 100 000 rows costs
// no more than its pages: the text document would lay its cells out one by
// one, in a time that grows faster than the rows (minutes at 100 000).
#pragma once

#include "app/results/peaktablelook.hpp"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

/// The block of `doc` that holds only `marker`, straight under the heading
/// "Experimental Peaks", and the format of the marker's text; the heading's
/// bottom margin is taken away, so that the table stands as close under it
/// as under the text's table.  An invalid block when there is none.
struct PeakPlace {
    QTextBlock block;
    QTextCharFormat format;
};
PeakPlace findPeakPlace(QTextDocument* doc, const QString& marker);

class ReportPages {
public:
    /// `head` is the report up to the peak table's place, a paragraph that
    /// holds only `marker` (the whole report when there is no table); `tail`
    /// the rest.  Laid out for `device`, in `font` where the text sets none.
    ReportPages(const QString& head, const QString& marker, PeakTableCells cells, const QString& tail,
                const QFont& font, QPaintDevice* device);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    int pageCount() const { return pages_; }
    /// Draws the page `index` (from 0) with its number.
    void drawPage(QPainter& painter, int index) const;

    /// Where the table's rows stand: on page `page` (from 0), from `top`
    /// down, the header row then the rows [first, end) from 0.
    struct TablePiece {
        int page = 0;
        qreal top = 0;
        qsizetype first = 0, end = 0;
    };
    const QList<TablePiece>& tablePieces() const { return pieces_; }

private:
    void drawDocumentPage(QPainter& painter, const QTextDocument& doc, int index) const;

    std::unique_ptr<QTextDocument> head_, tail_;
    PeakTableCells cells_;
    QFont tableFont_;
    PeakTableLook look_;
    QList<TablePiece> pieces_;
    QSizeF body_;                // the page in pixels of the device
    qreal left_ = 0;             // the table's left edge
    QPointF pageNumberAt_;       // the foot of a page number's right end
    QFont pageNumberFont_;
    int headPages_ = 0, tailFirstPage_ = 0, tailPages_ = 0, pages_ = 0;
};

/// Told after each page of a print: the pages printed and the pages the
/// print holds.  An answer of false stops the print there.
using PrintProgress = std::function<bool(int printed, int pages)>;
enum class PrintOutcome { Printed, Cancelled, Failed };
struct PrintResult {
    PrintOutcome outcome = PrintOutcome::Failed;
    int printed = 0, pages = 0;
    int sent = 0;  // the pages the device keeps: none when a printer took a cancelled job back
};

/// Prints the pages of a print of `pageCount` pages, `draw` drawing the page
/// of an index (from 0), on the pages of the page range the device asks
/// for (none asked for: all); Failed when the device cannot be painted on
/// or refuses a new page.
PrintResult printPaged(QPagedPaintDevice* device, int pageCount, const std::function<void(QPainter&, int)>& draw,
                       const PrintProgress& progress = {});
