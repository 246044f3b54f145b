#include "app/results/reportwidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/search/searchoptions.hpp"

#include "core/crystal/element_data.hpp"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

PatternReportSource& reportSource() {
    static PatternReportSource source;
    return source;
}

struct Anode {
    const char* symbol;
    float wavelength;
};
constexpr Anode kAnodes[] = {{"Cr", 2.28975f}, {"Fe", 1.93735f}, {"Co", 1.79026f},
                             {"Cu", elements::kCuKalpha1<float>}, {"Mo", 0.71073f}, {"Ag", 0.55941f}};

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

QString esc(const QString& s) { return s.toHtmlEscaped(); }

QString rowA(const QString& label, const QString& value) {
    return QStringLiteral("<tr><td style='padding-right:12px'>%1</td><td><b>%2</b></td></tr>").arg(label, value);
}

QString rowB(const QString& label, const QString& value) {
    return QStringLiteral("<tr><td>%1</td><td><b>%2</b></td></tr>").arg(label, value);
}

QString nameWithMineral(const CardType& card) {
    return card.mineral().isEmpty() ? card.name() : card.name() + " [" + card.mineral() + "]";
}

QString radiationText(const PatternReportInfo& info) {
    QStringList parts;
    for (float w : info.wavelengths) {
        QString t = QStringLiteral("%1 &Aring;").arg(fixed(w, 6));
        if (info.radiation == VELMO_RADTYPE_XRAY) {
            const QString anode = anodeNameForWavelength(w);
            if (!anode.isEmpty()) t = anode + ": " + t;
        }
        parts << t;
    }
    const QString list = parts.join(", ");
    if (info.radiation == VELMO_RADTYPE_NEUTRON) return ReportWidget::tr("Neutron") + ": " + list;
    if (info.radiation == VELMO_RADTYPE_ELECTRON) return ReportWidget::tr("Electron") + ": " + list;
    return list;
}

}  // namespace

QString PatternReportInfo::pathFromBuffer(const char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return {};
    const void* nul = std::memchr(buffer, '\0', size_t(capacity));
    const qsizetype n = nul ? static_cast<const char*>(nul) - buffer : capacity;
    return QString::fromLocal8Bit(buffer, n);
}

void setPatternReportSource(PatternReportSource source) { reportSource() = std::move(source); }

QString anodeNameForWavelength(float wavelength) {
    for (const Anode& a : kAnodes)
        if (std::fabs(wavelength - a.wavelength) < 0.005f) return QString::fromLatin1(a.symbol);
    return {};
}

ReportWidget::ReportWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("ReportWidget");
    resize(500, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("textBrowser");
    // Nobody undoes the report: the peak edits written into it are not kept.
    browser_->document()->setUndoRedoEnabled(false);
    layout->addWidget(browser_);
}

// A shown report is built once the burst of changes that made it out of
// date is over; a hidden one waits until it is shown or read.
void ReportWidget::outOfDate() {
    stale_ = true;
    if (!isShown() || buildQueued_) return;
    buildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        buildQueued_ = false;
        if (stale_ && isShown()) buildReport();
    });
}

void ReportWidget::setCovered(bool covered) {
    covered_ = covered;
    if (isShown()) ensureBuilt();
}

void ReportWidget::ensureBuilt() const {
    if (stale_) const_cast<ReportWidget*>(this)->buildReport();
}

void ReportWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!covered_) ensureBuilt();
}

void ReportWidget::setSearchResults(const ObservedPeakSet& peaks, const QList<CardType>& results, int maxRows) {
    peaks_ = peaks;
    results_ = results;
    maxRows_ = maxRows;
    outOfDate();
}

void ReportWidget::setQuantitativeResults(const QList<CardType>& phases, const QList<double>& percentages) {
    phases_ = phases;
    percentages_ = percentages;
    outOfDate();
}

void ReportWidget::clearQuantitativeResults() {
    phases_.clear();
    percentages_.clear();
    outOfDate();
}

void ReportWidget::setPeakSearchConditions(const PeakSearchConditions& conditions) {
    conditions_ = conditions;
    outOfDate();
}

void ReportWidget::setRestraints(bool active, const QList<QString>& lines) {
    restraintsActive_ = active;
    restraints_ = lines;
    outOfDate();
}

void ReportWidget::print(QPagedPaintDevice* device) const {
    ensureBuilt();
    browser_->print(device);
}

