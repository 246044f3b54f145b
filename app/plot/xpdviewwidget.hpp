// The pattern plot: observed patterns, processing curves, peaks, reflection
// tick rows of the core's phases and of accepted cards, card stick patterns
// and comparison markers, with zoom, pan, scroll bar, stacking offset,
// mouse editing of background points and peaks and dropped files.
//
// Every x the view keeps (series data, tick positions, card lines, compare
// points) is 2θ in degrees.  A graph is drawn from its 2θ source in one
// place, drawGraph(), which converts to the abscissa kind in force and adds
// the stacking offset; the read-out converts the pointer back once.
#pragma once

#include "app/plot/customplotzoom.hpp"
#include "app/plot/tickrowitem.hpp"
#include "app/plot/phaseticks.hpp"
#include "app/plot/plotseries.hpp"
#include "app/plot/plotsettings.hpp"

#include "app/search/cardtype.hpp"

#include "bridge/velmo_core.h"

#include <QList>
#include <QSet>
#include <QPointer>
#include <QStringList>

class QLabel;
class QScrollBar;

class XpdViewWidget : public CustomPlotZoom {
    Q_OBJECT
public:
    enum MouseAction {
        NoZoom = 0, HorizontalZoom, RectangleZoom, Pan, AddBackgroundPoint, DeleteBackgroundPoint,
        AddPeak, DeletePeak, NoAction
    };
    Q_ENUM(MouseAction)

    explicit XpdViewWidget(QWidget* parent = nullptr);
    ~XpdViewWidget() override;

    // --- curves from the computing core and the peak list -----------------
    /// One curve of the core (kinds of VELMO_CURVE_*); x in 2θ.
    void plotCurve(const float* x, const float* y, int n, int kind, int visible, float wavelength,
                   const QString& name);
    void setCurve(const QList<double>& x, const QList<double>& y, int kind, int visible,
                  double wavelength, const QString& name);
    void addObservedCurve(const QList<double>& x, const QList<double>& y, int visible,
                          double wavelength, const QString& name);
    /// Makes the graph of the view's own record matching series.
    void addSeriesGraph(const QList<double>& x, const QList<double>& y, PlotSeries& series);
    /// Sets the data of the view's record matching series (by kind, or by
    /// graph for observed patterns and rows); empty data remove its graph.
    void setSeriesData(const PlotSeries& series, const QList<double>& x, const QList<double>& y,
                       double wavelength);
    void removeSeriesGraph(const PlotSeries& series);
    void clearPlot();
    void hidePlotArea();

    // --- ranges, scaling, scrolling --------------------------------------
    void rescalePlot();
    void setRescaleOnPlot(bool on) { rescaleOnPlot_ = on; }
    bool rescaleOnPlot() const { return rescaleOnPlot_; }
    void dataYRange(double& minimum, double& maximum) const;
    void autoscaleY();
    /// Stacks graph i by i × offset (the offset stays in force across redraws).
    void applyYOffset(double offset);
    double yOffsetInForce() const { return yOffset_; }
    void setScrollBar(QScrollBar* bar);
    double yLower() const { return yLower_; }

    // --- reflection rows and card sticks ---------------------------------
    /// A row of the core; positions in 2θ.
    void plotReflectionMarks(const float* positions, const int* h, const int* k, const int* l, int n,
                             int visible, float wavelength);
    void addPhaseReflections(const CardType& card, const QColor& color);
    /// The same for many cards (a project's phases), the rows laid out
    /// once: `colors` index-aligned with `cards`.
    void addPhaseReflections(const QList<CardType>& cards, const QList<QColor>& colors);
    void removePhaseReflections(const QString& cardId);
    /// Drops every accepted card's tick row and every card stick pattern
    /// (the work starts afresh); the core's rows come with its next redraw.
    void clearCardRows();
    void updateReflectionTicks(bool recompute);
    void rebuildReflectionTicks();
    void setCardPatterns(const QList<CardPlotData>& cards);
    /// The cards' sticks (their scaled intensities) in their colours, at the
    /// view's wavelength; a card none of whose lines it reaches is left out.
    void setCardPatterns(const QList<CardType>& cards, const QList<QColor>& colors);
    void drawCardPatterns();
    void drawIntervalMarks();
    /// Rows in plot order: the core's rows of this redraw, then accepted cards.
    QList<PhaseTicks> phaseTicks() const;
    QList<PlotSeries> reflectionSeries() const;
    int reflectionCount() const;
    /// Row j's series; an index out of range gives a detached record.
    PlotSeries& reflection(int j);
    /// The ticks of row j (for the style dialog); null for a hidden row or
    /// one not laid out yet.
    TickRowItem* reflectionTicks(int j) const;
    QList<CardPlotData> cardPatterns() const { return cardPatterns_; }
    QList<QCPGraph*> cardGraphs() const;

