// The builds run from the window: the same rows as the console builds, the
// progress dialog, and Cancel or failure leaving the old database alone.
#include "app/dbbuild/cardworkers.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/guibuild.hpp"
#include "app/search/appstate.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/util/listing_warning.hpp"
#include "tests/app/dbbuild/cardimage.hpp"
#include "tests/app/dbbuild/sqlhelpers.hpp"
#include "tests/app/plantedfiles.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include "tests/core/chemical_tables.hpp"

namespace {

const QStringList suffixes = {".sq", ".sq.info", ".sq.infostat", ".sq.search"};

// Every row of every table of the four files, table by table; the build
// identifier differs from build to build and is left out.
QStringList allRows(const QString& base) {
    QStringList out;
    for (const QString& suffix : suffixes) {
        for (const QString& table : rows(base + suffix, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'build' ORDER BY name")) {
            out << suffix + " " + table;
            out << rows(base + suffix, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        }
    }
    return out;
}

void writePdf2File(const QString& path, int cards) {
    QByteArray data;
    for (int i = 1; i <= cards; ++i) {
        const QByteArray id = QByteArray::number(10000 + i).rightJustified(6, '0');
        data += rec(id.constData(), '7', {{1, "Na Cl"}}) + rec(id.constData(), 'I', {{1, " 2.8200"}, {8, "100"}});
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void loadTables() {
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    installCoreCardFunction();
}

TEST(WindowBuild, CifBuildGivesTheRowsOfTheConsoleBuild) {
    loadTables();
    QTemporaryDir dir;
    const QString folder = VELMO_SOURCE_DIR "/samples/cif";
    CifBuildCounts counts;
    ASSERT_TRUE(buildCifDatabase(dir.filePath("console"), folder, false, false, {}, &counts));
    QWidget window;
    bool cancelled = true;
    ASSERT_TRUE(runCifBuild(dir.filePath("window"), folder, false, &window, &cancelled));
    EXPECT_FALSE(cancelled);
    const QStringList console = allRows(dir.filePath("console"));
    const QStringList gui = allRows(dir.filePath("window"));
    EXPECT_GT(counts.ok, 60);
    EXPECT_EQ(readDatabaseCardCount(dir.filePath("window")), counts.ok);
    ASSERT_EQ(gui.size(), console.size());
    for (int i = 0; i < gui.size(); ++i) ASSERT_EQ(gui[i], console[i]) << "line " << i;
}

TEST(WindowBuild, UnusableTargetsFailBeforeAnythingRuns) {
    QTemporaryDir dir;
    writePdf2File(dir.filePath("cards.dat"), 2);
    bool cancelled = true;  // left as it was when the build did not run
    EXPECT_FALSE(runCifBuild(dir.filePath("missing/db"), VELMO_SOURCE_DIR "/tests/data/dbbuild", false, nullptr, &cancelled));
    EXPECT_FALSE(runCifBuild(dir.filePath("db"), dir.filePath("no-such-folder"), false, nullptr, &cancelled));
    EXPECT_FALSE(runPdf2Build(dir.filePath("missing/db"), dir.filePath("cards.dat"), nullptr, &cancelled));
    EXPECT_FALSE(runPdf2Build(dir.filePath("db"), dir.filePath("none.dat"), nullptr, &cancelled));
    EXPECT_FALSE(runPdf2Build(dir.path() + "/", dir.filePath("cards.dat"), nullptr, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"cards.dat"});
}

// The window's builds themselves (whatever the dialog asked before) stop
// before they write over a file velmo did not build at any of the four
// names, naming it, and leave every file as it was.
TEST(WindowBuild, AFileVelmoDidNotBuildStopsTheBuild) {
    loadTables();
    QTemporaryDir home;
    writePdf2File(home.filePath("cards.dat"), 2);
    planted::overEachPlanting([&](const QString& base, const QString& suffix, bool pdf2) {
        bool cancelled = true;
        QString why;
        EXPECT_FALSE(pdf2 ? runPdf2Build(base, home.filePath("cards.dat"), nullptr, &cancelled, &why)
                          : runCifBuild(base, VELMO_SOURCE_DIR "/tests/data/dbbuild", false, nullptr, &cancelled,
                                        nullptr, &why));
        EXPECT_TRUE(why.startsWith(base + suffix + " ")) << why.toStdString();
    });
}

// Looks at the progress dialog of the build whenever the build lets events
// through, and presses Cancel at the first chance when asked to.
struct ProgressWatch {
    explicit ProgressWatch(QWidget* parent, bool pressCancel) {
        QObject::connect(&timer, &QTimer::timeout, [=, this] {
            auto* dialog = parent->findChild<QProgressDialog*>();
            if (!dialog || !dialog->isVisible()) return;
            maximum = dialog->maximum();
            if (pressCancel) dialog->findChild<QPushButton*>()->click();
        });
        timer.start(0);
    }
    QTimer timer;
    int maximum = -1;
};

TEST(WindowBuild, Pdf2BuildShowsRecordsAndKeepsTheOldDatabaseOnCancel) {
    QTemporaryDir dir;
    const QString base = dir.filePath("pdf");
    writePdf2File(dir.filePath("small.dat"), 5);  // 10 records of 80 bytes
    QWidget window;
    bool cancelled = true;
    {
        ProgressWatch watch(&window, false);
        ASSERT_TRUE(runPdf2Build(base, dir.filePath("small.dat"), &window, &cancelled));
        EXPECT_EQ(watch.maximum, 10);
    }
    EXPECT_FALSE(cancelled);
    ASSERT_TRUE(buildPdf2Database(dir.filePath("console"), dir.filePath("small.dat"), {}));
    EXPECT_EQ(allRows(base), allRows(dir.filePath("console")));

    // Cancel is seen at the reader's progress report (every 10000 cards):
    // the build stops, the old database stays as it was.
    writePdf2File(dir.filePath("large.dat"), 10050);
    {
        ProgressWatch watch(&window, true);
        EXPECT_FALSE(runPdf2Build(base, dir.filePath("large.dat"), &window, &cancelled));
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(readDatabaseCardCount(base), 5);
    EXPECT_EQ(allRows(base), allRows(dir.filePath("console")));
    EXPECT_EQ(QDir(dir.path()).entryList({"pdf*"}, QDir::Files).size(), 4);

    // A file that is no card image fails the build and keeps it too.
    QFile bad(dir.filePath("bad.dat"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(100, 'x') + "\n");
    bad.close();
    EXPECT_FALSE(runPdf2Build(base, dir.filePath("bad.dat"), &window, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(readDatabaseCardCount(base), 5);

    // An empty file gives a busy indicator.
    QFile(dir.filePath("empty.dat")).open(QIODevice::WriteOnly);
    ProgressWatch watch(&window, false);
    runPdf2Build(dir.filePath("other"), dir.filePath("empty.dat"), &window, &cancelled);
    EXPECT_EQ(watch.maximum, 0);
}

// A source that gives no card builds nothing and keeps the database there.
TEST(WindowBuild, SourcesWithoutCardsKeepTheOldDatabase) {
    loadTables();
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    writePdf2File(dir.filePath("cards.dat"), 3);
    ASSERT_TRUE(buildPdf2Database(base, dir.filePath("cards.dat"), {}));
    const QStringList before = allRows(base);

    QFile(dir.filePath("empty.dat")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("nocif");
    QFile junk(dir.filePath("nocif/junk.cif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("data_junk\n_cell_length_a 5\n");
    junk.close();

    QWidget window;
    bool cancelled = true;
    EXPECT_FALSE(runPdf2Build(base, dir.filePath("empty.dat"), &window, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(runCifBuild(base, dir.filePath("nocif"), false, &window, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(allRows(base), before);
}

// A stand-in for the card computation: "bad" files give no card, "warn"
// files raise reader warnings (one of two lines), every other file gives a
// card.
int warningCard(const QString& path, bool, CifCrystalInfo& info) {
    const std::string file = QFile::encodeName(path).toStdString();
    if (path.contains("warn")) {
        fileutil::listing_warning(file + ": Symbol 'Cc' and symmetry operators are inconsistent");
        fileutil::listing_warning(file + ": CIF syntax warning in " + file + ", line 3: value 'q' ignored\n"
                                         "2 atoms of 9 are left out");
    }
    if (QFileInfo(path).fileName().startsWith("bad")) return -1;
    info = CifCrystalInfo();
    info.lineCount = 1;
    info.d[0] = 2.0f;
    info.intensityScaled[0] = 1000;
    std::strcpy(info.formula, "Na Cl");
    return 0;
}

// The window and the console run one build: the same counts, refusals
// (an entry the scan cannot hand over in its place among the files),
// warnings and rows.  The window's end box names every refused file with
// its reason first, then the reader's warnings under each file that gave
// a card, then the files given running numbers.
TEST(WindowBuild, ConsoleAndWindowCountAlikeAndTheEndBoxHoldsTheWarnings) {
    setCifCardFunction(warningCard);
    QTemporaryDir dir;
    const QString cifs = dir.filePath("cifs");
    QDir().mkpath(cifs + "/sub");
    for (const char* name : {"10.cif", "warn_11.cif", "bad_warn_12.cif", "plain.cif", "sub/13.cif"}) {
        QFile f(cifs + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data_x\n");
    }
    // Entries of the sub-folder come after those of the folder.
    ASSERT_EQ(symlink(dir.filePath("nowhere.cif").toLocal8Bit().constData(),
                      (cifs + "/sub/gone.cif").toLocal8Bit().constData()), 0);

    CifBuildCounts console;
    int consoleSteps = 0;
    ASSERT_TRUE(buildCifDatabase(dir.filePath("console"), cifs, true, false,
                                 [&](int, int, int, const QString&) { ++consoleSteps; }, &console));
    QWidget window;
    bool cancelled = true;
    CifBuildCounts gui;
    {
        ProgressWatch watch(&window, false);
        ASSERT_TRUE(runCifBuild(dir.filePath("window"), cifs, true, &window, &cancelled, &gui));
        EXPECT_EQ(watch.maximum, 6);
    }
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(consoleSteps, 6);
    EXPECT_EQ(gui.ok, console.ok);
    EXPECT_EQ(gui.errors, console.errors);
    EXPECT_EQ(gui.refused, console.refused) << gui.refused.join('\n').toStdString();
    EXPECT_EQ(gui.renumbered, console.renumbered);
    ASSERT_EQ(gui.warnings.size(), console.warnings.size());
    for (qsizetype i = 0; i < gui.warnings.size(); ++i) {
        EXPECT_EQ(gui.warnings[i].path, console.warnings[i].path);
        EXPECT_EQ(gui.warnings[i].lines, console.warnings[i].lines);
    }
    EXPECT_EQ(allRows(dir.filePath("window")), allRows(dir.filePath("console")));
    EXPECT_EQ(console.ok, 4);
    ASSERT_EQ(console.refused.size(), 2);
    EXPECT_EQ(console.refused.last(), cifs + "/sub/gone.cif: a link to a file that does not exist");

    const prompts::Question box = cifBuildSummary(gui);
    EXPECT_EQ(box.text, "4 of 6 CIF files gave cards; 2 refused.\n"
                        "1 file gave cards with warnings.\n"
                        "1 file got running card numbers (no COD number, or one an earlier file has).\n"
                        "The details name each file and the reason.");
    const QString lines = "    Symbol 'Cc' and symmetry operators are inconsistent\n"
                          "    CIF syntax warning in %1, line 3: value 'q' ignored\n"
                          "    2 atoms of 9 are left out";
    EXPECT_EQ(box.details, "Refused files:\n" + cifs + "/bad_warn_12.cif: the structure could not be read\n" +
                               lines.arg(cifs + "/bad_warn_12.cif") + "\n" + cifs +
                               "/sub/gone.cif: a link to a file that does not exist\n\n"
                               "Warnings about files that gave cards:\n" + cifs + "/warn_11.cif\n" +
                               lines.arg(cifs + "/warn_11.cif") + "\n\n"
                               "Files given running card numbers:\n" + cifs + "/plain.cif: no COD number, card 14");
    setCifCardFunction({});
}

// What this process writes to standard error while it lives (the card
// workers' messages pass through it too).
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const QString& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorCapture() { end(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    QString end() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    QString path_;
    int saved_ = -1;
};

// The build run from the window keeps what it has to say about the files
// in its end box: the reader warnings and the running-number files reach
// its details, not the terminal, whether the cards are computed here or by
// worker processes.  The console's build says both on standard error.
TEST(WindowBuild, TheWindowsBuildKeepsTheTerminalQuiet) {
    loadTables();
    setCardWorkerProgram(VELMO_CARD_WORKER);
    setCardWorkerDataFolder(VELMO_DATA_DIR "/");
    QTemporaryDir dir;
    const QString cifs = dir.filePath("cifs");
    QDir().mkpath(cifs);
    // A value without a data name (a reader warning) in a file without a
    // COD number (a running card number).
    const QString warned = cifs + "/edge_2009397-syntax-error.cif";
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/dbbuild/warnings/edge_2009397-syntax-error.cif", warned));
    for (const char* name : {"NaCl_halite_9008678.cif", "Si_silicon_9008566.cif", "Al2O3_corundum_1010914.cif"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_SOURCE_DIR "/tests/data/dbbuild/") + name, cifs + "/" + name));
    QLoggingCategory::setFilterRules("velmo.search.info=false");
    QWidget window;
    for (const int workers : {1, 2}) {
        setCardWorkerCount(workers);
        for (const bool fromWindow : {true, false}) {
            const QString base = dir.filePath(QString("db%1%2").arg(workers).arg(fromWindow));
            CifBuildCounts counts;
            bool cancelled = true;
            StandardErrorCapture terminal(dir.filePath("stderr.txt"));
            const bool built = fromWindow ? runCifBuild(base, cifs, false, &window, &cancelled, &counts)
                                          : buildCifDatabase(base, cifs, false, false, {}, &counts);
            const QString said = terminal.end();
            ASSERT_TRUE(built) << said.toStdString();
            ASSERT_EQ(counts.warnings.size(), 1);
            ASSERT_EQ(counts.renumbered.size(), 1);
            const QString warning = counts.warnings[0].lines.filter("'ccc'").value(0);
            ASSERT_FALSE(warning.isEmpty()) << counts.warnings[0].lines.join('\n').toStdString();
            const std::string where = std::to_string(workers) + (fromWindow ? " workers, window" : " workers, console");
            if (fromWindow) {
                EXPECT_FALSE(said.contains(cifs)) << where << ":\n" << said.toStdString();
                EXPECT_FALSE(said.contains(warning)) << where << ":\n" << said.toStdString();
                const QString details = cifBuildSummary(counts).details;
                EXPECT_TRUE(details.contains(warning)) << details.toStdString();
                EXPECT_TRUE(details.contains("Files given running card numbers:\n" + warned + ": no COD number, card "))
                    << details.toStdString();
            } else {
                EXPECT_TRUE(said.contains(warning)) << where << ":\n" << said.toStdString();
                EXPECT_TRUE(said.contains("1 file had no COD number, or one an earlier file has, and got a running "
                                          "card number:\n  " + counts.renumbered[0] + "\n"))
                    << where << ":\n" << said.toStdString();
            }
        }
    }
    QLoggingCategory::setFilterRules("velmo.search.info=false\nvelmo.dbbuild.info=false");
    setCardWorkerProgram({});
    setCardWorkerDataFolder({});
    setCardWorkerCount(0);
}

}  // namespace
