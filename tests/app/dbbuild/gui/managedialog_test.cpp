// The manage-databases dialog on real database files: registering, the
// database in use, renaming, removing with and without the files, building
// from a CIF folder with its progress dialog and Cancel, and the catalogue
// kept in the settings.
#include "app/dbbuild/createdatabasedialog.hpp"
#include "tests/app/rawfilename.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/managedatabasesdialog.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "tests/app/dbbuild/cardimage.hpp"
#include "tests/app/dbfiles/databasesets.hpp"
#include "tests/app/gui_test_environment.hpp"
#include "tests/app/plantedfiles.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

const QStringList suffixes = {".sq", ".sq.info", ".sq.infostat", ".sq.search"};

// A small PDF-2 database of `cards` cards at base path.
void makePdf2Database(const QString& base, int cards) {
    QByteArray data;
    for (int i = 1; i <= cards; ++i) {
        const QByteArray id = QByteArray::number(10000 + i).rightJustified(6, '0');
        data += rec(id.constData(), '7', {{1, "Si"}}) + rec(id.constData(), 'I', {{1, " 3.1355"}, {8, "100"}});
    }
    QFile f(base + ".dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    ASSERT_TRUE(buildPdf2Database(base, base + ".dat", {}));
}

bool allFilesExist(const QString& base) {
    for (const QString& s : suffixes)
        if (!QFile::exists(base + s)) return false;
    return true;
}

bool anyFileExists(const QString& base) {
    for (const QString& s : suffixes)
        if (QFile::exists(base + s)) return true;
    return false;
}

// Copies the first `n` CIF files of the shared sample folder into `folder`.
void copySampleCifs(const QString& folder, int n) {
    QDir().mkpath(folder);
    const QDir samples(VELMO_SOURCE_DIR "/samples/cif");
    const QStringList files = samples.entryList({"*.cif"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), n);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(QFile::copy(samples.filePath(files[i]), folder + "/" + files[i]));
}

// Types a path into the selector of that name.
void setField(QWidget& dialog, const char* selector, const QString& path) {
    dialog.findChild<QWidget*>(selector)->findChild<QLineEdit*>()->setText(path);
}

class ManageDialog : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        AppState::closeCurrentDatabase();
        AppState::databases().clear();
        ManageDatabasesDialog::setDataFolder(VELMO_DATA_DIR "/");
    }
    void TearDown() override {
        ManageDatabasesDialog::setCreateDialogRunner({});
        prompts::setCheckedMessageHandler({});
        AppState::closeCurrentDatabase();
        AppState::databases().clear();
    }

    QTableWidget* table() { return dialog.findChild<QTableWidget*>("tableWidget"); }
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    QCheckBox* useBox(int row) { return table()->cellWidget(row, 0)->findChild<QCheckBox*>(); }
    void click(const char* button) { dialog.findChild<QPushButton*>(button)->click(); }
    void select(int row) { table()->setCurrentCell(row, 1); }

    // Registers base.sq through Add under the proposed name.
    void add(const QString& base) {
        rec().chooseFiles({base + ".sq"});
        prompts::setTextHandler([](const QString&, const QString&, QString*) { return true; });
        click("addButton");
        prompts::setTextHandler({});
        resetPrompts();
    }

    // Runs Create with the dialog filled in by `fill` and accepted.
    void create(const std::function<void(CreateDatabaseDialog&)>& fill) {
        ManageDatabasesDialog::setCreateDialogRunner([&](CreateDatabaseDialog& d) {
            fill(d);
            d.accept();
            return d.result();
        });
        click("createButton");
    }
    // Creates the database "ref" in folder from two sample CIFs copied to
    // cifFolder; whether all its files are there.
    bool createSampleRef(const QString& cifFolder, const QString& folder) {
        copySampleCifs(cifFolder, 2);
        create([&](CreateDatabaseDialog& d) { fillCif(d, cifFolder, folder, "ref"); });
        return allFilesExist(folder + "/ref");
    }
    static void fillCif(CreateDatabaseDialog& d, const QString& cifFolder, const QString& folder, const QString& name) {
        d.findChild<QGroupBox*>("checkUser")->setChecked(true);
        setField(d, "userFolderSelector", cifFolder);
        d.findChild<QCheckBox*>("checkAutoName")->setChecked(false);
        d.findChild<QLineEdit*>("nameLineEdit")->setText(name);
        d.findChild<QCheckBox*>("checkAutoDir")->setChecked(false);
        setField(d, "folderSelector", folder);
    }

    PromptRecorder& rec() { return *recorder_; }
    // Forgets what was asked and queued; the handlers are installed anew.
    void resetPrompts() {
        recorder_.reset();
        recorder_.emplace();
    }

    QTemporaryDir dir;
    std::optional<PromptRecorder> recorder_{std::in_place};
    ManageDatabasesDialog dialog;
};

