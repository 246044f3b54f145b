// The result table: paging, sorting, filtering, the cells of a row, and
// accepting, deleting and colouring cards.
#include "app/results/cardcolor.hpp"
#include "app/results/dbresultswidget.hpp"
#include "app/results/paginationmodel.hpp"
#include "tests/app/gui_test_environment.hpp"
#include "tests/app/results/cards.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <QHeaderView>

#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolBar>

using testcards::card;

namespace {

// Drives the result table as a user would and checks both what it shows and which signals it
// sends. The tests build their own widget, load cards, act on the table, its spin boxes, filter or
// selection, and compare ids with the expected ones. Two row numberings run through them:
// table()->model() holds the shown page after sorting and filtering, while resultModel() and
// allCards() hold the whole list, so a row of one is no row of the other. A signal spy counts from
// its creation on, so its place before or after a step decides what is counted.
QStringList shownIds(const DbResultsWidget& w) {
    QStringList ids;
    const QAbstractItemModel* m = w.table()->model();
    for (int r = 0; r < m->rowCount(); ++r) ids << m->index(r, DbResultsWidget::ColId).data().toString();
    return ids;
}

// Keeps the order of the list, so a comparison checks the sorting as well as which cards are
// there.
QStringList ids(const QList<CardType>& cards) {
    QStringList out;
    for (const CardType& c : cards) out << c.id();
    return out;
}

// Takes row numbers of the shown page, not of the full list. The old selection goes first, then
// each row is added over its whole width. select() leaves the current index where it was; a test
// that needs a current row sets it itself.
void selectShownRows(DbResultsWidget& w, const QList<int>& rows) {
    QItemSelectionModel* sel = w.table()->selectionModel();
    sel->clearSelection();
    for (int r : rows)
        sel->select(w.table()->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Finds a button by the tool tip of its default action, since the widget hands out no pointers to
// its paging buttons. The text must match exactly; otherwise the result is null.
QToolButton* toolButton(DbResultsWidget& w, const char* tip) {
    for (QToolButton* b : w.findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->toolTip() == tip) return b;
    return nullptr;
}

TEST(ResultTable, PagesOf1201CardsWithTheToolBar) {
    DbResultsWidget w;
    // The spy must exist before setResults, or the signal of the first list would be missed.
    QSignalSpy has(&w, &DbResultsWidget::hasResultsChanged);
    w.setResults(testcards::ranked(1201));
    ASSERT_EQ(has.size(), 1);
    EXPECT_TRUE(has[0][0].toBool());
    EXPECT_EQ(w.resultModel()->rowCount(), 1201);
    // 1201 cards at 500 a page make pages of 500, 500 and 201 rows, hence the suffix "/3" and the
    // 201 rows after the jump to the last page.
    EXPECT_EQ(w.table()->model()->rowCount(), 500);
    EXPECT_EQ(w.pageSpinBox()->value(), 1);
    EXPECT_EQ(w.pageSpinBox()->suffix(), "/3");

    QToolButton* first = toolButton(w, "Go to first page");
    QToolButton* previous = toolButton(w, "Go to previous page");
    QToolButton* next = toolButton(w, "Go to next page");
    QToolButton* last = toolButton(w, "Go to last page");
    ASSERT_TRUE(first && previous && next && last);
    // On page 1 only the buttons that lead forward may be enabled. Further down the same pointers
    // are asked again, so the buttons must be updated in place.
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());

    next->click();
    EXPECT_EQ(w.pageSpinBox()->value(), 2);
    EXPECT_EQ(shownIds(w).front(), "501");
    EXPECT_TRUE(first->isEnabled());
    last->click();
    EXPECT_EQ(w.table()->model()->rowCount(), 201);
    EXPECT_EQ(shownIds(w).back(), "1201");
    EXPECT_EQ(w.pageSpinBox()->value(), 3);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(last->isEnabled());
    w.pageSpinBox()->setValue(1);  // typing a page number
    EXPECT_EQ(shownIds(w).front(), "1");
    // At 1000 rows a page the same cards fill two pages, 1000 and 201. allCards() still counts
    // 1201, because paging only changes what is shown.
    w.rowsPerPageSpinBox()->setValue(1000);
    EXPECT_EQ(w.table()->model()->rowCount(), 1000);
    EXPECT_EQ(w.pageSpinBox()->suffix(), "/2");
    EXPECT_EQ(w.allCards().size(), 1201);
}

TEST(ResultTable, EmptyListLeavesNothingToPage) {
    DbResultsWidget w;
    QSignalSpy has(&w, &DbResultsWidget::hasResultsChanged);
    w.setResults({});
    // An empty list is announced too, with false, so listeners can switch off what needs results.
    ASSERT_EQ(has.size(), 1);
    EXPECT_FALSE(has[0][0].toBool());
    // Without pages the number is 0, so the spin box must accept a value below the usual first
    // page 1.
    EXPECT_EQ(w.pageSpinBox()->value(), 0);
    EXPECT_EQ(w.pageSpinBox()->suffix(), "/0");
    for (const char* tip : {"Go to first page", "Go to previous page", "Go to next page", "Go to last page"})
        EXPECT_FALSE(toolButton(w, tip)->isEnabled()) << tip;
    EXPECT_FALSE(w.hasResults());
}

// Emptied (New, a project without results) the table keeps the widths its
// cards gave, so the next list is not cut to its header texts.
TEST(ResultTable, AnEmptiedListKeepsItsColumnWidths) {
    DbResultsWidget w;
    w.resize(900, 400);
    w.show();
    w.setResults({card("9008566", 0.8, "Titanium dioxide anatase long name")});
    // Measured while the long name is listed; the same columns are measured again after the list
    // is emptied and must be equal one by one.
    QList<int> widths;
    for (int c = 0; c < w.table()->model()->columnCount(); ++c) widths << w.table()->columnWidth(c);
    w.setResults({});
    QList<int> after;
    for (int c = 0; c < w.table()->model()->columnCount(); ++c) after << w.table()->columnWidth(c);
    EXPECT_EQ(after, widths);
}

// Shown first with no cards, at the size the window gives it, no column
// title is cut ("Chemical Formula", "S-Quant."); cards make columns wider.
TEST(ResultTable, TheFirstShowFitsEveryColumnToItsTitle) {
    DbResultsWidget w;
    w.resize(500, 300);
    w.show();
    // Showing a widget leaves layout work in the event queue; it has to run before the section
    // widths mean anything.
    QCoreApplication::processEvents();
    const QHeaderView* header = w.table()->horizontalHeader();
    for (int c = 0; c < w.table()->model()->columnCount(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << w.table()->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    // Taken after the fit to the titles, so the comparison below shows growth caused by the card's
    // long name alone.
    const int before = header->sectionSize(3);
    w.setResults({card("9008566", 0.8, "Titanium dioxide anatase, a name longer than its title")});
    EXPECT_GT(header->sectionSize(3), before);
}

TEST(ResultTable, SortsByFigureOfMeritAndByTheClickedHeader) {
    DbResultsWidget w;
    // Given out of order: the scores 0.5, 0.9, 0.1, 0.75 must come out as 0.9, 0.75, 0.5, 0.1,
    // which is the ids 11, 13, 10, 12.
    w.setResults({card("10", 0.5), card("11", 0.9), card("12", 0.1), card("13", 0.75)});
    EXPECT_EQ(shownIds(w), QStringList({"11", "13", "10", "12"}));
    EXPECT_EQ(w.table()->horizontalHeader()->sortIndicatorSection(), DbResultsWidget::ColFom);
    EXPECT_EQ(w.table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // allCards() follows the sort order as well, not the order in which the cards were handed in.
    EXPECT_EQ(ids(w.allCards()), QStringList({"11", "13", "10", "12"}));

    w.onHeaderSectionClicked(DbResultsWidget::ColFom);  // first click after start-up: ascending
    EXPECT_EQ(shownIds(w), QStringList({"12", "10", "13", "11"}));
    w.onHeaderSectionClicked(DbResultsWidget::ColFom);
    EXPECT_EQ(shownIds(w), QStringList({"11", "13", "10", "12"}));
    // Another column starts ascending, whatever direction the column before it had.
    w.onHeaderSectionClicked(DbResultsWidget::ColId);
    EXPECT_EQ(shownIds(w), QStringList({"10", "11", "12", "13"}));
    EXPECT_EQ(w.sortOrder(), Qt::AscendingOrder);

    // numbers sort by value, not as text ("0.5" < "10" < "9")
    w.setResults({card("1", 0.5), card("2", 10.0), card("3", 9.0)});
    w.onHeaderSectionClicked(DbResultsWidget::ColFom);
    // By value 0.5, 9 and 10 give the ids 1, 3, 2; compared as text they would give 1, 2, 3.
    EXPECT_EQ(shownIds(w), QStringList({"1", "3", "2"}));
}

TEST(ResultTable, FilterMatchesAnyColumnIgnoringCase) {
    DbResultsWidget w;
    CardType nickel = card("9008693", 0.8, "Nickel oxide");
    nickel.setMineral("Bunsenite");
    nickel.setFormula("Ni O");
    CardType zinc = card("9008877", 0.7, "Zinc oxide");
    zinc.setFormula("Zn O");
    CardType odd = card("555", 0.6, "a.b[c]");
    odd.setFormula("Ca C O3");
    w.setResults({nickel, zinc, odd});

    // A filter text and the ids it must leave, in shown order. The cards score 0.8, 0.7 and 0.6,
    // so the order is that of the list handed in.
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"9008693", "9008877", "555"}},
        {"NICKEL", {"9008693"}},       // name, other case
        {"bunsen", {"9008693"}},       // mineral part of the name column
        {"zn o", {"9008877"}},         // formula
        {"90088", {"9008877"}},        // id
        {"0.35", {"9008877"}},         // peak-position score 0.35, as stored
        {".", {"9008693", "9008877", "555"}},  // a dot is a dot, in every number and in a.b[c]
        {"b[c", {"555"}},              // brackets match themselves
        {"no such text", {}},
    };
    for (const Case& c : cases) {
        w.filterEdit()->clear();
        // Key clicks make the line edit emit textEdited, as typing does. clear() emits textChanged
        // but not textEdited, so the filter is exercised by the typed characters.
        QTest::keyClicks(w.filterEdit(), c.text);
        QStringList shown = shownIds(w);
        EXPECT_EQ(shown, c.expected) << c.text;
    }

    // a new search while the filter stands: the new rows are filtered too
    w.filterEdit()->clear();
    QTest::keyClicks(w.filterEdit(), "zinc");
    CardType zinc2 = card("123", 0.2, "Zinc sulfide");
    // The zinc cards come in with the lower score first (0.2 before 0.7); filtered and sorted,
    // 9008877 stands before 123.
    w.setResults({nickel, zinc2, odd, zinc});
    EXPECT_EQ(shownIds(w), QStringList({"9008877", "123"}));
    // The filter hides rows but removes no card, so all four are still counted.
    EXPECT_EQ(w.allCards().size(), 4);
    // Pages count from 0 in the paging model and from 1 in the spin box.
    EXPECT_EQ(w.pagingModel()->currentPage(), 0);
}

TEST(ResultTable, CellsOfARow) {
    DbResultsWidget w;
    // No score is ever set on this card, which differs from a score of 0: its score cells must
    // read "-".
    CardType unscored;
    unscored.setId("7");
    unscored.setName("Quartz");
    unscored.setRir("3.1");
    CardType both = card("8", 0.5, "Silicon dioxide");
    both.setMineral("Quartz");
    CardType mineralOnly = card("9", 0.4, "");
    mineralOnly.setMineral("Calcite");
    w.setResults({unscored, both, mineralOnly});

    const QStandardItemModel* m = w.resultModel();
    // Sorting decides where a card lands, so rows of the full model are looked up by id rather
    // than assumed. An id that is not listed gives -1.
    auto rowOf = [&](const QString& id) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->item(r, DbResultsWidget::ColId)->text() == id) return r;
        return -1;
    };
    const int r7 = rowOf("7"), r8 = rowOf("8"), r9 = rowOf("9");
    // Relies on the score columns lying next to each other in the column enum, from ColPeakPos to
    // ColFom.
    for (int c = DbResultsWidget::ColPeakPos; c <= DbResultsWidget::ColFom; ++c)
        EXPECT_EQ(m->item(r7, c)->text(), "-") << c;
    // The RIR arrives as the text "3.1", but the cell holds a number, which is what lets the
    // column sort by value.
    EXPECT_DOUBLE_EQ(m->item(r7, DbResultsWidget::ColRir)->data(Qt::DisplayRole).toDouble(), 3.1);
    EXPECT_EQ(m->item(r7, DbResultsWidget::ColName)->text(), "Quartz");
    // The name cell joins both names as "name [mineral]"; with only one of them set, that one
    // stands alone, without brackets.
    EXPECT_EQ(m->item(r8, DbResultsWidget::ColName)->text(), "Silicon dioxide [Quartz]");
    EXPECT_EQ(m->item(r9, DbResultsWidget::ColName)->text(), "Calcite");
    EXPECT_DOUBLE_EQ(m->item(r8, DbResultsWidget::ColFom)->data(Qt::DisplayRole).toDouble(), 0.5);
    EXPECT_EQ(m->item(r8, DbResultsWidget::ColSwatch)->background().color(), cardColor("8"));
    // The swatch cell carries the whole card under Qt::UserRole, so a row can be turned back into
    // its card.
    EXPECT_EQ(m->item(r8, DbResultsWidget::ColSwatch)->data(Qt::UserRole).value<CardType>().name(),
              "Silicon dioxide");

