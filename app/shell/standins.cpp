/*
 * Implements the plot, the result table, the phase shares and the peak table. Curves and card
 * patterns are graphs of one plot, but the card graphs are also kept in a list of their own, so
 * they can be replaced while the curves stay. In the result table cards_ holds the data: a change
 * alters the list, rebuild writes the table anew from it, and signals report the outcome. The peak
 * table is filled on request from the core.
 */
#include "app/shell/standins.hpp"

#include "app/search/appstate.hpp"
#include "app/search/prompts.hpp"
#include "app/shell/mainwindow.hpp"

#include <QHeaderView>
#include <QVBoxLayout>

#include <cmath>

// ------------------------------------------------------------------ plot

XpdViewWidget::XpdViewWidget(QWidget* parent) : CustomPlotZoom(parent) {
    xAxis->setLabel(QString::fromUtf8("2\u03b8 (\u00b0)"));
    yAxis->setLabel("Intensity (counts)");
    legend->setVisible(false);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeZoom(Qt::Horizontal);
}

void XpdViewWidget::clearPlot() {
    clearGraphs();
    clearItems();
    // clearGraphs has deleted the graphs, so the pointers in cardGraphs_ must be dropped here as
    // well, before setCardPatterns would try to remove them.
    wavelengths_.clear();
    cards_.clear();
    cardGraphs_.clear();
    phases_.clear();
    replot();
}

void XpdViewWidget::plotCurve(const float* x, const float* y, int n, int kind, bool visible, float wavelength,
                              const QString& name) {
    static const QColor colours[] = {Qt::blue, Qt::red, QColor(0, 140, 0), Qt::magenta, Qt::gray,
                                     Qt::cyan, Qt::black, QColor(200, 0, 0), Qt::darkBlue, Qt::darkCyan};
    QCPGraph* g = addGraph();
    QVector<double> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
        xs[i] = x[i];
        ys[i] = y[i];
    }
    // The true says that x already ascends, so QCustomPlot does not sort; the caller must deliver
    // the points in that order.
    g->setData(xs, ys, true);
    g->setName(kind == 0 && !name.isEmpty() ? name : QString("curve %1").arg(kind));
    // Kinds from 10 on reuse the colours: kind 12 gets entry 2, the green. The kind must not be
    // negative.
    g->setPen(QPen(colours[kind % 10], kind == 0 ? 1.0 : 1.5));
    if (kind == VELMO_CURVE_PEAKS) g->setLineStyle(QCPGraph::lsImpulse);
    if (kind == VELMO_CURVE_BACKGROUND_POINTS) {
        g->setLineStyle(QCPGraph::lsNone);
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));
    }
    g->setVisible(visible);
    wavelengths_.append(wavelength);
}

void XpdViewWidget::rescalePlot() {
    rescaleAxes(true);
    replot();
}

void XpdViewWidget::setCardPatterns(const QList<CardPlotData>& cards) {
    for (QCPGraph* g : cardGraphs_) removeGraph(g);
    cardGraphs_.clear();
    cards_.clear();
    for (const CardPlotData& c : cards) {
        // A card left out here enters neither list, so cards_ and cardGraphs_ stay in step. One
        // with 5 angles and 4 intensities is left out.
        if (c.twoTheta.isEmpty() || c.twoTheta.size() != c.scaledIntensities.size()) continue;
        QCPGraph* g = addGraph();
        g->setData(QVector<double>(c.twoTheta.begin(), c.twoTheta.end()),
                   QVector<double>(c.scaledIntensities.begin(), c.scaledIntensities.end()));
        g->setName(c.label);
        g->setLineStyle(QCPGraph::lsImpulse);
        g->setPen(QPen(c.color, 1.5));
        cardGraphs_.append(g);
        cards_.append(c);
    }
    replot();
}

// --------------------------------------------------------------- results

QColor cardColor(const QString& id) {
    // The hue is the hash modulo 360, so an id keeps its colour through rebuilds: a hash of 725
    // gives hue 5. Different ids can share a hue.
    const uint h = qHash(id);
    return QColor::fromHsv(int(h % 360), 200, 200);
}