QPixmap ReportWidget::pieChartPixmap(const QList<PieSlice>& slices, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::white);
    if (!slices.isEmpty()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        paintPie(painter, QRectF(8, 8, size - 16, size - 16), slices);
    }
    return pixmap;
}

// ----------------------------------------------------------- the text

// The start of the document and the experimental data.
QString ReportWidget::headText() const {
    QString h;
    h += "<html><body style='font-family:sans-serif;font-size:9pt'><style>table{border-collapse:collapse} "
         "th,td{padding:3px} th{background:#e0e0e0}</style>";
    h += "<h2 style='margin-bottom:4px'>Velmo Phase Identification Results</h2>";
    const PatternReportInfo info = reportSource() ? reportSource()() : PatternReportInfo{};
    const QFileInfo file(info.path);
    const QString yes = tr("Yes"), no = tr("No");
    h += "<h3>Experimental Data</h3><table border='0' cellspacing='2'>";
    h += rowA(tr("Filename"), info.path.isEmpty() ? tr("-") : esc(file.fileName()));
    h += rowA(tr("File path"), info.path.isEmpty() ? tr("-") : esc(file.absolutePath()));
    if (!info.path.isEmpty() && file.exists())
        h += rowA(tr("Data collected"), file.lastModified().toString("dd/MM/yyyy HH:mm:ss"));
    if (info.numberOfPoints > 0) {
        h += rowA(tr("Data range"),
                  QStringLiteral("%1&deg; to %2&deg;").arg(fixed(info.firstTwoTheta, 3), fixed(info.lastTwoTheta, 3)));
        h += rowA(tr("Number of points"), QString::number(info.numberOfPoints));
        h += rowA(tr("Step size"), fixed(info.step, 4));
    }
    h += rowA(tr("Alpha2 subtracted"), info.kalpha2Stripped ? yes : no);
    h += rowA(tr("Background subtr."), info.backgroundSubtracted ? yes : no);
    if (!info.wavelengths.isEmpty()) h += rowA(tr("Radiation Wavelength"), radiationText(info));
    h += "</table>";
    return h;
}

// The 2θ and working intensity of each peak, as the peak table shows them.
QList<ReportWidget::PeakCells> ReportWidget::peakCells() const {
    QList<PeakCells> rows;
    rows.reserve(peaks_.twoTheta.size());
    for (qsizetype i = 0; i < peaks_.twoTheta.size(); ++i) {
        const double w = i < peaks_.workingIntensities.size() ? peaks_.workingIntensities[i] : 0;
        rows.append({fixed(peaks_.twoTheta[i], 4), fixed(w, 1)});
    }
    return rows;
}

namespace {

QString peakRow(const QString& twoTheta, const QString& intensity) {
    return QStringLiteral("<tr><td align='right'>%1</td><td align='right'>%2</td></tr>").arg(twoTheta, intensity);
}

const char* const kPeakHeading = "<h3>Experimental Peaks</h3>";
const char* const kPeakTableStart = "<table border='1'><tr><th>2&#x3B8; (&deg;)</th><th>Intensity</th></tr>";

}  // namespace

