/*
 * Keeps the search-match cards in a standard item model and shows them through two proxies, a text
 * filter and then a pager, so a row number in the table is seldom the row number in the model.
 * Each swatch item carries its whole card under Qt::UserRole, and the reading, accepting and
 * colouring methods take the card from there. Sorting acts on the source model and therefore
 * orders the cards across pages. Changes of selection, page, filter or order all end in
 * followSelectedRow, which compares ids with followedId_ so that one card is not announced twice
 * in a row.
 */
#include "app/results/dbresultswidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/results/paginationmodel.hpp"
#include "app/widgets/floatdelegate.hpp"
#include "app/widgets/prompts.hpp"
#include "app/widgets/textfilterproxymodel.hpp"
#include "app/search/scopedtimer.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaType>
#include <QSet>
#include <QShowEvent>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Name "Silicon oxide" with mineral "Quartz" gives "Silicon oxide [Quartz]"; if one of them is
// empty the other stands alone without brackets, and if both are, the cell is empty.
QString displayName(const CardType& card) {
    if (card.mineral().isEmpty()) return card.name();
    if (card.name().isEmpty()) return card.mineral();
    return card.name() + " [" + card.mineral() + "]";
}

// The RIR as the "S-Quant." column shows it: a number only when it is one
// that the weight fractions can use.
QVariant rirCell(const QString& rir) {
    bool ok = false;
    const double v = rir.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v) && v > 0) return v;
    return QStringLiteral("-");
}

// A QIcon made from a file name loads the file only on demand, so a missing resource shows by the
// icon having no sizes; the style's standard icon then takes its place.
QIcon toolIcon(QWidget* w, const char* resource, QStyle::StandardPixmap fallback) {
    QIcon icon(QString::fromLatin1(resource));
    if (icon.availableSizes().isEmpty()) icon = w->style()->standardIcon(fallback);
    return icon;
}

}  // namespace

