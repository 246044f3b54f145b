#include "app/results/reportwidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/search/searchoptions.hpp"

#include "core/crystal/element_data.hpp"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextObjectInterface>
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

// ------------------------------------------------- the shown peak table

namespace {

QString peakRow(const QString& twoTheta, const QString& intensity) {
    return QStringLiteral("<tr><td align='right'>%1</td><td align='right'>%2</td></tr>").arg(twoTheta, intensity);
}

const char* const kPeakHeading = "<h3>Experimental Peaks</h3>";
const char* const kNoPeaks = "<p><i>No experimental peaks loaded.</i></p>";
const char* const kPeakTableStart = "<table border='1'><tr><th>2&#x3B8; (&deg;)</th><th>Intensity</th></tr>";

static_assert(ReportWidget::kPeakTableObject == QTextFormat::UserObject + 1);

constexpr qreal kPadding = 3;  // th, td {padding:3px}
const QColor kHeaderBackground(0xe0, 0xe0, 0xe0);

}  // namespace

// The peak table as the browser shows it: one object character of the
// document, as tall as all the rows, that draws the rows in sight with the
// look of the report's table (the header row on grey, a grid of 1 px lines,
// 3 px of padding, the numbers to the right).  Its size is known without
// laying a cell out, so a list of 100 000 peaks costs the document one line.
class PeakTableObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit PeakTableObject(QWidget* view) : QObject(view), view_(view) {}

    void setRows(QStringList twoTheta, QStringList intensity) {
        cells_[0] = std::move(twoTheta);
        cells_[1] = std::move(intensity);
        measuredFor_.clear();
    }
    qsizetype rowCount() const { return cells_[0].size(); }

    /// The table as a copy gives it: rows of tab-separated cells.
    QString plainText() const {
        QString text = header(0) + '\t' + header(1);
        for (qsizetype i = 0; i < rowCount(); ++i) text += '\n' + cells_[0][i] + '\t' + cells_[1][i];
        return text;
    }

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        const Metrics& m = metrics(QTextCharFormat(format.toCharFormat()).font());
        return {m.x[2] + 1, qreal(rowCount() + 1) * m.rowHeight + 1};
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        const QFont font = QTextCharFormat(format.toCharFormat()).font();
        const Metrics& m = metrics(font);
        painter->save();
        painter->translate(rect.topLeft());
        const qreal height = qreal(rowCount() + 1) * m.rowHeight;
        QRectF seen(0, 0, m.x[2] + 1, height + 1);
        if (painter->hasClipping()) seen &= painter->clipBoundingRect();
        // Table rows in sight: 0 is the header row.
        const qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor(seen.top() / m.rowHeight)));
        const qsizetype last =
            std::min<qsizetype>(rowCount(), qsizetype(std::ceil(seen.bottom() / m.rowHeight)) - 1);
        if (seen.isEmpty() || first > last) {
            painter->restore();
            return;
        }
        if (first == 0) painter->fillRect(QRectF(0, 0, m.x[2], m.rowHeight), kHeaderBackground);
        painter->setPen(view_->palette().color(QPalette::Text));
        QFont bold = font;
        bold.setBold(true);
        for (qsizetype r = first; r <= last; ++r) {
            const qreal top = qreal(r) * m.rowHeight;
            for (int c = 0; c < 2; ++c) {
                const QRectF cell(m.x[c] + 1 + kPadding, top + 1 + kPadding, m.x[c + 1] - m.x[c] - 1 - 2 * kPadding,
                                  m.rowHeight - 1 - 2 * kPadding);
                if (r == 0) {
                    painter->setFont(bold);
                    painter->drawText(cell, Qt::AlignCenter, header(c));
                    painter->setFont(font);
                } else {
                    painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, cells_[c][r - 1]);
                }
            }
        }
        painter->setPen(QPen(QColor(Qt::darkGray), 0));
        const qreal top = qreal(first) * m.rowHeight, bottom = std::min(height, qreal(last + 1) * m.rowHeight);
        for (qsizetype r = first; r <= last + 1 && r <= rowCount() + 1; ++r) {
            const qreal y = qreal(r) * m.rowHeight + 0.5;
            painter->drawLine(QPointF(0, y), QPointF(m.x[2] + 1, y));
        }
        for (const qreal x : m.x) painter->drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, bottom + 1));
        painter->restore();
    }

    /// The header text of a column, as drawn.
    static QString header(int column) {
        return column == 0 ? QStringLiteral(u"2\u03B8 (\u00B0)") : ReportWidget::tr("Intensity");
    }