TEST_F(ManageDialog, AddRegistersCompleteDatabasesOnly) {
    const QString first = dir.filePath("COD");
    const QString second = dir.filePath("other");
    makePdf2Database(first, 2);
    makePdf2Database(second, 3);

    // A file without the .sq suffix names no database.
    rec().chooseFiles({first + ".dat"});
    click("addButton");
    ASSERT_EQ(rec().asked.size(), 1u);
    EXPECT_TRUE(rec().asked[0].text.contains("is not a Velmo database file")) << rec().asked[0].text.toStdString();
    // A database lacking a companion file is refused with that file named.
    QFile::rename(second + ".sq.search", second + ".sq.search.gone");
    rec().chooseFiles({second + ".sq"});
    click("addButton");
    ASSERT_EQ(rec().asked.size(), 2u);
    EXPECT_EQ(rec().asked[1].title, "Missing Files");
    EXPECT_EQ(rec().asked[1].text, "The following companion files are missing:\n" + second + ".sq.search");
    EXPECT_EQ(table()->rowCount(), 0);
    QFile::rename(second + ".sq.search.gone", second + ".sq.search");

    // The name proposed is the file name without its suffix; the first
    // database added is the one in use.
    QString proposed;
    rec().chooseFiles({first + ".sq"});
    prompts::setTextHandler([&](const QString& title, const QString&, QString* value) {
        EXPECT_EQ(title, "Add Database");
        proposed = *value;
        return true;
    });
    click("addButton");
    EXPECT_EQ(proposed, "COD");
    resetPrompts();
    rec().texts.push_back("  Second  ");
    rec().chooseFiles({second + ".sq"});
    click("addButton");
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(cell(1, 1), "Second");
    EXPECT_EQ(cell(0, 2), "2");
    EXPECT_EQ(cell(1, 2), "3");
    EXPECT_EQ(cell(0, 3), "PDF2");
    EXPECT_EQ(cell(0, 4), QDir::toNativeSeparators(dir.path()));
    EXPECT_TRUE(useBox(0)->isChecked());
    EXPECT_FALSE(useBox(1)->isChecked());

    // The catalogue is in the settings at once and survives a restart.
    const QList<DatabaseEntry> loaded = loadDatabaseList();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(loaded[0].inUse);
    EXPECT_EQ(loaded[0].basePath, first);
    EXPECT_EQ(loaded[1].name, "Second");
    EXPECT_EQ(loaded[1].cardCount, 3);
    ManageDatabasesDialog again;
    again.setDatabases(loaded);
    EXPECT_EQ(again.findChild<QTableWidget*>("tableWidget")->rowCount(), 2);
    EXPECT_EQ(again.databases()[1].contentType, "PDF2");
}

TEST_F(ManageDialog, InUseMarkMovesButCannotBeSwitchedOff) {
    dialog.setDatabases({{true, "a", -1, {}, dir.filePath("a")}, {false, "b", -1, {}, dir.filePath("b")}});
    useBox(1)->setChecked(true);
    EXPECT_FALSE(useBox(0)->isChecked());
    EXPECT_FALSE(dialog.databases()[0].inUse);
    EXPECT_TRUE(dialog.databases()[1].inUse);
    useBox(1)->setChecked(false);
    EXPECT_TRUE(useBox(1)->isChecked());
    EXPECT_TRUE(dialog.databases()[1].inUse);
}

