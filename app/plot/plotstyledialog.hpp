// "Plot Options": pens, markers and visibility of every curve and tick row,
// abscissa kind, y scale, axis and grid pens, tick labels, stacking offset,
// backgrounds and legend.  The dialog never changes the plot by itself:
// each button press is reported by dialogClosed and the main window calls
// back (applyToPlot, revertPlot, setPlotStyles for Restore Defaults).
#pragma once

#include "app/plot/plotsettings.hpp"

#include <qcustomplot.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QPen>

class XpdViewWidget;
class QAbstractButton;
namespace Ui { struct PlotStyleDialog; }

class PlotStyleDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlotStyleDialog(QWidget* parent = nullptr);
    ~PlotStyleDialog() override;

    void loadFromPlot(XpdViewWidget* view);
    void setPlotStyles(bool first, const QPen& backgroundPen, const QCPScatterStyle& backgroundPoints,
                       const QPen& calculatedPen, const QPen& differencePen, const QPen& cumulativePen,
                       const QPen& peaksPen, const PlotSettings& settings, bool backgroundVisible,
                       bool backgroundPointsVisible, bool calculatedVisible, bool differenceVisible,
                       bool cumulativeVisible, bool peaksVisible);
    void applyToPlot(XpdViewWidget* view, bool store);
    void revertPlot(XpdViewWidget* view);
    bool wasApplied() const { return applied_; }
    bool isApplyEnabled() const;
    void showObservedStyle(int index);
    void showReflectionStyle(int index);

    int observedCount() const { return int(observedPens.size()); }
    int reflectionCount() const { return int(phasePens.size()); }

    // Working lists (the main window fills them on Restore Defaults).
    QList<QPen> observedPens;
    QList<QCPScatterStyle> observedScatterStyles;
    QList<bool> observedVisible;
    QList<bool> observedChanged;
    QList<QPen> phasePens;
    QList<bool> phaseVisible;
    QList<bool> phaseChanged;

    /// The form's widgets, for the main window and tests.
    Ui::PlotStyleDialog* form() const { return ui; }

public slots:
    void reject() override;
    void enableApplyButton();

signals:
    void dialogClosed(QDialogButtonBox::StandardButton button);
    void applyOffsetRequested(double offset);
    void redrawRequested();

private slots:
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_observedComboBox_currentIndexChanged(int index);
    void on_reflComboBox_currentIndexChanged(int index);

private:
    void connectEditors();

    Ui::PlotStyleDialog* ui;
    QList<QPen> savedObservedPens_;
    QList<QCPScatterStyle> savedObservedScatter_;
    QList<bool> savedObservedVisible_;
    QList<QPen> savedPhasePens_;
    QList<bool> savedPhaseVisible_;
    QPen savedBackgroundPen_, savedCalculatedPen_, savedDifferencePen_, savedCumulativePen_, savedPeaksPen_;
    QCPScatterStyle savedBackgroundPoints_;
    bool savedVisible_[6] = {};
    PlotSettings savedSettings_;
    bool applied_ = false;
    int chosenAbscissa_ = 0;
    int chosenYScale_ = 0;
};
