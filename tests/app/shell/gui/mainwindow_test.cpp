// The main window's own state: enabled actions, mouse modes, recent files,
// unsaved work, the project file, dropped files and the peak table.
#include "tests/app/shell/gui/window_fixture.hpp"
#include "app/search_dialogs/restraintsdialog.hpp"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTableView>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "app/plot/plotseries.hpp"
#include "app/plot/plotstyledialog.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/text/numbertext.hpp"

namespace testwindow {
namespace {

// Nothing has been imported yet, so the actions that need a pattern, peaks or entries to work on
// are off, and those that can begin work are on. Cancel Search counts among the enabled ones
// although no search runs.
TEST_F(WindowTest, StartsEmptyWithThePatternActionsOff) {
    // windowTitle() returns the text as it was set, with Qt's "[*]" placeholder still in it.
    // Without that placeholder Qt has no place to draw the modified mark, so the tests compare it
    // as part of the title.
    EXPECT_EQ(window->windowTitle(),
              QGuiApplication::applicationDisplayName() + "-" + QCoreApplication::applicationVersion() + "[*]");
    EXPECT_FALSE(window->isWindowModified());
    for (QAction* a : {ui->actionSave_Project, ui->actionSave_Project_As, ui->actionExport_Diffraction_Pattern,
                       ui->actionImage_Powder_Pattern, ui->actionSearch_Match, ui->actionPeak_Search,
                       ui->actionBackground, ui->actionReset_Zoom, ui->actionRecalculate_FOM,
                       ui->actionAccept_Selected_Entries})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {ui->actionNew, ui->actionImportDiffractionPattern, ui->actionOpen_Project,
                       ui->actionCancel_Search, ui->actionRestraints, ui->actionPrint})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(ui->actionTestDatabase->isVisible());
    EXPECT_TRUE(ui->actionHorizontal_Zoom->isChecked());
    EXPECT_EQ(window->mouseAction(), MainWindow::HorizontalZoom);
    // findChildren goes through the whole object tree, so docks that are hidden or stacked behind
    // others count too. A new dock changes this number.
    EXPECT_EQ(window->findChildren<QDockWidget*>().size(), 6);
    EXPECT_TRUE(window->isProjectSaved());
    // the Window menu toggles every dock
    for (QDockWidget* d : window->findChildren<QDockWidget*>())
        EXPECT_TRUE(ui->menuWindow->actions().contains(d->toggleViewAction())) << d->objectName().toStdString();
}

// The docks stacked on the right show their whole titles, however narrow
// the stack.  Print belongs to no group of actions that goes off with the
// pattern: it is there at the start, with a pattern and after New.
TEST_F(WindowTest, StackedDocksShowWholeTitlesAndPrintIsAlwaysThere) {
    // The card dock takes a card's id as its title, so a seven-digit id stands for a real title
    // here. With the stack then squeezed to 120 pixels, the tab bar has a reason to shorten its
    // texts.
    ui->dockWidgetCard->setWindowTitle("9008877");
    ui->dockWidgetCompare->show();
    ui->dockWidgetCompare->raise();
    window->resizeDocks({ui->dockWidgetCompare}, {120}, Qt::Horizontal);
    // The resize and the raise take effect in the layout pass of the event loop. Tab rectangles
    // read before it could still be those of the old width.
    QCoreApplication::processEvents();
    const QList<QTabBar*> bars = window->findChildren<QTabBar*>();
    int tabs = 0;
    for (QTabBar* bar : bars) {
        // The main window can own tab bars that are not on show, and their rectangles say nothing
        // about what the user sees.
        if (!bar->isVisible()) continue;
        // A tab has to be at least as wide as its text drawn in the bar's font; a narrower one
        // would cut the title. The counter runs across all visible bars, not per bar.
        for (int i = 0; i < bar->count(); ++i, ++tabs)
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                << bar->tabText(i).toStdString();
    }
    // Without this count the loop above would also pass when no docks were stacked and no tab was
    // measured.
    EXPECT_GE(tabs, 5);

    EXPECT_TRUE(ui->actionPrint->isEnabled());
    window->importPatterns({kTiO2ZnO});
    EXPECT_TRUE(ui->actionPrint->isEnabled());
    // The imported pattern is unsaved work, so New asks about it. The answer has to be in place
    // before the action is triggered, because the question is answered during the call.
    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    EXPECT_TRUE(ui->actionPrint->isEnabled());
    // A dialog that changes the pattern turns the File menu off, Print with it.
    window->importPatterns({kTiO2ZnO});
    // The call returns while the dialog is still open, so the disabled state can be read before
    // reject() closes the dialog and gives the File menu back.
    ui->actionBackground->trigger();
    EXPECT_FALSE(ui->actionPrint->isEnabled());
    window->findChild<BackgroundDialog*>()->reject();
    EXPECT_TRUE(ui->actionPrint->isEnabled());
}

// The Peaks dock shows every column title whole from the first show on,
// and after the numbers of a search have sized the columns.
TEST_F(WindowTest, ThePeakTableShowsEveryTitleWhole) {
    // The dock is brought to the front and laid out first, so that the viewport width compared
    // below is the one the user gets.
    ui->peakDockWidget->raise();
    QCoreApplication::processEvents();
    const QTableView* view = ui->peakListWidget->tableView();
    const QHeaderView* header = view->horizontalHeader();
    // Two things can hide a title: a section narrower than its own hint, or a section that runs
    // past the right edge of the view. For example, a section at position 240 that is 70 wide
    // needs a viewport of at least 310. The text passed in tells which of the two moments failed.
    auto titlesFit = [&](const char* when) {
        for (int c = 0; c < header->count(); ++c) {
            const std::string title = header->model()->headerData(c, Qt::Horizontal).toString().toStdString();
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << when << ": " << title;
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), view->viewport()->width())
                << when << ": " << title << " is cut by the dock";
        }
    };
    titlesFit("at the start");
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    // The second check means something only if the search has put numbers into the table, since
    // those are what size the columns again.
    ASSERT_GT(peak_count(), 0);
    titlesFit("after a search");
}