    // an RIR the weight fractions cannot use shows "-", never 0 or nan
    for (const char* rir : {"", "0", "abc", "nan", "-2.5", "inf"}) {
        // Each call replaces the list, so row 0 is the card with the RIR under test.
        w.setResults({card("1", 0.5, "x", rir)});
        EXPECT_EQ(w.resultModel()->item(0, DbResultsWidget::ColRir)->text(), "-") << rir;
    }
    // as the delegates draw them: 5 decimals for the score columns, 3 for the RIR
    auto drawn = [&](int column) {
        // Asks the column's own delegate for the text, because the model holds the raw number and
        // the decimals appear only in drawing. The C locale fixes the decimal point.
        auto* d = qobject_cast<QStyledItemDelegate*>(w.table()->itemDelegateForColumn(column));
        return d->displayText(w.table()->model()->index(0, column).data(), QLocale::c());
    };
    // Blanks around the number are accepted: " 2.25 " is drawn as 2.250.
    w.setResults({card("1", 0.5, "x", " 2.25 ")});
    EXPECT_EQ(drawn(DbResultsWidget::ColRir), "2.250");
    EXPECT_EQ(drawn(DbResultsWidget::ColFom), "0.50000");
    w.setResults({unscored});
    // The delegate must pass "-" through as it is, not turn it into a number.
    EXPECT_EQ(drawn(DbResultsWidget::ColFom), "-");
}