TEST_F(ManageDialog, EntriesWithMissingFilesSaySo) {
    dialog.setDatabases({{true, "gone", -1, {}, dir.filePath("gone")}});
    EXPECT_EQ(cell(0, 2), "-1");
    EXPECT_EQ(cell(0, 3), "files missing");
    EXPECT_TRUE(table()->item(0, 3)->toolTip().contains(dir.filePath("gone.sq")));
    // Reading the entry back after a restart probes the files without
    // making any.
    saveDatabaseList(dialog.databases());
    const QList<DatabaseEntry> loaded = loadDatabaseList();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].cardCount, -1);
    EXPECT_TRUE(loaded[0].contentType.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ManageDialog, RenameStoresTrimmedNamesOnly) {
    dialog.setDatabases({{true, "a", -1, {}, dir.filePath("a")}});
    EXPECT_FALSE(dialog.findChild<QPushButton*>("renameButton")->isEnabled());
    select(0);
    EXPECT_TRUE(dialog.findChild<QPushButton*>("renameButton")->isEnabled());
    for (const char* unchanged : {"   ", "a"}) {
        rec().texts.push_back(unchanged);
        click("renameButton");
        EXPECT_EQ(cell(0, 1), "a");
    }
    EXPECT_EQ(QSettings().value("databases/count", 0).toInt(), 0);  // nothing was saved
    rec().texts.push_back("  New name ");
    click("renameButton");
    EXPECT_EQ(cell(0, 1), "New name");
    EXPECT_EQ(QSettings().value("databases/0/name").toString(), "New name");
}

TEST_F(ManageDialog, DeletingTheOpenDatabaseClosesItBeforeItsFilesGo) {
    const QString a = dir.filePath("a");
    const QString b = dir.filePath("b");
    const QString c = dir.filePath("c");
    makePdf2Database(a, 1);
    makePdf2Database(b, 1);
    makePdf2Database(c, 1);
    add(a);
    add(b);
    add(c);
    AppState::setDatabases(dialog.databases());
    ASSERT_EQ(AppState::currentDatabasePath(), a);
    ASSERT_TRUE(AppState::dbManager().isOpen());

    // Cancel removes nothing.
    select(0);
    rec().answers.push_back(QMessageBox::Cancel);
    click("deleteButton");
    EXPECT_EQ(table()->rowCount(), 3);
    ASSERT_EQ(rec().asked.size(), 1u);
    EXPECT_EQ(rec().asked[0].text, "Remove <b>a</b> from the database list?");
    EXPECT_EQ(rec().asked[0].defaultButton, QMessageBox::Cancel);

    // Yes with the check box ticked (its default): the entry in use goes,
    // its database is closed and its four files are removed; the first
    // remaining entry becomes the one in use.
    QString checkBoxText;
    prompts::setCheckedMessageHandler([&](const prompts::Question&, const QString& text, bool* checked) {
        checkBoxText = text;
        EXPECT_TRUE(*checked);
        return QMessageBox::Yes;
    });
    select(0);
    click("deleteButton");
    EXPECT_EQ(checkBoxText, "Also delete database files from disk (.sq, .sq.info, .sq.infostat, .sq.search)");
    EXPECT_TRUE(AppState::currentDatabasePath().isEmpty());
    EXPECT_FALSE(AppState::dbManager().isOpen());
    EXPECT_FALSE(anyFileExists(a));
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(cell(0, 1), "b");
    EXPECT_TRUE(dialog.databases()[0].inUse);
    EXPECT_EQ(QSettings().value("databases/count").toInt(), 2);

    // Unticked: the entry goes, the files stay.
    prompts::setCheckedMessageHandler([](const prompts::Question&, const QString&, bool* checked) {
        *checked = false;
        return QMessageBox::Yes;
    });
    select(1);
    click("deleteButton");
    EXPECT_TRUE(allFilesExist(c));
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(loadDatabaseList().size(), 1);

    // Removing the last entry leaves none in use; with no row chosen Delete
    // only says so.
    select(0);
    click("deleteButton");
    EXPECT_TRUE(dialog.databases().isEmpty());
    prompts::setCheckedMessageHandler({});
    resetPrompts();
    dialog.onDeleteClicked();
    ASSERT_EQ(rec().asked.size(), 1u);
    EXPECT_EQ(rec().asked[0].title, "No Selection");
}

