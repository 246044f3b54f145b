// The search restraints dialog: composition from the periodic table, the getters,
// the value pickers, and the restraints handed to the query builder and run
// against a small database.
#include "app/search/appstate.hpp"
#include "app/search_dialogs/cellsearchwidget.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search_dialogs/periodictablewidget.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search_dialogs/restraintsdialog.hpp"
#include "tests/app/gui_test_environment.hpp"
#include "tests/app/widgets/dialog_runner.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {

// These tests follow a restraint from the dialog's widgets to the cards it finds. The first group
// checks the dialog alone: what its buttons do to the fields and how its getters parse them. The
// second writes a small database, registers it in the global AppState and passes the getters'
// values through applyRestraintsToQuery and DbQueryBuilder to a real search. The last test stops
// at the builder and compares the SQL text. A database must be opened before a picker or a search
// is used, and it is closed again after the test.
void click(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

// GoogleTest builds a new fixture for each test, so the dialog starts without restraints each
// time.
class RestraintsDialogTest : public ::testing::Test {
protected:
    // The dialog is shown so that the Close button test can observe it becoming hidden.
    void SetUp() override { dialog.show(); }
    Ui_RestraintsDialog& ui() { return *dialog.form(); }
    void clickElement(const char* symbol) { click(dialog.periodicTable->button(symbol)); }

    RestraintsDialog dialog;
};

// ------------------------------------------------------------ COMPOSITION

TEST_F(RestraintsDialogTest, PeriodicTableClicksBuildTheComposition) {
    EXPECT_TRUE(dialog.andButton->isChecked());
    clickElement("Fe");
    clickElement("O");
    clickElement("Si");
    // Each click appends the checked operator and the symbol to the existing text.
    EXPECT_EQ(dialog.composition(), "Fe AND O AND Si");

    click(dialog.orButton);
    clickElement("Ca");
    // Only the new term uses OR; the earlier ANDs stay, and no brackets are added.
    EXPECT_EQ(dialog.composition(), "Fe AND O AND Si OR Ca");

    // Removing a symbol rebuilds the text from the sorted selection.
    clickElement("O");
    // The mixed operators are lost here: the remaining symbols are joined in alphabetical order
    // with the operator checked at that moment, which is OR.
    EXPECT_EQ(dialog.composition(), "Ca OR Fe OR Si");

    click(dialog.notButton);
    clickElement("Na");
    EXPECT_EQ(dialog.composition(), "Ca OR Fe OR Si NOT Na");
}

TEST_F(RestraintsDialogTest, TypedExpressionIsExtended) {
    // The trailing blank must not lead to two blanks before the appended operator.
    dialog.compositionEdit->setText("Sc AND Ti ");
    click(dialog.orButton);
    clickElement("Pm");
    EXPECT_EQ(dialog.composition(), "Sc AND Ti OR Pm");
}

TEST_F(RestraintsDialogTest, SpecialModesRewriteTheSelectionAndLockTheOperators) {
    dialog.compositionEdit->setText("Cu OR Zn");
    click(dialog.exactElementsButton);  // nothing selected: the typed text stays
    EXPECT_EQ(dialog.composition(), "Cu OR Zn");
    // Clear also leaves the special mode, so the next clicks build a plain AND expression.
    click(dialog.compositionClearButton);

    clickElement("O");
    clickElement("Fe");
    click(dialog.exactElementsButton);
    // O was clicked first, but the mode rewrites the text from the sorted selection.
    EXPECT_EQ(dialog.composition(), "Fe AND O");
    EXPECT_TRUE(dialog.isExactElements());
    for (QRadioButton* b : {dialog.andButton, dialog.orButton, dialog.notButton}) EXPECT_FALSE(b->isEnabled());

    // Unlike the typed text above, this one is overwritten, because Fe and O are selected in the
    // table.
    dialog.compositionEdit->setText("typed");
    click(dialog.containsAnyButton);
    // The text still says AND in this mode. What sets the modes apart is the checked button, so
    // callers need the mode as well as the text.
    EXPECT_EQ(dialog.composition(), "Fe AND O");
    EXPECT_TRUE(dialog.isContainsAny());
    EXPECT_FALSE(dialog.isExactElements());
    for (QRadioButton* b : {dialog.andButton, dialog.orButton, dialog.notButton}) EXPECT_FALSE(b->isEnabled());

    // A value other than the default shows that Clear resets this field too.
    dialog.minSpeciesSpin->setValue(3);
    click(dialog.compositionClearButton);
    EXPECT_TRUE(dialog.andButton->isChecked());
    for (QRadioButton* b : {dialog.andButton, dialog.orButton, dialog.notButton}) EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(dialog.composition().isEmpty());
    EXPECT_TRUE(dialog.periodicTable->selectedSymbols().isEmpty());
    EXPECT_EQ(dialog.minSpeciesSpin->value(), 0);
    // The minimum 0 is displayed as a word and means no limit.
    EXPECT_EQ(dialog.minSpeciesSpin->text(), "any");
}

// --------------------------------------------------------------- GETTERS

TEST_F(RestraintsDialogTest, ListFieldsSplitAndTrim) {
    ui().colorEdit->setText(" red ;; blue ; ");
    // The text is split at semicolons, each part is trimmed and empty parts are dropped.
    EXPECT_EQ(dialog.colors(), QStringList({"red", "blue"}));
    ui().spaceGroupEdit->setText("P 21/c ; ; F m -3 m");
    // Blanks inside a symbol are kept; only those around it go.
    EXPECT_EQ(dialog.spaceGroups(), QStringList({"P 21/c", "F m -3 m"}));
    ui().spaceGroupEdit->setText("   ");
    EXPECT_TRUE(dialog.spaceGroups().isEmpty());

    // Ids separated by blanks, line breaks, tabs or commas.
    ui().entryIdsEdit->setPlainText(" 1001  1002\n1003,1004\t1005 ,\n");
    EXPECT_EQ(dialog.entryIds(), QStringList({"1001", "1002", "1003", "1004", "1005"}));

    ui().chemicalNameEdit->setText("  quartz low ");
    EXPECT_EQ(dialog.chemicalName(), "quartz low");
    dialog.compositionEdit->setText("  ");
    // The composition is returned untrimmed, unlike the chemical name. A field holding just a
    // blank is therefore not empty.
    EXPECT_EQ(dialog.composition(), "  ");
}

TEST_F(RestraintsDialogTest, CrystalSystemsAndSubfilesInTableOrder) {
    ui().checkHexagonalTrigonal->setChecked(true);
    // One check box stands for two crystal system names, so the list can be longer than the number
    // of ticked boxes.
    EXPECT_EQ(dialog.crystalSystems(), QStringList({"Hexagonal", "Trigonal (hexagonal axes)"}));
    click(ui().selectAllCrystalSystemButton);
    EXPECT_EQ(dialog.crystalSystems(),
              QStringList({"Cubic", "Hexagonal", "Trigonal (hexagonal axes)", "Monoclinic", "Orthorhombic",
                           "Tetragonal", "Triclinic", "Trigonal (rhombohedral axes)"}));
    click(ui().clearCrystalSystemButton);
    EXPECT_TRUE(dialog.crystalSystems().isEmpty());

    dialog.onSubfilesSelectAll();
    const QStringList all = dialog.subfiles();
    ASSERT_EQ(all.size(), 20);
    EXPECT_EQ(all.first(), "I");
    // The getter returns the short code A, while the box at the same index is labelled Alloy.
    // Boxes and codes must keep the same order.
    EXPECT_EQ(all[3], "A");
    EXPECT_EQ(all.last(), "ZEO");
    EXPECT_EQ(dialog.subfileBoxes[3]->text(), "Alloy");
    dialog.onSubfilesClearAll();
    EXPECT_TRUE(dialog.subfiles().isEmpty());
    dialog.subfileBoxes[2]->setChecked(true);
    EXPECT_EQ(dialog.subfiles(), QStringList({"M"}));
}

TEST_F(RestraintsDialogTest, NumbersUsePointAndUnsetValuesAreMinusOne) {
    struct Case {
        const char* text;
        double cell, tolerance;
    };
    // Each text goes into both kinds of field. A cell value or density must be a finite number
    // above zero, otherwise it reads as -1 for unset. A tolerance may be zero, and falls back to
    // 0.1 when the text is no valid number. Blanks around a number are ignored, and a decimal
    // comma is refused.
    const Case cases[] = {
        {"5.43", 5.43, 5.43}, {" 5.43 ", 5.43, 5.43}, {"5,43", -1, 0.1}, {"0", -1, 0},
        {"-2", -1, 0.1},      {"", -1, 0.1},          {"abc", -1, 0.1},  {"inf", -1, 0.1},
    };
    CellSearchWidget* cell = ui().cellSearch;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        cell->lineEditA()->setText(k.text);
        cell->lineEditGa()->setText(k.text);
        ui().densityCalculatedEdit->setText(k.text);
        ui().densityToleranceEdit->setText(k.text);
        const auto p = dialog.cellParameters();
        // Fields A and Ga are the first and last of the six cell values, so index 0 and index 5
        // must agree while the untouched index 1 stays at -1.
        EXPECT_DOUBLE_EQ(p[0], k.cell);
        EXPECT_DOUBLE_EQ(p[5], k.cell);
        EXPECT_DOUBLE_EQ(p[1], -1);
        EXPECT_DOUBLE_EQ(dialog.calculatedDensity(), k.cell);
        EXPECT_DOUBLE_EQ(dialog.densityTolerance(), k.tolerance);
    }
    const auto p = dialog.cellParameters();
    // After the six cell values come the tolerances for lengths and for angles.
    EXPECT_DOUBLE_EQ(p[6], 1.5);
    EXPECT_DOUBLE_EQ(p[7], 2.0);
}