TEST(ResultTable, AddResultsSkipsListedIdsAndAddOrSelectFindsThePage) {
    DbResultsWidget w;
    w.setResults(testcards::ranked(1201));
    // Created after the first list is loaded, so only the additions below are counted.
    QSignalSpy has(&w, &DbResultsWidget::hasResultsChanged);
    // Both ids are already listed, so nothing is added and no signal is sent.
    w.addResults({card("5", 0.2), card("17", 0.3)});
    EXPECT_EQ(has.size(), 0);
    EXPECT_EQ(w.resultModel()->rowCount(), 1201);
    // One listed id and one new one: only 2000 is added, which makes 1202 rows and one signal.
    w.addResults({card("5", 0.2), card("2000", 0.0)});
    EXPECT_EQ(w.resultModel()->rowCount(), 1202);
    ASSERT_EQ(has.size(), 1);

    QSignalSpy selected(&w, &DbResultsWidget::cardDataSelected);
    w.addOrSelectCard(card("1100", 0.0));  // listed, on page 3
    // The card stands at position 1100, and (1100 - 1) / 500 is 2, the third page counted from 0.
    // The listed card is used, so the row count does not grow.
    EXPECT_EQ(w.pagingModel()->currentPage(), 2);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].value<CardType>().id(), "1100");
    EXPECT_EQ(ids(w.selectedCards()), QStringList({"1100"}));

    w.addOrSelectCard(card("3000", -1.0));  // new: appended, sorted last
    EXPECT_EQ(w.resultModel()->rowCount(), 1203);
    EXPECT_EQ(ids(w.selectedCards()), QStringList({"3000"}));
    // The score -1 puts the new card at position 1203, still on the page with index 2.
    EXPECT_EQ(w.pagingModel()->currentPage(), 2);

    // hidden by the filter: nothing is selected
    QTest::keyClicks(w.filterEdit(), "no such card");
    w.table()->selectionModel()->clearSelection();
    // The card is listed but filtered out, so it has no shown row to select; the call must leave
    // the selection empty.
    w.selectCardById("5");
    EXPECT_FALSE(w.hasSelection());
}