    // --- series access ----------------------------------------------------
    QList<PlotSeries> observedSeries() const { return observed_; }
    int observedCount() const { return int(observed_.size()); }
    /// Observed record i; an index out of range gives a detached record.
    PlotSeries& observed(int i);
    /// Fixed series of a kind 1-5 or 7-13 (other kinds give Calculated).
    PlotSeries& series(int kind);
    const PlotSeries& series(int kind) const;
    PlotSeries peaksSeries() const { return series(PlotSeries::Peaks); }
    QList<PlotSeries> profileSeries() const { return profile_; }
    /// Wavelength of every graph, in graph order (-1 where none): the one of
    /// the record it shows.
    QList<double> graphWavelengths() const;
    /// The wavelength (Å) of the work the view shows, which its owner hands
    /// it (the main window, from the core's current pattern): accepted
    /// cards' rows, comparison markers and pointer edits convert with it, as
    /// every curve of the core converts with the wavelength it came with.
    /// The default radiation until one is handed over.  The card sticks and
    /// the accepted cards' tick rows kept at another wavelength move to
    /// their 2θ at the new one (a line no 2θ reaches there goes), and what
    /// is drawn of them is drawn again.  A wavelength of 0 or less is
    /// passed over.
    void setWavelength(double wavelength);
    double wavelength() const { return wavelength_; }

    // --- abscissa ---------------------------------------------------------
    /// Redraws every graph and tick row for the kind to (from is the kind
    /// drawn so far); the stored 2θ data are not touched.
    void convertAbscissa(const QList<double>& graphWavelengths, const QList<PlotSeries>& rows, int from,
                         int to);
    void convertFromTwoTheta(int to);
    void convertToTwoTheta(int from);
    void convertBetweenAbscissas(int from, int to);
    /// Sets the abscissa kind, redraws everything in it and rescales x.
    void setAbscissa(int kind);

    // --- appearance -------------------------------------------------------
    PlotSettings plotSettings() const { return settings_; }
    /// Replaces the record; a new abscissa kind redraws the plot in it.
    void setPlotSettings(const PlotSettings& s);
    void setLegendVisible(bool on);
    /// Writes the styles the user keeps to the settings store: pen and
    /// marker of the first observedCount observed patterns, the pens of
    /// Background, Calculated, Difference, Cumulative and Peaks, the
    /// Background_Points marker and the pens of the first phaseCount tick
    /// rows (-1: all of them); then the plot settings.
    void saveStyles(int observedCount = -1, int phaseCount = -1) const;
    /// Redraws graph g from its 2θ source in the kind and offset in force.
    void drawGraph(QCPGraph* g);

    // --- mouse ------------------------------------------------------------
    void setMouseAction(int action);
    int mouseAction() const { return mouseAction_; }
    /// The three read-outs the pointer fills (ReadoutLabel fields, or plain
    /// labels fitted once).
    void setStatusLabels(QLabel* cursor, QLabel* point, QLabel* reflection);
    /// Empties the read-outs and their tips.
    void clearReadouts();
    void connectAddDeletePoint();
    void connectSelectionChanged();
    void markSelectedPeaks(const QList<int>& indices);
    void deleteSelectedPeaks();
    void showComparePoints(const QList<double>& tth, const QList<double>& intensity,
                           const QList<QColor>& colors);
    void removeComparePoints();
    QList<QCPGraph*> compareGraphs() const;

    /// Writes the plot to the open device as PNG, JPEG, BMP or PDF (by the
    /// file name's ending `suffix`, any case); false with a message in
    /// *error when the image could not be made or written.
    bool exportImage(QIODevice* device, const QString& suffix, double scale, bool transparent,
                     QString* error = nullptr);
    /// Draws the plot as the window shows it, fitted to `area` of the
    /// painter's device (a printed page): laid out at its size on the
    /// screen, in the screen's pixels and fonts, and drawn at up to four
    /// times that resolution.
    void drawFitted(QPainter& painter, const QRect& area);

signals:
    void deleteSelectedPeaksSignal(QList<int> selected);
    void addDeletePointSignal(int action, double xp, double yp, int& ier);
    void fileDropped(QStringList fileList);

protected:
    /// The read-outs tell where the pointer is: they go blank once it is
    /// off both the plot and the read-outs, and stay while it goes down to
    /// a read-out to read its tip.
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void myMoveEvent(QMouseEvent* event);
    void xAxisChanged(QCPRange range);
    void horzScrollBarChanged(int value);
    void addDeletePoint(QPoint mousePos);
    void selectionChanged();

private:
    /// The reflection read-out: names the tick under the pointer (x in the axis's kind, the pointer's
    /// pixel), or none; true when the pointer is over a tick.
    bool showNearestReflection(double x, int pixelX, int pixelY, double wavelength, int kind);
    bool pointerOnPlotOrReadouts() const;