TEST_F(ManageDialog, CreateFromCifFolderCancelKeepsTheOldDatabaseSearchable) {
    const QString out = dir.filePath("out");
    const QString base = out + "/mine";
    create([&](CreateDatabaseDialog& d) { fillCif(d, VELMO_SOURCE_DIR "/tests/data/dbbuild", out, "mine"); });
    ASSERT_EQ(rec().asked.size(), 1u);  // the summary of the build
    EXPECT_EQ(rec().asked[0].title, "Database Created");
    EXPECT_EQ(rec().asked[0].text, "4 of 4 CIF files gave cards; 0 refused.");
    EXPECT_TRUE(rec().asked[0].details.isEmpty());
    resetPrompts();
    ASSERT_EQ(dialog.databases().size(), 1);
    EXPECT_EQ(dialog.databases()[0].cardCount, 4);
    EXPECT_EQ(dialog.databases()[0].contentType, "COD");
    EXPECT_TRUE(dialog.databases()[0].inUse);
    AppState::setDatabases(dialog.databases());
    ASSERT_EQ(AppState::currentDatabasePath(), base);

    // Build again under the same name from a larger folder; Cancel is
    // pressed once three cards are done.
    const QString cifs = dir.filePath("cifs");
    copySampleCifs(cifs, 8);
    QStringList labels;
    bool shown = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* progress = dialog.findChild<QProgressDialog*>();
        if (!progress || !progress->isVisible()) return;
        shown = true;
        EXPECT_EQ(progress->windowTitle(), "Creating Database");
        if (labels.isEmpty() || labels.last() != progress->labelText()) labels << progress->labelText();
        if (progress->labelText().startsWith("3 cards processed"))
            progress->findChild<QPushButton*>()->click();
    });
    watcher.start(0);
    rec().answers.push_back(QMessageBox::Yes);  // replace the existing database
    create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, "mine"); });
    watcher.stop();

    ASSERT_EQ(rec().asked.size(), 1u);  // the replace question, no error after Cancel
    EXPECT_EQ(rec().asked[0].title, "Replace Database");
    EXPECT_TRUE(shown);
    EXPECT_EQ(labels, QStringList({"Building CIF database, please wait\u2026",
                                   "1 cards processed (0 errors)\u2026\n1 of 8 files",
                                   "2 cards processed (0 errors)\u2026\n2 of 8 files",
                                   "3 cards processed (0 errors)\u2026\n3 of 8 files"}));
    // The old database is still the one on disk, and still open.
    EXPECT_EQ(readDatabaseCardCount(base), 4);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 4) << QDir(out).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_EQ(AppState::currentDatabasePath(), base);
    int count = 0;
    QString type;
    AppState::dbManager().readDatabaseInfo(AppState::dbManager().mainConnection(), count, type);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(dialog.databases().size(), 1);

    // Answering No to the replace question builds nothing.
    resetPrompts();
    rec().answers.push_back(QMessageBox::No);
    create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, "mine"); });
    EXPECT_EQ(readDatabaseCardCount(base), 4);

    // A build run to its end replaces it; the entry is kept, not doubled,
    // and the database in use is open again on the new files.
    resetPrompts();
    rec().answers.push_back(QMessageBox::Yes);
    create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, "mine"); });
    ASSERT_EQ(rec().asked.size(), 2u);  // the replace question and the summary
    // Bi2O3's card has its lines from its 500 reflections of lowest angle, and says so.
    EXPECT_EQ(rec().asked[1].text.toStdString(),
              "8 of 8 CIF files gave cards; 0 refused.\n1 file gave cards with warnings.\n"
              "The details name each file and the reason.");
    EXPECT_EQ(readDatabaseCardCount(base), 8);
    ASSERT_EQ(dialog.databases().size(), 1);
    EXPECT_EQ(dialog.databases()[0].cardCount, 8);
    EXPECT_EQ(AppState::currentDatabasePath(), base);
    EXPECT_EQ(loadDatabaseList()[0].cardCount, 8);
}