// The order carries the test: SaveAction records the present state, RunAction then switches the
// window to its running state, and RestoreAction brings the record back. Recording after RunAction
// would keep the running state instead.
TEST_F(WindowTest, RunStateAndRestoreGiveBackEveryAction) {
    window->setEnabledActions(MainWindow::PatternAction, false);  // the flag is not read
    EXPECT_TRUE(ui->actionPeak_Search->isEnabled());
    // One action is turned off by hand before the state is recorded. A restore that simply enabled
    // everything would turn it on again and fail at the last check.
    ui->actionLoad_Add->setEnabled(false);
    window->setEnabledActions(MainWindow::SaveAction);
    window->setEnabledActions(MainWindow::RunAction);
    EXPECT_FALSE(ui->actionNew->isEnabled());
    EXPECT_FALSE(ui->actionPeak_Search->isEnabled());
    EXPECT_FALSE(ui->actionSearch_Match->isEnabled());
    // Cancel Search has to stay usable during a run, while the actions that could start other work
    // are off.
    EXPECT_TRUE(ui->actionCancel_Search->isEnabled());
    window->setEnabledActions(MainWindow::RestoreAction);
    EXPECT_TRUE(ui->actionNew->isEnabled());
    EXPECT_TRUE(ui->actionPeak_Search->isEnabled());
    EXPECT_TRUE(ui->actionSearch_Match->isEnabled());
    EXPECT_FALSE(ui->actionLoad_Add->isEnabled());
}

// The groups keep the numbers by which the window's callers name them; the
// ten that have no actions in this window leave every action and menu as
// it was, whatever state it is in.
TEST_F(WindowTest, TheGroupsWithoutActionsChangeNothing) {
    struct Group {
        EnabledActions group;
        int number;
    };
    const Group named[] = {{EnabledActions::InitAction, 0},       {EnabledActions::PatternAction, 1},
                           {EnabledActions::DialogOpenAction, 4}, {EnabledActions::RunAction, 5},
                           {EnabledActions::SaveAction, 9},       {EnabledActions::RestoreAction, 10},
                           {EnabledActions::PeaksAction, 16}};
    // The two tables together cover the numbers 0 to 16 without a gap. Inserting a group in the
    // middle of the enumeration would shift the later ones and fail here or in the loop below.
    for (const Group& g : named) EXPECT_EQ(static_cast<int>(g.group), g.number);
    const Group idle[] = {{EnabledActions::StructureAction, 2},  {EnabledActions::PatternAndStructureAction, 3},
                          {EnabledActions::RunSkipAction, 6},    {EnabledActions::NextAction, 7},
                          {EnabledActions::PhaseAction, 8},      {EnabledActions::IntervalsAction, 11},
                          {EnabledActions::ExtraAction, 12},     {EnabledActions::ExtraBackgroundAction, 13},
                          {EnabledActions::ProfileAction, 14},   {EnabledActions::CycleAction, 15}};
    // Takes the enabled flags of all actions and then of all menus, in the order of the object
    // tree. Two snapshots can be compared position by position as long as no action or menu is
    // created or deleted between them.
    auto states = [&] {
        QList<bool> out;
        for (QAction* a : window->findChildren<QAction*>()) out.append(a->isEnabled());
        for (QMenu* m : window->findChildren<QMenu*>()) out.append(m->isEnabled());
        return out;
    };
    // The start states differ in what they leave on. A group that wrongly enables something shows
    // where things are off, and one that wrongly disables something shows where they are on.
    for (const EnabledActions start : {EnabledActions::InitAction, EnabledActions::PatternAction,
                                       EnabledActions::RunAction}) {
        window->setEnabledActions(start);
        const QList<bool> before = states();
        for (const Group& g : idle) {
            EXPECT_EQ(static_cast<int>(g.group), g.number);
            // Both values of the flag are tried before the comparison, since a group might react
            // to just one of them.
            window->setEnabledActions(g.group, true);
            window->setEnabledActions(g.group, false);
            EXPECT_EQ(states(), before) << g.number << " after " << static_cast<int>(start);
        }
    }
}

TEST_F(WindowTest, MouseModesAreRecordedAndOnlyZoomModesStored) {
    // The state with a pattern is set directly, without an import, because the test is about the
    // mouse modes and not about the data.
    window->setEnabledActions(MainWindow::PatternAction);
    ui->actionRectangle_Zoom->trigger();
    EXPECT_EQ(window->mouseAction(), MainWindow::RectangleZoom);
    // The mode is stored by name as text, so renaming the mode would orphan the settings users
    // already have.
    EXPECT_EQ(QSettings().value("xpdviewaction").toString(), "RectangleZoom");

    // a dialog that switches to selection for a while gives the mode back
    window->saveMouseAction();
    // Setting the mode in code has to move the check mark as well, and NoZoom belongs to Selection
    // Mode. The save comes before this line, or restoring would give NoZoom back.
    window->setMouseAction(MainWindow::NoZoom);
    EXPECT_TRUE(ui->actionSelection_Mode->isChecked());
    window->restoreSavedMouseAction();
    EXPECT_EQ(window->mouseAction(), MainWindow::RectangleZoom);
    EXPECT_TRUE(ui->actionRectangle_Zoom->isChecked());

    // The dock is hidden first to show that Add Peak opens it by itself; otherwise it might merely
    // have been visible already.
    ui->peakDockWidget->hide();
    ui->actionAdd_Peak->trigger();
    EXPECT_EQ(window->mouseAction(), MainWindow::AddPeak);
    EXPECT_TRUE(ui->peakDockWidget->isVisible());
    // Add Peak is a passing mode, so the stored value still names the last zoom mode chosen.
    EXPECT_EQ(QSettings().value("xpdviewaction").toString(), "RectangleZoom");

    // a new window starts in the stored mode
    window.reset();
    // The first window is destroyed before this one is built, so the mode can reach it through the
    // settings alone.
    MainWindow again;
    EXPECT_EQ(again.mouseAction(), MainWindow::RectangleZoom);
}