DbResultsWidget::DbResultsWidget(QWidget* parent) : QWidget(parent) {
    // Cards travel inside QVariant and as signal arguments; registering the names lets queued
    // connections carry them too.
    qRegisterMetaType<CardType>("CardType");
    qRegisterMetaType<QList<CardType>>("QList<CardType>");

    model_ = new QStandardItemModel(0, ColumnCount, this);
    // The labels must stay in the order of the Column enum; the first, for the swatch, is blank.
    model_->setHorizontalHeaderLabels({QString(), tr("QM"), tr("ID"), tr("Chemical Name"), tr("Chemical Formula"),
                                       tr("Peakpos."), tr("Intensity"), tr("Scale"), tr("FOM"), tr("S-Quant.")});

    setObjectName("DbResultsWidget");
    setWindowTitle(tr("Database Results Widget"));
    resize(950, 520);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    topLayout_ = new QHBoxLayout;
    topLayout_->setObjectName("topLayout");
    verticalLayout->addLayout(topLayout_);
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName("textFilterEdit");
    filterEdit_->setPlaceholderText(tr("Filter data"));
    topLayout_->addWidget(filterEdit_);
    table_ = new QTableView(this);
    table_->setObjectName("table");
    verticalLayout->addWidget(table_);

    filter_ = new TextFilterProxyModel(this);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    filter_->setSourceModel(model_);
    paging_ = new PaginationModel(500, this);
    paging_->setSourceModel(filter_);
    // The view gets its selection model here, so the connections to selectionModel() further down
    // have to come after this call. Setting another model later would leave them on the old
    // selection model.
    table_->setModel(paging_);

    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setVisible(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    // Only the arrow is set. The view's own sorting stays off, because it would ask the paging
    // model to sort; a header click goes to onHeaderSectionClicked instead.
    table_->horizontalHeader()->setSortIndicator(sortColumn_, sortOrder_);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows are found by their id text; an edited cell would lose its card.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c : {ColPeakPos, ColIntensity, ColScale, ColFom})
        table_->setItemDelegateForColumn(c, new FloatDelegate(this, 5));
    table_->setItemDelegateForColumn(ColRir, new FloatDelegate(this, 3));

    toolBar_ = new QToolBar(this);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    // The tool bar creates the button for the action itself; widgetForAction hands it back so that
    // its clicks can be connected and updateButtons can enable or disable it.
    auto addNav = [&](const char* icon, QStyle::StandardPixmap fallback, const QString& tip) {
        QAction* a = toolBar_->addAction(toolIcon(this, icon, fallback), QString());
        a->setToolTip(tip);
        return qobject_cast<QToolButton*>(toolBar_->widgetForAction(a));
    };
    firstButton_ = addNav(":/images/images/first_view.png", QStyle::SP_MediaSkipBackward, tr("Go to first page"));
    previousButton_ = addNav(":/images/images/go_previous.png", QStyle::SP_ArrowBack, tr("Go to previous page"));
    pageSpin_ = new QSpinBox(this);
    pageSpin_->setMinimum(1);
    pageSpin_->setMaximum(paging_->pageCount());
    pageSpin_->setValue(1);
    pageSpin_->setSuffix(QStringLiteral("/%1").arg(paging_->pageCount()));
    toolBar_->addWidget(pageSpin_);
    nextButton_ = addNav(":/images/images/go_next.png", QStyle::SP_ArrowForward, tr("Go to next page"));
    lastButton_ = addNav(":/images/images/last_view.png", QStyle::SP_MediaSkipForward, tr("Go to last page"));
    toolBar_->addSeparator();
    toolBar_->addWidget(new QLabel(tr("Max rows:"), this));
    rowsSpin_ = new QSpinBox(this);
    rowsSpin_->setRange(1, 10000);
    rowsSpin_->setSingleStep(5);
    rowsSpin_->setValue(paging_->pageSize());
    toolBar_->addWidget(rowsSpin_);
    topLayout_->addWidget(toolBar_);

    // textEdited fires for typing only: calling setText on the box from code leaves the filter as
    // it was.
    connect(filterEdit_, &QLineEdit::textEdited, filter_, &QSortFilterProxyModel::setFilterFixedString);
    connect(rowsSpin_, &QSpinBox::valueChanged, paging_, &PaginationModel::setPageSize);
    connect(firstButton_, &QToolButton::clicked, paging_, &PaginationModel::firstPage);
    connect(previousButton_, &QToolButton::clicked, paging_, &PaginationModel::previousPage);
    connect(nextButton_, &QToolButton::clicked, paging_, &PaginationModel::nextPage);
    connect(lastButton_, &QToolButton::clicked, paging_, &PaginationModel::lastPage);
    // The box counts pages from 1 and the paging model from 0, so 3 in the box asks for page 2.
    connect(pageSpin_, &QSpinBox::valueChanged, paging_, [this](int v) { paging_->setCurrentPage(v - 1); });
    connect(paging_, &PaginationModel::currentPageChanged, this, &DbResultsWidget::currentPageChanged);
    connect(paging_, &PaginationModel::pageCountChanged, this, &DbResultsWidget::pageCountChanged);
    connect(paging_, &PaginationModel::canGoBackChanged, this, &DbResultsWidget::updateButtons);
    connect(paging_, &PaginationModel::canGoForwardChanged, this, &DbResultsWidget::updateButtons);
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &DbResultsWidget::onHeaderSectionClicked);
    // The current row and the selection change in separate steps, so after the first of the two
    // signals the other half may still be old. Both therefore lead to followSelectedRow, and
    // followedId_ keeps the second from repeating the card.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DbResultsWidget::followSelectedRow);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DbResultsWidget::announceSelection);
    // A delete, a filter, a page or a sort changes the rows under the
    // selection; the selection model has caught up when these arrive, but
    // rows that a sort moves off the page leave it without a signal.
    connect(paging_, &QAbstractItemModel::rowsRemoved, this, &DbResultsWidget::followRowChanges);
    connect(paging_, &QAbstractItemModel::rowsInserted, this, &DbResultsWidget::followRowChanges);
    connect(paging_, &QAbstractItemModel::layoutChanged, this, &DbResultsWidget::followRowChanges);
    connect(paging_, &QAbstractItemModel::modelReset, this, &DbResultsWidget::followRowChanges);

    clearSelectionAction_ = new QAction(tr("Clear Selection"), table_);
    clearSelectionAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    // With the widget context Escape clears the selection only while the table has the focus, not
    // while the user types in the filter box.
    clearSelectionAction_->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(clearSelectionAction_);
    connect(clearSelectionAction_, &QAction::triggered, table_, &QTableView::clearSelection);

    // No paging signal has arrived yet, so the starting state of the buttons is set by hand.
    updateButtons();
}

void DbResultsWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows must not fit again, or a column the user has made narrow would spring back to
    // the width of its title.
    if (titlesFitted_) return;
    titlesFitted_ = true;
    // In the font and style the table has now it is shown; columns that
    // cards made wider keep their width.
    QHeaderView* header = table_->horizontalHeader();
    for (int c = 0; c < model_->columnCount(); ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
}

// ------------------------------------------------------------ filling

void DbResultsWidget::populateRow(int row, const CardType& card) {
    // The row must exist already: rows that setItem had to create while the model's signals are
    // blocked would go unnoticed by the proxies. setItem hands the items to the model and replaces
    // those in the cells, so a row can be filled again.
    auto* swatch = new QStandardItem;
    // cardColor looks up the user's choice first, so a colour chosen earlier comes back when a new
    // search lists the same card.
    swatch->setBackground(QBrush(cardColor(card.id())));
    swatch->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    swatch->setData(QVariant::fromValue(card), Qt::UserRole);
    model_->setItem(row, ColSwatch, swatch);

    auto text = [&](int column, const QString& value) { model_->setItem(row, column, new QStandardItem(value)); };
    // Goes through setData because the text constructor would turn the value into a string, and
    // strings sort "10" before "9".
    auto number = [&](int column, const QVariant& value) {
        auto* item = new QStandardItem;
        item->setData(value, Qt::DisplayRole);
        model_->setItem(row, column, item);
    };
    text(ColQuality, card.quality());
    text(ColId, card.id());
    text(ColName, displayName(card));
    text(ColFormula, card.formula());
    // Before the figure of merit is calculated the four match columns show a dash, so that no
    // meaningless number looks like a result.
    const bool fom = card.isFomCalculated();
    const QVariant none = QStringLiteral("-");
    number(ColPeakPos, fom ? QVariant(card.fomPeakPos()) : none);
    number(ColIntensity, fom ? QVariant(card.fomIntensity()) : none);
    number(ColScale, fom ? QVariant(card.scale()) : none);
    number(ColFom, fom ? QVariant(card.fom()) : none);
    number(ColRir, rirCell(card.rir()));
}

void DbResultsWidget::sortModel() {
    if (sortColumn_ < 0) return;
    // Sorts the source model, not a proxy: the order covers the cards of all pages, and allCards
    // returns them in it. Model row numbers obtained before this call are stale afterwards.
    model_->sort(sortColumn_, sortOrder_);
    table_->horizontalHeader()->setSortIndicator(sortColumn_, sortOrder_);
}

void DbResultsWidget::setResults(const QList<CardType>& cards) {
    ScopedTimer timer("DbResultsWidget::setResults");
    model_->removeRows(0, model_->rowCount());
    // The empty rows are inserted with signals on, so that the proxies learn of them; only the
    // filling below is silent.
    model_->setRowCount(int(cards.size()));
    {
        // Each setItem would emit change signals through both proxies to the view: 2000 cards of
        // 10 columns make 20000 items. The sort after this block announces a layout change, from
        // which the proxies pick up the filled cells, so it has to run once the blocker is gone.
        const QSignalBlocker block(model_);
        for (int i = 0; i < int(cards.size()); ++i) populateRow(i, cards[i]);
    }
    sortModel();
    paging_->setCurrentPage(0);
    // An empty list keeps the widths the cards gave: fitted to the headers
    // alone the columns would shrink and cut the next cards' texts.
    if (model_->rowCount() > 0) table_->resizeColumnsToContents();
    emit hasResultsChanged(model_->rowCount() > 0);
}

void DbResultsWidget::addResults(const QList<CardType>& cards) {
    // The listed ids go into a set once, which saves a findRow scan of the whole table for every
    // incoming card.
    QSet<QString> listed;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (const QStandardItem* it = model_->item(r, ColId)) listed.insert(it->text());
    QList<CardType> fresh;
    for (const CardType& c : cards)
        if (!listed.contains(c.id())) fresh.append(c);
    // With nothing new the page, the selection and the column widths stay as they are, and no
    // signal goes out.
    if (fresh.isEmpty()) return;
    // Index of the first new row: with 40 rows listed and 3 fresh cards, rows 40 to 42 are filled
    // and the existing ones are left alone.
    const int b = model_->rowCount();
    model_->setRowCount(b + int(fresh.size()));
    {
        const QSignalBlocker block(model_);
        for (int i = 0; i < int(fresh.size()); ++i) populateRow(b + i, fresh[i]);
    }
    sortModel();
    paging_->setCurrentPage(0);
    table_->resizeColumnsToContents();
    emit hasResultsChanged(model_->rowCount() > 0);
}

