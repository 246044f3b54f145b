#include "app/results/reportwidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/search/searchoptions.hpp"

#include "core/crystal/element_data.hpp"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QTextBrowser>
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

// The text document lays a table out in a time that grows faster than its
// rows (a quarter of a second for 1 000 peaks, minutes for 100 000): the
// browser lists the peaks as aligned lines of text, the same values in the
// same order, and the report text keeps its table.
QString peakLine(const QString& twoTheta, const QString& intensity) {
    return twoTheta.rightJustified(12) + intensity.rightJustified(12) + '\n';
}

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

void ReportWidget::buildReport() {
    QString h;
    h += "<html><body style='font-family:sans-serif;font-size:9pt'><style>table{border-collapse:collapse} "
         "th,td{padding:3px} th{background:#e0e0e0}</style>";
    h += "<h2 style='margin-bottom:4px'>Velmo Phase Identification Results</h2>";

    // Experimental data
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

    // Experimental peaks
    h += "<h3>Experimental Peaks</h3>";
    // What the browser shows differs from the report only in the peak list
    // (below): the text before it and after it are shared.
    const qsizetype peaksStart = h.size();
    QString peakLines;
    if (peaks_.twoTheta.isEmpty()) {
        h += "<p><i>No experimental peaks loaded.</i></p>";
    } else {
        h += "<table border='1'><tr><th>2&#x3B8; (&deg;)</th><th>Intensity</th></tr>";
        peakLines.reserve(peaks_.twoTheta.size() * 25 + 100);
        peakLines += "<pre>" + peakLine(QStringLiteral("2θ (°)"), QStringLiteral("Intensity"));
        for (qsizetype i = 0; i < peaks_.twoTheta.size(); ++i) {
            const double w = i < peaks_.workingIntensities.size() ? peaks_.workingIntensities[i] : 0;
            const QString tth = fixed(peaks_.twoTheta[i], 4), intensity = fixed(w, 1);
            h += QStringLiteral("<tr><td align='right'>%1</td><td align='right'>%2</td></tr>").arg(tth, intensity);
            peakLines += peakLine(tth, intensity);
        }
        h += "</table>";
        peakLines += "</pre>";
    }
    const qsizetype peaksEnd = h.size();

    // Peak-search conditions
    h += "<h3>Peak Search Conditions</h3><table border='0'>";
    h += rowA(tr("Search range"), QStringLiteral("%1&deg; to %2&deg;")
                                      .arg(fixed(conditions_.minTwoTheta, 2), fixed(conditions_.maxTwoTheta, 2)));
    h += rowA(tr("Intensity threshold"), fixed(conditions_.intensityPercent, 2) + " %");
    h += rowA(tr("Sensitivity"), QString::number(conditions_.sensitivity));
    h += "</table>";

    // Search options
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

    // Search results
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

    // Quantitative analysis
    if (!phases_.isEmpty()) {
        const bool matched = percentages_.size() == phases_.size();
        QList<PieSlice> slices;
        for (qsizetype i = 0; i < phases_.size(); ++i) {
            if (!matched)
                slices.append({cardColor(phases_[i].id()), 100.0 / double(phases_.size())});
            else if (std::isfinite(percentages_[i]))
                slices.append({cardColor(phases_[i].id()), percentages_[i]});
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pieChartPixmap(slices, 280).save(&buffer, "PNG");
        // The picture has a paragraph of its own: straight after the heading
        // the rich-text layout would set it on the heading's line.
        h += "<h3>Quantitative Analysis</h3>";
        h += "<p><img src='data:image/png;base64," + QString::fromLatin1(png.toBase64()) +
             "' width='280' height='280'/></p>";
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
    html_ = h;
    stale_ = false;
    ++builds_;
    if (peakLines.isEmpty())
        browser_->setHtml(h);
    else
        browser_->setHtml(h.left(peaksStart) + peakLines + h.mid(peaksEnd));
}