// A build that refuses some files ends with a box that counts them and
// gives each file's reason behind its details; the progress dialog counts
// the files done of those the folder holds.
TEST_F(ManageDialog, CreateFromCifFolderReportsRefusedFilesAndSeveralStructures) {
    const QString cifs = dir.filePath("cifs");
    QDir().mkpath(cifs);
    const QString samples = VELMO_SOURCE_DIR "/samples/cif/";
    ASSERT_TRUE(QFile::copy(samples + "NaCl_halite_9008678.cif", cifs + "/NaCl_halite_9008678.cif"));
    ASSERT_TRUE(QFile::copy(samples + "Si_silicon_9008566.cif", cifs + "/Si_silicon_9008566.cif"));
    QFile broken(cifs + "/broken.cif");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("data_x\n_cell_length_a 'no'\nloop_\n");
    broken.close();
    QByteArray two;
    for (const char* name : {"Al2O3_corundum_1010914.cif", "Al_aluminum_9008460.cif"}) {
        QFile f(samples + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        two += f.readAll() + "\n";
    }
    QFile twoFile(cifs + "/two.cif");
    ASSERT_TRUE(twoFile.open(QIODevice::WriteOnly));
    twoFile.write(two);
    twoFile.close();

    QString lastLabel;
    int maximum = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* progress = dialog.findChild<QProgressDialog*>();
        if (!progress || !progress->isVisible()) return;
        lastLabel = progress->labelText();
        maximum = progress->maximum();
    });
    watcher.start(0);
    const QString out = dir.filePath("out");
    create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, "mixed"); });
    watcher.stop();

    EXPECT_EQ(maximum, 4);
    EXPECT_TRUE(lastLabel.endsWith(" of 4 files")) << lastLabel.toStdString();
    ASSERT_EQ(dialog.databases().size(), 1);
    EXPECT_EQ(dialog.databases()[0].cardCount, 3);
    ASSERT_EQ(rec().asked.size(), 1u);
    const prompts::Question& summary = rec().asked[0];
    EXPECT_EQ(summary.title, "Database Created");
    EXPECT_EQ(summary.icon, QMessageBox::Warning);
    EXPECT_EQ(summary.text, "3 of 4 CIF files gave cards; 1 refused.\n"
                            "1 file held several crystal structures; the first of each was taken.\n"
                            "The details name each file and the reason.");
    const QStringList details = summary.details.split('\n');
    ASSERT_EQ(details.size(), 5) << summary.details.toStdString();
    EXPECT_EQ(details[0], "Refused files:");
    EXPECT_TRUE(details[1].startsWith(cifs + "/broken.cif: ")) << details[1].toStdString();
    EXPECT_GT(details[1].size(), (cifs + "/broken.cif: ").size());
    EXPECT_EQ(details[2], "");
    EXPECT_EQ(details[3], "Files of several crystal structures:");
    EXPECT_EQ(details[4], cifs + "/two.cif: 2 crystal structures; the first (data_1010914) is taken");
}

// A folder none of whose files gives a card: the failure says so and the
// details give every file's reason.
TEST_F(ManageDialog, CreateFromCifFolderWithoutCardsGivesTheReasons) {
    const QString cifs = dir.filePath("cifs");
    QDir().mkpath(cifs);
    for (const char* name : {"a.cif", "b.cif"}) {
        QFile f(cifs + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data_x\n");
    }
    const QString out = dir.filePath("out");
    create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, "none"); });
    ASSERT_EQ(rec().asked.size(), 1u);
    const prompts::Question& failed = rec().asked[0];
    EXPECT_EQ(failed.title, "Error");
    EXPECT_EQ(failed.text, "Failed to build CIF database at:\n" + out + "/none\n\nNone of the 2 CIF files gave a card.");
    EXPECT_TRUE(failed.details.startsWith("Refused files:\n")) << failed.details.toStdString();
    for (const char* name : {"/a.cif: no atoms", "/b.cif: no atoms"})
        EXPECT_TRUE(failed.details.contains("\n" + cifs + name)) << failed.details.toStdString();
    EXPECT_TRUE(dialog.databases().isEmpty());
}

// The replace question says what stands under the name: a database of
// velmo's by that name, or what is left of one; No changes nothing.
TEST_F(ManageDialog, TheReplaceQuestionSaysWhatStandsThere) {
    const QString cifs = dir.filePath("cifs");
    const QString out = dir.filePath("out");
    ASSERT_TRUE(createSampleRef(cifs, out));
    ASSERT_TRUE(QFile::copy(out + "/ref.sq", out + "/part.sq"));
    const QStringList before = planted::entriesUnder(out);
    for (const char* name : {"ref", "part"}) {
        SCOPED_TRACE(name);
        resetPrompts();
        rec().answers = {QMessageBox::No};
        create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, name); });
        ASSERT_EQ(rec().asked.size(), 1u);
        EXPECT_EQ(rec().asked[0].title, "Replace Database");
        const QString text = rec().asked[0].text;
        if (QString(name) == "ref")
            EXPECT_EQ(text, "A database named \"ref\" already exists in:\n" + out + "\n\nReplace it?");
        else
            EXPECT_EQ(text, "A database of velmo's named \"part\" stands in:\n" + out +
                                "\nbut it is no whole database of velmo's: part.sq.info, part.sq.infostat, "
                                "part.sq.search are missing.\n\nReplace it?");
    }
    EXPECT_EQ(planted::entriesUnder(out), before);
}

