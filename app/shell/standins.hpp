// Temporary stand-ins for widgets of the plot, result, search and dialog
// libraries that are not in the tree yet.  Each one carries only what the
// main window calls; it goes as soon as the real class is there.
#pragma once

#include "app/search/cardtype.hpp"
#include "bridge/velmo_core.h"

#include <qcustomplot.h>

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QList>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBrowser>
#include <QToolBar>
#include <QWidget>

// Declares the widgets and dialogs that the main window puts together: plot, result table, peak
// comparison, phase shares, report and peak table. They share no state and do not call each other;
// cards go in through methods such as setResults or addPhase and come out through signals, so the
// owner has to connect them. Cards and phases are matched by their id. Where a widget keeps lists
// that belong together, its own methods change them together.
class MainWindow;

// ------------------------------------------------------------------ plot

struct CardPlotData {
    QString label;
    QColor color;
    // Paired by index with scaledIntensities: setCardPatterns draws intensity i at angle i and
    // leaves out a card whose two lists are empty or differ in length.
    QList<double> twoTheta;
    QList<double> dValues;
    QList<double> scaledIntensities;
    bool hasScale = false;
    double wavelength = 1.54056;
};

struct PlotSettings {
    bool legendVisible = false;
    void resetToDefaults() {}
    void savePlotSettings() const {}
    void applyBackground(QCustomPlot*) const {}
    void applyLayerColor(QCustomPlot*) const {}
};

class CustomPlotZoom : public QCustomPlot {
    Q_OBJECT
public:
    explicit CustomPlotZoom(QWidget* parent = nullptr) : QCustomPlot(parent) {}
    void setCursors(double, double) {}
    void removeCursors() {}
signals:
    void leftCursorPositionChanged(double);
    void rightCursorPositionChanged(double);
};

class XpdViewWidget : public CustomPlotZoom {
    Q_OBJECT
public:
    explicit XpdViewWidget(QWidget* parent = nullptr);
    void setStatusLabels(QLabel*, QLabel*, QLabel*) {}
    void setScrollBar(QScrollBar* bar) { if (bar) bar->hide(); }
    void connectAddDeletePoint() {}
    void connectSelectionChanged() {}
    void clearPlot();
    void hidePlotArea() {}
    // Redraws with the present axis ranges; rescalePlot is the one that fits them to the data.
    void autoscaleY() { replot(); }
    void updateReflectionTicks(bool) { replot(); }
    PlotSettings plotSettings() const { return settings_; }
    // The stored flag and the legend are set together, so that plotSettings() reports what is
    // drawn.
    void setLegendVisible(bool on) { settings_.legendVisible = on; legend->setVisible(on); replot(); }
    void applyYOffset(double) {}
    // Only the id is kept. Adding the same card twice gives two entries, and
    // removePhaseReflections takes out both.
    void addPhaseReflections(const CardType& card, const QColor&) { phases_.append(card.id()); }
    void removePhaseReflections(const QString& id) { phases_.removeAll(id); }
    void setCardPatterns(const QList<CardPlotData>& cards);
    void showComparePoints(const QList<double>&, const QList<double>&, const QList<QColor>&) {}
    void setMouseAction(int action) { mouseAction_ = action; }
    void markSelectedPeaks(const QList<int>&) {}
    void deleteSelectedPeaks() {}
    // One wavelength per plotCurve call since the last clearPlot, in call order; card patterns add
    // none.
    QList<double> graphWavelengths() const { return wavelengths_; }
    // Copies n values from x and from y, so the caller may free the arrays afterwards. It adds a
    // graph but does not redraw; rescalePlot or another method that replots must follow.
    void plotCurve(const float* x, const float* y, int n, int kind, bool visible, float wavelength,
                   const QString& name);
    void plotReflectionMarks(const float*, const int*, const int*, const int*, int, bool, float) {}
    void rescalePlot();
    void setRescaleOnPlot(bool) {}

