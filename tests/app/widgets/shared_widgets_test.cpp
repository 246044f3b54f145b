// The small shared widgets: file and folder selectors, the float delegate,
// the save dialog's default suffix, the value table and the text filter.
#include "app/widgets/fileselectorwidget.hpp"
#include "app/widgets/floatdelegate.hpp"
#include "app/widgets/folderselectorwidget.hpp"
#include "app/widgets/savedialog.hpp"
#include "app/widgets/stringlistdialog.hpp"
#include "app/widgets/tablechooser.hpp"
#include "app/widgets/textfilterproxymodel.hpp"
#include "bridge/bridge.hpp"
#include "bridge/chooser.hpp"
#include "bridge/velmo_core.h"
#include "tests/app/gui_test_environment.hpp"
#include "tests/app/widgets/dialog_runner.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// ------------------------------------------------------------ SELECTORS

TEST(FileSelectorWidget, BrowseAsksWithFilterAndStartFolderAndTakesThePick) {
    // Until chooseFiles is called, the recorder answers a browse as a cancelled dialog and only
    // notes what was asked.
    PromptRecorder prompts;
    FileSelectorWidget w;
    w.setFilter("PDF-2 files (*.dat);;All files (*)");
    QSignalSpy spy(&w, &FileSelectorWidget::fileSelected);
    auto* browse = w.findChild<QPushButton*>("browseButton");
    ASSERT_NE(browse, nullptr);

    // Cancelled: nothing changes, nothing emitted; an empty text starts at home.
    QTest::mouseClick(browse, Qt::LeftButton);
    ASSERT_EQ(prompts.fileAsked.size(), 1u);
    EXPECT_EQ(prompts.fileAsked[0].caption, "Select File");
    EXPECT_EQ(prompts.fileAsked[0].folder, QDir::homePath());
    EXPECT_EQ(prompts.fileAsked[0].filter, "PDF-2 files (*.dat);;All files (*)");
    EXPECT_EQ(prompts.fileAsked[0].kind, prompts::FileChoice::OpenFile);
    EXPECT_TRUE(w.filePath().isEmpty());
    EXPECT_EQ(spy.count(), 0);

    prompts.chooseFiles({"/data/pdf2.dat"});
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(w.filePath(), "/data/pdf2.dat");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "/data/pdf2.dat");

    // The next browse starts at the current text; typing also emits.
    QTest::mouseClick(browse, Qt::LeftButton);
    // The start folder passed on is the whole text of the edit, file name included, not the folder
    // cut out of it.
    EXPECT_EQ(prompts.fileAsked.back().folder, "/data/pdf2.dat");
    auto* edit = w.findChild<QLineEdit*>("filePathLineEdit");
    QTest::keyClick(edit, 'x');
    // The pick gave the first signal and the typed character the second, so the browse between
    // them emitted nothing.
    EXPECT_EQ(spy.count(), 2);
}

// setFilter is not called here, so the filter seen by the dialog is the widget's own default.
TEST(FileSelectorWidget, DefaultFilterIsAllFiles) {
    PromptRecorder prompts;
    FileSelectorWidget w;
    QTest::mouseClick(w.findChild<QPushButton*>("browseButton"), Qt::LeftButton);
    ASSERT_EQ(prompts.fileAsked.size(), 1u);
    EXPECT_EQ(prompts.fileAsked[0].filter, "All Files (*.*)");
}

TEST(FolderSelectorWidget, BrowseAsksForAFolderAndEmitsForEveryChange) {
    PromptRecorder prompts;
    FolderSelectorWidget w;
    QSignalSpy spy(&w, &FolderSelectorWidget::folderChanged);
    auto* browse = w.findChild<QPushButton*>("browseButton");
    ASSERT_NE(browse, nullptr);

    QTest::mouseClick(browse, Qt::LeftButton);  // cancelled
    ASSERT_EQ(prompts.fileAsked.size(), 1u);
    EXPECT_EQ(prompts.fileAsked[0].kind, prompts::FileChoice::ExistingFolder);
    EXPECT_EQ(prompts.fileAsked[0].caption, "Select Folder");
    EXPECT_EQ(prompts.fileAsked[0].folder, QDir::homePath());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(w.path().isEmpty());

    // The path is empty before this pick. Unlike the file selector, which emits once for a pick,
    // this widget emits twice, so a receiver of folderChanged must bear being told the same folder
    // again.
    prompts.chooseFiles({"/data/cif"});
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(w.path(), "/data/cif");
    EXPECT_EQ(spy.count(), 2);  // once from the edit, once from the pick

    // Setting the path from code emits as well and takes the count from 2 to 3. Code that calls
    // setPath from a folderChanged handler has to reckon with that.
    w.setPath("/other");
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.last().at(0).toString(), "/other");
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(prompts.fileAsked.back().folder, "/other");
}