private:
    // Where the three vertical lines stand and how tall a row is, with its
    // line: for the font the document gives the object.
    struct Metrics {
        qreal x[3] = {};
        qreal rowHeight = 0;
    };

    const Metrics& metrics(const QFont& font) {
        const QString key = font.key();
        if (key == measuredFor_) return metrics_;
        QFont bold = font;
        bold.setBold(true);
        const QFontMetricsF plain(font), heavy(bold);
        // The numbers are made of a few characters: their widths summed.
        qreal advance[128] = {};
        for (int ch = 32; ch < 128; ++ch) advance[ch] = plain.horizontalAdvance(QChar(ch));
        qreal widths[2];
        for (int c = 0; c < 2; ++c) {
            widths[c] = heavy.horizontalAdvance(header(c));
            for (const QString& text : cells_[c]) {
                qreal w = 0;
                for (const QChar ch : text)
                    w += ch.unicode() < 128 ? advance[ch.unicode()] : plain.horizontalAdvance(ch);
                widths[c] = std::max(widths[c], w);
            }
        }
        // A pixel of room beside the padding.
        metrics_.x[0] = 0;
        metrics_.x[1] = std::ceil(widths[0] + 2 * kPadding + 2);
        metrics_.x[2] = metrics_.x[1] + std::ceil(widths[1] + 2 * kPadding + 2);
        metrics_.rowHeight = std::ceil(std::max(plain.height(), heavy.height()) + 2 * kPadding + 1);
        measuredFor_ = key;
        return metrics_;
    }

    QWidget* view_;
    QStringList cells_[2];
    QString measuredFor_;
    Metrics metrics_;
};

// The report's browser: a copy of a selection that holds the peak table
// gives the table's rows, not the object that draws them; as plain text
// only, since the HTML of a selection leaves the object out.
class ReportBrowser : public QTextBrowser {
public:
    ReportBrowser(QWidget* parent, const PeakTableObject* table) : QTextBrowser(parent), table_(table) {}

protected:
    QMimeData* createMimeDataFromSelection() const override {
        const QTextDocumentFragment selection = textCursor().selection();
        QString text = selection.toPlainText();
        const QString object(QChar::ObjectReplacementCharacter);
        if (!text.contains(object)) return QTextBrowser::createMimeDataFromSelection();
        text.replace(object, table_->plainText());
        auto* copied = new QMimeData;
        copied->setText(text);
        return copied;
    }

private:
    const PeakTableObject* table_;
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

void ReportWidget::setPeakSearchConditions(const PeakSearchConditions& conditions) {
    conditions_ = conditions;
    outOfDate();
}

void ReportWidget::setRestraints(bool active, const QList<QString>& lines) {
    restraintsActive_ = active;
    restraints_ = lines;
    outOfDate();
}

// The browser's peak table draws only what is in sight: the print lays the
// report text out whole, page by page.
void ReportWidget::print(QPagedPaintDevice* device) const { printDocument()->print(device); }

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
    // The 2θ and working intensity of each peak, as the peak table shows them.
    const qsizetype n = peaks_.twoTheta.size();
    QStringList twoTheta, intensity;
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
    peakTable_->setRows(std::move(twoTheta), std::move(intensity));
    if (showing_ && head == shownHead_ && tail == shownTail_ && tableBefore && n > 0) {
        showPeakChange();
        return;
    }
    showWhole(head, tail);
}

std::unique_ptr<QTextDocument> ReportWidget::printDocument() const {
    ensureBuilt();
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(browser_->document()->defaultFont());
    doc->setHtml(html_);
    return doc;
}

// --------------------------------------------------------- the browser

namespace {

const char* const kPeakPlace = "#velmo-peaks#";

}  // namespace

// The whole document anew; the peak table's place is marked in the HTML and
// taken by its object.
void ReportWidget::showWhole(const QString& head, const QString& tail) {
    QString peaks = kPeakHeading;
    const bool table = peakTable_->rowCount() > 0;
    peaks += table ? QStringLiteral("<p style='margin-top:0px;margin-bottom:0px'>%1</p>").arg(kPeakPlace)
                   : QString::fromLatin1(kNoPeaks);
    browser_->setHtml(head + peaks + tail);
    browser_->document()->documentLayout()->registerHandler(kPeakTableObject, peakTable_);
    shownHead_ = head;
    shownTail_ = tail;
    showing_ = true;
    peakTablePosition_ = -1;
    if (!table) return;
    QTextDocument* doc = browser_->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text() != QLatin1String(kPeakPlace) || b.previous().text() != QLatin1String("Experimental Peaks"))
            continue;
        // The heading stands as close above it as above the text's table.
        QTextCursor heading(b.previous());
        QTextBlockFormat close = heading.blockFormat();
        close.setBottomMargin(0);
        heading.setBlockFormat(close);
        QTextCursor put(b);
        put.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat object = put.charFormat();
        object.setObjectType(kPeakTableObject);
        put.insertText(QString(QChar::ObjectReplacementCharacter), object);
        peakTablePosition_ = b.position();
        return;
    }
    showing_ = false;  // not found: the next build shows the document whole
}

// The same document with other peak rows: the table's line is laid out
// again, the rest of the document stays as laid out.
void ReportWidget::showPeakChange() {
    browser_->document()->markContentsDirty(peakTablePosition_, 1);
    browser_->viewport()->update();
}

#include "reportwidget.moc"
