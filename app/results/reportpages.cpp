/*
 * Lays out a report on the pages of a paint device and draws single pages on demand. The
 * constructor does all the placing: the head text is a paged document, the peak table is cut into
 * pieces that start at a marker in it, and the tail text is a second document that begins on the
 * page where the table ends. drawPage() then only reads that result and paints what falls on one
 * page. printPaged() is independent of the report: it runs a drawing function over the pages
 * chosen on the device.
 */
#include "app/results/reportpages.hpp"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

namespace {

// The resolution the text document takes its pixels in: that of the screen.
int sourceDpiX() {
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return qRound(screen->logicalDotsPerInchX());
    return 100;
}

int sourceDpiY() {
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return qRound(screen->logicalDotsPerInchY());
    return 100;
}

// A document laid out on pages of `body` of the device, with the margins
// the text document's own print gives (in pixels of the screen; the layout
// scales them to the device).
std::unique_ptr<QTextDocument> pagedDocument(const QString& html, const QFont& font, QPaintDevice* device,
                                             QSizeF body, int horizontalMargin, int verticalMargin) {
    // The device is set before the text so that the layout measures for it. The margins follow
    // setHtml(), which replaces the whole content, and the page size is what makes the document
    // break into pages.
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font);
    doc->documentLayout()->setPaintDevice(device);
    doc->setHtml(html);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(horizontalMargin);
    frame.setRightMargin(horizontalMargin);
    frame.setTopMargin(verticalMargin);
    frame.setBottomMargin(verticalMargin);
    doc->rootFrame()->setFrameFormat(frame);
    doc->setPageSize(body);
    return doc;
}

}  // namespace

PeakPlace findPeakPlace(QTextDocument* doc, const QString& marker) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // The marker counts only directly below the heading, so the same text elsewhere in the
        // report is left alone.
        if (b.text() != marker || b.previous().text() != QLatin1String("Experimental Peaks")) continue;
        QTextCursor heading(b.previous());
        QTextBlockFormat close = heading.blockFormat();
        // The document is changed here, not just searched: the heading loses its bottom margin,
        // which moves what follows it up.
        close.setBottomMargin(0);
        heading.setBlockFormat(close);
        QTextCursor text(b);
        text.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        return {b, text.charFormat()};
    }
    return {};
}

ReportPages::ReportPages(const QString& head, const QString& marker, PeakTableCells cells, const QString& tail,
                         const QFont& font, QPaintDevice* device)
    : cells_(std::move(cells)) {
    const int dpiX = sourceDpiX(), dpiY = sourceDpiY();
    // Factors from screen to device pixels. At 96 dpi on screen and 1200 on the device the factor
    // is 12.5, and the margin of 75 screen pixels becomes 937.5 device pixels.
    const qreal scaleX = qreal(device->logicalDpiX()) / dpiX, scaleY = qreal(device->logicalDpiY()) / dpiY;
    // 2 cm margins, as the text document prints.
    const int horizontalMargin = int((2 / 2.54) * dpiX), verticalMargin = int((2 / 2.54) * dpiY);
    body_ = QSizeF(device->width(), device->height());
    left_ = horizontalMargin * scaleX;
    const qreal pageTop = verticalMargin * scaleY, pageBottom = body_.height() - verticalMargin * scaleY;
    pageNumberFont_ = font;
    // The right end and the baseline of the page number: flush with the right margin, its top 5
    // points below the text area.
    pageNumberAt_ = QPointF(body_.width() - horizontalMargin * scaleX,
                            body_.height() - verticalMargin * scaleY + QFontMetrics(font, device).ascent() +
                                5 * device->logicalDpiY() / 72.0);

    head_ = pagedDocument(head, font, device, body_, horizontalMargin, verticalMargin);
    // With no rows the search is not run, as it would alter the heading. The report then consists
    // of the head alone: no pieces, no tail.
    const PeakPlace place = cells_.rowCount() > 0 ? findPeakPlace(head_.get(), marker) : PeakPlace{};
    headPages_ = head_->pageCount();
    pages_ = headPages_;
    if (!place.block.isValid()) return;  // nothing after the text

    tableFont_ = place.format.font();
    // Only the marker's text goes; its empty block stays and tells where the table starts. The
    // pages are counted again because the layout may have shrunk.
    QTextCursor text(place.block);
    text.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    text.removeSelectedText();
    headPages_ = head_->pageCount();
    // The layout is one tall strip of pages. With a page height of 1000, a start of 2300 means
    // page 2 (0-based) and y = 300.
    const qreal start = head_->documentLayout()->blockBoundingRect(place.block).top();
    int page = std::max(0, int(std::floor(start / body_.height())));
    qreal y = start - page * body_.height();

    // The rows, a page's worth at a time under the header row; at least one
    // row goes on a page, however small.
    look_ = PeakTableLook::measure(cells_, tableFont_, device, scaleY);
    const qreal h = look_.rowHeight;
    // The header row, one data row and the closing line must fit, or the table starts on the next
    // page. At the top of a page it stays, since moving on would gain no room.
    if (y + 2 * h + look_.line > pageBottom && y > pageTop) {
        ++page;
        y = pageTop;
    }
    for (qsizetype first = 0; first < cells_.rowCount();) {
        // With 255 pixels left and rows of 20, 12 rows fit, 11 of them data below the header. The
        // minimum of 1 also guarantees that the loop ends.
        const qsizetype fit = std::max<qsizetype>(1, qsizetype(std::floor((pageBottom - y - look_.line) / h)) - 1);
        const qsizetype end = std::min(cells_.rowCount(), first + fit);
        pieces_.append({page, y, first, end});
        y += qreal(end - first + 1) * h + look_.line;
        first = end;
        // Page and y move on only while rows remain; after the last piece they mark the table's
        // end, where the tail begins.
        if (first < cells_.rowCount()) {
            ++page;
            y = pageTop;
        }
    }

    // The text after the table goes on where the table ends, at its first
    // block's margin below the table's last line: a block of no height
    // above it holds the room.  (The layout gives the first block of a page
    // no top margin.)
    tail_ = pagedDocument(tail, font, device, body_, horizontalMargin, verticalMargin);
    if (QTextBlock first = tail_->begin(); first.isValid() && y > pageTop) {
        QTextCursor c(first);
        const qreal margin = c.blockFormat().topMargin();
        c.insertBlock(c.blockFormat(), c.charFormat());
        QTextCursor spacer(tail_->begin());
        QTextBlockFormat room;
        room.setLineHeight(0, QTextBlockFormat::FixedHeight);
        // y is in device pixels, while margins are in screen pixels that the layout scales, hence
        // the division: 2500 at a scale of 12.5 is 200.
        room.setBottomMargin(margin + (y - pageTop) / scaleY);
        spacer.setBlockFormat(room);
    }
    tailFirstPage_ = page;
    tailPages_ = tail_->pageCount();
    // The tail's first page is shared with the table's last one. If the table ends on page 4
    // (0-based) and the tail has 2 pages, there are 6 in all.
    pages_ = std::max(headPages_, tailFirstPage_ + tailPages_);
}

