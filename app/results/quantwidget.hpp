// The accepted phases with their weight fractions by the RIR method, and a
// pie chart of the fractions.
#pragma once

#include "app/search/cardtype.hpp"

#include <QColor>
#include <QList>
#include <QWidget>

class QAction;
class QPainter;
class QRectF;
class QStandardItemModel;
class QTableView;
class QSplitter;

/// One slice of a pie chart: a colour and a share in percent (0 to 100).
struct PieSlice {
    QColor color;
    double percent = 0;
};

/// Paints the slices into the square from 12 o'clock clockwise, each sector
/// spanning 360 × percent / 100 degrees, white edges.
void paintPie(QPainter& painter, const QRectF& square, const QList<PieSlice>& slices);

class PieChartWidget : public QWidget {
    Q_OBJECT
public:
    explicit PieChartWidget(QWidget* parent = nullptr);
    void setSlices(const QList<PieSlice>& slices);
    QList<PieSlice> slices() const { return slices_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<PieSlice> slices_;
};

class QuantWidget : public QWidget {
    Q_OBJECT
public:
    explicit QuantWidget(QWidget* parent = nullptr);

    /// The accepted phases, in the order they were accepted.
    QList<CardType> phases() const { return phases_; }
    /// Weight percentages, index-aligned with phases().  Empty when they
    /// cannot be computed: a phase whose RIR is not a number or not above 0,
    /// or no phase with a line of positive scaled intensity; every row then
    /// shows "-" and the pie equal slices.
    QList<double> weightPercents() const { return percents_; }

    /// Removes every phase; the pie then shows "No phases".
    void clear();
    void computeQuantities();

    QTableView* tableView() const { return table_; }
    QStandardItemModel* model() const { return model_; }
    PieChartWidget* pieChart() const { return pie_; }
    QAction* removePhaseAction() const { return removeAction_; }
    QAction* clearSelectionAction() const { return clearSelectionAction_; }

public slots:
    void addPhase(const CardType& card);
    /// Many phases at once (a project's): the rows and the pie made once.
    void addPhases(const QList<CardType>& cards);
    void removeSelectedPhase();

signals:
    void cardSelected(const QString& id);
    void selectedPhasesChanged(const QList<CardType>& cards);
    void phaseRemoved(const CardType& card);

private:
    void showContextMenu(const QPoint& pos);

    QList<CardType> phases_;
    QList<double> percents_;
    QStandardItemModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    PieChartWidget* pie_ = nullptr;
    QAction* clearSelectionAction_ = nullptr;
    QAction* removeAction_ = nullptr;
};