    // what the tests look at
    QList<CardPlotData> cardPatterns() const { return cards_; }
    QStringList phaseRows() const { return phases_; }
    int mouseAction() const { return mouseAction_; }

signals:
    void deleteSelectedPeaksSignal(QList<int> selected);
    // A slot answers through ier, so it has to be connected directly: a queued connection cannot
    // carry a reference back.
    void addDeletePointSignal(int action, double xp, double yp, int& ier);
    void fileDropped(QStringList fileList);

private:
    PlotSettings settings_;
    QList<double> wavelengths_;
    QList<CardPlotData> cards_;
    // Owned by the plot, which deletes them in removeGraph and clearGraphs. The list remembers
    // which graphs belong to cards_, index by index, and must be emptied whenever they are
    // deleted.
    QList<QCPGraph*> cardGraphs_;
    QStringList phases_;
    int mouseAction_ = -1;
};

class PlotStyleDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlotStyleDialog(QWidget* parent) : QDialog(parent) {}
    void loadFromPlot(XpdViewWidget*) {}
    // Records that it was called; wasApplied() then stays true for the life of the dialog.
    void applyToPlot(XpdViewWidget*, bool) { applied_ = true; }
    bool isApplyEnabled() const { return false; }
    bool wasApplied() const { return applied_; }
    void revertPlot(XpdViewWidget*) {}
signals:
    void dialogClosed(QDialogButtonBox::StandardButton button);
    void applyOffsetRequested(double offset);
    void redrawRequested();
private:
    bool applied_ = false;
};

class ImgSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ImgSettingsDialog(QWidget* parent, const QString&) : QDialog(parent) {}
    bool isTransparent() const { return false; }
    double scale() const { return 1.0; }
};

// --------------------------------------------------------------- results

QColor cardColor(const QString& id);

class DbResultsWidget : public QWidget {
    Q_OBJECT
public:
    explicit DbResultsWidget(QWidget* parent = nullptr);
    void setResults(const QList<CardType>& cards);
    void addResults(const QList<CardType>& cards);
    void addOrSelectCard(const CardType& card);
    // Returned by value, so a caller may loop over the result while calling methods that change
    // the table.
    QList<CardType> allCards() const { return cards_; }
    bool hasResults() const { return !cards_.isEmpty(); }
    bool hasSelection() const { return !selected_.isEmpty(); }
    void selectFirstRow();
    void selectRows(const QList<int>& rows);
    void acceptSelectedCards();
    void deleteSelectedRows();
    void chooseCardColor() {}
    // Leaves the icon size alone and pins the bar in its place; null is accepted.
    void followToolBarIconSize(QToolBar* bar) { if (bar) { bar->setMovable(false); bar->setFloatable(false); } }
    void setContextMenuActions(const QList<QAction*>&) {}
    // Stays owned by the widget. Each rebuild replaces the rows by new items, so callers must not
    // hold on to items or indexes.
    QAbstractItemModel* model() { return &model_; }
signals:
    void hasResultsChanged(bool hasResults);
    // cardSelected and cardDataSelected both tell of the first selected card, by id and as a
    // whole; selectedCardsChanged follows with the full list, which may be empty.
    void cardSelected(QString id);
    void cardDataSelected(CardType card);
    void phaseAccepted(CardType card);
    void cardColorChanged(QString id);
    void entrySelectionChanged(bool hasSelection);
    void selectedCardsChanged(QList<CardType> cards);
private:
    void rebuild();
    QList<CardType> cards_;
    // Row numbers in cards_, not ids: a method that removes or replaces cards has to clear them,
    // or they would point at other cards.
    QList<int> selected_;
    QStandardItemModel model_;
    QTableView* view_;
};

