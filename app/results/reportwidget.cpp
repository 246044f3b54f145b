#include "app/results/reportwidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/results/peaktablelook.hpp"
#include "app/results/reportpages.hpp"
#include "app/text/numbertext.hpp"
#include "app/search/searchoptions.hpp"

#include "core/crystal/element_data.hpp"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

// The start of the report's text, up to its first part.
QString bodyStart() {
    return QStringLiteral("<html><body style='font-family:sans-serif;font-size:9pt'><style>table{border-collapse:collapse} "
                          "th,td{padding:3px} th{background:#e0e0e0}</style>");
}

using numbertext::fixed;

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

// ------------------------------------------------- the shown peak table

namespace {

QString peakRow(const QString& twoTheta, const QString& intensity) {
    return QStringLiteral("<tr><td align='right'>%1</td><td align='right'>%2</td></tr>").arg(twoTheta, intensity);
}

const char* const kPeakHeading = "<h3>Experimental Peaks</h3>";
const char* const kNoPeaks = "<p><i>No experimental peaks loaded.</i></p>";
const char* const kPeakTableStart = "<table border='1'><tr><th>2&#x3B8; (&deg;)</th><th>Intensity</th></tr>";

static_assert(ReportWidget::kPeakTableObject == QTextFormat::UserObject + 1);

}  // namespace

// The peak table as the browser shows it: one object character of the
// document, as tall as all the rows, that draws the rows in sight with the
// look of the report's table (the header row on grey, a grid of 1 px lines,
// 3 px of padding, the numbers to the right).  Its size is known without
// laying a cell out, so a list of 100 000 peaks costs the document one line.
// The rows selected with the mouse stand on the highlight.
class PeakTableObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit PeakTableObject(QWidget* view) : QObject(view), view_(view) {}

    void setRows(PeakTableCells cells) {
        cells_ = std::move(cells);
        measuredFor_.clear();
        clearSelection();
    }
    const PeakTableCells& cells() const { return cells_; }
    qsizetype rowCount() const { return cells_.rowCount(); }

    /// The table as a copy gives it: rows of tab-separated cells.
    QString plainText() const {
        QString text = PeakTableCells::header(0) + '\t' + PeakTableCells::header(1);
        if (rowCount() > 0) text += '\n' + cells_.rowsText(0, rowCount());
        return text;
    }

    // The rows selected, [first, end) from 0, and the row the selection
    // started at.
    void select(qsizetype anchor, qsizetype row) {
        anchor_ = anchor;
        selectedFirst_ = std::min(anchor, row);
        selectedEnd_ = std::max(anchor, row) + 1;
    }
    void clearSelection() { anchor_ = selectedFirst_ = selectedEnd_ = 0; }
    bool hasSelection() const { return selectedEnd_ > selectedFirst_; }
    qsizetype anchor() const { return anchor_; }
    QString selectedText() const { return cells_.rowsText(selectedFirst_, selectedEnd_); }

    /// The table row at `y` from the table's top: -1 for the header row,
    /// else the data row from 0 (past the last row for a point below it).
    qsizetype rowAt(qreal y, const QFont& font) {
        return qsizetype(std::floor(y / look(font).rowHeight)) - 1;
    }

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        const PeakTableLook& m = look(QTextCharFormat(format.toCharFormat()).font());
        return {m.width(), qreal(rowCount() + 1) * m.rowHeight + 1};
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        const QFont font = QTextCharFormat(format.toCharFormat()).font();
        const PeakTableLook& m = look(font);
        const qreal height = qreal(rowCount() + 1) * m.rowHeight;
        QRectF seen(rect.topLeft(), QSizeF(m.width(), height + 1));
        if (painter->hasClipping()) seen &= painter->clipBoundingRect();
        // Table rows in sight: 0 is the header row.
        const qreal top = seen.top() - rect.top(), bottom = seen.bottom() - rect.top();
        const qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor(top / m.rowHeight)));
        const qsizetype last = std::min<qsizetype>(rowCount(), qsizetype(std::ceil(bottom / m.rowHeight)) - 1);
        if (seen.isEmpty() || first > last) return;
        const QPalette& palette = view_->palette();
        PeakRowsDrawing drawing;
        drawing.header = first == 0;
        drawing.first = std::max<qsizetype>(first - 1, 0);
        drawing.end = last;
        drawing.topLeft = rect.topLeft() + QPointF(0, qreal(first) * m.rowHeight);
        drawing.selectedFirst = selectedFirst_;
        drawing.selectedEnd = selectedEnd_;
        drawing.text = palette.color(QPalette::Text);
        drawing.highlight = palette.color(QPalette::Highlight);
        drawing.highlightedText = palette.color(QPalette::HighlightedText);
        drawing.cosmeticLines = true;
        drawPeakRows(*painter, m, cells_, font, drawing);
    }