void DbResultsWidget::addOrSelectCard(const CardType& card) {
    if (findRow(card.id()) >= 0) {
        selectCardById(card.id());
        return;
    }
    // A single row is filled with signals on, so the filter sees its texts directly.
    const int row = model_->rowCount();
    model_->insertRow(row);
    populateRow(row, card);
    sortModel();
    emit hasResultsChanged(true);
    // Looked up again by id, because the sort has probably moved the card away from the row it was
    // inserted at.
    selectCardById(card.id());
}

// ------------------------------------------------------------ reading rows

int DbResultsWidget::modelRowOf(const QModelIndex& viewIndex) const {
    // Undoes the two proxies in reverse order, pager first. With 500 rows a page, row 7 of the
    // second page is filtered row 507, which the filter then turns into the model row. An invalid
    // index passes through both steps and gives -1.
    const QModelIndex filtered = paging_->mapToSource(viewIndex);
    const QModelIndex source = filter_->mapToSource(filtered);
    return source.isValid() ? source.row() : -1;
}

// Scans from the top over all rows, including those on other pages or hidden by the filter. If an
// id is listed twice the upper row wins.
int DbResultsWidget::findRow(const QString& id) const {
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QStandardItem* it = model_->item(r, ColId);
        if (it && it->text() == id) return r;
    }
    return -1;
}

QList<CardType> DbResultsWidget::allCards() const {
    QList<CardType> cards;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (const QStandardItem* it = model_->item(r, ColSwatch)) cards.append(it->data(Qt::UserRole).value<CardType>());
    return cards;
}

QList<CardType> DbResultsWidget::selectedCards() const {
    QList<CardType> cards;
    // The selection belongs to the paging model, so it covers rows of the shown page only.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows(0)) {
        const int row = modelRowOf(index);
        const QStandardItem* it = row >= 0 ? model_->item(row, ColSwatch) : nullptr;
        if (it) cards.append(it->data(Qt::UserRole).value<CardType>());
    }
    return cards;
}

bool DbResultsWidget::hasResults() const { return model_->rowCount() > 0; }

bool DbResultsWidget::hasSelection() const { return table_->selectionModel()->hasSelection(); }

// ------------------------------------------------------------ selection

void DbResultsWidget::makeCurrent(const QModelIndex& viewIndex) {
    // Expects an index of the paging model. The whole row replaces any earlier selection and also
    // becomes current, which is what selectedRow prefers and where the arrow keys start.
    table_->selectionModel()->setCurrentIndex(
        viewIndex, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DbResultsWidget::selectFirstRow() {
    if (paging_->rowCount() > 0) makeCurrent(paging_->index(0, 0));
}

void DbResultsWidget::selectCardById(const QString& id) {
    const int row = findRow(id);
    if (row < 0) return;
    const QModelIndex filtered = filter_->mapFromSource(model_->index(row, 0));
    // The filter hides the card; the text in the filter box is not cleared to reveal it.
    if (!filtered.isValid()) return;
    QModelIndex shown = paging_->mapFromSource(filtered);
    if (!shown.isValid()) {
        // Pages are cut from the filtered rows, so the filtered row decides: row 1234 at 500 rows
        // a page is on page 1234 / 500 = 2, the third one. The index has to be mapped again
        // afterwards, since the pager gives none for a row outside the shown page.
        paging_->setCurrentPage(filtered.row() / paging_->pageSize());
        shown = paging_->mapFromSource(filter_->mapFromSource(model_->index(row, 0)));
        if (!shown.isValid()) return;
    }
    makeCurrent(shown);
    table_->scrollTo(shown);
}

// Returns a row of the paging model, not of model_. The current row needs the check because a
// Ctrl+click that deselects a row still leaves it current.
int DbResultsWidget::selectedRow() const {
    const QItemSelectionModel* selection = table_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex())) return current.row();
    const QModelIndexList rows = selection->selectedRows(0);
    return rows.isEmpty() ? -1 : rows.front().row();
}