TEST(ResultTable, AcceptingRemovesBottomUpAndEmitsTopFirst) {
    DbResultsWidget w;
    w.setResults(testcards::ranked(12));
    // Picked out of order: rows 9, 4, 7 hold the ids 10, 5, 8, yet the signals must come in table
    // order, 5, 8, 10.
    selectShownRows(w, {9, 4, 7});
    QSignalSpy accepted(&w, &DbResultsWidget::phaseAccepted);
    QSignalSpy has(&w, &DbResultsWidget::hasResultsChanged);
    w.acceptSelectedCards();
    ASSERT_EQ(accepted.size(), 3);
    EXPECT_EQ(accepted[0][0].value<CardType>().id(), "5");
    EXPECT_EQ(accepted[1][0].value<CardType>().id(), "8");
    EXPECT_EQ(accepted[2][0].value<CardType>().id(), "10");
    EXPECT_EQ(ids(w.allCards()), QStringList({"1", "2", "3", "4", "6", "7", "9", "11", "12"}));
    // Three cards leave the list, but the change is announced once.
    ASSERT_EQ(has.size(), 1);
    EXPECT_TRUE(has[0][0].toBool());

    accepted.clear();
    w.table()->selectionModel()->clearSelection();
    // With nothing selected, accepting does nothing and sends no signal.
    w.acceptSelectedCards();
    EXPECT_EQ(accepted.size(), 0);

    // on the second page
    w.setResults(testcards::ranked(1201));
    w.pagingModel()->nextPage();
    // Rows 0 and 2 of the second page are rows 500 and 502 of the full list, ids 501 and 503.
    // Taking page rows for list rows would accept cards 1 and 3 instead.
    selectShownRows(w, {0, 2});
    w.acceptSelectedCards();
    ASSERT_EQ(accepted.size(), 2);
    EXPECT_EQ(accepted[0][0].value<CardType>().id(), "501");
    EXPECT_EQ(accepted[1][0].value<CardType>().id(), "503");
    EXPECT_EQ(w.resultModel()->rowCount(), 1199);
}