TEST_F(RestraintsDialogTest, EveryRestraintASearchAppliesCounts) {
    EXPECT_FALSE(dialog.hasRestraints());
    EXPECT_TRUE(restraintsSummary(&dialog).isEmpty());
    // A null dialog is accepted and gives an empty summary.
    EXPECT_TRUE(restraintsSummary(nullptr).isEmpty());

    // Each entry sets exactly one restraint. The first sets a single blank as composition, which
    // counts because that getter does not trim.
    const std::function<void()> setters[] = {
        [&] { dialog.compositionEdit->setText(" "); },
        [&] { ui().chemicalNameEdit->setText("iron"); },
        [&] { dialog.subfileBoxes[0]->setChecked(true); },
        [&] { ui().checkCubic->setChecked(true); },
        [&] { ui().spaceGroupEdit->setText("P 1"); },
        [&] { ui().cellSearch->lineEditBe()->setText("90"); },
        [&] { ui().entryIdsEdit->setPlainText("1001"); },
        [&] { ui().colorEdit->setText("red"); },
        [&] { ui().densityMeasuredEdit->setText("2.5"); },
    };
    for (const auto& set : setters) {
        // Cancel all leaves crystal systems, space groups, cell values and densities alone, so the
        // following lines clear by hand the ones the setters use. A leftover would make the next
        // round pass without its own setter having any effect.
        dialog.onCancelAllRestraintsClicked();
        click(ui().clearCrystalSystemButton);
        ui().spaceGroupEdit->clear();
        ui().cellSearch->lineEditBe()->clear();
        ui().densityMeasuredEdit->clear();
        ASSERT_FALSE(dialog.hasRestraints());
        set();
        EXPECT_TRUE(dialog.hasRestraints());
        // One restraint gives one entry in the summary.
        EXPECT_EQ(restraintsSummary(&dialog).size(), 1);
    }
    // The measured density is the only restraint left from the loop, and a negative number reads
    // as unset.
    ui().densityMeasuredEdit->setText("-2");
    EXPECT_FALSE(dialog.hasRestraints());
}