// -------------------------------------------------------- FLOAT DELEGATE

class FloatDelegateTest : public ::testing::Test {
protected:
    // One cell is enough, since each check writes its value there first. The 3 given to the
    // delegate is the number of decimals: 1.23456 is shown as 1.235 and 2.5 as 2.500.
    QStandardItemModel model{1, 1};
    FloatDelegate delegate{nullptr, 3};

    // Writes the value into the cell and returns the style option as the delegate fills it in. The
    // using declaration makes the protected member nameable through Open, while the pointer taken
    // from it belongs to a base class of Open, so it can be applied to a plain FloatDelegate.
    QStyleOptionViewItem styled(const QVariant& display) {
        model.setData(model.index(0, 0), display, Qt::DisplayRole);
        QStyleOptionViewItem option;
        // The protected member reached through a pointer to it, called on
        // the delegate itself (it is no Open).
        struct Open : FloatDelegate {
            using FloatDelegate::initStyleOption;
        };
        (delegate.*(&Open::initStyleOption))(&option, model.index(0, 0));
        return option;
    }
};

TEST_F(FloatDelegateTest, DisplayTextAndAlignment) {
    const QLocale c = QLocale::c();
    struct Case {
        QVariant value;
        QString shown;
        Qt::Alignment align;
    };
    // Whatever is no number is shown as "-", but the alignment follows the stored value and not
    // the shown text: "n/a" and an empty value stay on the right like numbers, and only a stored
    // "-" is centred.
    const Case cases[] = {
        {1.23456, "1.235", Qt::AlignRight | Qt::AlignVCenter},
        {QVariant::fromValue(2.5f), "2.500", Qt::AlignRight | Qt::AlignVCenter},
        {QString("n/a"), "-", Qt::AlignRight | Qt::AlignVCenter},
        {QString("-"), "-", Qt::AlignHCenter | Qt::AlignVCenter},
        {QVariant(), "-", Qt::AlignRight | Qt::AlignVCenter},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value.toString().toStdString());
        EXPECT_EQ(delegate.displayText(k.value, c), k.shown);
        EXPECT_EQ(styled(k.value).displayAlignment, k.align);
    }
    // The decimal sign comes from the locale passed in: with the German one, one and a half to
    // three decimals reads "1,500".
    EXPECT_EQ(delegate.displayText(1.5, QLocale(QLocale::German)), "1,500");
}

TEST_F(FloatDelegateTest, EditorRoundTripStoresASinglePrecisionValue) {
    // A default-constructed QLocale is the current default, kept for the last line to put back.
    // The editor calls below take no locale, so the C locale is set to make "3.142" and "2.75" use
    // a decimal point on any computer.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    model.setData(model.index(0, 0), 3.14159, Qt::EditRole);
    // Declared before the editor so that it is destroyed after it. The editor then leaves its
    // parent's list of children when the unique_ptr deletes it; in the reverse order the parent
    // would delete it first and the pointer a second time.
    QWidget parent;
    QStyleOptionViewItem option;
    option.rect = QRect(5, 6, 70, 20);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model.index(0, 0)));
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->validator(), nullptr);
    delegate.setEditorData(line, model.index(0, 0));
    EXPECT_EQ(line->text(), "3.142");
    delegate.updateEditorGeometry(line, option, model.index(0, 0));
    EXPECT_EQ(line->geometry(), option.rect);

    line->setText("2.75");
    delegate.setModelData(line, &model, model.index(0, 0));
    // QStandardItem keeps one value for the edit and display roles, so this reads back what the
    // delegate stored, whichever of the two it wrote to.
    const QVariant stored = model.data(model.index(0, 0), Qt::DisplayRole);
    // toFloat would also convert a double, so the type is checked on its own to prove that single
    // precision was stored.
    EXPECT_EQ(stored.typeId(), QMetaType::Float);
    EXPECT_FLOAT_EQ(stored.toFloat(), 2.75f);

    // setText does not turn away text that fails the validator, so "abc" reaches setModelData and
    // the delegate itself has to deal with it.
    line->setText("abc");  // no number: 0
    delegate.setModelData(line, &model, model.index(0, 0));
    EXPECT_FLOAT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toFloat(), 0.0f);
    QLocale::setDefault(previous);
}