TEST_F(WindowTest, RecentFilesKeepTheTenNewestOnce) {
    // Eleven names go in, f0 to f10. The limit of ten pushes out f0 and leaves f10 down to f1.
    // Adding f5 again then moves it to the front instead of making a second entry, so the size
    // stays ten.
    for (int i = 0; i < 11; ++i) window->addRecentFile(QStringLiteral("/data/f%1.xy").arg(i), "Data");
    window->addRecentFile("/data/f5.xy", "Data");
    QSettings s;
    // The list is a QSettings array: beginReadArray returns its length, setArrayIndex selects an
    // entry counting from 0, and endArray closes the group again.
    const int n = s.beginReadArray("velmorecentfiles");
    QStringList files;
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        files << s.value("FileName").toString();
    }
    s.endArray();
    ASSERT_EQ(files.size(), 10);
    EXPECT_EQ(files.front(), "/data/f5.xy");
    EXPECT_EQ(files.count("/data/f5.xy"), 1);
    EXPECT_FALSE(files.contains("/data/f0.xy"));  // the oldest went
    // The menu numbers its entries from 1, and the text after the number is the path as it was
    // added.
    EXPECT_EQ(ui->menuRecent->actions().first()->text(), "1. /data/f5.xy");

    // an entry whose file is gone says so and stays
    prompts.asked.clear();
    ui->menuRecent->actions().first()->trigger();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Error");
    EXPECT_EQ(prompts.asked[0].text, "/data/f5.xy does not exist.");
}

TEST_F(WindowTest, ImportTakesTheAcceptedFilesAndTheFirstGoodOneNamesTheWindow) {
    // This name has an accepted ending but no numbers inside, so it passes the test of the file
    // type and fails when it is read. The notes file below is refused by its name; it is not even
    // created on disk.
    const QString bad = tmp.filePath("broken.xy");
    {
        // The inner scope closes the file, so its text is on disk before the window tries to read
        // it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no numbers here\n");
    }
    // A pattern is held beforehand, so the later count of 1 shows that the drop replaced it. Had
    // the new pattern been added, the count would be 2.
    window->importPatterns({kNiOBi2O3Li2CO3});
    ASSERT_EQ(pattern_count(), 1);

    // a document, an unreadable pattern and a readable one dropped together
    const QString notes = tmp.filePath("notes.doc");
    prompts.asked.clear();
    prompts.answers = {QMessageBox::Ok, QMessageBox::Discard};  // the notes, then the unsaved pattern before
    window->onActionFileDropped({notes, bad, kTiO2ZnO});
    // The one box with this title belongs to the notes. The broken file must not add a second one
    // while another file of the same drop can be read.
    EXPECT_EQ(askedWithTitle("Error"), 1);
    EXPECT_EQ(prompts.asked.front().text, notes + " is not a valid file type.");
    // the readable file replaced the patterns held before and names the window
    EXPECT_EQ(pattern_count(), 1);
    EXPECT_EQ(window->windowTitle(), QDir::toNativeSeparators(kTiO2ZnO) + "[*]");
    EXPECT_EQ(window->currentFilePath(), QDir::toNativeSeparators(kTiO2ZnO));
    // The remembered folder is that of the file that was taken, not the temporary folder of the
    // two refused ones.
    EXPECT_EQ(QSettings().value("default_dir").toString(), QFileInfo(kTiO2ZnO).absolutePath());
    EXPECT_TRUE(ui->actionSearch_Match->isEnabled());
    EXPECT_FALSE(window->isProjectSaved());

    // a file that cannot be read leaves the window as it was
    window->importPatterns({bad});
    EXPECT_EQ(window->windowTitle(), QDir::toNativeSeparators(kTiO2ZnO) + "[*]");
}