QStringList DbResultsWidget::selectedIds() const {
    QStringList ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows(ColId)) ids.append(index.data().toString());
    return ids;
}

void DbResultsWidget::announceSelection() {
    // Stored before the signals go out, so that a slot which changes the rows is compared with
    // this selection and not with the one before it.
    announcedIds_ = selectedIds();
    emit entrySelectionChanged(hasSelection());
    emit selectedCardsChanged(selectedCards());
    followSelectedRow();
}

void DbResultsWidget::followRowChanges() {
    // Ids are compared, not row numbers: after a sort the same card may stand in row 9 instead of
    // row 2, which is no new selection. The order counts too, so the same ids in another sequence
    // are announced again.
    if (selectedIds() != announcedIds_)
        announceSelection();
    else
        followSelectedRow();
}

// The id is remembered before the signals are emitted, so a slot that leads back here does not
// announce the card twice. Losing the selection stores an empty id; selecting the same card
// afterwards therefore announces it again.
void DbResultsWidget::followSelectedRow() {
    const int row = selectedRow();
    const QString id = row >= 0 ? paging_->index(row, ColId).data(Qt::DisplayRole).toString() : QString();
    if (id == followedId_) return;
    // Without a selected row entrySelectionChanged(false) has told the views.
    followedId_ = id;
    if (id.isEmpty()) return;
    emit cardSelected(id);
    const QVariant card = paging_->index(row, ColSwatch).data(Qt::UserRole);
    if (card.isValid()) emit cardDataSelected(card.value<CardType>());
}

// ------------------------------------------------------------ removing rows

void DbResultsWidget::acceptSelectedCards() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows(0);
    if (selected.isEmpty()) return;
    // The cards are copied out together with their model rows first, because removing a row
    // deletes its items and the view indexes do not outlive it.
    QList<QPair<int, CardType>> taken;
    for (const QModelIndex& index : selected) {
        const int row = modelRowOf(index);
        const QStandardItem* it = row >= 0 ? model_->item(row, ColSwatch) : nullptr;
        if (it) taken.append({row, it->data(Qt::UserRole).value<CardType>()});
    }
    if (taken.isEmpty()) return;
    // bottom first, so that the row numbers still to remove stay valid
    std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& t : taken) model_->removeRow(t.first);
    // Back to top-first order for the signals. They go out after the last removal, so a slot that
    // asks for allCards no longer finds any of the accepted cards.
    std::reverse(taken.begin(), taken.end());
    for (const auto& t : taken) emit phaseAccepted(t.second);
    emit hasResultsChanged(model_->rowCount() > 0);
}

void DbResultsWidget::onAcceptClicked() { acceptSelectedCards(); }

void DbResultsWidget::deleteSelectedRows() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows(0);
    if (selected.isEmpty()) return;
    QList<int> rows;
    for (const QModelIndex& index : selected) {
        const int row = modelRowOf(index);
        if (row >= 0 && !rows.contains(row)) rows.append(row);
    }
    // Ascending order puts the topmost row at the front and the lowest at the back, for choosing
    // the neighbour and for removing from the bottom up.
    std::sort(rows.begin(), rows.end());
    QString next;
    if (!rows.isEmpty()) {
        // Prefers the row above the topmost deleted one: deleting rows 3, 4 and 7 keeps 2. When
        // row 0 goes, the row below the lowest is taken: deleting 0 and 1 of five keeps 2. These
        // are model rows, so the neighbour may be on another page, which selectCardById then
        // opens.
        int keep = -1;
        if (rows.front() - 1 >= 0)
            keep = rows.front() - 1;
        else if (rows.back() + 1 < model_->rowCount())
            keep = rows.back() + 1;
        // Remembered by id, since the removals below shift the row numbers.
        if (keep >= 0 && model_->item(keep, ColId)) next = model_->item(keep, ColId)->text();
    }
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) model_->removeRow(*it);
    if (!next.isEmpty()) selectCardById(next);
    emit hasResultsChanged(model_->rowCount() > 0);
}

// ------------------------------------------------------------ colours, sorting, paging