TEST(ResultTable, DeletingSelectsTheNeighbour) {
    DbResultsWidget w;
    w.setResults(testcards::ranked(5));
    QSignalSpy accepted(&w, &DbResultsWidget::phaseAccepted);
    selectShownRows(w, {0, 1, 2});
    w.deleteSelectedRows();
    EXPECT_EQ(ids(w.allCards()), QStringList({"4", "5"}));
    // Nothing stands above the deleted block, so the row that moves up to the top is selected.
    EXPECT_EQ(ids(w.selectedCards()), QStringList({"4"}));

    w.setResults(testcards::ranked(5));
    selectShownRows(w, {2, 3});
    w.deleteSelectedRows();
    EXPECT_EQ(ids(w.allCards()), QStringList({"1", "2", "5"}));
    // With a row above the block, that one is selected: rows 2 and 3 go, and row 1 with id 2 takes
    // over.
    EXPECT_EQ(ids(w.selectedCards()), QStringList({"2"}));

    QSignalSpy has(&w, &DbResultsWidget::hasResultsChanged);
    selectShownRows(w, {0, 1, 2});
    w.deleteSelectedRows();
    EXPECT_FALSE(w.hasResults());
    EXPECT_FALSE(w.hasSelection());
    ASSERT_EQ(has.size(), 1);
    EXPECT_FALSE(has[0][0].toBool());
    // The spy has watched all three deletions: deleting must not be reported as accepting.
    EXPECT_EQ(accepted.size(), 0);
}

