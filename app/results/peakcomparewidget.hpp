// The observed peaks beside the lines of the accepted phases and of the
// selected result card: which observed peak each line explains, and how
// well.  A read-only view, rebuilt whole after changes (once for changes in
// a row, when the event loop next runs or the table is read); selected cells
// go out as (2θ, intensity, colour) points for the plot.
#pragma once

#include "app/search/cardtype.hpp"
#include "bridge/velmo_core.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QTableView;

class PeakCompareWidget : public QWidget {
    Q_OBJECT
public:
    explicit PeakCompareWidget(QWidget* parent = nullptr);

    void setObservedPeaks(const ObservedPeakSet& peaks);
    /// Appends an accepted phase (duplicates are not checked), its lines at
    /// the widget's wavelength.
    void addPhase(const CardType& card);
    /// Removes the first accepted phase with the id; rebuilds in any case.
    void removePhase(const QString& id);
    void clearPhases();
    /// The selected result card, its lines at the widget's wavelength, and
    /// the 2θ tolerance (degrees) of the search.
    void setCurrentCard(const CardType& card, const QString& id, double delta2Theta);
    void clearCurrentCard();
    /// The wavelength (Å) of the work, which the window hands over for each
    /// pattern: the lines of the accepted phases and of the selected card
    /// stand at their 2θ there (CardType::atWavelength).  Ignored when ≤ 0.
    void setWavelength(double wavelength);
    double wavelength() const { return wavelength_; }
    void refresh();
    void updateTable();
    /// Gives each of the first count columns its numeric delegate: 2θ
    /// columns 4 decimals, intensity columns 2.
    void setColumnDelegates(int count);
    /// The cell's display data as a number; false when the cell does not
    /// exist or holds no number.
    bool cellNumber(int row, int column, double* value) const;

    /// The table and its view, brought up to date first.
    QAbstractItemModel* model() const;
    QTableView* tableView() const;
    QList<CardType> phases() const { return phases_; }

public slots:
    void onSelectionChanged();

signals:
    void selectedComparePointsChanged(const QList<double>& tth, const QList<double>& intensity,
                                      const QList<QColor>& colors);

private:
    class TableModel;
    void scheduleUpdate();
    void flushUpdate() const;

    TableModel* model_ = nullptr;
    // The two delegates every column shares (2θ, intensity): a view looks
    // through all its column delegates each time one is set, for whether
    // the old one is still in use.
    QAbstractItemDelegate* positionDelegate_ = nullptr;
    QAbstractItemDelegate* intensityDelegate_ = nullptr;
    bool updatePending_ = false;
    QTableView* table_ = nullptr;
    ObservedPeakSet observed_;
    QList<CardType> phases_;
    CardType currentCard_;
    QString currentId_;
    double delta2Theta_ = 0;
    double wavelength_ = default_wavelength();
    bool hasCurrent_ = false;
};