    struct TickRow {
        PhaseTicks ticks;
        PlotSeries series;
        QPointer<TickRowItem> item;
        CardType card;  // an accepted card's row: the card its ticks stand for
    };
    /// An accepted card's ticks at the view's wavelength, each with the
    /// indices of its line where the card has them.
    void placeCardTicks(TickRow& row) const;

    /// A graph the view draws of its own: a card's sticks or a group of
    /// comparison markers, with the wavelength its 2θ stand at.
    struct OwnGraph {
        QPointer<QCPGraph> graph;
        double wavelength = -1.0;
    };

    QCPGraph* newGraph(const QString& name);
    /// Moves the card sticks and the accepted cards' ticks kept at another
    /// wavelength to their 2θ at the view's; true when any moved.
    bool followWavelength();
    /// The wavelength graph g converts with; -1 where none.
    double graphWavelength(const QCPGraph* g) const;
    double graphWavelength(int i) const;
    void setGraphSource(QCPGraph* g, const QList<double>& x, const QList<double>& y);
    void redrawAllGraphs();
    PlotSeries* ownRecord(const PlotSeries& series);
    TickRow* rowAt(int j);
    const TickRow* rowAt(int j) const;
    QList<TickRow*> liveRows();
    void layoutRows(bool makeLegendGraphs);
    /// The row's graph (made when it has none, not yet in the legend),
    /// named and shown as the row; true when its entry belongs in the legend.
    bool ensureRowGraph(TickRow& row);
    void removeRowItems(TickRow& row);
    // The row's ticks at height y, a tick per reflection (its item made
    // only when it has none).
    void placeRowTicks(TickRow& row, double y, double length);
    void dropLegendEntries(const QSet<QCPAbstractPlottable*>* plottables);
    /// The legend's entries of those of `plottables` that have none, at its
    /// end, in order.
    void addLegendEntries(const QList<QCPAbstractPlottable*>& plottables);
    void dropItems(const QList<QCPAbstractItem*>& items);
    // An accepted card's tick row at the end, not yet laid out.
    void appendPhaseRow(const CardType& card, const QColor& color);
    void fitLegend();

    QList<PlotSeries> observed_;
    PlotSeries fixed_[14];  // indexed by kind; 1-5 and 7-13 in use
    QList<TickRow> coreRows_;
    QList<TickRow> cardRows_;
    QList<PlotSeries> profile_;
    int observedCount_ = 0;
    int coreRowCount_ = 0;
    int profileCount_ = 0;
    double yLower_;
    double dataYMax_;
    double dataYMin_ = 0;
    double yOffset_ = 0;         // the offset in force
    bool rescaleOnPlot_ = true;
    int mouseAction_ = NoAction;
    PlotSettings settings_;
    int drawnAbscissa_ = 0;      // the kind the graphs are drawn in
    double wavelength_ = default_wavelength();  // the work's, from the owner
    static constexpr int kScrollScale = 1000000000;
    QPointer<QLabel> cursorLabel_, pointLabel_, reflectionLabel_;
    QPointer<QScrollBar> scrollBar_;
    QList<CardPlotData> cardPatterns_;
    /// The cards whose sticks cardPatterns_ shows, as handed over (empty for
    /// sticks handed over placed), so that at another wavelength every line
    /// of theirs is placed again, those out of reach before too.
    struct StickCard {
        CardType card;
        QColor color;
    };
    QList<StickCard> stickCards_;
    double stickWavelength_ = 0;  // the wavelength stickCards_ were placed at
    /// Places stickCards_ at the view's wavelength into cardPatterns_.
    void placeStickCards();
    QList<OwnGraph> cardGraphs_, compareGraphs_;
    QList<QPointer<QCPItemLine>> intervalItems_;
    PlotSeries detached_;  // what out-of-range accessors hand out
};