DbResultsWidget::DbResultsWidget(QWidget* parent) : QWidget(parent), view_(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setModel(&model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->verticalHeader()->hide();
    model_.setHorizontalHeaderLabels({"", "ID", "Name", "Formula", "FoM"});
}

void DbResultsWidget::rebuild() {
    // Removes the rows but keeps the header labels, which clear() would drop as well.
    model_.setRowCount(0);
    for (const CardType& c : cards_) {
        auto* swatch = new QStandardItem;
        swatch->setBackground(cardColor(c.id()));
        model_.appendRow({swatch, new QStandardItem(c.id()), new QStandardItem(c.name()),
                          new QStandardItem(c.formula()),
                          new QStandardItem(c.isFomCalculated() ? QString::number(c.fom(), 'f', 3) : QString())});
    }
}

void DbResultsWidget::setResults(const QList<CardType>& cards) {
    cards_ = cards;
    selected_.clear();
    rebuild();
    emit hasResultsChanged(hasResults());
}

void DbResultsWidget::addResults(const QList<CardType>& cards) {
    // The test runs against the growing list, so an id repeated within the new cards is dropped
    // too and the first one stays. Appending leaves the row numbers in selected_ valid.
    for (const CardType& c : cards)
        if (std::none_of(cards_.begin(), cards_.end(), [&](const CardType& o) { return o.id() == c.id(); }))
            cards_.append(c);
    rebuild();
    emit hasResultsChanged(hasResults());
}

void DbResultsWidget::addOrSelectCard(const CardType& card) {
    for (int i = 0; i < cards_.size(); ++i)
        if (cards_[i].id() == card.id()) {
            selectRows({i});
            return;
        }
    cards_.append(card);
    rebuild();
    emit hasResultsChanged(true);
}

void DbResultsWidget::selectRows(const QList<int>& rows) {
    selected_ = rows;
    QList<CardType> cards;
    // Rows outside the list are passed over. The cards keep the order of rows, so front() is the
    // first valid row asked for, not the topmost.
    for (int r : rows)
        if (r >= 0 && r < cards_.size()) cards.append(cards_[r]);
    emit entrySelectionChanged(!cards.isEmpty());
    if (!cards.isEmpty()) {
        emit cardSelected(cards.front().id());
        emit cardDataSelected(cards.front());
    }
    emit selectedCardsChanged(cards);
}

void DbResultsWidget::selectFirstRow() {
    if (!cards_.isEmpty()) selectRows({0});
}

void DbResultsWidget::acceptSelectedCards() {
    QList<CardType> accepted;
    QList<int> rows = selected_;
    // From the highest row down, so that taking one leaves the lower numbers valid; prepend
    // restores the table order. With rows 1 and 3 of A B C D, D is taken, then B, and accepted is
    // B, D.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        if (r >= 0 && r < cards_.size()) accepted.prepend(cards_.takeAt(r));
    selected_.clear();
    rebuild();
    // Emitted after the list, the selection and the table are updated, so a slot that reads this
    // widget finds the accepted cards gone.
    for (const CardType& c : accepted) emit phaseAccepted(c);
    emit hasResultsChanged(hasResults());
}

void DbResultsWidget::deleteSelectedRows() {
    QList<int> rows = selected_;
    // Highest row first: if row 0 went before row 2, the number 2 would then mean the card that
    // was at 3.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        if (r >= 0 && r < cards_.size()) cards_.removeAt(r);
    selected_.clear();
    rebuild();
    emit hasResultsChanged(hasResults());
}

void QuantWidget::addPhase(const CardType& card) {
    phases.append(card);
    weightPercents.clear();
    // All shares are computed anew and equal: two phases have 50 each, a third brings all of them
    // to 33.3.
    for (int i = 0; i < phases.size(); ++i) weightPercents.append(100.0 / double(phases.size()));
}

// --------------------------------------------------------------- dialogs

PeakSearchDialog::PeakSearchDialog(MainWindow* parent) : QDialog(parent) {}
BackgroundDialog::BackgroundDialog(MainWindow* parent) : QDialog(parent) {}
void BackgroundDialog::showForCurrentPattern() {
    BackgroundDialogRecord record{};
    background_dialog_apply(&record, 0);
}
SmoothingDialog::SmoothingDialog(MainWindow* parent) : QDialog(parent) {}
RangeDialog::RangeDialog(MainWindow* parent) : QDialog(parent) {}

PeakListWidget::PeakListWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QTableView(this);
    view->setModel(&model_);
    view->verticalHeader()->hide();
    layout->addWidget(view);
    model_.setHorizontalHeaderLabels({QString::fromUtf8("2\u03b8"), "d", "Intensity", "FWHM"});
}

void PeakListWidget::reloadFromCore() {
    const int n = peak_count();
    model_.setRowCount(0);
    if (n <= 0) return;
    // get_peaks is given no length, so the buffer must have room for all the rows that
    // peak_count() announced.
    std::vector<PeakRow> rows(static_cast<size_t>(n));
    get_peaks(rows.data());
    for (const PeakRow& r : rows)
        model_.appendRow({new QStandardItem(QString::number(r.twotheta, 'f', 5)),
                          new QStandardItem(QString::number(r.d, 'f', 5)),
                          new QStandardItem(QString::number(r.intensity, 'f', 3)),
                          new QStandardItem(QString::number(r.fwhm, 'f', 3))});
}

bool runWaveDialog(QWidget*, WaveChoice&) { return false; }