// The peak-search conditions, the search options, the results and the
// quantitative analysis, to the end of the document.
QString ReportWidget::tailText() {
    QString h;
    h += "<h3>Peak Search Conditions</h3><table border='0'>";
    h += rowA(tr("Search range"), QStringLiteral("%1&deg; to %2&deg;")
                                      .arg(fixed(conditions_.minTwoTheta, 2), fixed(conditions_.maxTwoTheta, 2)));
    h += rowA(tr("Intensity threshold"), fixed(conditions_.intensityPercent, 2) + " %");
    h += rowA(tr("Sensitivity"), QString::number(conditions_.sensitivity));
    h += "</table>";

    h += "<h3>Search Options</h3><table border='0'>";
    h += rowB(tr("Min FOM"), fixed(SearchOptionSettings::minFom(), 3));
    h += rowB(tr("Weight 2&#x3B8;"), fixed(SearchOptionSettings::weight2thetaD(), 2));
    h += rowB(tr("Weight Intensity"), fixed(SearchOptionSettings::weightIntensity(), 2));
    h += rowB(tr("Weight Phases"), fixed(SearchOptionSettings::weightPhases(), 2));
    h += rowB(tr("Delta 2&#x3B8;"), fixed(SearchOptionSettings::delta2theta(), 4));
    h += rowB(tr("Residual Search"), SearchOptionSettings::residualSearching() ? "Yes" : "No");
    h += rowB(tr("Max Entries"), QString::number(SearchOptionSettings::maxEntries()));
    QStringList restraintTexts;
    for (const QString& line : restraints_) restraintTexts << esc(line);
    h += rowB(tr("Restraints"), restraintsActive_ ? restraintTexts.join(", ") : tr("None"));
    h += "</table>";

    const int shown = int(std::min<qsizetype>(results_.size(), std::max(maxRows_, 0)));
    h += QStringLiteral("<h3>Search Results &ndash; %1 shown of %2</h3>")
             .arg(QString::number(shown), QString::number(results_.size()));
    if (results_.isEmpty()) {
        h += "<p><i>No results.</i></p>";
    } else {
        h += "<table border='1'><tr><th>#</th><th>ID</th><th>Chemical Name</th><th>Formula</th><th>FOM</th>"
             "<th>Scale</th></tr>";
        for (int i = 0; i < shown; ++i) {
            const CardType& c = results_[i];
            const bool fom = c.isFomCalculated();
            h += QStringLiteral("<tr><td align='right'>%1</td><td bgcolor='%2'>%3</td><td>%4</td><td>%5</td>"
                                "<td align='right'>%6</td><td align='right'>%7</td></tr>")
                     .arg(QString::number(i + 1), cardColor(c.id()).name(), esc(c.id()), esc(nameWithMineral(c)),
                          esc(c.formula()), fom ? fixed(c.fom(), 4) : QStringLiteral("-"),
                          fom ? fixed(c.scale(), 4) : QStringLiteral("-"));
        }
        h += "</table>";
    }

    if (!phases_.isEmpty()) {
        const bool matched = percentages_.size() == phases_.size();
        QList<PieSlice> slices;
        for (qsizetype i = 0; i < phases_.size(); ++i) {
            if (!matched)
                slices.append({cardColor(phases_[i].id()), 100.0 / double(phases_.size())});
            else if (std::isfinite(percentages_[i]))
                slices.append({cardColor(phases_[i].id()), percentages_[i]});
        }
        // The picture has a paragraph of its own: straight after the heading
        // the rich-text layout would set it on the heading's line.
        h += "<h3>Quantitative Analysis</h3>";
        h += "<p><img src='data:image/png;base64," + pieText(slices) + "' width='280' height='280'/></p>";
        h += "<table border='1'><tr><th></th><th>ID</th><th>Name</th><th>%</th></tr>";
        for (qsizetype i = 0; i < phases_.size(); ++i) {
            const CardType& p = phases_[i];
            const bool known = matched && std::isfinite(percentages_[i]);
            h += QStringLiteral("<tr><td bgcolor='%1'>&nbsp;&nbsp;&nbsp;</td><td>%2</td><td>%3</td>"
                                "<td align='right'>%4</td></tr>")
                     .arg(cardColor(p.id()).name(), esc(p.id()), esc(nameWithMineral(p)),
                          known ? fixed(percentages_[i], 2) + "%" : QStringLiteral("-"));
        }
        h += "</table>";
    }
    h += "</body></html>";
    return h;
}

// The pie as PNG in Base64; drawn again only when its slices change.
QString ReportWidget::pieText(const QList<PieSlice>& slices) {
    QString key;
    for (const PieSlice& s : slices) key += s.color.name() + ':' + QString::number(s.percent, 'g', 17) + ';';
    if (key != pieKey_ || pieBase64_.isEmpty()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pieChartPixmap(slices, 280).save(&buffer, "PNG");
        pieKey_ = key;
        pieBase64_ = QString::fromLatin1(png.toBase64());
    }
    return pieBase64_;
}

void ReportWidget::buildReport() {
    const QString head = headText(), tail = tailText();
    const QList<PeakCells> rows = peakCells();
    QString peaks = kPeakHeading;
    if (rows.isEmpty()) {
        peaks += "<p><i>No experimental peaks loaded.</i></p>";
    } else {
        peaks.reserve(peaks.size() + rows.size() * 64 + 128);
        peaks += kPeakTableStart;
        for (const PeakCells& r : rows) peaks += peakRow(r.twoTheta, r.intensity);
        peaks += "</table>";
    }
    html_ = head + peaks + tail;
    stale_ = false;
    ++builds_;
    if (showing_ && head == shownHead_ && tail == shownTail_ && showPeakChange(rows)) return;
    showWhole(head, rows, tail);
}

// --------------------------------------------------------- the browser