private:
    // The look for the font the document gives the object.
    const PeakTableLook& look(const QFont& font) {
        const QString key = font.key();
        if (key == measuredFor_) return look_;
        look_ = PeakTableLook::measure(cells_, font, nullptr, 1);
        measuredFor_ = key;
        return look_;
    }

    QWidget* view_;
    PeakTableCells cells_;
    QString measuredFor_;
    PeakTableLook look_;
    qsizetype anchor_ = 0, selectedFirst_ = 0, selectedEnd_ = 0;
};

// The report's browser.  A copy of a selection gives the report as it is
// shown, each part once: the peak table's rows in place of the object that
// draws them, the pie chart as a line that names it; as plain text only,
// since the HTML of a selection leaves the table's object out.  A press on
// a row of the peak table starts a selection of its rows (a drag, or a
// click with Shift, extends it), and a copy then gives those rows.
class ReportBrowser : public QTextBrowser {
public:
    ReportBrowser(QWidget* parent, PeakTableObject* table) : QTextBrowser(parent), table_(table) {}

    /// Where the table's object character stands in the document; -1: none.
    void setTablePosition(int position) {
        tablePosition_ = position;
        selecting_ = false;
    }

    void copyRows() const {
        if (!table_->hasSelection()) return;
        QGuiApplication::clipboard()->setText(table_->selectedText());
    }

protected:
    QMimeData* createMimeDataFromSelection() const override {
        const QTextCursor cursor = textCursor();
        QString text = cursor.selection().toPlainText();
        const QChar object = QChar::ObjectReplacementCharacter;
        if (!text.contains(object)) return QTextBrowser::createMimeDataFromSelection();
        // The objects of the selection, in the order the text holds them.
        QStringList standIns;
        const QTextDocument* doc = document();
        for (int pos = cursor.selectionStart(); pos < cursor.selectionEnd(); ++pos) {
            if (doc->characterAt(pos) != object) continue;
            QTextCursor at(const_cast<QTextDocument*>(doc));
            at.setPosition(pos + 1);
            const QTextCharFormat format = at.charFormat();
            if (format.objectType() == ReportWidget::kPeakTableObject) standIns << table_->plainText();
            else if (format.isImageFormat()) standIns << ReportWidget::tr("[Pie chart]");
            else standIns << QString();
        }
        QString copied;
        copied.reserve(text.size());
        qsizetype next = 0;
        for (const QChar ch : std::as_const(text)) {
            if (ch != object) copied += ch;
            else if (next < standIns.size()) copied += standIns[next++];
        }
        auto* mime = new QMimeData;
        mime->setText(copied);
        return mime;
    }

    void mousePressEvent(QMouseEvent* event) override {
        const qsizetype row = event->button() == Qt::LeftButton ? rowAt(event->position()) : -1;
        if (row < 0) {
            dropRowSelection();
            QTextBrowser::mousePressEvent(event);
            return;
        }
        const bool extend = (event->modifiers() & Qt::ShiftModifier) && table_->hasSelection();
        clearTextSelection();
        table_->select(extend ? table_->anchor() : row, row);
        selecting_ = true;
        setFocus(Qt::MouseFocusReason);
        viewport()->update();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!selecting_) {
            QTextBrowser::mouseMoveEvent(event);
            return;
        }
        // Past the viewport's edge the view follows the mouse.
        const QPointF at = event->position();
        if (at.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::floor(at.y())));
        else if (at.y() > viewport()->height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::ceil(at.y())) - viewport()->height());
        const qsizetype row = std::clamp<qsizetype>(rowAt(at, true), 0, table_->rowCount() - 1);
        table_->select(table_->anchor(), row);
        viewport()->update();
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!selecting_) {
            QTextBrowser::mouseReleaseEvent(event);
            return;
        }
        selecting_ = false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) clipboard->setText(table_->selectedText(), QClipboard::Selection);
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (table_->hasSelection() && event->button() == Qt::LeftButton && rowAt(event->position()) >= 0) {
            event->accept();  // the row stays selected, as the press left it
            return;
        }
        QTextBrowser::mouseDoubleClickEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (table_->hasSelection()) {
            if (event->matches(QKeySequence::Copy)) {
                copyRows();
                event->accept();
                return;
            }
            if (event->matches(QKeySequence::SelectAll)) dropRowSelection();
        }
        QTextBrowser::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!table_->hasSelection()) {
            QTextBrowser::contextMenuEvent(event);
            return;
        }
        QMenu menu(this);
        QAction* copy = menu.addAction(ReportWidget::tr("&Copy"), this, &ReportBrowser::copyRows);
        copy->setShortcut(QKeySequence::Copy);
        QAction* all = menu.addAction(ReportWidget::tr("Select &All"), this, [this] {
            dropRowSelection();
            selectAll();
        });
        all->setShortcut(QKeySequence::SelectAll);
        menu.exec(event->globalPos());
    }