// Another program's file, a text, an empty file, a link or a folder at any
// of the four names: Create names it with why and offers no build, for the
// CIF and the PDF-2 source alike, and every file is as it was.
TEST_F(ManageDialog, AFileVelmoDidNotBuildIsNamedAndNoBuildIsOffered) {
    const QString cifs = dir.filePath("cifs");
    copySampleCifs(cifs, 1);
    const QString data = dir.filePath("cards.dat");
    planted::writeFile(data, ::rec("010001", '7', {{1, "Si"}}) + ::rec("010001", 'I', {{1, " 3.1355"}, {8, "100"}}));
    planted::overEachPlanting([&](const QString& base, const QString& suffix, bool pdf2) {
        const QString out = QFileInfo(base).path();
        resetPrompts();
        create([&](CreateDatabaseDialog& d) {
            fillCif(d, cifs, out, "notes");
            if (pdf2) {
                d.findChild<QGroupBox*>("checkPdf")->setChecked(true);
                setField(d, "pdfFileSelector", data);
            }
        });
        ASSERT_EQ(rec().asked.size(), 1u);
        const prompts::Question& box = rec().asked[0];
        EXPECT_EQ(box.title, "Files in the Way");
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_TRUE(box.text.startsWith("Under the name \"notes\" in:\n" + out +
                                        "\nstands what velmo did not build:\nnotes" + suffix + ": it "))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith("Move the file away or choose another name.")) << box.text.toStdString();
        EXPECT_TRUE(dialog.databases().isEmpty());
    });
}

// The sets velmo's builds leave, with their marks lost to another program
// or changed by one: Create replaces those whose files share one build
// identifier of velmo's, after asking, and names a file another program
// marked or made in "Files in the Way", for the CIF and the PDF-2 source.
TEST_F(ManageDialog, ASetIsJudgedByWhatItsFilesCarry) {
    const QString cifs = dir.filePath("cifs");
    copySampleCifs(cifs, 1);
    const QString data = dir.filePath("cards.dat");
    planted::writeFile(data, ::rec("010001", '7', {{1, "Si"}}) + ::rec("010001", 'I', {{1, " 3.1355"}, {8, "100"}}));
    databasesets::overEachStandingSet([&](const QString& base, const databasesets::StandingSet& set, bool pdf2) {
        const QString out = QFileInfo(base).path();
        resetPrompts();
        rec().answers = {QMessageBox::Yes};  // replace it
        dialog.setDatabases({});
        create([&](CreateDatabaseDialog& d) {
            fillCif(d, cifs, out, "ref");
            if (pdf2) {
                d.findChild<QGroupBox*>("checkPdf")->setChecked(true);
                setField(d, "pdfFileSelector", data);
            }
        });
        EXPECT_FALSE(rec().asked.empty());
        if (rec().asked.empty()) return false;
        const prompts::Question& first = rec().asked[0];
        if (set.refusedAt == kDatabaseFiles) {
            EXPECT_EQ(first.title, "Replace Database") << first.text.toStdString();
            return dialog.databases().size() == 1;
        }
        EXPECT_EQ(rec().asked.size(), 1u);
        EXPECT_EQ(first.title, "Files in the Way");
        const QString named = "\n" + QFileInfo(databaseFilePath(base, set.refusedAt)).fileName() + ": ";
        EXPECT_EQ(first.text.count(": "), 1) << first.text.toStdString();  // that file alone
        EXPECT_TRUE(first.text.contains(named)) << first.text.toStdString();
        return !dialog.databases().isEmpty();
    });
}