namespace {

// The text, block and character formats of a cell's first character.
struct CellLook {
    QTextTableCellFormat cell;
    QTextBlockFormat block;
    QTextCharFormat text;
};

CellLook lookOf(const QTextTableCell& cell) {
    QTextCursor c = cell.firstCursorPosition();
    CellLook look{cell.format().toTableCellFormat(), c.blockFormat(), {}};
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    look.text = c.charFormat();
    return look;
}

void setCellText(const QTextTableCell& cell, const QString& text, const QTextCharFormat& format) {
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    c.insertText(text, format);
}

}  // namespace

// The whole document anew: the peak table in pieces of kPeakRowsPerPiece
// rows, the first with the header row; a single piece is the table of the
// report text itself.
void ReportWidget::showWhole(const QString& head, const QList<PeakCells>& rows, const QString& tail) {
    QString peaks = kPeakHeading;
    pieceRows_.clear();
    if (rows.isEmpty()) {
        peaks += "<p><i>No experimental peaks loaded.</i></p>";
    } else {
        peaks.reserve(peaks.size() + rows.size() * 64 + 128);
        for (qsizetype first = 0; first < rows.size(); first += kPeakRowsPerPiece) {
            const qsizetype end = std::min<qsizetype>(rows.size(), first + kPeakRowsPerPiece);
            peaks += first == 0 ? QString::fromLatin1(kPeakTableStart) : QStringLiteral("<table border='1'>");
            for (qsizetype i = first; i < end; ++i) peaks += peakRow(rows[i].twoTheta, rows[i].intensity);
            peaks += "</table>";
            pieceRows_.append(int(end - first));
        }
    }
    browser_->setHtml(head + peaks + tail);
    shownHead_ = head;
    shownTail_ = tail;
    shownPeaks_ = rows;
    // The tables of the document in order: the experimental data, then the
    // pieces of the peak table.
    pieces_.clear();
    const QList<QTextFrame*> frames = browser_->document()->rootFrame()->childFrames();
    for (qsizetype i = 0; i < pieceRows_.size(); ++i)
        pieces_.append(qobject_cast<QTextTable*>(frames.value(i + 1)));
    showing_ = !pieces_.contains(nullptr);
    if (pieces_.size() > 1) {
        // The pieces stand one on the other, the line between them flat;
        // laid out once, when all are set.
        QTextCursor edit(browser_->document());
        edit.beginEditBlock();
        for (qsizetype i = 0; i < pieces_.size(); ++i) {
            QTextTableFormat f = pieces_[i]->format();
            if (i > 0) f.setTopMargin(0);
            if (i + 1 < pieces_.size()) f.setBottomMargin(0);
            pieces_[i]->setFormat(f);
            if (i + 1 == pieces_.size()) continue;
            QTextCursor gap(browser_->document());
            gap.setPosition(pieces_[i]->lastPosition() + 1);
            QTextBlockFormat b = gap.blockFormat();
            b.setTopMargin(0);
            b.setBottomMargin(0);
            b.setLineHeight(0, QTextBlockFormat::FixedHeight);
            gap.setBlockFormat(b);
            QTextCharFormat tiny;
            tiny.setFontPointSize(1);
            gap.setBlockCharFormat(tiny);
        }
        alignPieces();
        edit.endEditBlock();
    }
}

// The columns of every piece as wide as the widest text of any piece.
void ReportWidget::alignPieces() {
    if (pieces_.size() < 2) return;
    QTextTable* first = pieces_.front();
    const CellLook header = lookOf(first->cellAt(0, 0)), cells = lookOf(first->cellAt(1, 0));
    const QFontMetricsF bold(header.text.font()), plain(cells.text.font());
    qreal widths[2] = {bold.horizontalAdvance(first->cellAt(0, 0).firstCursorPosition().block().text()),
                       bold.horizontalAdvance(first->cellAt(0, 1).firstCursorPosition().block().text())};
    for (const PeakCells& r : shownPeaks_) {
        widths[0] = std::max(widths[0], plain.horizontalAdvance(r.twoTheta));
        widths[1] = std::max(widths[1], plain.horizontalAdvance(r.intensity));
    }
    // The padding and borders around the text, and a pixel of room.
    const qreal around = cells.cell.leftPadding() + cells.cell.rightPadding() + 2 * first->format().border() + 2;
    const QList<QTextLength> columns = {QTextLength(QTextLength::FixedLength, std::ceil(widths[0] + around)),
                                        QTextLength(QTextLength::FixedLength, std::ceil(widths[1] + around))};
    if (first->format().columnWidthConstraints() == columns) return;
    for (QTextTable* piece : pieces_) {
        QTextTableFormat f = piece->format();
        f.setColumnWidthConstraints(columns);
        piece->setFormat(f);
    }
}