private:
    // The peak table's row under a point of the viewport: -1 for none and
    // for its header row; `anyHeight` takes the row at the point's height
    // wherever the point stands across or above or below the table.
    qsizetype rowAt(QPointF viewportPoint, bool anyHeight = false) const {
        const QRectF table = tableRect();
        if (table.isEmpty()) return -1;
        const QPointF p = viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
        if (!anyHeight && !table.contains(p)) return -1;
        const qsizetype row = table_->rowAt(p.y() - table.top(), tableFont());
        return anyHeight || row < table_->rowCount() ? row : -1;
    }

    // The table's object in document coordinates.
    QRectF tableRect() const {
        if (tablePosition_ < 0 || table_->rowCount() == 0) return {};
        QTextDocument* doc = document();
        const QTextBlock block = doc->findBlock(tablePosition_);
        const QTextLayout* layout = block.layout();
        if (!block.isValid() || !layout || layout->lineCount() == 0) return {};
        const int at = tablePosition_ - block.position();
        const QTextLine line = layout->lineForTextPosition(at);
        if (!line.isValid()) return {};
        QTextCursor c(doc);
        c.setPosition(tablePosition_ + 1);
        const QSizeF size = table_->intrinsicSize(doc, tablePosition_, c.charFormat());
        const QRectF bounds = doc->documentLayout()->blockBoundingRect(block);
        const QPointF origin = bounds.topLeft() - layout->boundingRect().topLeft();
        return {origin + QPointF(line.cursorToX(at), line.y() + line.ascent() - size.height()), size};
    }

    QFont tableFont() const {
        QTextCursor c(document());
        c.setPosition(tablePosition_ + 1);
        return c.charFormat().font();
    }

    // The text selection goes where the rows' selection starts; the view
    // stays where it is.
    void clearTextSelection() {
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection()) return;
        const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
        cursor.clearSelection();
        setTextCursor(cursor);
        horizontalScrollBar()->setValue(h);
        verticalScrollBar()->setValue(v);
    }

    void dropRowSelection() {
        selecting_ = false;
        if (!table_->hasSelection()) return;
        table_->clearSelection();
        viewport()->update();
    }

    PeakTableObject* table_;
    int tablePosition_ = -1;
    bool selecting_ = false;
};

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
    peakTable_ = new PeakTableObject(this);
    browser_ = new ReportBrowser(this, peakTable_);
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

void ReportWidget::setPeakSearchConditions(const std::optional<PeakSearchConditions>& conditions) {
    conditions_ = conditions;
    outOfDate();
}

