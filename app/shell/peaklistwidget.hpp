// The peak table of the Peaks dock: a copy of the core's current peak list
// (2θ, d, intensity, FWHM) in which the user adds peaks, corrects 2θ or d,
// deletes peaks and marks them in the plot.
#pragma once

#include "app/shell/peaktablemodel.hpp"
#include "bridge/velmo_core.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QSortFilterProxyModel;
class QTableView;
class Ui_PeakListWidget;

/// What the peak table needs of the pattern plot.  The main window hands
/// an adapter over its XpdViewWidget (markSelectedPeaks,
/// deleteSelectedPeaks, setSeriesData and removeSeriesGraph of the Peaks
/// series); the plot's deletion signal goes, through the main window, to
/// PeakListWidget::deleteCorePeaks.
class PeakListPlot {
public:
    virtual ~PeakListPlot() = default;
    /// Rows of the core's list (from 0) to show as selected.
    virtual void markSelectedPeaks(const QList<int>& rows) = 0;
    /// Announces the marked peaks for deletion and removes them from the curve.
    virtual void deleteSelectedPeaks() = 0;
    virtual void setPeaksData(const QList<double>& x, const QList<double>& y, double wavelength) = 0;
    virtual void removePeaksGraph() = 0;
};

class PeakListWidget : public QWidget {
    Q_OBJECT
public:
    explicit PeakListWidget(QWidget* parent = nullptr);
    ~PeakListWidget() override;

    void setPlot(PeakListPlot* plot) { plot_ = plot; }

    /// Reloads the table from the core's list; call after every change of it.
    void refresh();
    void reloadFromCore();
    void updatePlotPeaks();
    /// True while the core's list is the one the table was last given
    /// (loaded, or brought in step by an edit in the table).
    bool showsCoreList() const;

    /// Deletes the given rows (from 0) of the core's list; rows that the
    /// list does not hold (a row added and never edited, a table older than
    /// the list) are left out.  Returns the number of peaks deleted.
    static int deleteCorePeaks(const QList<int>& rows);

    PeakTableModel* tableModel() const { return model_; }
    QTableView* tableView() const;
    QAction* addPeakAction() const { return addAction_; }
    QAction* deletePeaksAction() const { return deleteAction_; }
    QAction* clearSelectionAction() const { return clearAction_; }

signals:
    /// A 2θ or d typed into the table, or a deletion that the table made
    /// itself, changed the core's list.
    void peaksEdited();

public slots:
    void createContextMenu(QPoint pos);
    void deletePeaks();
    void addPeak();
    void clearSelection();
    void peakListTableChanged(const QModelIndex& topLeft);
    void markSelectedPeaks();

protected:
    /// Every column as wide as its title at least, in the font and style
    /// of the shown table.
    void showEvent(QShowEvent* event) override;

private:
    QList<int> selectedSourceRows() const;
    void rememberCoreList();
    void refuse(const QString& text);
    void commitTyped(const QModelIndex& index, const QString& text);
    void dropBlankRows();

    std::unique_ptr<Ui_PeakListWidget> ui;
    PeakTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QAction* addAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    PeakListPlot* plot_ = nullptr;
    bool changeHandlingEnabled = true;
    bool titlesFitted_ = false;
    QString typed_;  // the text of the edit under way, as typed
    std::vector<PeakRow> shownCoreList_;
};