// OK over files in the way names them and keeps the form open as it was
// filled; another name chosen in it builds.
TEST_F(ManageDialog, FilesInTheWayKeepTheFormOpen) {
    const QString cifs = dir.filePath("cifs");
    copySampleCifs(cifs, 1);
    const QString out = dir.filePath("out");
    planted::writeFile(out + "/notes.sq", "my notes\n");
    std::vector<int> results;
    ManageDatabasesDialog::setCreateDialogRunner([&](CreateDatabaseDialog& d) {
        fillCif(d, cifs, out, "notes");
        d.accept();
        results.push_back(d.result());
        EXPECT_EQ(d.databaseName(), "notes");
        EXPECT_EQ(d.outputFolder(), out);
        EXPECT_EQ(d.cifFolder(), cifs);
        d.findChild<QLineEdit*>("nameLineEdit")->setText("mine");
        d.accept();
        results.push_back(d.result());
        return d.result();
    });
    click("createButton");
    EXPECT_EQ(results, (std::vector<int>{QDialog::Rejected, QDialog::Accepted}));
    ASSERT_GE(rec().asked.size(), 1u);
    EXPECT_EQ(rec().asked[0].title, "Files in the Way");
    ASSERT_EQ(dialog.databases().size(), 1);
    EXPECT_EQ(dialog.databases()[0].basePath, out + "/mine");
    EXPECT_EQ(planted::fileBytes(out + "/notes.sq"), QByteArray("my notes\n"));
}

// Remove with the files: a file velmo did not build at one of the names is
// kept, and the box says so; the others go.
TEST_F(ManageDialog, RemoveSaysWhichFilesItKept) {
    const QString cifs = dir.filePath("cifs");
    const QString out = dir.filePath("out");
    ASSERT_TRUE(createSampleRef(cifs, out));
    ASSERT_TRUE(QFile::remove(out + "/ref.sq.info"));
    planted::writeFile(out + "/ref.sq.info", "my notes\n");
    resetPrompts();
    prompts::setCheckedMessageHandler([](const prompts::Question&, const QString&, bool*) { return QMessageBox::Yes; });
    select(0);
    click("deleteButton");
    ASSERT_EQ(rec().asked.size(), 1u);
    EXPECT_EQ(rec().asked[0].title, "Kept Files velmo Did Not Build");
    EXPECT_EQ(rec().asked[0].text, "The following files were kept:\n" + out +
                                       "/ref.sq.info (it is not an SQLite database): velmo deletes only the files of a "
                                       "database it built");
    EXPECT_EQ(planted::fileBytes(out + "/ref.sq.info"), QByteArray("my notes\n"));
    EXPECT_FALSE(QFile::exists(out + "/ref.sq"));
    EXPECT_TRUE(dialog.databases().isEmpty());
}

// A build refused before it writes anything (another program's unfinished
// change stands beside the database it would replace) says why in the
// window, with the advice, as the PDF-2 build does.
TEST_F(ManageDialog, ARefusedCifBuildSaysWhyInTheWindow) {
    const QString cifs = dir.filePath("cifs");
    const QString out = dir.filePath("out");
    ASSERT_TRUE(createSampleRef(cifs, out));
    // A rollback journal of pages of 4096 bytes, its one page record whole.
    QByteArray journal = QByteArray::fromHex("d9d505f920a163d7" "ffffffff" "00000000" "00000001" "00000200" "00001000");
    journal.resize(512, '\0');
    journal += QByteArray::fromHex("00000001") + QByteArray(4096, 'x') + QByteArray::fromHex("00000000");
    QFile f(out + "/ref.sq-journal");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(journal);
    f.close();
    resetPrompts();
    rec().answers = {QMessageBox::Yes};  // replace it
    create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, "ref"); });
    ASSERT_EQ(rec().asked.size(), 2u);
    EXPECT_EQ(rec().asked[0].title, "Replace Database");
    const prompts::Question& failed = rec().asked[1];
    EXPECT_EQ(failed.title, "Error");
    const QStringList lines = failed.text.split('\n');
    ASSERT_GE(lines.size(), 3) << failed.text.toStdString();
    EXPECT_EQ(lines[0], "Failed to build CIF database at:");
    EXPECT_EQ(lines[1], out + "/ref");
    EXPECT_TRUE(lines[2].contains(out + "/ref.sq-journal")) << failed.text.toStdString();
    EXPECT_TRUE(failed.text.contains("sqlite3")) << failed.text.toStdString();
}