// What a view wired as the main window wires the comparison shows: the
// card of the last cardDataSelected, none after entrySelectionChanged(false).
struct Follower {
    QString shown;
    QString page;  // the last cardSelected, as the card page shows it
    // The lambdas hold this object's address, so a Follower must stay where it was built; a copy
    // would not receive the signals.
    explicit Follower(DbResultsWidget& w) {
        QObject::connect(&w, &DbResultsWidget::cardDataSelected, &w, [this](const CardType& c) { shown = c.id(); });
        QObject::connect(&w, &DbResultsWidget::cardSelected, &w, [this](const QString& id) { page = id; });
        // Only false clears the card. If a row stays selected but its card is not announced again,
        // the old id remains and the comparison with the table fails.
        QObject::connect(&w, &DbResultsWidget::entrySelectionChanged, &w, [this](bool any) {
            if (!any) shown.clear();
        });
    }
};

// The id of the row the table shows selected: the current row when it is
// selected, else the first selected row; empty when none is.
QString selectedId(const DbResultsWidget& w) {
    // Qt keeps the current index and the selection apart: a row can be current without being
    // selected, so both are asked.
    const QItemSelectionModel* sel = w.table()->selectionModel();
    const QModelIndex current = sel->currentIndex();
    int row = -1;
    if (current.isValid() && sel->isRowSelected(current.row(), QModelIndex()))
        row = current.row();
    else if (!sel->selectedRows().isEmpty())
        row = sel->selectedRows().front().row();
    return row < 0 ? QString() : w.table()->model()->index(row, DbResultsWidget::ColId).data().toString();
}

