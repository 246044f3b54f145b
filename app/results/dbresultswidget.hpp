// The paged, filterable table of search-match results: one row per card,
// from which the user selects cards, accepts phases, deletes rows and
// chooses card colours.  It displays and edits its own list only; the main
// window fills it after each search and reacts to its signals.
#pragma once

#include "app/search/cardtype.hpp"

#include <QList>
#include <QStringList>
#include <QWidget>

class PaginationModel;
class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QToolButton;
class QModelIndex;
class QPoint;
class TextFilterProxyModel;

class DbResultsWidget : public QWidget {
    Q_OBJECT
public:
    /// Result-model columns.
    enum Column { ColSwatch, ColQuality, ColId, ColName, ColFormula, ColPeakPos, ColIntensity, ColScale, ColFom,
                  ColRir, ColumnCount };

    explicit DbResultsWidget(QWidget* parent = nullptr);

    /// Replaces every row by the cards, sorted on the current sort column;
    /// shows the first page.
    void setResults(const QList<CardType>& cards);
    /// Appends the cards whose id is not listed yet.
    void addResults(const QList<CardType>& cards);
    /// Selects the card's row when its id is listed, else appends it.
    void addOrSelectCard(const CardType& card);
    /// Removes the selected rows and emits phaseAccepted for each, top first.
    void acceptSelectedCards();
    /// Removes the selected rows; the row next to them becomes selected.
    void deleteSelectedRows();

    /// Cards of every row (all pages, unfiltered), in the current sort order.
    QList<CardType> allCards() const;
    /// Cards of the selected rows, in the selection model's order.
    QList<CardType> selectedCards() const;
    bool hasResults() const;
    bool hasSelection() const;

    void selectFirstRow();
    /// Shows the page holding the card and selects its row; nothing when the
    /// id is not listed or the text filter hides it.
    void selectCardById(const QString& id);
    /// Colour dialog for the first selected card.
    void chooseCardColor();

    /// Context menu of the table: the actions in order (null = separator),
    /// a separator, then "Clear Selection".
    void setContextMenuActions(const QList<QAction*>& actions);
    /// Places the main window's bar at the start of the tool row and keeps
    /// the widget's own bar at its icon size.
    void followToolBarIconSize(QToolBar* bar);

    // For the owner and for tests.
    QTableView* table() const { return table_; }
    QStandardItemModel* resultModel() const { return model_; }
    PaginationModel* pagingModel() const { return paging_; }
    QLineEdit* filterEdit() const { return filterEdit_; }
    QSpinBox* pageSpinBox() const { return pageSpin_; }
    QSpinBox* rowsPerPageSpinBox() const { return rowsSpin_; }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

public slots:
    void onAcceptClicked();
    void populateRow(int row, const CardType& card);
    void currentPageChanged(int page);
    void pageCountChanged(int count);
    void updateButtons();
    void onHeaderSectionClicked(int column);

signals:
    void hasResultsChanged(bool hasResults);
    /// The card of the row shown selected, once each time that becomes
    /// another card, whatever changed it: a click, a delete, a filter, a page.
    void cardSelected(const QString& id);
    void cardDataSelected(const CardType& card);
    void phaseAccepted(const CardType& card);
    void cardColorChanged(const QString& id);
    void entrySelectionChanged(bool hasSelection);
    void selectedCardsChanged(const QList<CardType>& cards);

protected:
    /// The first show gives every column at least the width of its title.
    void showEvent(QShowEvent* event) override;

private:
    /// The shown row the views beside the table follow: the current row
    /// while it is selected, else the first selected row; -1 without a
    /// selection.
    int selectedRow() const;
    QStringList selectedIds() const;
    /// entrySelectionChanged and selectedCardsChanged for the selection as
    /// it is, then the card of the selected row.
    void announceSelection();
    /// After the rows changed: the selection again when it changed without
    /// the selection model saying so, else the card of the selected row.
    void followRowChanges();
    /// Announces the card of that row (cardSelected, cardDataSelected) when
    /// it is another card than the one announced last.
    void followSelectedRow();
    void showContextMenu(const QPoint& pos);
    void sortModel();
    int modelRowOf(const QModelIndex& viewIndex) const;
    int findRow(const QString& id) const;
    void makeCurrent(const QModelIndex& viewIndex);

    QStandardItemModel* model_ = nullptr;
    QHBoxLayout* topLayout_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QTableView* table_ = nullptr;
    TextFilterProxyModel* filter_ = nullptr;
    PaginationModel* paging_ = nullptr;
    int sortColumn_ = ColFom;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    QToolBar* toolBar_ = nullptr;
    QToolButton* firstButton_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QToolButton* lastButton_ = nullptr;
    QSpinBox* pageSpin_ = nullptr;
    QSpinBox* rowsSpin_ = nullptr;
    QAction* clearSelectionAction_ = nullptr;
    QList<QAction*> contextActions_;
    bool titlesFitted_ = false;
    QStringList announcedIds_;  // the selection announced last
    QString followedId_;        // the card announced last; empty while none is selected
};