// A folder whose only CIF has a name that is no text in the file-name
// encoding: the build names that file as refused, with the reason, instead
// of finding no CIF file.
TEST_F(ManageDialog, CreateFromCifFolderNamesAFileWhoseNameCannotBeRead) {
    const QString cifs = dir.filePath("cifs");
    QDir().mkpath(cifs);
    const RawFileName raw(QFile::encodeName(cifs) + "/9008678\xff.cif");
    QFile source(VELMO_SOURCE_DIR "/tests/data/dbbuild/NaCl_halite_9008678.cif");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.constData(), std::size_t(text.size())), text.size());
    ::close(fd);
    const QString out = dir.filePath("out");
    create([&](CreateDatabaseDialog& d) { fillCif(d, cifs, out, "none"); });
    ASSERT_EQ(rec().asked.size(), 1u);
    const prompts::Question& failed = rec().asked[0];
    EXPECT_EQ(failed.title, "Error") << failed.text.toStdString();
    EXPECT_TRUE(failed.text.endsWith("None of the 1 CIF files gave a card.")) << failed.text.toStdString();
    EXPECT_TRUE(failed.details.contains(": the file name cannot be read in the system's file-name encoding"))
        << failed.details.toStdString();
    EXPECT_TRUE(dialog.databases().isEmpty());
}

struct RefusedCase {
    const char* what;
    const char* name;
    const char* cifFolder;  // relative to the test folder; "" for none
    const char* pdfFile;    // non-null: the PDF source with this file
    const char* title;
};

class ManageDialogRefuses : public ManageDialog, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ManageDialogRefuses, BadChoicesChangeNothingOnDisk) {
    const RefusedCase& c = GetParam();
    QDir().mkpath(dir.filePath("empty"));
    QDir().mkpath(dir.filePath("cifs"));
    QFile::copy(VELMO_SOURCE_DIR "/tests/data/dbbuild/NaCl_halite_9008678.cif", dir.filePath("cifs/NaCl.cif"));
    const QString out = dir.filePath("out");
    create([&](CreateDatabaseDialog& d) {
        if (c.pdfFile) {
            d.findChild<QGroupBox*>("checkPdf")->setChecked(true);
            setField(d, "pdfFileSelector", *c.pdfFile ? dir.filePath(c.pdfFile) : "");
            d.findChild<QCheckBox*>("checkAutoName")->setChecked(false);
            d.findChild<QLineEdit*>("nameLineEdit")->setText(c.name);
            d.findChild<QCheckBox*>("checkAutoDir")->setChecked(false);
            setField(d, "folderSelector", out);
        } else if (c.cifFolder) {
            fillCif(d, *c.cifFolder ? dir.filePath(c.cifFolder) : "", out, c.name);
        }
    });
    ASSERT_EQ(rec().asked.size(), 1u) << c.what;
    EXPECT_EQ(rec().asked[0].title, c.title) << c.what << ": " << rec().asked[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out)) << c.what;
    EXPECT_TRUE(dialog.databases().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManageDialogRefuses,
    ::testing::Values(RefusedCase{"empty name", "  ", "cifs", nullptr, "Invalid Name"},
                      RefusedCase{"name with a folder", "folder/.sq", "cifs", nullptr, "Invalid Name"},
                      RefusedCase{"name climbing out", "a/../b", "cifs", nullptr, "Invalid Name"},
                      RefusedCase{"no CIF folder", "db", "", nullptr, "Missing Folder"},
                      RefusedCase{"CIF folder gone", "db", "gone", nullptr, "Missing Folder"},
                      RefusedCase{"no CIF files", "db", "empty", nullptr, "No CIF Files"},
                      RefusedCase{"no PDF-2 file", "db", nullptr, "", "Missing File"},
                      RefusedCase{"PDF-2 file gone", "db", nullptr, "gone.dat", "Missing File"},
                      RefusedCase{"no source", "db", nullptr, nullptr, "Not Implemented"}));

TEST_F(ManageDialog, CreateRegistersAnExistingDatabaseFile) {
    const QString base = dir.filePath("built");
    makePdf2Database(base, 2);
    create([&](CreateDatabaseDialog& d) {
        d.findChild<QGroupBox*>("checkCod")->setChecked(true);
        setField(d, "codSqFileSelector", base + ".sq");
    });
    ASSERT_EQ(dialog.databases().size(), 1);
    EXPECT_EQ(dialog.databases()[0].name, "COD");
    EXPECT_EQ(dialog.databases()[0].basePath, base);
    EXPECT_EQ(dialog.databases()[0].cardCount, 2);
}

}  // namespace