class PeakCompareWidget : public QWidget {
    Q_OBJECT
public:
    explicit PeakCompareWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    void setObservedPeaks(const ObservedPeakSet& peaks) { peaks_ = peaks; }
    void setCurrentCard(const CardType&, const QString&, double) {}
    void clearCurrentCard() {}
    void addPhase(const CardType& card) { phases_.append(card); }
    // Removes every phase with this id; an unknown id changes nothing.
    void removePhase(const QString& id) { phases_.removeIf([&](const CardType& c) { return c.id() == id; }); }
    void clearPhases() { phases_.clear(); }
    void refresh() {}
    QAbstractItemModel* model() { return &model_; }
    QList<CardType> phases() const { return phases_; }
signals:
    void selectedComparePointsChanged(QList<double> tth, QList<double> intensity, QList<QColor> colors);
private:
    ObservedPeakSet peaks_;
    QList<CardType> phases_;
    QStandardItemModel model_;
};

class QuantWidget : public QWidget {
    Q_OBJECT
public:
    explicit QuantWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    void addPhase(const CardType& card);
    // Both lists are emptied together, because weightPercents[i] belongs to phases[i].
    void clear() { phases.clear(); weightPercents.clear(); }
    QList<CardType> phases;
    QList<double> weightPercents;
signals:
    void cardSelected(QString id);
    void selectedPhasesChanged(QList<CardType> cards);
    void phaseRemoved(CardType card);
};

class ReportWidget : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReportWidget(QWidget* parent = nullptr) : QTextBrowser(parent) {}
    void setSearchResults(const ObservedPeakSet&, const QList<CardType>& cards, int) { cards_ = cards; }
    void setQuantitativeResults(const QList<CardType>&, const QList<double>&) {}
    void clearQuantitativeResults() {}
    void setRestraints(bool, const QStringList&) {}
    void setPeakSearchConditions(PeakSearchDialogRecord) {}
    // Hides QTextEdit::print, which is not virtual: the call does nothing through a ReportWidget
    // but would print through a base class pointer.
    void print(QPagedPaintDevice*) {}
private:
    QList<CardType> cards_;
};

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintDialog(QWidget* parent) : QDialog(parent) {}
    int selectedArea() const { return 0; }
};

// --------------------------------------------------------------- dialogs

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent) : QDialog(parent) {}
    void setWebsite(const QString&, const QString&) {}
    void setContacts(const QString&, const QString&) {}
    void setCitation(const QString&, const QString&) {}
};

class PeakSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit PeakSearchDialog(MainWindow* parent);
    void showForCurrentPattern() {}
    PeakSearchDialogRecord settings{};
};

class BackgroundDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackgroundDialog(MainWindow* parent);
    void showForCurrentPattern();
};

class SmoothingDialog : public QDialog {
    Q_OBJECT
public:
    explicit SmoothingDialog(MainWindow* parent);
    void showForCurrentPattern() {}
};

class RangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit RangeDialog(MainWindow* parent);
    void showWithCursors(CustomPlotZoom*) {}
};

class PeakListWidget : public QWidget {
    Q_OBJECT
public:
    explicit PeakListWidget(QWidget* parent = nullptr);
    // Same as reloadFromCore. The table does not follow the core by itself, so one of the two must
    // be called after the peaks change.
    void refresh() { reloadFromCore(); }
    void reloadFromCore();
    QAbstractItemModel* model() { return &model_; }
private:
    QStandardItemModel model_;
};

class MaintenanceTool : public QObject {
    Q_OBJECT
public:
    explicit MaintenanceTool(QObject* parent) : QObject(parent) {}
    void checkUpdate() {}
    bool hasUpdate() const { return false; }
    void startUpdater() {}
signals:
    void stateChanged(int state);
};

/// The wavelength dialog of a pattern file that names none: false when
/// the user rejected it.
struct WaveChoice {
    int radiationIndex = 0;  // 0 X-ray, 1 Synchrotron, 2 Neutron
    int numberOfWavelengths = 1;
    double wavelength1 = 0, wavelength2 = 0, ratio = 0;
};
// choice is passed by reference, so a caller has to go by the returned value and not by what
// choice holds afterwards.
bool runWaveDialog(QWidget* parent, WaveChoice& choice);