ReportPages::~ReportPages() = default;

void ReportPages::drawDocumentPage(QPainter& painter, const QTextDocument& doc, int index) const {
    // Shifts the strip so that the wanted page lies at the origin and clips to it. Restoring
    // matters because the table, the tail and the page number are painted on the same page
    // afterwards.
    painter.save();
    painter.translate(0, -index * body_.height());
    const QRectF view(0, index * body_.height(), body_.width(), body_.height());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
}

void ReportPages::drawPage(QPainter& painter, int index) const {
    if (index < 0 || index >= pages_) return;
    if (index < headPages_) drawDocumentPage(painter, *head_, index);
    // Each piece keeps the drawing's default header, so the header row is repeated on every page
    // of the table.
    for (const TablePiece& piece : pieces_) {
        if (piece.page != index) continue;
        PeakRowsDrawing drawing;
        drawing.topLeft = QPointF(left_, piece.top);
        drawing.first = piece.first;
        drawing.end = piece.end;
        drawPeakRows(painter, look_, cells_, tableFont_, drawing);
    }
    if (tail_ && index >= tailFirstPage_ && index < tailFirstPage_ + tailPages_)
        drawDocumentPage(painter, *tail_, index - tailFirstPage_);
    painter.save();
    painter.setFont(pageNumberFont_);
    const QString number = QString::number(index + 1);
    painter.setPen(Qt::black);
    // The number is measured with the painter's own metrics, after the font is set, to end exactly
    // at the margin.
    painter.drawText(qRound(pageNumberAt_.x() - painter.fontMetrics().horizontalAdvance(number)),
                     qRound(pageNumberAt_.y()), number);
    painter.restore();
}

PrintResult printPaged(QPagedPaintDevice* device, int pageCount, const std::function<void(QPainter&, int)>& draw,
                       const PrintProgress& progress) {
    PrintResult result;
    if (!device) return result;
    QPainter painter(device);
    if (!painter.isActive()) return result;
    // The pages asked for, numbered from 1; none asked for is all of them.
    const QPageRanges ranges = device->pageRanges();
    // The indices stay those of the whole print: with pages 3 to 5 asked for, 2, 3 and 4 are
    // drawn, and a report page keeps its own number.
    QList<int> chosen;
    for (int i = 0; i < pageCount; ++i)
        if (ranges.isEmpty() || ranges.contains(i + 1)) chosen.append(i);
    result.pages = int(chosen.size());
    result.outcome = PrintOutcome::Printed;
    for (const int index : std::as_const(chosen)) {
        // The painter opens the first page itself, so a new one is started only between pages;
        // doing it after each would leave a blank one at the end.
        if (result.printed > 0 && !device->newPage()) {
            result.outcome = PrintOutcome::Failed;
            break;
        }
        draw(painter, index);
        ++result.printed;
        // A Cancel during the last page comes too late to stop anything, and the print counts as
        // complete.
        if (progress && !progress(result.printed, result.pages) && result.printed < result.pages) {
            result.outcome = PrintOutcome::Cancelled;
            // A printer that can take its job back prints none of it.
            if (auto* printer = dynamic_cast<QPrinter*>(device); printer && printer->abort()) return result;
            break;
        }
    }
    // Not reached when the printer took its job back, so `sent` then keeps its initial value.
    result.sent = result.printed;
    return result;
}