TEST_F(WindowTest, UnsavedWorkIsOfferedForSavingBeforeItGoes) {
    window->importPatterns({kTiO2ZnO});
    ASSERT_FALSE(window->isProjectSaved());

    // The question is put four times with different outcomes: cancelled, saved without a file
    // name, cancelled on closing, and discarded. Only the last lets the work go.
    prompts.answers = {QMessageBox::Cancel};
    ui->actionNew->trigger();
    EXPECT_EQ(prompts.asked.back().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(window->currentFilePath(), QDir::toNativeSeparators(kTiO2ZnO));

    // No file name is queued, so the file dialog returns nothing and nothing is saved. New has to
    // treat this like Cancel, or choosing Save and then backing out would lose the work.
    prompts.answers = {QMessageBox::Save};  // and then the file dialog is cancelled
    ui->actionNew->trigger();
    EXPECT_EQ(window->currentFilePath(), QDir::toNativeSeparators(kTiO2ZnO));
    EXPECT_TRUE(ui->actionSearch_Match->isEnabled());

    // A QCloseEvent starts out accepted, so the window has to ignore it explicitly in order to
    // stay open.
    QCloseEvent close;
    prompts.answers = {QMessageBox::Cancel};
    window->closeEvent(&close);
    EXPECT_FALSE(close.isAccepted());

    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    EXPECT_TRUE(window->currentFilePath().isEmpty());
    EXPECT_FALSE(ui->actionSearch_Match->isEnabled());
    EXPECT_TRUE(window->isProjectSaved());

    // with nothing to save New asks nothing
    prompts.asked.clear();
    ui->actionNew->trigger();
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(WindowTest, FailedSaveSaysSoAndKeepsTheWorkUnsaved) {
    window->importPatterns({kTiO2ZnO});
    // The folder does not exist, so the file cannot be written. The work may count as saved only
    // after a successful write; clearing the mark earlier would let New or closing drop it without
    // a question.
    EXPECT_FALSE(window->saveProject(tmp.filePath("no/such/folder/p.vlp")));
    EXPECT_EQ(askedWithTitle("Save Project"), 1);
    EXPECT_FALSE(window->isProjectSaved());
}

// Unsaved work shows as the title's modified mark; a save takes it off, and
// an edit after it puts it back and renews the line that said it was saved.
TEST_F(WindowTest, UnsavedWorkMarksTheTitleAndRenewsTheSavedLine) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->saveProject(tmp.filePath("p.vlp")));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->statusText(), "Project saved: p.vlp");

    // Only the signal is sent and no peak is changed. The window takes the signal itself as an
    // edit and does not compare the peaks with the saved ones.
    emit ui->peakListWidget->peaksEdited();
    EXPECT_FALSE(window->isProjectSaved());
    EXPECT_TRUE(window->isWindowModified());
    // The earlier line would now be untrue, so it is replaced by one that still names the file.
    // Both lines show the bare file name without its folder.
    EXPECT_EQ(window->statusText(), "Project changed since it was saved: p.vlp");

    // Reopened, the work is saved again; a new pattern is unsaved work.
    window->loadProject(tmp.filePath("p.vlp"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowTitle(), QDir::toNativeSeparators(tmp.filePath("p.vlp")) + "[*]");
    window->importPatterns({kTiO2ZnO});
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(WindowTest, SaveAfterOpenWritesTheOpenedFile) {
    window->importPatterns({kTiO2ZnO});
    const QString a = tmp.filePath("a.vlp"), b = tmp.filePath("b.vlp");
    // Each queued entry answers one file dialog, so it has to be pushed before the action that
    // opens the dialog.
    prompts.files.push_back({{a}, {}});
    ui->actionSave_Project_As->trigger();
    ASSERT_TRUE(QFileInfo::exists(a));
    prompts.files.push_back({{b}, {}});
    ui->actionSave_Project_As->trigger();
    // The file b was the last one saved. Its time is kept to show that opening a makes a the
    // target of the next save and leaves b alone.
    const QDateTime bTime = QFileInfo(b).lastModified();

    window->loadProject(a);
    EXPECT_EQ(window->windowTitle(), QDir::toNativeSeparators(a) + "[*]");
    // With the file gone from disk, its existence after Save proves that Save wrote to this path
    // and asked for no other.
    QFile::remove(a);
    ui->actionSave_Project->trigger();
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(QFileInfo(b).lastModified(), bTime);
    // the proposed name of Save As is the base name of the opened file
    prompts.fileAsked.clear();
    // No answer is queued, so the dialog ends without a file, but the path it proposed has been
    // recorded. For a proposal ending in a.vlp the base name is "a".
    ui->actionSave_Project_As->trigger();
    ASSERT_FALSE(prompts.fileAsked.empty());
    EXPECT_EQ(QFileInfo(prompts.fileAsked.back().folder).completeBaseName(), "a");
}

TEST_F(WindowTest, DamagedProjectIsRefusedAndChangesNothing) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    // The counts and the title are taken before the attempt and compared afterwards, so a project
    // that was applied in part would be noticed.
    const int peaks = peak_count(), points = corePoints();
    ASSERT_GT(peaks, 0);
    const QString title = window->windowTitle();

    const QString path = tmp.filePath("bad.vlp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The pattern has three x values but two y values, so it must be refused. The results beside
    // it are there to show the order: if they were taken over before the pattern was checked, the
    // results list would no longer be empty at the end.
    f.write(R"({"version": 1, "diffraction_data": {"x": [1, 2, 3], "y": [1, 2]},
                "results": [{"id": "1", "d": [2.0], "intensity": [100]}]})");
    f.close();
    prompts.asked.clear();
    window->loadProject(path);
    ASSERT_EQ(askedWithTitle("Open Project"), 1);
    EXPECT_TRUE(prompts.asked.back().text.startsWith("Invalid project file:\n"));
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(corePoints(), points);
    EXPECT_EQ(peak_count(), peaks);
    // The peaks are held both by the core and by AppState. A refusal has to leave both alone, or
    // they would no longer agree.
    EXPECT_EQ(AppState::observedPeaks().size(), peaks);
    EXPECT_FALSE(ui->resultsWidget->hasResults());
}

TEST_F(WindowTest, OpenedPeaksAreTheCoresPeaks) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    // A copy is needed, because New empties the list in AppState before the comparison takes
    // place.
    const ObservedPeakSet saved = AppState::observedPeaks();
    ASSERT_GT(saved.size(), 0);
    const QString path = tmp.filePath("p.vlp");
    ASSERT_TRUE(window->saveProject(path));
    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    // Once the core holds no peaks, those found after loading can have come from the file alone.
    ASSERT_EQ(peak_count(), 0);

    window->loadProject(path);
    ASSERT_EQ(peak_count(), saved.size());
    // get_peaks writes into a buffer the caller provides, so the vector has to be sized with
    // peak_count() beforehand.
    std::vector<PeakRow> rows(static_cast<size_t>(peak_count()));
    get_peaks(rows.data());
    // The core's angles are compared within a tolerance, while the list in AppState has to come
    // back from the file exactly.
    for (int i = 0; i < saved.size(); ++i) EXPECT_NEAR(rows[size_t(i)].twotheta, saved.twoTheta[i], 1e-4);
    EXPECT_EQ(AppState::observedPeaks().twoTheta, saved.twoTheta);
    EXPECT_EQ(ui->peakListWidget->tableModel()->rowCount(), saved.size());
    EXPECT_TRUE(window->isProjectSaved());
    EXPECT_TRUE(ui->actionSearch_Match->isEnabled());
}

// Returns the project as a JSON object without its "created" entry, which can differ between two
// saves of the same work and would spoil a comparison. A file that cannot be opened or parsed
// gives an empty object.
QJsonObject readProject(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    o.remove("created");
    return o;
}

// The plot holds one card's sticks, each at Bragg's angle for λ.
void expectSticksAt(const XpdViewWidget* plot, const CardType& card, double lambda) {
    // The count is asserted before the first element is read. The lengths below are asserted for
    // the same reason, since the loop uses one index for both lists.
    ASSERT_EQ(plot->cardPatterns().size(), 1);
    const CardPlotData sticks = plot->cardPatterns()[0];
    // Exact equality is meant: the wavelength has to be passed on unchanged, while the angles
    // computed from it get a small tolerance.
    EXPECT_EQ(sticks.wavelength, lambda);
    ASSERT_EQ(sticks.twoTheta.size(), card.dValues().size());
    for (qsizetype i = 0; i < sticks.twoTheta.size(); ++i)
        EXPECT_NEAR(sticks.twoTheta[i], bragg(card.dValues()[i], lambda), 1e-9) << i;
}