// The peak table takes a new list in place: the rows that differ are
// written again, rows are put in or taken out where the lists differ in
// length, and only the pieces that hold them are laid out anew.  False
// when the document must be shown whole (no table, a piece left without
// rows or grown to twice its rows).
bool ReportWidget::showPeakChange(const QList<PeakCells>& rows) {
    if (shownPeaks_.isEmpty() || rows.isEmpty() || pieces_.isEmpty()) return false;
    const QList<QTextFrame*> frames = browser_->document()->rootFrame()->childFrames();
    for (qsizetype i = 0; i < pieces_.size(); ++i)
        if (frames.value(i + 1) != pieces_[i]) return false;
    const int oldCount = int(shownPeaks_.size()), newCount = int(rows.size());
    int same = 0;  // rows alike at the start
    while (same < oldCount && same < newCount && shownPeaks_[same] == rows[same]) ++same;
    int tail = 0;  // and at the end
    while (tail < oldCount - same && tail < newCount - same &&
           shownPeaks_[oldCount - 1 - tail] == rows[newCount - 1 - tail])
        ++tail;
    const int oldMiddle = oldCount - same - tail, newMiddle = newCount - same - tail;
    const int rewritten = std::min(oldMiddle, newMiddle);
    // Where row g of the list stands: its piece and its row there.
    auto locate = [this](int g, int& piece, int& row) {
        piece = 0;
        while (piece + 1 < pieceRows_.size() && g >= pieceRows_[piece]) g -= pieceRows_[piece++];
        row = g + (piece == 0 ? 1 : 0);  // the first piece holds the header row
    };
    // Rows taken out: each piece keeps one at least.
    QList<int> takenOut(pieceRows_.size(), 0);
    for (int g = same + rewritten; g < same + oldMiddle; ++g) {
        int piece = 0, row = 0;
        locate(g, piece, row);
        if (++takenOut[piece] >= pieceRows_[piece]) return false;
    }

    QTextCursor edit(browser_->document());
    edit.beginEditBlock();
    for (int g = same; g < same + rewritten; ++g) {
        int piece = 0, row = 0;
        locate(g, piece, row);
        QTextTable* t = pieces_[piece];
        if (shownPeaks_[g].twoTheta != rows[g].twoTheta)
            setCellText(t->cellAt(row, 0), rows[g].twoTheta, lookOf(t->cellAt(row, 0)).text);
        if (shownPeaks_[g].intensity != rows[g].intensity)
            setCellText(t->cellAt(row, 1), rows[g].intensity, lookOf(t->cellAt(row, 1)).text);
    }
    if (newMiddle > rewritten) {
        // After the row before them, in its piece (before the first row
        // when they come first).
        const int at = same + rewritten, count = newMiddle - rewritten;
        int piece = 0, row = 0;
        if (at > 0) {
            locate(at - 1, piece, row);
            ++row;
        } else {
            row = 1;
        }
        // A piece grown to twice its rows is laid out slowly again: the
        // table is cut anew.
        if (pieceRows_[piece] + count > 2 * kPeakRowsPerPiece) {
            edit.endEditBlock();
            return false;
        }
        QTextTable* t = pieces_[piece];
        const int model = row < t->rows() ? row : row - 1;  // a data row beside them
        const CellLook looks[2] = {lookOf(t->cellAt(model, 0)), lookOf(t->cellAt(model, 1))};
        t->insertRows(row, count);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c) {
                const QTextTableCell cell = t->cellAt(row + i, c);
                QTextTableCell(cell).setFormat(looks[c].cell);
                QTextCursor put = cell.firstCursorPosition();
                put.setBlockFormat(looks[c].block);
                put.insertText(c == 0 ? rows[at + i].twoTheta : rows[at + i].intensity, looks[c].text);
            }
        pieceRows_[piece] += count;
    }
    if (oldMiddle > rewritten) {
        // From the last row to the first, so that the places found stay.
        for (int g = same + oldMiddle - 1; g >= same + rewritten; --g) {
            int piece = 0, row = 0;
            locate(g, piece, row);
            pieces_[piece]->removeRows(row, 1);
            --pieceRows_[piece];
        }
    }
    shownPeaks_ = rows;
    alignPieces();
    edit.endEditBlock();
    return true;
}