// ----------------------------------------------------------- SAVE DIALOG

TEST(SaveDialog, DefaultSuffixFollowsTheFilter) {
    struct Case {
        const char* filter;
        const char* suffix;
    };
    // The first pattern of a filter decides: "*.vlp *.json" gives vlp. A bare "*" names no
    // extension and gives an empty suffix, which leaves room for the caller's own, as the "dat"
    // dialog below shows.
    const Case cases[] = {
        {"PNG (*.png)", "png"},
        {"*.xy", "xy"},
        {"Project files (*.vlp *.json)", "vlp"},
        {"All files (*)", ""},
        {"*.txt (and more)", ""},  // a pattern at the start followed by "(" does not count
        {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(SaveDialog::filterSuffix(k.filter), k.suffix) << k.filter;

    // The dialog starts with "png". Choosing a filter from code does not send filterSelected, so
    // updateDefaultSuffix is called by hand to bring the suffix into line with the PDF filter.
    SaveDialog pdf(nullptr, "Export", QString(), "plot", "PNG (*.png);;PDF (*.pdf)", "png");
    pdf.selectNameFilter("PDF (*.pdf)");
    pdf.updateDefaultSuffix();
    EXPECT_EQ(pdf.defaultSuffix(), "pdf");

    SaveDialog none(nullptr, "Export", QString(), "plot", "Anything (*)", "dat");
    EXPECT_EQ(none.defaultSuffix(), "dat");
    EXPECT_EQ(none.labelText(QFileDialog::Accept), "Save");
    EXPECT_EQ(none.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(none.checkBox(), nullptr);
}

// The last argument selects the check box: 1 gives "Transparent" and 7 "Displayed atoms". Left
// out, as in the test before, there is no box and checkBox() is null.
TEST(SaveDialog, CheckBoxModes) {
    SaveDialog transparent(nullptr, "Image", QString(), "a.png", "PNG (*.png)", "png", 1);
    ASSERT_NE(transparent.checkBox(), nullptr);
    EXPECT_EQ(transparent.checkBox()->text(), "Transparent");
    SaveDialog atoms(nullptr, "Image", QString(), "a.png", "PNG (*.png)", "png", 7);
    ASSERT_NE(atoms.checkBox(), nullptr);
    EXPECT_EQ(atoms.checkBox()->text(), "Displayed atoms");
}

// Tests getSaveFileName, which builds and runs its dialog itself, so the dialog can be reached
// only from a step queued beforehand. A run uses up one step, and a run without a step is answered
// as cancelled.
class SaveDialogRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DialogRunner runner;
    QString preselected;

    // Records the preselected name, types `name` and accepts.
    void typeAndAccept(const QString& name, const QString& filter = QString()) {
        // The name and filter are captured by value because the step runs later, inside
        // getSaveFileName, when the arguments of typeAndAccept are gone.
        runner.then<SaveDialog>([this, name, filter](SaveDialog& d) {
            auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
            // Read before selectFile overwrites the proposed name. If the edit is not found, the
            // marker text makes the comparison in the test fail instead of a null pointer being
            // used.
            preselected = edit ? edit->text() : QString("<no edit>");
            if (!filter.isEmpty()) {
                d.selectNameFilter(filter);
                // A user's choice would send this signal, but selectNameFilter does not, so it is
                // emitted here for whatever the dialog does on a change of filter.
                emit d.filterSelected(filter);
            }
            d.selectFile(name);
            static_cast<QDialog&>(d).accept();  // QFileDialog hides it
            // The dialog's own result and not a fixed Accepted: if accept turned the name down,
            // the result stays Rejected and the run counts as cancelled.
            return d.result();
        });
    }
};

TEST_F(SaveDialogRun, EmptyNameProposesUntitledWithTheSuffix) {
    typeAndAccept("untitled.vlp");
    // Goes in empty and comes back as the filter in force when the dialog was accepted, here the
    // only one offered.
    QString filter;
    const QString path =
        SaveDialog::getSaveFileName(nullptr, "Save Project", dir.path(), QString(), "Project (*.vlp)", "vlp", filter);
    EXPECT_EQ(preselected, "untitled.vlp");
    EXPECT_EQ(path, dir.filePath("untitled.vlp"));
    EXPECT_EQ(filter, "Project (*.vlp)");
}

TEST_F(SaveDialogRun, TypedNameGetsTheSuffixOfTheChosenFilter) {
    typeAndAccept("plot", "PDF (*.pdf)");
    // The PNG filter going in makes the proposed name "plot.png". The step then switches to PDF
    // and types a bare "plot", so the path ends in .pdf and the variable comes back holding the
    // PDF filter.
    QString filter = "PNG (*.png)";
    int check = 0;
    const QString path = SaveDialog::getSaveFileName(nullptr, "Export", dir.path(), "plot",
                                                     "PNG (*.png);;PDF (*.pdf)", "png", filter, &check);
    EXPECT_EQ(preselected, "plot.png");
    EXPECT_EQ(path, dir.filePath("plot.pdf"));
    EXPECT_EQ(filter, "PDF (*.pdf)");
    EXPECT_EQ(check, 0);
}

TEST_F(SaveDialogRun, NameWithASuffixIsKeptAndNoPatternKeepsTheCallersSuffix) {
    typeAndAccept("data.txt");
    QString filter;
    // The suffix is added only to a name that has none: "data.txt" stays as it is although the
    // filter is for *.xy.
    QString path = SaveDialog::getSaveFileName(nullptr, "Export", dir.path(), "data.txt", "XY (*.xy)", "xy", filter);
    EXPECT_EQ(preselected, "data.txt");
    EXPECT_EQ(path, dir.filePath("data.txt"));

    // The second call needs a step of its own. Its filter "(*)" names no suffix, so the caller's
    // "dat" is added and "peaks" becomes "peaks.dat".
    typeAndAccept("peaks");
    path = SaveDialog::getSaveFileName(nullptr, "Export", dir.path(), "peaks", "Any file (*)", "dat", filter);
    EXPECT_EQ(path, dir.filePath("peaks.dat"));
}

TEST_F(SaveDialogRun, CancelReturnsNothingAndLeavesTheOutputs) {
    runner.then<SaveDialog>([](SaveDialog& d) {
        d.reject();
        return d.result();
    });
    // Both outputs start with values a caller might have set, so a cancelled run that wrote to
    // either would show. An empty path is the sign of the cancel.
    QString filter = "PNG (*.png)";
    int check = 1;
    EXPECT_TRUE(SaveDialog::getSaveFileName(nullptr, "Image", dir.path(), "a", "PNG (*.png);;PDF (*.pdf)", "png",
                                            filter, &check)
                    .isEmpty());
    EXPECT_EQ(filter, "PNG (*.png)");
    EXPECT_EQ(check, 1);
}

TEST_F(SaveDialogRun, AcceptedDialogReportsTheCheckBoxState) {
    runner.then<SaveDialog>([](SaveDialog& d) {
        // Without a box the step ends with a code that is not Accepted, so the expectations below
        // fail instead of a null pointer being used.
        if (!d.checkBox()) return -1;
        d.checkBox()->setChecked(true);
        d.selectFile("image");
        static_cast<QDialog&>(d).accept();  // QFileDialog hides it
        return d.result();
    });
    QString filter;
    int check = 1;
    const QString path =
        SaveDialog::getSaveFileName(nullptr, "Image", dir.path(), "image", "PNG (*.png)", "png", filter, &check);
    EXPECT_EQ(path, dir.filePath("image.png"));
    // The variable works both ways: 1 going in asks for the box, and 2 coming out says that it was
    // ticked.
    EXPECT_EQ(check, 2);
}

// ------------------------------------------------------ VALUE TABLE

TEST(StringListDialog, RowSelectionSignalsOnlyOnANewRow) {
    StringListDialog d;
    d.setTableSize(5, 2);
    for (int r = 0; r < 5; ++r) d.setItemText(r, 0, QString::number(r));
    QSignalSpy spy(&d, &StringListDialog::newRowSelected);
    // Selecting a row from code is silent but is remembered as the last row reported.
    d.setCurrentRow(2);
    EXPECT_EQ(d.currentRow(), 2);
    EXPECT_EQ(spy.count(), 0);
    d.onCellClicked(2);  // the preselected row is the last one reported
    EXPECT_EQ(spy.count(), 0);
    d.onCellClicked(1);
    d.onCellClicked(1);
    d.onCellClicked(3);
    // The clicks on rows 1, 1 and 3 give two signals, as the repeated click on row 1 is dropped.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 3);

    d.setCurrentRow(-1);
    EXPECT_EQ(d.currentRow(), -1);
    EXPECT_EQ(d.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(d.table()->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST(TableChooser, PicksARowOrCancels) {
    DialogRunner runner;
    const auto title = [](int j) { return QString("col%1").arg(j); };
    int cellCalls = 0;
    QStringList order;
    // The callbacks get rows and columns counted from 1, while the items of the table widget count
    // from 0, so item(2, 1) below holds "r3c2".
    const auto cell = [&](int i, int j) {
        ++cellCalls;
        order << QString("%1,%2").arg(i).arg(j);
        return QString("r%1c%2").arg(i).arg(j);
    };

    // Preselected row 3 accepted untouched gives 3.
    QString shownTitle, shownPrompt, shownHeader, shownCell;
    // The step runs inside chooseFromTable, where the captured locals still exist. It copies the
    // texts out because the test has no hold on the dialog after the call.
    runner.then<StringListDialog>([&](StringListDialog& d) {
        shownTitle = d.windowTitle();
        shownPrompt = d.findChild<QLabel*>("label")->text();
        shownHeader = d.table()->horizontalHeaderItem(1)->text();
        shownCell = d.table()->item(2, 1)->text();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(chooseFromTable(nullptr, "CIF File", "3 crystal structures. Select one of them.", 3, 2, 3, title, cell),
              3);
    EXPECT_EQ(shownTitle, "CIF File");
    EXPECT_EQ(shownPrompt, "3 crystal structures. Select one of them.");
    EXPECT_EQ(shownHeader, "col2");
    EXPECT_EQ(shownCell, "r3c2");
    // Three rows of two columns are 6 calls: each cell is asked for once, row by row, so a slow or
    // stateful callback can rely on that.
    EXPECT_EQ(cellCalls, 6);
    EXPECT_EQ(order, QStringList({"1,1", "1,2", "2,1", "2,2", "3,1", "3,2"}));

    // A click on row 2 then OK gives 2.
    runner.then<StringListDialog>([](StringListDialog& d) {
        QTableWidget* t = d.table();
        t->show();
        // The click goes to the viewport, the child widget that receives a table's mouse events.
        // item(1, 0) lies in the second row, hence the result 2 in place of the preselected 1.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(1, 0)).center());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(chooseFromTable(nullptr, "T", "P", 3, 2, 1, title, cell), 2);

    // Nothing preselected, OK untouched: 0 like Cancel; Cancel: 0 whatever the preselection.
    runner.then<StringListDialog>([](StringListDialog&) { return int(QDialog::Accepted); });
    EXPECT_EQ(chooseFromTable(nullptr, "T", "P", 3, 2, 0, title, cell), 0);
    runner.then<StringListDialog>([](StringListDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(chooseFromTable(nullptr, "T", "P", 3, 2, 2, title, cell), 0);
}

// Takes the whole way from the core: choose_from_table reaches guiChooseFromTable through the
// registered callbacks, with the texts handed over as the core's own table instead of by Qt
// callbacks.
TEST(TableChooser, CallbackReadsTheCoresTableCutAt80Characters) {
    DialogRunner runner;
    VelmoCallbacks table{};
    table.guiChooseFromTable = &guiChooseFromTable;
    velmo_set_callbacks(&table);
    // gui_mode() returns a reference to the shared setting, so the old value is saved here to be
    // put back after the call.
    const int oldMode = bridge::gui_mode();
    bridge::gui_mode() = 1;

    QString longCell, blankCell, header;
    runner.then<StringListDialog>([&](StringListDialog& d) {
        header = d.table()->horizontalHeaderItem(0)->text();
        longCell = d.table()->item(0, 1)->text();
        blankCell = d.table()->item(1, 0)->text();
        // Row 1 counted from 0 is the second row, which the core gets back as 2.
        d.setCurrentRow(1);
        return int(QDialog::Accepted);
    });
    const std::string hundred(100, 'x');
    const int row = bridge::choose_from_table("CIF File", "2 crystal structures. Select one of them.", 2, 2, 0,
                                              {"Name", "Formula"}, {{"first", hundred}, {"    ", "Fe O"}}, 1);
    bridge::gui_mode() = oldMode;
    // The callback table is a local of this test, so it is unregistered before the function ends
    // and later tests do not call through it.
    velmo_set_callbacks(nullptr);

    EXPECT_EQ(row, 2);
    EXPECT_EQ(header, "Name");
    // The formula of 100 characters arrives with its first 80, and the name made of four blanks
    // arrives as an empty text.
    EXPECT_EQ(longCell, QString(80, 'x'));
    EXPECT_TRUE(blankCell.isEmpty());
}

// ------------------------------------------------------------ TEXT FILTER

TEST(TextFilterProxyModel, MatchesAnyColumnCaseInsensitivelyAsFixedText) {
    QStandardItemModel source;
    const QList<QStringList> rows = {
        {"1001", "Nickel", "Ni"},
        {"1002", "Iron", "Fe"},
        {"1003", "Quartz", "Si O2"},
        {"2004", "Dot.ted [x]", "Al"},
    };
    for (const QStringList& r : rows) {
        QList<QStandardItem*> items;
        for (const QString& t : r) items << new QStandardItem(t);
        // The row takes ownership of its items, so the pointers created above need no delete.
        source.appendRow(items);
    }
    TextFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);

    // Each call replaces the filter and reads the first column of the rows left, so the ids tell
    // which rows passed even when the match was in another column.
    const auto shownIds = [&](const QString& text) {
        proxy.setFilterFixedString(text);
        QStringList ids;
        for (int r = 0; r < proxy.rowCount(); ++r) ids << proxy.index(r, 0).data().toString();
        return ids;
    };
    EXPECT_EQ(shownIds(""), QStringList({"1001", "1002", "1003", "2004"}));
    EXPECT_EQ(shownIds("ni"), QStringList({"1001"}));
    EXPECT_EQ(shownIds("FE"), QStringList({"1002"}));
    EXPECT_EQ(shownIds("100"), QStringList({"1001", "1002", "1003"}));
    EXPECT_EQ(shownIds("o2"), QStringList({"1003"}));
    // Read as a regular expression, "." would match all four rows. As plain text it is found only
    // in "Dot.ted [x]".
    EXPECT_EQ(shownIds("."), QStringList({"2004"}));
    EXPECT_EQ(shownIds("[x]"), QStringList({"2004"}));
    EXPECT_TRUE(shownIds("zz").isEmpty());
}

// With no columns there is no text to search, so the empty filter has to let rows through without
// finding a match in a cell: 3 rows stay for "" and none for "a".
TEST(TextFilterProxyModel, SourceWithoutColumnsShowsRowsOnlyForAnEmptyFilter) {
    QStandardItemModel source(3, 0);
    TextFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterFixedString("");
    EXPECT_EQ(proxy.rowCount(), 3);
    proxy.setFilterFixedString("a");
    EXPECT_EQ(proxy.rowCount(), 0);
}