// Builds a card with its descriptive fields, scores and scale filled in, so that a field lost on
// saving shows in the round trip. Only the id and the overall score differ between cards. The four
// d values and the four intensities belong together by position.
CardType resultCard(const QString& id, double fom) {
    CardType c;
    c.setId(id);
    c.setName("Zinc oxide");
    c.setMineral("Zincite");
    c.setFormula("Zn O");
    c.setQuality("C");
    c.setRir("5.4");
    c.setSpaceGroup("P 63 m c");
    c.setDValues({2.8143, 2.6033, 2.4759, 1.9111}, 1.540562);
    c.setIntensities({570, 440, 1000, 230});
    c.setFom(fom);
    c.setFomPeakPos(0.7);
    c.setFomIntensity(0.6);
    c.setScale(1.25);
    return c;
}

bool isFifo(const QString& path) {
    // lstat does not follow links, so a link to a FIFO gives false, and so does a path that does
    // not exist. The answer is therefore about the entry with this very name, which shows whether
    // a save has put a regular file in its place.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST_F(WindowTest, ProjectRoundTripKeepsEverythingItHolds) {
    window->importPatterns({kTiO2ZnO});
    // The three steps fill the optional parts of the pattern and the peak list. Without them the
    // two files could agree simply because both lack these parts.
    ui->actionSubtract_Background->trigger();
    ui->actionK_alpha2_Stripping->trigger();
    ui->actionPeak_Search->trigger();
    ASSERT_GT(peak_count(), 0);
    ui->resultsWidget->setResults({resultCard("9008877", 0.8), resultCard("9008878", 0.5)});
    ui->quantWidget->addPhase(resultCard("9008877", 0.8));
    const QString a = tmp.filePath("a.vlp"), b = tmp.filePath("b.vlp");
    ASSERT_TRUE(window->saveProject(a));
    const QJsonObject first = readProject(a);
    const QJsonObject data = first.value("diffraction_data").toObject();
    // These assertions look at the first file alone. They make sure that what the round trip is
    // meant to keep was written at all, with one background value for each x.
    ASSERT_TRUE(data.value("has_back").toBool()) << "the background was not part of the first save";
    ASSERT_TRUE(data.value("back_subtracted").toBool());
    ASSERT_TRUE(data.value("kalpha2_stripped").toBool());
    ASSERT_EQ(data.value("yb").toArray().size(), data.value("x").toArray().size());
    for (const char* key : {"peaks", "results", "phases"}) ASSERT_TRUE(first.contains(key)) << key;

    window->loadProject(a);
    ASSERT_EQ(askedWithTitle("Open Project"), 0);
    // The second file is written from what loading has put into the window, so anything lost on
    // reading or on writing makes it differ from the first.
    ASSERT_TRUE(window->saveProject(b));
    const QJsonObject second = readProject(b);
    // Comparing key by key names the part that differs. The comparison of the whole objects after
    // it also catches a key that exists only in the second file.
    for (const QString& key : first.keys()) EXPECT_EQ(second.value(key), first.value(key)) << key.toStdString();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second.value("diffraction_data").toObject().value("filename").toString(),
              QDir::toNativeSeparators(kTiO2ZnO));
}

TEST_F(WindowTest, OpeningAProjectReplacesTheWholeWork) {
    // A project of peaks and results, but no pattern.
    const QString path = tmp.filePath("nopattern.vlp");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The values fit together: for λ 1.5406 and d 2.8143, λ/2d is 0.2737, which gives 2θ of
        // about 31.77 degrees. There is deliberately no "diffraction_data" and no "phases".
        f.write(R"({"version": 1, "peaks": {"wave": 1.5406, "tth": [31.77, 34.42], "d": [2.8143, 2.6033],
                    "delta_d": [0.01, 0.01], "intensity": [570, 440], "fwhm": [0.1, 0.1]},
                    "results": [{"id": "9008877", "d": [2.8143], "intensity": [100]}]})");
    }
    window->importPatterns({kNiOBi2O3Li2CO3});
    // The window starts with more than the file holds: a pattern, two results and one phase. A
    // loader that merely added or overwrote would leave some of them behind.
    ui->resultsWidget->setResults({resultCard("1", 0.9), resultCard("2", 0.8)});
    ui->quantWidget->addPhase(resultCard("1", 0.9));
    window->loadProject(path);
    EXPECT_EQ(corePoints(), 0) << "the pattern of the window stayed";
    EXPECT_EQ(ui->resultsWidget->allCards().size(), 1);
    EXPECT_TRUE(ui->quantWidget->phases().isEmpty());
    EXPECT_EQ(peak_count(), 2);
    const QString saved = tmp.filePath("saved.vlp");
    ASSERT_TRUE(window->saveProject(saved));
    const QJsonObject o = readProject(saved);
    // Parts the window does not hold are left out of the file altogether and not written as empty
    // entries.
    EXPECT_FALSE(o.contains("diffraction_data"));
    EXPECT_FALSE(o.contains("phases"));
    EXPECT_EQ(o.value("peaks").toObject().value("tth").toArray().size(), 2);

    // A refused project changes nothing.
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    const int points = corePoints(), peaks = peak_count();
    const QString title = window->windowTitle();
    const QString bad = tmp.filePath("bad.vlp");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The lengths agree this time, so the refusal has to come from the wavelength of 0, and
        // the message has to name it.
        f.write(R"({"version": 1, "diffraction_data": {"x": [10, 20], "y": [1, 2], "wave": [0], "ratio": [1]}})");
    }
    prompts.asked.clear();
    window->loadProject(bad);
    ASSERT_EQ(askedWithTitle("Open Project"), 1);
    EXPECT_NE(prompts.asked.back().text.indexOf("wavelength"), -1) << prompts.asked.back().text.toStdString();
    EXPECT_EQ(corePoints(), points);
    EXPECT_EQ(peak_count(), peaks);
    EXPECT_EQ(window->windowTitle(), title);
}

