// The HTML report of the current work: the pattern and its processing, the
// observed peaks, the peak-search conditions, the search options and
// restraints, the search results and the quantitative analysis.  A change
// of its inputs only marks it out of date: it is built again, whole, when
// it is shown (once for a burst of changes) or when its text is asked for.
// Printed as the text lays it out, the peak table drawn row by row onto the
// pages.
#pragma once

#include "app/results/peaksearchconditions.hpp"
#include "app/results/quantwidget.hpp"
#include "app/results/reportpages.hpp"
#include "app/search/cardtype.hpp"
#include "bridge/velmo_core.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPaintDevice;
class QTextBrowser;
class PeakTableObject;
class ReportPages;

/// The report header of the current pattern as the core gives it.
struct PatternReportInfo {
    QString path;  // empty without a pattern
    int numberOfPoints = 0;
    float firstTwoTheta = 0, lastTwoTheta = 0, step = 0;  // degrees
    bool backgroundSubtracted = false;
    bool kalpha2Stripped = false;
    int radiation = VELMO_RADTYPE_XRAY;
    QList<float> wavelengths;  // Å
    QList<float> ratios;

    /// The path held in a core name buffer: up to its first NUL, at most
    /// capacity bytes, in the local 8-bit encoding.
    static QString pathFromBuffer(const char* buffer, int capacity);
};

/// Where the report reads the pattern header; the shell installs the
/// core's.  Without one the report shows no pattern.
using PatternReportSource = std::function<PatternReportInfo()>;
void setPatternReportSource(PatternReportSource source);

/// The anode whose Kα1 lies within 0.005 Å of λ ("Cu", ...), else "".
QString anodeNameForWavelength(float wavelength);

class ReportWidget : public QWidget {
    Q_OBJECT
public:
    explicit ReportWidget(QWidget* parent = nullptr);

    void setSearchResults(const ObservedPeakSet& peaks, const QList<CardType>& results, int maxRows);
    /// The accepted phases and their weight percentages, index-aligned.  A
    /// list of another length (empty: they cannot be computed), or one with
    /// an entry that is no number, shows "-" in every row and equal slices.
    void setQuantitativeResults(const QList<CardType>& phases, const QList<double>& percentages);
    void clearQuantitativeResults();
    /// The conditions the peaks shown were found with, none when no peak
    /// search found them; kept for the next rebuild.
    void setPeakSearchConditions(const std::optional<PeakSearchConditions>& conditions);
    /// Kept for the next rebuild.
    void setRestraints(bool active, const QList<QString>& lines);

    using PrintProgress = ::PrintProgress;
    using PrintOutcome = ::PrintOutcome;
    using PrintResult = ::PrintResult;
    /// Prints the report, every peak row included, on the pages of the
    /// page range the device asks for; Failed when the device cannot be
    /// painted on.
    PrintResult print(QPagedPaintDevice* device, const PrintProgress& progress = {}) const;
    /// The report laid out on the pages of `device`, as print prints it.
    std::unique_ptr<ReportPages> printPages(QPaintDevice* device) const;
    /// The pages of a print on `device`, which takes margins of 2 mm where
    /// it has none.
    std::unique_ptr<ReportPages> preparedPages(QPagedPaintDevice* device) const;
    /// Builds the report now, out of date or not.
    void buildReport();
    /// The window says when another tab covers the report's dock: the
    /// widget stays visible then, but nobody sees it.
    void setCovered(bool covered);
    /// Visible and not covered: a change is built at once.
    bool isShown() const { return isVisible() && !covered_; }
    /// How many times the report was built (for tests and benchmarks).
    int buildCount() const { return builds_; }
    bool isOutOfDate() const { return stale_; }
    static QPixmap pieChartPixmap(const QList<PieSlice>& slices, int size);

    /// The report text.  The browser shows the same, but for the peak
    /// table: there it is one object of the document that draws the rows in
    /// sight, as the text's table looks (the text document lays a table out
    /// whole, cell by cell, in a time that grows with its rows: seconds at
    /// 100 000 peaks).  Both are up to date when returned.
    QString html() const {
        ensureBuilt();
        return html_;
    }
    QTextBrowser* textBrowser() const {
        ensureBuilt();
        return browser_;
    }
    /// The object type of the character that stands for the peak table in
    /// the browser's document.
    static constexpr int kPeakTableObject = 0x1000 + 1;  // QTextFormat::UserObject + 1

protected:
    void showEvent(QShowEvent* event) override;

private:
    void outOfDate();
    void ensureBuilt() const;
    QString headText() const;
    QString tailText();
    void showWhole(const QString& head, const QString& tail);
    void showPeakChange();
    QString pieText(const QList<PieSlice>& slices);

    QTextBrowser* browser_ = nullptr;
    ObservedPeakSet peaks_;
    QList<CardType> results_;
    int maxRows_ = 100;
    QList<CardType> phases_;
    QList<double> percentages_;
    std::optional<PeakSearchConditions> conditions_;
    bool restraintsActive_ = false;
    QStringList restraints_;
    QString html_;
    // What the browser shows: the text before and after the peak table and
    // the table's object, which holds the rows.
    QString shownHead_, shownTail_;
    PeakTableObject* peakTable_ = nullptr;
    int peakTablePosition_ = -1;
    bool showing_ = false;
    QString pieKey_, pieBase64_;  // the last pie drawn, by its slices
    bool stale_ = true;
    bool buildQueued_ = false;
    bool covered_ = false;
    int builds_ = 0;
};
