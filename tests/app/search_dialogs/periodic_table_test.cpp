// The element picker: clicks, header buttons, single selection and layout.
#include "app/search_dialogs/periodictablewidget.hpp"
#include "tests/app/gui_test_environment.hpp"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

// These tests drive PeriodicTableWidget with simulated mouse clicks and compare its button states
// and signals with the expected selection. Header buttons are found by their exact text, element
// buttons by symbol, and lastSelection reads the list carried by the newest selectionChanged
// signal. The constructor argument picks the mode: 1 lets several elements be selected, 0 keeps
// one current element at most. A signal spy has to be attached before the clicks it should count.
QPushButton* header(const PeriodicTableWidget& t, const QString& text) {
    for (QPushButton* b : t.headerButtons())
        if (b->text() == text) return b;
    return nullptr;
}

void click(QWidget* w) {
    // ASSERT leaves only this helper, so a missing button is reported and the calling test goes
    // on.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
}

// Needs at least one recorded signal, because last() on an empty spy is invalid.
QStringList lastSelection(const QSignalSpy& spy) { return spy.last().at(0).toStringList(); }

}  // namespace

class MultipleSelection : public ::testing::Test {
protected:
    void SetUp() override {
        // Header buttons are requested before the table is shown, and isVisible() on a header can
        // be true only once the table is on screen.
        table.setHeaderButtonsVisible(true);
        table.show();
    }
    PeriodicTableWidget table{1};
};

TEST_F(MultipleSelection, ClicksToggleAndReportTheSortedSelection) {
    QSignalSpy spy(&table, &PeriodicTableWidget::selectionChanged);
    click(table.button("Na"));
    click(table.button("C"));
    click(table.button("Cl"));
    ASSERT_EQ(spy.count(), 3);
    // The list is alphabetical and ignores the click order Na, C, Cl.
    EXPECT_EQ(lastSelection(spy), QStringList({"C", "Cl", "Na"}));
    click(table.button("C"));
    EXPECT_EQ(lastSelection(spy), QStringList({"Cl", "Na"}));
    EXPECT_FALSE(table.button("C")->isSelected());
}

TEST_F(MultipleSelection, HeaderButtonsSelectWholeSetsOrUnselectThem) {
    QSignalSpy spy(&table, &PeriodicTableWidget::selectionChanged);
    // Seven periods, eighteen groups and two further buttons, one of them labelled Ac with two
    // asterisks.
    ASSERT_EQ(table.headerButtons().size(), 7 + 18 + 2);
    EXPECT_TRUE(header(table, "P6")->isVisible());

    click(header(table, "P6"));
    const QStringList period6 = table.selectedSymbols();
    // Period 6 runs from Cs (55) to Rn (86), which is 32 elements. La to Lu count here although
    // they are drawn in a separate row.
    EXPECT_EQ(period6.size(), 32);
    for (const char* s : {"Cs", "Ba", "La", "Lu", "Hf", "Rn"}) EXPECT_TRUE(period6.contains(s)) << s;
    EXPECT_FALSE(period6.contains("Ac"));
    // The whole set is selected now, so the same button unselects it.
    click(header(table, "P6"));
    EXPECT_TRUE(table.selectedSymbols().isEmpty());

    click(header(table, "3"));
    // Column 3 stands for Sc and Y alone; neither La nor Ac belongs to the set.
    EXPECT_EQ(table.selectedSymbols(), QStringList({"Sc", "Y"}));
    table.clearSelection();

    // A partly selected set is completed, not inverted.
    click(table.button("H"));
    click(header(table, "1"));
    EXPECT_EQ(table.selectedSymbols(), QStringList({"Cs", "Fr", "H", "K", "Li", "Na", "Rb"}));

    table.clearSelection();
    click(header(table, "Ac\n**"));
    // Ac (89) to Lr (103) makes 15 elements.
    EXPECT_EQ(table.selectedSymbols().size(), 15);
    EXPECT_TRUE(table.selectedSymbols().contains("Lr"));
    EXPECT_EQ(lastSelection(spy), table.selectedSymbols());
}

TEST_F(MultipleSelection, ElementsShiftByOneRowAndColumnBehindTheHeaders) {
    auto* grid = qobject_cast<QGridLayout*>(table.layout());
    ASSERT_NE(grid, nullptr);
    int row = 0, column = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(table.button("Fe")), &row, &column, &rs, &cs);
    // Row 0 and column 0 hold the headers, so period 4 and group 8 are the grid position of Fe
    // without further arithmetic.
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 8);
    grid->getItemPosition(grid->indexOf(table.button("La")), &row, &column, &rs, &cs);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(column, 3);
    grid->getItemPosition(grid->indexOf(header(table, "P1")), &row, &column, &rs, &cs);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
    grid->getItemPosition(grid->indexOf(header(table, "18")), &row, &column, &rs, &cs);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 18);
}

TEST(SingleSelection, OneCurrentElementAndNoHeaders) {
    PeriodicTableWidget table(0);
    table.setHeaderButtonsVisible(true);
    // In single selection the request for headers has no effect.
    EXPECT_TRUE(table.headerButtons().isEmpty());
    table.show();

    QSignalSpy chosen(&table, &PeriodicTableWidget::elementSelected);
    QSignalSpy changed(&table, &PeriodicTableWidget::selectionChanged);
    click(table.button("Fe"));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "Fe");
    EXPECT_EQ(chosen.at(0).at(1).toInt(), 26);
    EXPECT_EQ(lastSelection(changed), QStringList({"Fe"}));

    click(table.button("Cu"));
    EXPECT_FALSE(table.button("Fe")->isSelected());
    EXPECT_TRUE(table.button("Cu")->isSelected());
    EXPECT_EQ(chosen.count(), 2);

    click(table.button("Cu"));
    // Clicking the current element again clears it. That is a selection change, the third one, but
    // no element was chosen, so elementSelected stays at two.
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(lastSelection(changed).isEmpty());

    auto* grid = qobject_cast<QGridLayout*>(table.layout());
    int row = 0, column = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(table.button("H")), &row, &column, &rs, &cs);
    // Without headers there is no shift, and H sits in the very corner.
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
}

TEST(PeriodicTable, ClearSelectionAlwaysReportsAndColoursFollowTheCategory) {
    PeriodicTableWidget table(1);
    QSignalSpy spy(&table, &PeriodicTableWidget::selectionChanged);
    table.clearSelection();
    // The signal is sent even though nothing was selected before.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(lastSelection(spy).isEmpty());

    struct Case {
        const char* symbol;
        QColor color;
    };
    // Eight elements with eight different colours; Lu and Lr differ, so the two series are told
    // apart.
    const Case cases[] = {
        {"Og", QColor(224, 224, 224)}, {"Kr", QColor(192, 191, 255)}, {"Cn", QColor(255, 192, 160)},
        {"Po", QColor(204, 204, 102)}, {"Se", QColor(128, 255, 128)}, {"Fr", QColor(255, 102, 102)},
        {"Lu", QColor(255, 191, 255)}, {"Lr", QColor(255, 153, 171)},
    };
    for (const Case& c : cases) EXPECT_EQ(table.button(c.symbol)->color(), c.color) << c.symbol;
    EXPECT_EQ(table.button("Al")->toolTip(), QString::fromUtf8("Al \u2014 Aluminium"));
    EXPECT_EQ(table.button("Og")->atomicNumber(), 118);
}