void ReportWidget::setRestraints(bool active, const QList<QString>& lines) {
    restraintsActive_ = active;
    restraints_ = lines;
    outOfDate();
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
    h += bodyStart();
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


// The peak-search conditions, the search options, the results and the
// quantitative analysis, to the end of the document.
QString ReportWidget::tailText() {
    QString h;
    // The conditions the peaks shown were found with; zeros where no peak
    // search found them (another pattern's, or a search that did not give
    // the peaks shown, would say what did not happen).
    const PeakSearchConditions searched = conditions_.value_or(PeakSearchConditions{});
    h += "<h3>Peak Search Conditions</h3>";
    h += "<table border='0'>";
    h += rowA(tr("Search range"),
              QStringLiteral("%1&deg; to %2&deg;").arg(fixed(searched.minTwoTheta, 2), fixed(searched.maxTwoTheta, 2)));
    h += rowA(tr("Intensity threshold"), fixed(searched.intensityPercent, 2) + " %");
    h += rowA(tr("Sensitivity"), QString::number(searched.sensitivity));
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
        // A list of another length, or one entry that is no number, says the
        // percentages cannot be computed: every row "-", equal slices.
        const bool known = percentages_.size() == phases_.size() &&
                           std::all_of(percentages_.cbegin(), percentages_.cend(),
                                       [](double p) { return std::isfinite(p); });
        QList<PieSlice> slices;
        for (qsizetype i = 0; i < phases_.size(); ++i)
            slices.append({cardColor(phases_[i].id()), known ? percentages_[i] : 100.0 / double(phases_.size())});
        // The picture has a paragraph of its own: straight after the heading
        // the rich-text layout would set it on the heading's line.
        h += "<h3>Quantitative Analysis</h3>";
        h += "<p><img src='data:image/png;base64," + pieText(slices) + "' width='280' height='280'/></p>";
        h += "<table border='1'><tr><th></th><th>ID</th><th>Name</th><th>%</th></tr>";
        for (qsizetype i = 0; i < phases_.size(); ++i) {
            const CardType& p = phases_[i];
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
    for (const PieSlice& s : slices) key += s.color.name() + ':' + numbertext::significant(s.percent, 17) + ';';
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
    // The 2θ and working intensity of each peak, as the peak table shows them.
    const qsizetype n = peaks_.twoTheta.size();
    PeakTableCells cells;
    QStringList &twoTheta = cells.twoTheta, &intensity = cells.intensity;
    twoTheta.reserve(n);
    intensity.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        twoTheta.append(fixed(peaks_.twoTheta[i], 4));
        intensity.append(fixed(i < peaks_.workingIntensities.size() ? peaks_.workingIntensities[i] : 0, 1));
    }
    QString peaks = kPeakHeading;
    if (n == 0) {
        peaks += kNoPeaks;
    } else {
        peaks.reserve(peaks.size() + n * 64 + 128);
        peaks += kPeakTableStart;
        for (qsizetype i = 0; i < n; ++i) peaks += peakRow(twoTheta[i], intensity[i]);
        peaks += "</table>";
    }
    html_ = head + peaks + tail;
    stale_ = false;
    ++builds_;
    const bool tableBefore = peakTable_->rowCount() > 0;
    peakTable_->setRows(std::move(cells));
    if (showing_ && head == shownHead_ && tail == shownTail_ && tableBefore && n > 0) {
        showPeakChange();
        return;
    }
    showWhole(head, tail);
}

// --------------------------------------------------------- the browser

namespace {

const char* const kPeakPlace = "#velmo-peaks#";

QString peakPlaceText() {
    return QStringLiteral("<p style='margin-top:0px;margin-bottom:0px'>%1</p>").arg(kPeakPlace);
}

}  // namespace

// The whole document anew; the peak table's place is marked in the HTML and
// taken by its object.
void ReportWidget::showWhole(const QString& head, const QString& tail) {
    QString peaks = kPeakHeading;
    const bool table = peakTable_->rowCount() > 0;
    peaks += table ? peakPlaceText() : QString::fromLatin1(kNoPeaks);
    auto* browser = static_cast<ReportBrowser*>(browser_);
    browser->setTablePosition(-1);
    browser_->setHtml(head + peaks + tail);
    browser_->document()->documentLayout()->registerHandler(kPeakTableObject, peakTable_);
    shownHead_ = head;
    shownTail_ = tail;
    showing_ = true;
    peakTablePosition_ = -1;
    if (!table) return;
    const PeakPlace place = findPeakPlace(browser_->document(), QString::fromLatin1(kPeakPlace));
    if (!place.block.isValid()) {
        showing_ = false;  // not found: the next build shows the document whole
        return;
    }
    QTextCursor put(place.block);
    put.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat object = place.format;
    object.setObjectType(kPeakTableObject);
    put.insertText(QString(QChar::ObjectReplacementCharacter), object);
    peakTablePosition_ = place.block.position();
    browser->setTablePosition(peakTablePosition_);
}

// ------------------------------------------------------------ the print

// The report's pages: the text before the table and after it laid out by
// the text document, the rows drawn onto the pages.
std::unique_ptr<ReportPages> ReportWidget::printPages(QPaintDevice* device) const {
    ensureBuilt();
    const bool table = peakTable_->rowCount() > 0;
    const QString peaks = QString::fromLatin1(kPeakHeading) + (table ? peakPlaceText() : QString::fromLatin1(kNoPeaks));
    const QFont font = browser_->document()->defaultFont();
    if (!table) return std::make_unique<ReportPages>(shownHead_ + peaks + shownTail_, QString(), PeakTableCells{},
                                                     QString(), font, device);
    return std::make_unique<ReportPages>(shownHead_ + peaks + "</body></html>", QString::fromLatin1(kPeakPlace),
                                         peakTable_->cells(), bodyStart() + shownTail_, font, device);
}

std::unique_ptr<ReportPages> ReportWidget::preparedPages(QPagedPaintDevice* device) const {
    // Margins of 2 mm where the device has none, as the text document prints.
    if (device->pageLayout().margins(QPageLayout::Millimeter).isNull())
        device->setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    return printPages(device);
}

ReportWidget::PrintResult ReportWidget::print(QPagedPaintDevice* device, const PrintProgress& progress) const {
    if (!device) return {};
    const std::unique_ptr<ReportPages> pages = preparedPages(device);
    return printPaged(
        device, pages->pageCount(), [&pages](QPainter& painter, int index) { pages->drawPage(painter, index); },
        progress);
}

// The same document with other peak rows: the table's line is laid out
// again, the rest of the document stays as laid out.
void ReportWidget::showPeakChange() {
    browser_->document()->markContentsDirty(peakTablePosition_, 1);
    browser_->viewport()->update();
}

#include "reportwidget.moc"