// Every road that changes the list under a selection leaves the selected
// card announced, or none announced when no row stays selected.
TEST(ResultTable, TheAnnouncedCardFollowsTheSelectedRow) {
    struct Road {
        const char* name;
        QList<CardType> cards;
        int rowsPerPage;
        QList<int> selected;  // shown rows selected before the road, the last one current
        std::function<void(DbResultsWidget&)> take;
        QString expected;  // the id selected afterwards
    };
    // The names are chosen for the filter roads: "ite" is found in Zincite (3) and Brookite (4),
    // but not in the names of 1, 2 and 5.
    QList<CardType> minerals = testcards::ranked(5);
    const char* names[] = {"Rutile", "Anatase", "Zincite", "Brookite", "Quartz"};
    for (int i = 0; i < 5; ++i) minerals[i].setName(names[i]);
    auto del = [](DbResultsWidget& w) { w.deleteSelectedRows(); };
    // Builds a road that enters the texts one after another. The list is captured by value because
    // the parameter is gone when the road is taken.
    auto filter = [](const QStringList& texts) {
        return [texts](DbResultsWidget& w) {
            for (const QString& text : texts) {
                w.filterEdit()->setText(text);
                // setText() does not emit textEdited, so it is emitted by hand to act as typing
                // would.
                emit w.filterEdit()->textEdited(text);
            }
        };
    };
    const QList<CardType> five = testcards::ranked(5), twelve = testcards::ranked(12), many = testcards::ranked(1201);
    // Deleting moves the selection to a neighbour, while accepting, new results, paging and a
    // header click leave none. "New results" must clear it although id 2 is in the new list too.
    // With five rows a page, row 7 of twelve falls on the second page and is no longer shown.
    const Road roads[] = {
        {"delete the first row", five, 500, {0}, del, "2"},
        {"delete a middle row", five, 500, {2}, del, "2"},
        {"delete the last row", five, 500, {4}, del, "4"},
        {"delete rows 0 to 2", five, 500, {0, 1, 2}, del, "4"},
        {"delete rows 2 and 3, row 3 current", five, 500, {2, 3}, del, "2"},
        {"delete every row", five, 500, {0, 1, 2, 3, 4}, del, ""},
        {"delete the last row of a page", twelve, 5, {4}, del, "4"},
        {"delete the first row of the second page", many, 500, {}, [](DbResultsWidget& w) {
             // The page must be turned before its row can be selected, so this road has no rows
             // selected beforehand. Row 0 is then id 501, and its neighbour above, 500, lies on
             // the page before: the table must turn back to it.
             w.pagingModel()->nextPage();
             w.table()->selectionModel()->setCurrentIndex(w.table()->model()->index(0, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
             w.deleteSelectedRows();
         }, "500"},
        {"accept the current row", five, 500, {1}, [](DbResultsWidget& w) { w.acceptSelectedCards(); }, ""},
        {"new results", five, 500, {1}, [](DbResultsWidget& w) { w.setResults(testcards::ranked(4)); }, ""},
        {"more results", five, 500, {1}, [](DbResultsWidget& w) { w.addResults({card("9", 0.99995)}); }, "2"},
        {"a listed card selected again", five, 500, {1}, [](DbResultsWidget& w) { w.addOrSelectCard(card("4", 0)); },
         "4"},
        {"a filter that hides the selected row", minerals, 500, {1}, filter({"ite"}), ""},
        {"a filter that keeps the selected row", minerals, 500, {3}, filter({"ite"}), "4"},
        {"a filter, then none", minerals, 500, {3}, filter({"Brook", ""}), "4"},
        {"a filter that hides every row", minerals, 500, {3}, filter({"no such card"}), ""},
        {"the next page", many, 500, {3}, [](DbResultsWidget& w) { w.pagingModel()->nextPage(); }, ""},
        {"fewer rows per page", twelve, 500, {7}, [](DbResultsWidget& w) { w.rowsPerPageSpinBox()->setValue(5); }, ""},
        {"a header click", many, 500, {2}, [](DbResultsWidget& w) { w.onHeaderSectionClicked(DbResultsWidget::ColFom); },
         ""},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A new widget for each road, so no filter, page or sort order carries over.
        DbResultsWidget w;
        w.setResults(road.cards);
        w.rowsPerPageSpinBox()->setValue(road.rowsPerPage);
        // Connected before the selection is made, so it hears the card announced there and can be
        // caught holding it too long.
        Follower follower(w);
        if (!road.selected.isEmpty()) {
            selectShownRows(w, road.selected);
            // Select without Clear keeps the other rows selected and makes the last one current,
            // as a selection extended by the user would be.
            w.table()->selectionModel()->setCurrentIndex(w.table()->model()->index(road.selected.back(), 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        road.take(w);
        EXPECT_EQ(selectedId(w).toStdString(), road.expected.toStdString());
        EXPECT_EQ(follower.shown.toStdString(), road.expected.toStdString());
        // page is checked only when a card is expected: no signal empties it, so after a cleared
        // selection it still holds the last id.
        if (!road.expected.isEmpty()) {
            EXPECT_EQ(follower.page.toStdString(), road.expected.toStdString());
        }
    }
}

TEST(ResultTable, SelectionSignalsAndClearingIt) {
    DbResultsWidget w;
    w.setResults(testcards::ranked(3));
    w.show();
    QSignalSpy selection(&w, &DbResultsWidget::entrySelectionChanged);
    QSignalSpy cards(&w, &DbResultsWidget::selectedCardsChanged);
    QSignalSpy id(&w, &DbResultsWidget::cardSelected);
    w.selectFirstRow();
    ASSERT_EQ(id.size(), 1);
    EXPECT_EQ(id[0][0].toString(), "1");
    // The number of selection signals is left open; what counts is that the last one tells the
    // final state.
    ASSERT_FALSE(selection.isEmpty());
    EXPECT_TRUE(selection.back()[0].toBool());
    EXPECT_EQ(ids(cards.back()[0].value<QList<CardType>>()), QStringList({"1"}));

    // Qt gives keyboard focus within the active window, so the window is activated before the
    // table takes the focus and the Escape key.
    QApplication::setActiveWindow(&w);
    w.table()->setFocus();
    QTest::keyClick(w.table(), Qt::Key_Escape);
    EXPECT_FALSE(w.hasSelection());
    EXPECT_FALSE(selection.back()[0].toBool());

    // the context menu: the given actions, a separator, "Clear Selection"
    QAction accept("Accept Selected Entries");
    // The null pointer stands for a separator, which is why index 1 is checked for one. Two given
    // entries and the widget's own two make four.
    w.setContextMenuActions({&accept, nullptr});
    // Emitting the signal stands for a right click. The call has to return with the menu open, so
    // the menu must not block in its own event loop.
    emit w.table()->customContextMenuRequested(QPoint(5, 5));
    QMenu* menu = w.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], &accept);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Clear Selection");
    // Escape has emptied the selection above, so there is nothing to clear and the entry is
    // disabled.
    EXPECT_FALSE(items[3]->isEnabled());
    menu->close();
}

TEST(ResultTable, UserColourOverridesTheIdColour) {
    struct Hue {
        const char* id;
        double hue;
    };
    // The hue is the fraction left when the id is multiplied by 0.618033988749895: for 2 the
    // product is 1.23606797749979, which leaves 0.23606797749979. QColor stores its parts as
    // integers, hence the tolerances.
    for (const Hue& h : {Hue{"1", 0.618033988749895}, Hue{"2", 0.23606797749979}}) {
        const QColor c = cardColor(h.id);
        EXPECT_NEAR(c.hueF(), h.hue, 1e-4) << h.id;
        EXPECT_NEAR(c.saturationF(), 0.65, 0.005);
        EXPECT_NEAR(c.valueF(), 0.88, 0.005);
    }
    // ids that are no numbers take their hue from the string hash: not all alike
    EXPECT_EQ(cardColor("abc"), cardColor("abc"));
    // Collects whole degrees of hue. Five ids must give five entries, even where two differ only
    // in their last character.
    QSet<int> hues;
    for (const char* id : {"abc", "abd", "00-001-0001", "00-001-0002", "PDF 5-628"}) hues.insert(cardColor(id).hue());
    EXPECT_EQ(hues.size(), 5);

    PromptRecorder prompts;
    DbResultsWidget w;
    // cardColor() takes no widget, so a chosen colour is kept outside this one. The two ids appear
    // in no other test here, so the red set below cannot disturb one.
    w.setResults({card("424242", 0.9), card("424243", 0.8)});
    QSignalSpy changed(&w, &DbResultsWidget::cardColorChanged);
    w.chooseCardColor();  // nothing selected: no dialog
    EXPECT_EQ(changed.size(), 0);

    selectShownRows(w, {1});
    w.chooseCardColor();  // cancelled
    EXPECT_EQ(changed.size(), 0);
    // A cancelled dialog stores nothing, so the card still has the colour made from its id.
    EXPECT_EQ(cardColor("424243"), idHueColor("424243"));
    // A queued colour is the answer the next colour dialog gets; the call above had none queued
    // and counted as cancelled.
    prompts.colors.push_back(QColor(Qt::red));
    w.chooseCardColor();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toString(), "424243");
    EXPECT_EQ(cardColor("424243"), QColor(Qt::red));
    // The swatch in the list changes at once, without the results being set again.
    EXPECT_EQ(w.resultModel()->item(1, DbResultsWidget::ColSwatch)->background().color(), QColor(Qt::red));
    EXPECT_EQ(cardColor("424242"), idHueColor("424242"));
    w.setResults({card("424243", 0.1)});  // a later search keeps the choice
    EXPECT_EQ(w.resultModel()->item(0, DbResultsWidget::ColSwatch)->background().color(), QColor(Qt::red));
}

TEST(ResultTable, TakesTheMainToolBarAtItsIconSize) {
    DbResultsWidget w;
    // Declared after the widget and so destroyed before it. If the widget has become its parent,
    // the bar can then take itself off the list of children, which the parent would otherwise
    // delete.
    QToolBar bar;
    bar.setIconSize(QSize(32, 32));
    w.followToolBarIconSize(&bar);
    EXPECT_FALSE(bar.isMovable());
    EXPECT_FALSE(bar.isFloatable());
    QToolBar* own = nullptr;
    // The given bar may now be among the widget's children, so it is left out to find the widget's
    // own.
    for (QToolBar* b : w.findChildren<QToolBar*>())
        if (b != &bar) own = b;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->iconSize(), QSize(32, 32));
    // A size changed after the call must be followed as well, so copying the size once would not
    // be enough.
    bar.setIconSize(QSize(16, 16));
    EXPECT_EQ(own->iconSize(), QSize(16, 16));
}

}  // namespace