TEST_F(WindowTest, FilesThatAreNoRegularFilesAreNeitherReadNorReplaced) {
    window->importPatterns({kTiO2ZnO});
    const QString title = window->windowTitle();
    const QString fifo = tmp.filePath("fifo.vlp"), link = tmp.filePath("link.vlp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link is an entry of another type that leads to the same FIFO. The check has to look at
    // what the path finally leads to, or the link would get round it.
    ASSERT_TRUE(QFile::link(fifo, link));

    // Opening a FIFO as a project or as a pattern (it would block for ever).
    for (const QString& path : {fifo, link}) {
        // The record is cleared on each pass, so the count of one belongs to this path and does
        // not add up over the loop.
        prompts.asked.clear();
        window->loadProject(path);
        ASSERT_EQ(askedWithTitle("Open Project"), 1);
        EXPECT_TRUE(prompts.asked.back().text.endsWith(" is not a regular file")) << prompts.asked.back().text.toStdString();
    }
    prompts.asked.clear();
    window->importPatterns({fifo});
    ASSERT_EQ(askedWithTitle("Error"), 1);
    EXPECT_NE(prompts.asked.back().text.indexOf("is not a regular file"), -1);
    EXPECT_EQ(window->windowTitle(), title);

    // Saving onto it, directly or through a link, is refused and leaves it.
    for (const QString& path : {fifo, link}) {
        prompts.asked.clear();
        // Opening a FIFO for writing can block too, and renaming a finished file over it would
        // replace it. The refusal therefore has to come before either happens, which the checks
        // after the loop confirm.
        EXPECT_FALSE(window->saveProject(path));
        ASSERT_EQ(askedWithTitle("Save Project"), 1);
        EXPECT_NE(prompts.asked.back().text.indexOf("is not a regular file"), -1) << prompts.asked.back().text.toStdString();
    }
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // The exports too.
    prompts.asked.clear();
    // Each export takes one queued file name and must give one message, which makes the two boxes
    // counted below.
    prompts.files.push_back({{fifo}, {}});
    ui->actionExport_Diffraction_Pattern->trigger();
    prompts.files.push_back({{fifo}, {}});
    ui->actionSave_Peaks->trigger();
    EXPECT_EQ(prompts.asked.size(), 2u);
    for (const auto& q : prompts.asked) EXPECT_NE(q.text.indexOf("is not a regular file"), -1) << q.text.toStdString();
    EXPECT_TRUE(isFifo(fifo));

    // A link to a regular project file is kept, and the file it names written.
    const QString real = tmp.filePath("real.vlp"), toReal = tmp.filePath("toreal.vlp");
    ASSERT_TRUE(window->saveProject(real));
    ASSERT_TRUE(QFile::link(real, toReal));
    // Renaming a new file onto the link would turn the link into a regular file and leave its
    // target with the old contents. The save therefore has to write to the file the link names.
    ASSERT_TRUE(window->saveProject(toReal));
    EXPECT_TRUE(QFileInfo(toReal).isSymLink());
    EXPECT_TRUE(readProject(real).contains("diffraction_data"));
}

TEST_F(WindowTest, PeakDeletionPassesOnlyRowsOfTheCoresList) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    const int n = peak_count();
    // At least three peaks are needed, because row 2 of the old list is read below.
    ASSERT_GT(n, 2);
    std::vector<PeakRow> before(static_cast<size_t>(n));
    get_peaks(before.data());
    // Row 1 is named twice, and n + 3 and -1 lie outside the list. Only one peak may go: deleting
    // for the duplicate as well would leave n - 2, and passing on the other two would hand the
    // core rows it does not have.
    emit ui->xpdWidget->deleteSelectedPeaksSignal({1, n + 3, 1, -1});
    ASSERT_EQ(peak_count(), n - 1);
    std::vector<PeakRow> after(static_cast<size_t>(n - 1));
    get_peaks(after.data());
    // With row 1 gone, the former row 2 moves up into its place, which shows that the right peak
    // was removed and the order kept.
    EXPECT_FLOAT_EQ(after[1].twotheta, before[2].twotheta);
    EXPECT_EQ(ui->peakListWidget->tableModel()->rowCount(), n - 1);
    EXPECT_EQ(AppState::observedPeaks().size(), n - 1);
}

TEST_F(WindowTest, CoreMessagesBecomeBoxesWithTheirAnswers) {
    // The table holds the functions through which the core reaches the window. They are called
    // directly here, so no computation has to be brought to the point of sending a message.
    const VelmoCallbacks& cb = bridge::callbacks();
    struct Case {
        int kind;
        QMessageBox::StandardButton press;
        int answer;
        bool shown;
    };
    // The number given back depends on the kind as well as on the button: OK answers 0 for kind 1
    // but 1 for kind 2, and kind 4 answers 1 for Yes where kind 5 answers 2 for No. Kinds 0 and 6
    // show no box and still have to answer 0.
    const Case cases[] = {{1, QMessageBox::Ok, 0, true},      {2, QMessageBox::Ok, 1, true},
                          {3, QMessageBox::Cancel, 2, true},  {4, QMessageBox::Yes, 1, true},
                          {5, QMessageBox::No, 2, true},      {7, QMessageBox::Ok, 0, true},
                          {9, QMessageBox::Ok, 0, true},      {0, QMessageBox::Ok, 0, false},
                          {6, QMessageBox::Ok, 0, false}};
    for (const Case& c : cases) {
        prompts.asked.clear();
        prompts.answers = {c.press};
        // The start value is none of the expected answers, so a callback that forgets to write its
        // answer is noticed, above all for the kinds without a box.
        int32_t answer = -1;
        // The two escaped bytes are "é" in UTF-8. Read in another encoding, the title would come
        // out as two wrong characters and fail the comparison below.
        cb.guiMessageBox("T\xc3\xa9tle", "text", c.kind, &answer);
        EXPECT_EQ(answer, c.answer) << "kind " << c.kind;
        EXPECT_EQ(prompts.asked.size(), c.shown ? 1u : 0u) << "kind " << c.kind;
        if (c.shown) { EXPECT_EQ(prompts.asked[0].title, QString::fromUtf8("T\xc3\xa9tle")); }
        prompts.answers.clear();
    }
    cb.guiSetStatusText("Number of peaks: 12");
    EXPECT_EQ(window->statusText(), "Number of peaks: 12");
}