void DbResultsWidget::chooseCardColor() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows(0);
    if (selected.isEmpty()) return;
    const int row = modelRowOf(selected.front());
    QStandardItem* swatch = row >= 0 ? model_->item(row, ColSwatch) : nullptr;
    if (!swatch) return;
    const QString id = swatch->data(Qt::UserRole).value<CardType>().id();
    const QColor chosen = prompts::color(this, swatch->background().color(), tr("Choose card color"));
    // An invalid colour means that none was chosen; nothing is stored or signalled.
    if (!chosen.isValid()) return;
    // The table of user colours serves rows filled later; the swatch of this row was painted when
    // it was filled and has to be repainted separately.
    setUserCardColor(id, chosen);
    swatch->setBackground(QBrush(chosen));
    emit cardColorChanged(id);
}

void DbResultsWidget::onHeaderSectionClicked(int column) {
    // A second click on the same column turns the order round, and another column starts
    // ascending. As the table starts on FOM descending, the first click on FOM gives ascending.
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn_ = column;
        sortOrder_ = Qt::AscendingOrder;
    }
    sortModel();
    // Turns to the first page, so that the user sees the start of the new order.
    paging_->setCurrentPage(0);
}

void DbResultsWidget::currentPageChanged(int page) {
    // Without the blocker setValue would fire valueChanged, which calls setCurrentPage while the
    // pager is still reporting its own change.
    const QSignalBlocker block(pageSpin_);
    pageSpin_->setValue(paging_->pageCount() > 0 ? page + 1 : 0);
}

void DbResultsWidget::pageCountChanged(int count) {
    // Changing the limits can clamp the value: going from 3 pages to 1 while the box reads 3 would
    // emit valueChanged in the middle of the update and turn the page.
    const QSignalBlocker block(pageSpin_);
    pageSpin_->setMaximum(count >= 2 ? count : 1);
    // The box of an empty list reads 0 (its minimum went down with the
    // maximum); once there are pages it counts from 1 and shows the page.
    pageSpin_->setMinimum(count > 0 ? 1 : 0);
    pageSpin_->setValue(count > 0 ? paging_->currentPage() + 1 : 0);
    pageSpin_->setSuffix(QStringLiteral("/%1").arg(count));
}

// Serves both canGo signals and ignores their arguments: asking the pager afresh keeps the four
// buttons consistent whichever signal comes first.
void DbResultsWidget::updateButtons() {
    firstButton_->setEnabled(paging_->canGoBack());
    previousButton_->setEnabled(paging_->canGoBack());
    nextButton_->setEnabled(paging_->canGoForward());
    lastButton_->setEnabled(paging_->canGoForward());
}

// ------------------------------------------------------------ tool bar and menu

void DbResultsWidget::setContextMenuActions(const QList<QAction*>& actions) {
    // Only the pointers are kept, so the actions have to live for as long as this list is in use.
    contextActions_ = actions;
    // The policy doubles as the mark that the signal is connected. A second call just replaces the
    // list; connecting again would open two menus for one click.
    if (table_->contextMenuPolicy() != Qt::CustomContextMenu) {
        table_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(table_, &QWidget::customContextMenuRequested, this, &DbResultsWidget::showContextMenu);
    }
}

void DbResultsWidget::showContextMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu cannot be a local object and deletes itself on closing.
    // The actions added to it belong to other parents and survive.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* a : contextActions_) {
        if (a)
            menu->addAction(a);
        else
            menu->addSeparator();
    }
    menu->addSeparator();
    // The same action carries the Escape shortcut, and a disabled action ignores its shortcut. It
    // is greyed only while the menu is open and enabled again on hiding, or Escape would stay dead
    // for the next selection.
    clearSelectionAction_->setEnabled(hasSelection());
    menu->addAction(clearSelectionAction_);
    connect(menu, &QMenu::aboutToHide, this, [this] { clearSelectionAction_->setEnabled(true); });
    // For a scroll area such as the table the position is relative to the viewport; mapping it
    // from the table itself would be off by the size of the headers.
    menu->popup(table_->viewport()->mapToGlobal(pos));
}

void DbResultsWidget::followToolBarIconSize(QToolBar* bar) {
    if (!bar) return;
    bar->setMovable(false);
    bar->setFloatable(false);
    // The signal reports later changes only, so the present size is copied once first.
    toolBar_->setIconSize(bar->iconSize());
    connect(bar, &QToolBar::iconSizeChanged, toolBar_, &QToolBar::setIconSize);
    // Inserting the bar into the layout also makes it a child of this widget, which takes it out
    // of the window area it was in.
    topLayout_->insertWidget(0, bar);
}
