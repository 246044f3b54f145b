/*
 * Keeps a list of phases and shows it as table rows and pie slices. The list is the source:
 * computeQuantities() derives the percentages, the rows and the slices from it, and has to run
 * after each change to it. Row i of the table, phase i and percentage i belong together, and the
 * selection handlers rely on that to get from a row to its card. The pie widget holds just a copy
 * of its slices and repaints when given new ones.
 */
#include "app/results/quantwidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/results/quantities.hpp"
#include "app/widgets/floatdelegate.hpp"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ------------------------------------------------------------ pie

void paintPie(QPainter& painter, const QRectF& square, const QList<PieSlice>& slices) {
    // Qt counts angles counterclockwise from 3 o'clock, in sixteenths of a degree, so 90 is 12
    // o'clock and a negative span runs clockwise. A first slice of 25 % spans 90 degrees: it is
    // drawn from 1440 over -1440, and the next one starts at 0, 3 o'clock.
    double a = 90;
    for (const PieSlice& s : slices) {
        const double span = 360 * s.percent / 100;
        painter.setBrush(QBrush(s.color, Qt::SolidPattern));
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        // std::lround rounds halves away from zero
        painter.drawPie(square, int(std::lround(16 * a)), int(std::lround(-16 * span)));
        // The running angle stays unrounded, so the rounding of single slices does not add up
        // around the circle.
        a -= span;
    }
}

PieChartWidget::PieChartWidget(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 120); }

void PieChartWidget::setSlices(const QList<PieSlice>& slices) {
    slices_ = slices;
    update();
}

void PieChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (slices_.isEmpty()) {
        painter.setPen(QColor(Qt::gray));
        painter.drawText(rect(), Qt::AlignCenter, tr("No phases"));
        return;
    }
    const int side = std::min(width(), height());
    // The pie keeps 10 px free on each side; below 21 px nothing would be left to draw in.
    if (side < 21) return;
    const int edge = side - 20;
    const QRectF square((width() - edge) / 2.0, (height() - edge) / 2.0, edge, edge);
    paintPie(painter, square, slices_);
}

// ------------------------------------------------------------ panel

QuantWidget::QuantWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("QuantWidget");
    resize(400, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("splitter");
    layout->addWidget(splitter);
    table_ = new QTableView(splitter);
    table_->setObjectName("tableView");
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pie_ = new PieChartWidget(splitter);
    pie_->setObjectName("pieChart");
    splitter->addWidget(table_);
    splitter->addWidget(pie_);

    model_ = new QStandardItemModel(0, 4, this);
    model_->setHorizontalHeaderLabels({QString(), tr("ID"), tr("Name"), tr("Quant.")});
    table_->setModel(model_);
    table_->setItemDelegateForColumn(3, new FloatDelegate(this, 2));
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 18);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);

    clearSelectionAction_ = new QAction(tr("Clear Selection"), this);
    clearSelectionAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    // With the widget context, Escape clears the selection only while the table has the focus, and
    // remains free for other uses elsewhere in the window.
    clearSelectionAction_->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(clearSelectionAction_);
    connect(clearSelectionAction_, &QAction::triggered, table_, &QTableView::clearSelection);
    removeAction_ = new QAction(tr("Remove Phase"), this);
    connect(removeAction_, &QAction::triggered, this, &QuantWidget::removeSelectedPhase);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &QuantWidget::showContextMenu);

    // Both connections must come after setModel(), which gives the view a new selection model.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!current.isValid()) return;
                const QString id = model_->index(current.row(), 1).data().toString();
                if (!id.isEmpty()) emit cardSelected(id);
            });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QList<CardType> cards;
        // clear() empties phases_ before the model loses its rows, so a signal in between can name
        // a row that has no phase any more; the size check skips it.
        for (const QModelIndex& index : table_->selectionModel()->selectedRows(0))
            if (index.row() < phases_.size()) cards.append(phases_[index.row()]);
        emit selectedPhasesChanged(cards);
    });
}

void QuantWidget::addPhase(const CardType& card) { addPhases({card}); }

void QuantWidget::addPhases(const QList<CardType>& cards) {
    if (cards.isEmpty()) return;
    phases_.append(cards);
    computeQuantities();
}

void QuantWidget::removeSelectedPhase() {
    // Goes by the current row, so one call takes out one phase.
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || current.row() >= phases_.size()) return;
    const CardType card = phases_.takeAt(current.row());
    // This very row has to go from the model first. computeQuantities() alone would cut the last
    // row and rewrite the texts of the others, leaving the selection on a row that now shows
    // another phase.
    model_->removeRow(current.row());
    computeQuantities();
    // Sent last, so that receivers find the list, the table and the pie already without the phase.
    emit phaseRemoved(card);
}

void QuantWidget::clear() {
    phases_.clear();
    percents_.clear();
    model_->setRowCount(0);
    pie_->setSlices({});
}

void QuantWidget::computeQuantities() {
    // One phase without a usable RIR leaves the percentages of all of them
    // unknown: the RIR method weighs each phase against the sum of all.
    percents_ = rirWeightPercentages(phases_);

    // The rows there are keep their items and take the new values; the
    // others are appended whole.  An item put in place of another makes the
    // views lay out every row again, each time: thousands of phases took
    // seconds.
    const int had = std::min(model_->rowCount(), int(phases_.size()));
    // Cuts surplus rows from the end. With 5 rows and 3 phases, 3 rows stay; with 2 rows and 5
    // phases, both stay and 3 are appended below.
    model_->setRowCount(had);
    QList<PieSlice> slices;
    for (int i = 0; i < int(phases_.size()); ++i) {
        const CardType& p = phases_[i];
        const QColor color = idHueColor(p.id());
        QList<QStandardItem*> row;
        for (int c = 0; c < 4; ++c) {
            // A kept row may still lack an item in some column; it gets a new one in place. Items
            // of a new row are only collected here and enter the model together through
            // appendRow().
            QStandardItem* item = i < had ? model_->item(i, c) : nullptr;
            if (!item) {
                item = new QStandardItem;
                if (i < had) model_->setItem(i, c, item);
            }
            row.append(item);
        }
        row[0]->setBackground(QBrush(color));
        row[0]->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        row[1]->setText(p.id());
        row[2]->setText(p.mineral().isEmpty() ? p.name() : p.name() + " [" + p.mineral() + "]");
        // rirWeightPercentages() gives either nothing or one value per phase, so a list that is
        // not empty can be indexed by i.
        const bool known = !percents_.isEmpty();
        row[3]->setData(known ? QVariant(percents_[i]) : QVariant(QStringLiteral("-")), Qt::DisplayRole);
        if (i >= had) model_->appendRow(row);
        // Without percentages the slices are equal: 4 phases get 25 each.
        slices.append({color, known ? percents_[i] : 100.0 / double(phases_.size())});
    }
    pie_->setSlices(slices);
}

void QuantWidget::showContextMenu(const QPoint& pos) {
    const bool selected = table_->selectionModel()->hasSelection();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    removeAction_->setEnabled(selected);
    clearSelectionAction_->setEnabled(selected);
    menu->addAction(removeAction_);
    menu->addSeparator();
    menu->addAction(clearSelectionAction_);
    // Both actions are shared with the table and the accessors, so their disabled state may last
    // only as long as the menu is up; otherwise Escape would stay dead after a menu opened without
    // a selection.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        removeAction_->setEnabled(true);
        clearSelectionAction_->setEnabled(true);
    });
    // The position comes in coordinates of the table's viewport, not of the table with its header.
    menu->popup(table_->viewport()->mapToGlobal(pos));
}