TEST_F(WindowTest, RejectedWavelengthDialogNeverGivesTheCoreZero) {
    // an XY file names no wavelength: the rejected dialog gives Cu Kα1
    const QString xy = tmp.filePath("scan.xy");
    QFile f(xy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes 400 points from 20 to 39.95 degrees in steps of 0.05, with intensities that run from
    // 100 to 106 and begin again.
    for (int i = 0; i < 400; ++i) f.write(QByteArray::number(20 + 0.05 * i) + " " + QByteArray::number(100 + i % 7) + "\n");
    f.close();
    window->importPatterns({xy});
    // Rejecting the dialog does not stop the import; the pattern comes in with the default
    // wavelength.
    ASSERT_EQ(window->currentFilePath(), QDir::toNativeSeparators(xy));
    ASSERT_EQ(pattern_count(), 1);
    EXPECT_NEAR(pattern_wavelength(nullptr), 1.5406, 1e-4);  // Cu Kα1
}

TEST_F(WindowTest, RecalculationWithoutPeaksKeepsTheCardsUnscored) {
    CardType c;
    c.setId("42");
    c.setDValues({3.0, 2.0}, 1.54056);
    c.setIntensities({100, 50});
    // The card starts with a score, so the later check shows that recalculation took it away and
    // that it was not missing from the start.
    c.setFom(0.9);
    c.setScale(3);
    ui->resultsWidget->setResults({c});
    AppState::observedPeaks().clear();
    window->recalculateFoms(QString());
    // The card has to stay in the list. Having nothing to compare it with removes its score but is
    // no reason to drop the result.
    ASSERT_EQ(ui->resultsWidget->allCards().size(), 1);
    EXPECT_FALSE(ui->resultsWidget->allCards()[0].isFomCalculated());
    EXPECT_TRUE(window->statusText().contains("No observed peaks left"));
}

// The card sticks are placed at the 2θ of the core's pattern's wavelength,
// which the plot has from the pattern's curve; without a pattern, Cu Kα1.
TEST_F(WindowTest, CardSticksSitAtTheTwoThetaOfThePatternsWavelength) {
    const std::vector<float> x = {10.0f, 10.02f, 10.04f}, y = {100.0f, 120.0f, 90.0f};
    const float wave[] = {0.7093f}, ratio[] = {1.0f};
    int32_t status = 0;
    // The pattern goes straight into the core, past the import and its dialogs, so the plot can
    // learn the wavelength only from the core's pattern. Each array is passed with its length: 3
    // for x and y, 1 for the wavelength and its ratio.
    set_dataset_from_arrays(x.data(), 3, y.data(), 3, nullptr, 0, 0, 0, 0, 0.02f, wave, 1, ratio, 1, 0, "mo.xy", 5,
                            &status);
    ASSERT_EQ(status, 0);
    // The wavelength was given as a float, and widening it keeps its rounding. The literal 0.7093
    // as a double is a slightly different number and would not compare equal.
    EXPECT_EQ(ui->xpdWidget->wavelength(), double(0.7093f));

    const CardType zincite = resultCard("9008877", 0.8);  // lines given at Cu Kα1
    // The cards are plotted anew on each call, so the sticks checked are those computed for the
    // wavelength in force at that moment.
    auto sticksAt = [&](double lambda) {
        window->plotSelectedCards({zincite});
        expectSticksAt(ui->xpdWidget, zincite, lambda);
    };
    sticksAt(double(0.7093f));
    // A figure worked out independently of bragg(): 0.7093 / (2 × 2.8143) is 0.1260, whose arcsine
    // is 7.2395 degrees, and twice that is 14.479.
    EXPECT_NEAR(ui->xpdWidget->cardPatterns()[0].twoTheta[0], 14.4790, 1e-4);  // d 2.8143 Å with Mo Kα1

    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    ASSERT_EQ(corePoints(), 0);
    EXPECT_EQ(ui->xpdWidget->wavelength(), 1.54056);
    sticksAt(1.54056);
}

// An import replaces the pattern and its peaks: on each road that imports
// (the action, a drop, a recent file) unsaved work is asked about first.
// What stays of the earlier work (the card sticks, an accepted card's ticks,
// the card page) is then shown at the new pattern's wavelength, and the
// status line names the pattern.
TEST_F(WindowTest, AnImportAsksFirstAndShowsWhatStaysAtTheNewWavelength) {
    useSampleDatabase();
    const QString cobalt = tmp.filePath("cobalt.xy");
    ASSERT_TRUE(writeScan(cobalt, 20, 3000, 40, 900, 0.1));
    // The runner takes the place of showing the dialog and stays in force until another is set. It
    // is therefore set back to rejecting right after this import, or the next pattern would be
    // given the cobalt wavelength too.
    WaveDialog::setRunner([](WaveDialog& d) {
        d.wavelengthsWidget()->setWaveIndex(3);  // Co Kα1
        d.done(QDialog::Accepted);
        return d.result();
    });
    importThroughAction(cobalt);
    WaveDialog::setRunner([](WaveDialog&) { return int(QDialog::Rejected); });
    ASSERT_EQ(window->currentFilePath(), QDir::toNativeSeparators(cobalt));
    // The value is read from the plot and not written as a literal, because the cancelled imports
    // below have to leave it exactly equal.
    const double co = ui->xpdWidget->wavelength();
    ASSERT_NEAR(co, 1.789, 1e-3);
    EXPECT_EQ(window->statusText(), "Pattern loaded: cobalt.xy");

    CardType zincite = resultCard("9008877", 0.8);
    zincite.setDValues(zincite.dValues(), co);  // as a search at this pattern gives it
    // Three kinds of display are filled here: selecting the card gives sticks, page and
    // comparison, and the added phase gives ticks. Each depends on the wavelength and has to
    // follow the next import.
    ui->resultsWidget->setResults({zincite});
    ui->resultsWidget->selectCardById("9008877");  // its sticks, its page, its comparison
    ui->xpdWidget->addPhaseReflections(zincite, Qt::red);
    ASSERT_EQ(ui->xpdWidget->cardPatterns().size(), 1);
    EXPECT_TRUE(ui->cardBrowser->toPlainText().contains(numbertext::fixed(co, 5)));
    ASSERT_FALSE(window->isProjectSaved());

    // Cancel on each road: the work stays, and no file is asked for.
    window->addRecentFile(kTiO2ZnO, "Data");
    // The entry is found by the path kept in its data, since its text also carries a running
    // number. The assertion after the loop makes the pointer fit for use in the roads below.
    QAction* recent = nullptr;
    for (QAction* a : ui->menuRecent->actions())
        if (a->data().toString() == kTiO2ZnO) recent = a;
    ASSERT_NE(recent, nullptr);
    const std::function<void()> roads[] = {
        [&] { ui->actionImportDiffractionPattern->trigger(); },
        [&] { window->onActionFileDropped({kTiO2ZnO}); },
        [&] { recent->trigger(); },
    };
    for (const auto& road : roads) {
        prompts.asked.clear();
        prompts.fileAsked.clear();
        prompts.answers = {QMessageBox::Cancel};
        road();
        ASSERT_EQ(askedWithTitle("Import Diffraction Pattern"), 1);
        EXPECT_EQ(prompts.asked.back().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // The question has to come before the file dialog. Asked the other way round, the user
        // would pick a file only to cancel afterwards.
        EXPECT_TRUE(prompts.fileAsked.empty());
        EXPECT_EQ(window->currentFilePath(), QDir::toNativeSeparators(cobalt));
        EXPECT_EQ(ui->xpdWidget->wavelength(), co);
    }

    // Discarded, the copper pattern comes in; the sticks, the ticks and the
    // page stand at Bragg's angles for its wavelength.
    prompts.answers = {QMessageBox::Discard};
    importThroughAction(kTiO2ZnO);
    ASSERT_EQ(window->currentFilePath(), QDir::toNativeSeparators(kTiO2ZnO));
    EXPECT_EQ(window->statusText(), "Pattern loaded: " + QFileInfo(kTiO2ZnO).fileName());
    // The same d value moves with the wavelength: d 2.8143 stands at about 37.06 degrees for
    // cobalt and at about 31.77 for copper. Sticks left at their old place would be far outside
    // the tolerances below.
    const double cu = ui->xpdWidget->wavelength();
    ASSERT_NEAR(cu, 1.5406, 1e-3);
    expectSticksAt(ui->xpdWidget, zincite, cu);
    ASSERT_EQ(ui->xpdWidget->cardGraphs().size(), 1);  // drawn so
    // The stored sticks may be right while the drawn curve is still the old one, so the first
    // point of the graph itself is checked as well.
    EXPECT_NEAR(ui->xpdWidget->cardGraphs()[0]->data()->at(0)->key, bragg(zincite.dValues()[0], cu), 1e-6);
    expectTicksAt(ui->xpdWidget, zincite, cu, 1e-3);
    EXPECT_TRUE(ui->cardBrowser->toPlainText().contains(numbertext::fixed(cu, 5)));
    // The comparison lists the card's lines at their new 2θ, beside no peak
    // of the earlier pattern.
    const QAbstractItemModel* compare = ui->peakCompareWidget->model();
    // The column is looked up by its heading, which carries the card's id. It stays -1 if the card
    // is not listed, and the assertion then stops the test before the column is used.
    int column = -1;
    for (int c = 0; c < compare->columnCount(); ++c)
        if (compare->headerData(c, Qt::Horizontal).toString() == "2θ [9008877]") column = c;
    ASSERT_GE(column, 0);
    QList<double> listed;
    for (int r = 0; r < compare->rowCount(); ++r) {
        double v = 0;
        // cellNumber tells by its result whether a cell holds a number. The card's column gives
        // the lines collected here, while column 0 has to stay without numbers, because the new
        // pattern has not been searched for peaks.
        if (ui->peakCompareWidget->cellNumber(r, column, &v)) listed.append(v);
        EXPECT_FALSE(ui->peakCompareWidget->cellNumber(r, 0, &v)) << "row " << r << " holds an earlier peak";
    }
    ASSERT_EQ(listed.size(), zincite.dValues().size());
    for (qsizetype i = 0; i < listed.size(); ++i) EXPECT_NEAR(listed[i], bragg(zincite.dValues()[i], cu), 1e-6) << i;

    // New ends the card page with the rest: no card's id stays its title.
    ASSERT_EQ(ui->dockWidgetCard->windowTitle(), "9008877");
    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    EXPECT_EQ(ui->dockWidgetCard->windowTitle(), "Card");
    EXPECT_TRUE(ui->cardBrowser->toPlainText().isEmpty());
}

// Restore Defaults refills the style dialog's working lists and leaves the
// plot alone; OK after Apply keeps the pattern's pen in the settings.
TEST_F(WindowTest, PlotStyleDefaultsAndKeptStyles) {
    window->importPatterns({kTiO2ZnO});
    // The dialog stays open after the action returns, so it can be found among the window's
    // children and its lists changed directly.
    ui->actionPlot_Style->trigger();
    auto* dialog = window->findChild<PlotStyleDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_GE(dialog->observedCount(), 1);
    const QPen odd(QColor(1, 2, 3), 3);
    // This changes the dialog's working list alone. The plot must not see the pen before Apply or
    // OK.
    dialog->observedPens[0] = odd;
    // Sending the signal with a button's value stands for pressing that button.
    emit dialog->dialogClosed(QDialogButtonBox::RestoreDefaults);
    const PlotSeries& observed = ui->xpdWidget->observed(0);
    EXPECT_EQ(dialog->observedPens[0].color(), observed.defaultPen(0).color());
    // The odd pen was never applied, so the plot must not show it, whether or not the defaults
    // have just been restored.
    EXPECT_NE(observed.pen().color(), odd.color());

    dialog->observedPens[0] = odd;
    // The flag marks this entry as edited, as a change made in the dialog would, before Apply
    // hands the list to the plot.
    dialog->observedChanged[0] = true;
    emit dialog->dialogClosed(QDialogButtonBox::Apply);
    EXPECT_EQ(ui->xpdWidget->observed(0).pen().color(), odd.color());
    // By now Apply has already given the pen to the plot. OK must still store it, even though
    // nothing has changed since then.
    emit dialog->dialogClosed(QDialogButtonBox::Ok);
    // The series itself supplies the settings key for its pen, so the test looks where the series
    // would look and does not repeat the key as text.
    const QVariant kept = QSettings().value(observed.settingsKey("pen", 0));
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(PlotSeries::penFromVariant(kept).color(), odd.color());
}

}  // namespace
}  // namespace testwindow