TEST_F(RestraintsDialogTest, CancelAllClearsSomeRestraintsAndKeepsTheOthers) {
    // The restraints fall into two groups: those that the button clears, and those that must
    // survive it.
    clickElement("Fe");
    dialog.subfileBoxes[5]->setChecked(true);
    ui().entryIdsEdit->setPlainText("1001");
    ui().chemicalNameEdit->setText("iron");
    ui().colorEdit->setText("red");
    ui().checkCubic->setChecked(true);
    ui().spaceGroupEdit->setText("P 1");
    ui().densityCalculatedEdit->setText("2.5");
    ui().cellSearch->lineEditA()->setText("5");
    QSignalSpy spy(&dialog, &RestraintsDialog::cancelAllRestraintsRequested);

    click(ui().cancelRestraintsButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(dialog.composition().isEmpty());
    EXPECT_TRUE(dialog.periodicTable->selectedSymbols().isEmpty());
    EXPECT_TRUE(dialog.subfiles().isEmpty());
    EXPECT_TRUE(dialog.entryIds().isEmpty());
    EXPECT_TRUE(dialog.chemicalName().isEmpty());
    EXPECT_TRUE(dialog.colors().isEmpty());
    // From here on come the fields that keep their content.
    EXPECT_EQ(dialog.crystalSystems(), QStringList({"Cubic"}));
    EXPECT_EQ(dialog.spaceGroups(), QStringList({"P 1"}));
    EXPECT_DOUBLE_EQ(dialog.calculatedDensity(), 2.5);
    EXPECT_DOUBLE_EQ(dialog.cellParameters()[0], 5);
}

TEST_F(RestraintsDialogTest, ButtonsEmitTheRequestsAndHelpGoesThroughPrompts) {
    EXPECT_FALSE(ui().loadMergeButton->isEnabled());
    EXPECT_FALSE(ui().searchButton->isEnabled());
    // Both buttons start disabled, and a disabled button ignores mouse clicks, so they have to be
    // enabled before the signals can be tested.
    dialog.setMergeEnabled(true);
    dialog.setSearchEnabled(true);
    QSignalSpy load(&dialog, &RestraintsDialog::loadCardsRequested);
    QSignalSpy merge(&dialog, &RestraintsDialog::loadAndMergeCardsRequested);
    QSignalSpy search(&dialog, &RestraintsDialog::searchWithRestraintsRequested);
    click(ui().loadCardsButton);
    click(ui().loadMergeButton);
    click(ui().searchButton);
    EXPECT_EQ(load.count(), 1);
    EXPECT_EQ(merge.count(), 1);
    EXPECT_EQ(search.count(), 1);

    // The recorder has to be in place before the click that raises the prompt.
    PromptRecorder prompts;
    click(ui().helpButton);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Help");
    EXPECT_TRUE(prompts.asked[0].text.startsWith("<b>Composition</b>"));

    click(ui().closeButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Restraints");
}

// ------------------------------------------------- AGAINST A DATABASE

class RestraintsSearch : public RestraintsDialogTest {
protected:
    // The standard cards with densities as each kind of database keeps them.
    void openDatabase(int kind) {
        // Different base names let a test open one database of each kind in the same temporary
        // directory.
        const QString base = dir.filePath(kind == VelmoDbCreator::Cif ? "cif" : "pdf2");
        {
            // The creator lives only in this block and is destroyed before the database is
            // registered below.
            VelmoDbCreator creator;
            // A failed ASSERT returns from this helper, not from the test that called it.
            ASSERT_TRUE(creator.createDatabase(base, kind));
            testdb::writeCards(creator, testdb::standardCards(), kind);
            testdb::addStat(creator, "stat_a", 5.4309, "1001,1008,1009");
            testdb::addStat(creator, "stat_a", 5.64, "1002");
            // Colours are stored with a trailing blank here, which a search for the trimmed name
            // has to cope with.
            testdb::addStat(creator, "stat_color", "gray ", "1001,1007,1010");
            testdb::addStat(creator, "stat_color", "colorless ", "1002,1004");
            // This table holds the symbols without blanks, and the next one holds them with
            // blanks. A search has to bring both spellings together.
            testdb::addStat(creator, "stat_spgr", "Fm-3m", "1002,1003,1005,1006");
            testdb::addStat(creator, "stat_spgr", "Fd-3m", "1001,1008,1009");
            testdb::addSpgrstat(creator, "F m -3 m", "Cubic", "1002,1003,1005,1006");
            testdb::addSpgrstat(creator, "F d -3 m", "Cubic", "1001,1008,1009");
            // This symbol has no counterpart in stat_spgr, so the picker does not list it, yet it
            // can be typed and searched.
            testdb::addSpgrstat(creator, "R -3 c H", "Trigonal (hexagonal axes)", "1004");
            // The meaning of stat_dens depends on the kind: calculated densities for Cif, measured
            // ones for Pdf2, whose calculated densities are in stat_cdens.
            if (kind == VelmoDbCreator::Cif) {
                testdb::addStat(creator, "stat_dens", 2.33, "1001,1008,1009");
                testdb::addStat(creator, "stat_dens", 2.16, "1002");
            } else {
                testdb::addStat(creator, "stat_cdens", 2.33, "1001,1009");
                testdb::addStat(creator, "stat_dens", 2.16, "1002");
                testdb::addStat(creator, "stat_dens", 2.32, "1009");
            }
            ASSERT_TRUE(creator.commitDatabase(AppState::openedDatabase()));
        }
        DatabaseEntry e;
        e.inUse = true;
        e.name = "test";
        e.basePath = base;
        AppState::setDatabases({e});
        // Later searches go through the current database, so the new entry must really have become
        // the current one.
        ASSERT_EQ(AppState::currentDatabasePath(), base);
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the database is closed before the
        // temporary directory is removed.
        AppState::closeCurrentDatabase();
        AppState::databases().clear();
    }

    // Runs the dialog's present restraints as a search. Every call uses a new builder, so nothing
    // is left from an earlier search, and the set makes the comparison independent of the order of
    // the results.
    std::set<QString> search() {
        DbQueryBuilder builder;
        applyRestraintsToQuery(builder, dialog);
        // The queries are built from what the builder holds, so this has to follow the hand-over.
        builder.buildQueries();
        std::set<QString> ids;
        for (const CardType& c : workSearch(AppState::dbManager()).makeQueryRestraints(builder, {})) ids.insert(c.id());
        // A failed query could also end in an empty result, so the error flag is checked
        // separately.
        EXPECT_FALSE(AppState::dbManager().hasQueryError()) << AppState::dbManager().queryError().toStdString();
        return ids;
    }

    // Queues a picker step that selects the given rows and presses OK (or Cancel).
    void pick(std::vector<int> rows, bool ok = true) {
        // The step runs later, when the picker opens, so pick() has to be called before the click.
        // The rows and the button are captured by value because pick() has returned by then.
        runner.then<QDialog>([this, rows, ok](QDialog& d) {
            auto* table = d.findChild<QTableWidget*>();
            // Without a table there is nothing to pick, and -1 is neither Accepted nor Rejected.
            if (!table) return -1;
            pickerTitle = d.windowTitle();
            pickerRows.clear();
            // The rows are noted as symbol and count with a bar between them, before anything is
            // selected.
            for (int r = 0; r < table->rowCount(); ++r)
                pickerRows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text();
            for (int r : rows)
                table->selectionModel()->select(table->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        });
    }

    QTemporaryDir dir;
    DialogRunner runner;
    QString pickerTitle;
    QStringList pickerRows;
};

TEST_F(RestraintsSearch, CompositionModesFindTheExpectedCards) {
    openDatabase(VelmoDbCreator::Cif);
    clickElement("Ca");
    clickElement("O");
    EXPECT_EQ(search(), (std::set<QString>{"1003", "1004"}));
    click(dialog.exactElementsButton);
    // Card 1004 satisfies Ca AND O but not the exact mode.
    EXPECT_EQ(search(), (std::set<QString>{"1003"}));
    click(dialog.containsAnyButton);
    EXPECT_EQ(search(), (std::set<QString>{"1003"}));

    click(dialog.compositionClearButton);
    // Clear has switched the operator back to AND, so OR must be chosen after it.
    click(dialog.orButton);
    clickElement("Fe");
    clickElement("F");
    ui().chemicalNameEdit->setText("oxide");
    // Different kinds of restraint narrow each other: the name cuts the cards with Fe or F down to
    // one.
    EXPECT_EQ(search(), (std::set<QString>{"1006"}));
}

TEST_F(RestraintsSearch, PickedSpaceGroupMatchesTheSymbolWithBlanks) {
    openDatabase(VelmoDbCreator::Cif);
    pick({0});
    click(ui().symbolListButton);
    EXPECT_EQ(pickerTitle, "Space Group Symbols");
    // The second column is the number of cards in the stored id list; the 3 for Fd-3m still
    // includes the deleted card 1008.
    EXPECT_EQ(pickerRows, QStringList({"Fm-3m|4", "Fd-3m|3"}));
    EXPECT_EQ(ui().spaceGroupEdit->text(), "Fm-3m");
    // The picked text has no blanks, but it also has to match the form stored as F m -3 m.
    EXPECT_EQ(search(), (std::set<QString>{"1002", "1003", "1005", "1006"}));

    // Two more picks append to the text; Cancel and an empty pick change nothing.
    ui().spaceGroupEdit->setText(" R -3 c H ");
    pick({1, 0});
    click(ui().symbolListButton);
    // The typed text is trimmed before the join, and the picked symbols follow in table order
    // although row 1 was selected first.
    EXPECT_EQ(ui().spaceGroupEdit->text(), "R -3 c H ; Fm-3m ; Fd-3m");
    pick({0}, false);
    click(ui().symbolListButton);
    // Here the picker is accepted with no row selected.
    pick({});
    click(ui().symbolListButton);
    EXPECT_EQ(ui().spaceGroupEdit->text(), "R -3 c H ; Fm-3m ; Fd-3m");
    // Deleted card 1008 stays out (search options: check deleted).
    EXPECT_EQ(search(), (std::set<QString>{"1001", "1002", "1003", "1004", "1005", "1006", "1009"}));
}

TEST_F(RestraintsSearch, PickedColourWithTrailingBlankStillMatches) {
    openDatabase(VelmoDbCreator::Cif);
    pick({0});
    click(ui().availableColorsButton);
    EXPECT_EQ(pickerTitle, "Available Colors");
    // The blank stored after the name is gone, yet the search below still finds the cards stored
    // with it.
    EXPECT_EQ(dialog.colors(), QStringList({"gray"}));
    EXPECT_TRUE(dialog.hasRestraints());
    EXPECT_EQ(search(), (std::set<QString>{"1001", "1007", "1010"}));
}

TEST_F(RestraintsSearch, CalculatedDensityUsesTheTableOfTheDatabaseKind) {
    ui().densityCalculatedEdit->setText("2.3");
    ui().densityToleranceEdit->setText("0.05");

    openDatabase(VelmoDbCreator::Cif);  // calculated densities in stat_dens
    // The range is 2.25 to 2.35. It contains 2.33, listed for 1001, 1008 and 1009, of which 1008
    // is deleted, and leaves out 2.16.
    EXPECT_EQ(search(), (std::set<QString>{"1001", "1009"}));

    openDatabase(VelmoDbCreator::Pdf2);  // calculated in stat_cdens, measured in stat_dens
    // Using stat_dens here would find 1009 alone, through its measured 2.32, so the result shows
    // which table was read.
    EXPECT_EQ(search(), (std::set<QString>{"1001", "1009"}));
    // The calculated density must go, because it would otherwise narrow the search for the
    // measured one.
    ui().densityCalculatedEdit->clear();
    ui().densityMeasuredEdit->setText("2.15");
    // The tolerance field serves both densities: 2.15 with 0.05 gives 2.10 to 2.20, which contains
    // 2.16.
    EXPECT_EQ(search(), (std::set<QString>{"1002"}));
}

TEST_F(RestraintsSearch, CellAndIdsRestrictTheCards) {
    openDatabase(VelmoDbCreator::Cif);
    ui().cellSearch->lineEditA()->setText("5.43");
    ui().cellSearch->doubleSpinLenTol()->setValue(0.1);
    // The range 5.33 to 5.53 contains 5.4309 but not 5.64.
    EXPECT_EQ(search(), (std::set<QString>{"1001", "1009"}));
    ui().cellSearch->doubleSpinLenTol()->setValue(1.5);
    // The wider range, 3.93 to 6.93, takes in 5.64 and with it card 1002.
    EXPECT_EQ(search(), (std::set<QString>{"1001", "1002", "1009"}));
    ui().entryIdsEdit->setPlainText("1002,1009\n1003");
    // Ids and cell must both match. Card 1003 is in the id list but has no stored value for this
    // cell length, so it drops out.
    EXPECT_EQ(search(), (std::set<QString>{"1002", "1009"}));
}

// No database is opened: the third argument names the kind, and the generated SQL is compared as
// text.
TEST(RestraintsToBuilder, HandOverFollowsTheGetters) {
    RestraintsDialog dialog;
    Ui_RestraintsDialog& ui = *dialog.form();
    ui.cellSearch->lineEditA()->setText("5.43");
    ui.cellSearch->lineEditAl()->setText("90");
    ui.densityCalculatedEdit->setText("3");
    ui.densityMeasuredEdit->setText("2.5");

    DbQueryBuilder pdf2;
    applyRestraintsToQuery(pdf2, dialog, "PDF2");
    const QList<SqlPart> cells = pdf2.cellParameterQueries();
    // Only the two filled fields give a query; unset ones are left out.
    ASSERT_EQ(cells.size(), 2);
    // 5.43 minus and plus the default length tolerance 1.5 gives 3.93 and 6.93; the angle below
    // uses 2, so 90 becomes 88 to 92.
    EXPECT_EQ(cells[0].text, "select ids,n from stat_a where (val >= 3.93 and val <= 6.93)");
    EXPECT_EQ(cells[1].text, "select ids,n from stat_alpha where (val >= 88 and val <= 92)");
    QList<SqlPart> dens = pdf2.densityQueries();
    ASSERT_EQ(dens.size(), 2);
    EXPECT_EQ(dens[0].text, "select ids,n from stat_cdens where (val >= 2.9 and val <= 3.1)");
    EXPECT_EQ(dens[1].text, "select ids,n from stat_dens where (val >= 2.4 and val <= 2.6)");

    DbQueryBuilder cif;
    applyRestraintsToQuery(cif, dialog, "COD");
    dens = cif.densityQueries();
    // The measured density is still set in the dialog but gives no query for this kind, whose
    // stat_dens holds calculated values.
    ASSERT_EQ(dens.size(), 1);
    EXPECT_EQ(dens[0].text, "select ids,n from stat_dens where (val >= 2.9 and val <= 3.1)");

    // An empty composition leaves the mode alone; a set one carries it.
    DbQueryBuilder b;
    // A mode other than the one in the dialog shows whether the hand-over touches it.
    b.setCompositionMode(CompositionMode::ContainsAny);
    applyRestraintsToQuery(b, dialog, "COD");
    EXPECT_EQ(b.compositionMode(), CompositionMode::ContainsAny);
    dialog.compositionEdit->setText("Fe AND O");
    // No element is selected in the periodic table, so switching the mode keeps the typed text.
    dialog.exactElementsButton->setChecked(true);
    DbQueryBuilder exact;
    applyRestraintsToQuery(exact, dialog, "COD");
    // The operator reaches the builder in lower case, while the symbols keep their spelling.
    EXPECT_EQ(exact.composition(), "Fe and O");
    EXPECT_EQ(exact.compositionMode(), CompositionMode::ExactElements);
    EXPECT_TRUE(exact.checkDeleted());
}
