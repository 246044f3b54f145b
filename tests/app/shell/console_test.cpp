// Console searches, in process against a stand-in core, and the program's
// run modes through the executable itself.
#include "app/search/appstate.hpp"
#include "tests/app/rawfilename.hpp"
#include "tests/app/samplecifs.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/search/searchsteps.hpp"
#include "app/shell/console.hpp"
#include "tests/app/search/changingscorer.hpp"
#include "tests/app/search/fakecore.hpp"
#include "tests/app/search/testdb.hpp"
#include "tests/app/shell/program_outcome.hpp"
#include "tests/app/shell/silent_xserver.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Captured = shelltest::Outcome;

std::string readAll(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

template <typename Run>
Captured capture(Run run) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = run(out, err);
    return {code, readAll(out), readAll(err)};
}

int countLines(const std::string& s, const std::string& prefix) {
    int n = 0;
    for (size_t pos = 0; (pos = s.find("\n" + prefix, pos)) != std::string::npos; ++pos) ++n;
    return n;
}

class ConsoleSearch : public ::testing::Test {
protected:
    void SetUp() override {
        testdb::makeStandardDatabase(dir.filePath("std"));
        AppState::setDatabases({DatabaseEntry{true, "std", 10, "COD", dir.filePath("std")}});
        ASSERT_TRUE(AppState::dbManager().isOpen());
        const testdb::Card si = testdb::standardCards()[0];
        core.peaksFromLines(si.d, si.intensity);
        setPatternCore(&core);
        QSettings().remove("SearchOptions");
    }
    void TearDown() override {
        setPatternCore(nullptr);
        AppState::setDatabases({});
        QSettings().remove("SearchOptions");
    }
    QTemporaryDir dir;
    FakeCore core;
};

}  // namespace

TEST_F(ConsoleSearch, SearchMatchPrintsProgressAndOneLinePerCard) {
    const Captured r = capture([](std::FILE* o, std::FILE* e) { return runSearchMatchCli({true, "", false, false}, o, e); });
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Written to a file: the result lines alone, no progress redrawn with "\r".
    EXPECT_EQ(r.out.rfind("Searching database...\nFound 2 card(s):\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  [1001] Silicon                                  | Si"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[1008]"), std::string::npos);  // deleted card

    QSettings().setValue("SearchOptions/maxEntries", "1");
    const Captured one = capture([](std::FILE* o, std::FILE* e) { return runSearchMatchCli({true, "", false, false}, o, e); });
    EXPECT_NE(one.out.find("\nFound 1 card(s):\n"), std::string::npos) << one.out;
    EXPECT_EQ(countLines(one.out, "  ["), 1);
}

TEST_F(ConsoleSearch, SearchMatchListsTheBestCardFirst) {
    // Peaks of the three-line card only: it explains them all, the full
    // silicon card (first in the database) leaves three lines unexplained.
    const testdb::Card threeLines = testdb::standardCards()[8];
    core.peaksFromLines(threeLines.d, threeLines.intensity);
    const Captured r = capture([](std::FILE* o, std::FILE* e) { return runSearchMatchCli({true, "", false, false}, o, e); });
    EXPECT_EQ(r.code, 0) << r.err;
    const std::size_t best = r.out.find("[1009]"), other = r.out.find("[1001]");
    ASSERT_NE(best, std::string::npos) << r.out;
    ASSERT_NE(other, std::string::npos) << r.out;
    EXPECT_LT(best, other) << r.out;
}

// A database file copied over in place while the search reads it (here by
// a larger database, whose rows SQLite reads on without a fault): status 1
// and the reason, no list of cards from either file.
TEST_F(ConsoleSearch, AFileChangedUnderTheSearchIsAFailure) {
    const QByteArray bytes = testdb::standardMainWithMoreCards(dir.filePath("other"), 2000);
    const QString main = dir.filePath("std.sq");
    std::atomic<bool> done{false};
    const std::function<void()> copyOver = [&] {
        QFile f(main);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    AppState::dbManager().setCardScorerFactory(search_test::changingScoring(done, copyOver));
    const Captured r = capture([](std::FILE* o, std::FILE* e) { return runSearchMatchCli({true, "", false, false}, o, e); });
    AppState::dbManager().setCardScorerFactory({});
    EXPECT_TRUE(done);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Error: database search failed: The database file " + main.toStdString() +
                         " changed while the search read it, so the search lists no cards. Search again once "
                         "nothing is writing the file.\n");
    EXPECT_EQ(r.out.find("Found"), std::string::npos) << r.out;
}

TEST_F(ConsoleSearch, SearchMatchFailuresExitNonZeroWithOneLine) {
    SearchOptions badComposition{true, "Si AND", false, false};
    Captured r = capture([&](std::FILE* o, std::FILE* e) { return runSearchMatchCli(badComposition, o, e); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("Error: invalid composition:", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("Found"), std::string::npos);

    ASSERT_TRUE(testdb::modify(dir.filePath("std.sq.search"), [](QSqlQuery& q) { return q.exec("DROP TABLE top"); }));
    r = capture([](std::FILE* o, std::FILE* e) { return runSearchMatchCli({true, "", false, false}, o, e); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("Error: database search failed:", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("Found"), std::string::npos) << r.out;

    core.peaks.clear();
    r = capture([](std::FILE* o, std::FILE* e) { return runSearchMatchCli({true, "", false, false}, o, e); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Error: no peaks found. Check the data/peak-search parameters and try again.\n");
    EXPECT_EQ(core.peakSearchCalls, 1);

    AppState::setDatabases({});
    r = capture([](std::FILE* o, std::FILE* e) { return runCompositionQueryCli({true, "Si", false, false}, o, e); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("Error: no database is open", 0), 0u) << r.err;
}

TEST_F(ConsoleSearch, CompositionQueryListsTheCards) {
    struct Case { SearchOptions options; std::vector<std::string> ids; } cases[] = {
        {{true, "Ca NOT O", false, false}, {"1005"}},
        {{true, "Na AND Cl", false, false}, {"1002"}},
        {{true, "Ca AND O", true, false}, {"1003"}},
        {{true, "Fe AND O", false, true}, {"1006", "1007"}},
    };
    for (const Case& c : cases) {
        const Captured r = capture([&](std::FILE* o, std::FILE* e) { return runCompositionQueryCli(c.options, o, e); });
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("Searching database...\nFound " + std::to_string(c.ids.size()) + " card(s):\n"), std::string::npos) << r.out;
        for (const std::string& id : c.ids) EXPECT_NE(r.out.find("[" + id + "]"), std::string::npos) << r.out;
        EXPECT_EQ(countLines(r.out, "  ["), int(c.ids.size())) << r.out;
    }
}

namespace {

// Runs the velmo executable with a home folder of its own, no standard
// input and no display; a run that does not end in time is killed and
// reported as exit code -1.
struct Program {
    QTemporaryDir home;
    bool merged = false;  // standard error into standard output, as on one terminal
    Captured run(const QStringList& args, const std::function<void(QProcessEnvironment&)>& adjust = {},
                 const QString& program = VELMO_BINARY_DIR "/app/shell/velmo") {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.remove("XDG_CONFIG_HOME");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("LC_ALL", "de_DE.UTF-8");  // a decimal-comma locale must not matter
        if (adjust) adjust(env);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        if (merged) p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        return shelltest::finished(p);
    }
    // Runs a shell script with $VELMO naming the program.
    Captured runScript(const QString& script) {
        return run({"-c", script}, [](QProcessEnvironment& env) { env.insert("VELMO", VELMO_BINARY_DIR "/app/shell/velmo"); },
                   "/bin/sh");
    }
    QString settingsFile() const { return home.filePath(".config/Wq/velmo.conf"); }
};

bool isFifo(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

TEST(Program, VersionHelpAndCommandLineErrors) {
    Program velmo;
    Captured r = velmo.run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("velmo Version 1.0.4\nCreated on ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
    EXPECT_FALSE(QDir(velmo.home.filePath(".config")).exists());  // nothing touched the settings

    r = velmo.run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("\"Ca NOT O\""), std::string::npos);

    r = velmo.run({"--nogui", "--frobnicate"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("frobnicate"), std::string::npos);
    EXPECT_NE(r.err.find("\n\nUsage:"), std::string::npos);

    r = velmo.run({"--createdb", "--cifdir", velmo.home.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("Option --createdb requires --dbout <dbpath>.\n\n", 0), 0u) << r.err;
}

TEST(Program, ConsoleModes) {
    Program velmo;
    QDir(velmo.home.path()).mkpath("VelmoDB");
    Captured r = velmo.run({"--nogui", "--search", "--composition", "Ca NOT O"});
    EXPECT_EQ(r.code, 1);  // the database folder is empty
    EXPECT_EQ(r.err.rfind("Error: no database is open", 0), 0u) << r.err;

    testdb::makeStandardDatabase(velmo.home.filePath("VelmoDB/std"));
    r = velmo.run({"--nogui", "--search", "--composition", "Ca NOT O"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Searching database...\n"), std::string::npos);
    EXPECT_NE(r.out.find("Searching database...\nFound 1 card(s):\n  [1005] Calcium fluoride"), std::string::npos) << r.out;

    r = velmo.run({"--nogui", "--search", "--composition", "Na AND Cl", "--exact"});
    EXPECT_NE(r.out.find("[1002] Sodium chloride"), std::string::npos) << r.out;
    r = velmo.run({"--nogui", "--search", "--composition", "Ca AND O AND C", "--contains-any"});
    EXPECT_NE(r.out.find("Found 2 card(s)"), std::string::npos) << r.out;

    r = velmo.run({"--nogui"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.empty());

    // A pattern that cannot be read is an error, not a silent switch to a
    // composition-only query.
    r = velmo.run({"--nogui", "--search", "--composition", "Si", velmo.home.filePath("missing.xy")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Found"), std::string::npos) << r.out;
    // (A copy: the listing is written beside the pattern.)
    const QString pattern = velmo.home.filePath("7059.xrdml");
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml", pattern));
    r = velmo.run({"--nogui", pattern});
    EXPECT_EQ(r.code, 0) << r.err;

    r = velmo.run({"--nogui", "--search", "--composition", "Ca xor O"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("Error: invalid composition:", 0), 0u) << r.err;

    // Requests that would otherwise end in a silent success or an empty list.
    struct Refused { QStringList args; std::string line; } refused[] = {
        {{"--nogui", "--composition", "Fe"}, "Error: Option --composition requires --search"},
        {{"--composition", "Fe", "--exact"}, "Error: Option --composition requires --search"},
        {{"--nogui", "--search", velmo.home.filePath("VelmoDB")}, "Error: " + velmo.home.filePath("VelmoDB").toStdString() + " is a folder, not a pattern file."},
        {{"--nogui", "--search", "--composition", "ti"}, "Error: invalid composition: \"ti\" is not an element symbol"},
        {{"--nogui", "--search", "--composition", "Fe NOT O", "--exact"}, "Error: invalid composition: the operator \"not\""},
    };
    for (const Refused& c : refused) {
        r = velmo.run(c.args);
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out.find("Found"), std::string::npos) << r.out;
    }

    r = velmo.run({"--createdb", "--cifdir", velmo.home.path(), "--dbout", velmo.home.filePath("VelmoDB/std")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(testdb::standardCards().size(), 10u);
    // The existing database is still there after the refused build.
    r = velmo.run({"--nogui", "--search", "--composition", "Si"});
    EXPECT_NE(r.out.find("Found 3 card(s)"), std::string::npos) << r.out;
}

TEST(Program, ANamedDisplayThatIsNotThereMeansTheConsole) {
    Program velmo;
    QDir(velmo.home.path()).mkpath("VelmoDB");
    const QString pattern = velmo.home.filePath("7059.xrdml");  // the listing goes beside it
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml", pattern));
    // No X server at :99, with the toolkit's default platform, with xcb
    // asked for by name, and in a list whose entries are all unusable.
    for (const char* platform : {"", "xcb", "xcb;wayland"}) {
        const Captured r = velmo.run({pattern}, [&](QProcessEnvironment& env) {
            env.insert("DISPLAY", ":99");
            env.remove("XDG_SESSION_TYPE");
            if (*platform)
                env.insert("QT_QPA_PLATFORM", platform);
            else
                env.remove("QT_QPA_PLATFORM");
        });
        EXPECT_EQ(r.code, 0) << platform << r.err;
        EXPECT_NE(r.err.find("The Display cannot be accessed !!!"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Program will go on without graphics"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("platform plugin"), std::string::npos) << r.err;
    }
    // The same run with no display named at all.
    const Captured r = velmo.run({pattern}, [](QProcessEnvironment& env) { env.remove("QT_QPA_PLATFORM"); });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("The Display cannot be accessed !!!"), std::string::npos) << r.err;
}

namespace {

const char* const kDisplayWarning = "The Display cannot be accessed !!!";

}  // namespace

// The probe of the display has a time limit: a server that never answers
// sends the run to the console instead of holding it for ever.
TEST(Program, AnXServerThatNeverAnswersMeansTheConsole) {
    const xtest::SilentXServer server(true, 7300);
    ASSERT_TRUE(server.ready()) << "no free display number";
    Program velmo;
    QDir(velmo.home.path()).mkpath("VelmoDB");
    testdb::makeStandardDatabase(velmo.home.filePath("VelmoDB/std"));
    const QString pattern = velmo.home.filePath("7059.xrdml");
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml", pattern));
    for (const QStringList& args : {QStringList{"--search", pattern}, QStringList{"--auto", pattern}}) {
        const Captured r = velmo.run(args, [&](QProcessEnvironment& env) {
            env.insert("DISPLAY", server.display());
            env.remove("XDG_SESSION_TYPE");
            env.remove("QT_QPA_PLATFORM");
        });
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << r.err;  // -1: it hung
        EXPECT_NE(r.err.find(kDisplayWarning), std::string::npos) << r.err;
        if (args.first() == "--search") {
            EXPECT_NE(r.out.find("card(s):"), std::string::npos) << r.out;
        }
    }
}

// Platforms that need a device or a working EGL abort inside the toolkit
// when they cannot start; the run goes on in the console instead.
TEST(Program, APlatformThatCannotStartMeansTheConsole) {
    Program velmo;
    QDir(velmo.home.path()).mkpath("VelmoDB");
    const QString pattern = velmo.home.filePath("7059.xrdml");
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml", pattern));
    QFile notAFramebuffer(velmo.home.filePath("fb0"));
    ASSERT_TRUE(notAFramebuffer.open(QIODevice::WriteOnly));
    notAFramebuffer.write(QByteArray(4096, '\0'));
    notAFramebuffer.close();

    struct Case {
        QString platform;
        bool console;
    };
    std::vector<Case> cases = {
        {"minimalegl", true},  // no EGL display without a display server
        {"linuxfb:fb=" + notAFramebuffer.fileName(), true},
        {"eglfs;minimalegl;offscreen", false},  // the first entry that starts
    };
    // The plain names where the devices they need are not there at all.
    if (!QFileInfo::exists("/dev/dri")) cases.push_back({"eglfs", true});
    if (!QFileInfo::exists("/dev/fb0") && !QFileInfo::exists("/dev/graphics/fb0")) cases.push_back({"linuxfb", true});
    for (const Case& c : cases) {
        const Captured r = velmo.run({"--auto", pattern}, [&](QProcessEnvironment& env) {
            env.insert("QT_QPA_PLATFORM", c.platform);
        });
        EXPECT_EQ(r.code, 0) << c.platform.toStdString() << r.err;  // 134: the toolkit aborted
        EXPECT_EQ(r.err.find(kDisplayWarning) != std::string::npos, c.console) << c.platform.toStdString() << r.err;
    }
}

TEST(Program, ASearchNeedsSomethingToSearchFor) {
    Program velmo;
    struct Case { QStringList args; std::string line; } cases[] = {
        {{"--nogui", "--search"}, "Option --search requires a pattern file or --composition <formula>.\n\n"},
        {{"--search"}, "Option --search requires a pattern file or --composition <formula>.\n\n"},
        {{"--nogui", "--search", "--composition", ""}, "Option --composition requires a formula"},
        {{"--nogui", "--search", "--composition", "   ", "si.xy"}, "Option --composition requires a formula"},
    };
    for (const Case& c : cases) {
        const Captured r = velmo.run(c.args);
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\n\nUsage:"), std::string::npos) << r.err;  // the help follows the error line
        EXPECT_EQ(r.out.find("Found"), std::string::npos) << r.out;
    }
    // The toolkit's --help-all is a help request like --help, also where a
    // window could open.
    for (const bool offscreen : {false, true}) {
        const Captured r = velmo.run({"--help-all"}, [&](QProcessEnvironment& env) {
            if (offscreen) env.insert("QT_QPA_PLATFORM", "offscreen");
            else env.remove("QT_QPA_PLATFORM");
        });
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--composition <formula>"), std::string::npos) << r.out;
    }
}

// The console asks nobody: it says which wavelength it reads a pattern
// with when the file states none, and names one taken from a header row.
TEST(Program, TheConsoleSaysWhichWavelengthItUses) {
    Program velmo;
    QDir(velmo.home.path()).mkpath("VelmoDB");
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(velmo.home.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QByteArray rows = "10 100\n10.02 120\n10.04 90\n10.06 80\n";
    const QString none = write("none.xy", rows);
    Captured r = velmo.run({"--nogui", none});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "velmo: the file holds no wavelength that velmo reads; it is read with Cu K\u03b11 (1.54056 \u00c5).\n");

    const QString row = write("row.xy", "0.7093 A\n" + rows);
    r = velmo.run({"--nogui", row});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "The wavelength 0.7093 A is taken from line 1 of " + row.toStdString() + "\n");

    const QString stated = write("stated.uxd", "_WL1=0.7093\n_START=10\n_STEPSIZE=0.02\n_COUNTS\n1 2 3 4\n");
    r = velmo.run({"--nogui", stated});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // A file too large to read is named in a sentence.
    const QString big = write("big.xy", rows);
    ASSERT_TRUE(QFile::resize(big, (256ll << 20) + 1));
    r = velmo.run({"--nogui", big});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Error: cannot read the pattern file: " + big.toStdString() + " is larger than 256 MiB (257 MiB)\n");
}

// Files that are not regular files are never read (a FIFO would block the
// run for ever) nor replaced.
TEST(Program, SettingsAndPatternsThatAreNoRegularFilesAreRefused) {
    Program velmo;
    QDir(velmo.home.path()).mkpath(".config/Wq");
    QDir(velmo.home.path()).mkpath("VelmoDB");
    const QByteArray fifo = QFile::encodeName(velmo.home.filePath("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    // The settings file itself a FIFO, then a link to one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(velmo.settingsFile()).constData(), 0600), 0);
    for (int pass = 0; pass < 2; ++pass) {
        for (const QStringList& args : {QStringList{"--nogui", "--search", "--composition", "Si"},
                                        QStringList{"--nogui"}}) {
            const Captured r = velmo.run(args);
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            EXPECT_EQ(r.err, "Error: The settings file " + velmo.settingsFile().toStdString() +
                                 " is not a regular file; velmo neither reads nor replaces it.\n");
        }
        ASSERT_TRUE(QFile::remove(velmo.settingsFile()));
        ASSERT_TRUE(QFile::link(QFile::decodeName(fifo), velmo.settingsFile()));
    }
    EXPECT_TRUE(QFileInfo(velmo.settingsFile()).isSymLink());
    EXPECT_TRUE(isFifo(QFile::decodeName(fifo)));
    // Help and version still answer: they read no settings.
    EXPECT_EQ(velmo.run({"--version"}).code, 0);
    ASSERT_TRUE(QFile::remove(velmo.settingsFile()));

    // A pattern that is a FIFO or a device.
    for (const QString& pattern : {QFile::decodeName(fifo), QStringLiteral("/dev/zero")}) {
        const Captured r = velmo.run({"--nogui", pattern});
        EXPECT_EQ(r.code, 1) << pattern.toStdString();
        EXPECT_NE(r.err.find(pattern.toStdString() + " is not a regular file"), std::string::npos) << r.err;
    }
}

#include "app/shell/corebridge.hpp"
#include "bridge/velmo_core.h"

// The whole search on a measured pattern: the core reads the file, subtracts
// the background and finds the peaks; the search scores the cards.
TEST(RealPattern, ConsoleSearchFindsZinciteInAMeasuredScan) {
    QTemporaryDir dir;
    std::vector<testdb::Card> cards = testdb::standardCards();
    cards.push_back({2001, "Zinc oxide", "Zincite", "Zn O", "P 63 m c", "C",
                     {2.8143, 2.6033, 2.4759, 1.9111, 1.6247, 1.4771, 1.4072, 1.3782, 1.3583},
                     {570, 440, 1000, 230, 320, 290, 40, 230, 110}, {"Zn", "O"}});
    {
        VelmoDbCreator creator;
        ASSERT_TRUE(creator.createDatabase(dir.filePath("zn"), VelmoDbCreator::Cif));
        testdb::writeCards(creator, cards, VelmoDbCreator::Cif);
        ASSERT_TRUE(creator.commitDatabase(AppState::openedDatabase()));
    }
    AppState::setDatabases({DatabaseEntry{true, "zn", int(cards.size()), "COD", dir.filePath("zn")}});
    QSettings().remove("SearchOptions");

    const QByteArray path = VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml";
    std::int32_t status = -1;
    open_pattern_file(path.constData(), std::int32_t(path.size()), "", 0, 0, &status);
    ASSERT_EQ(status, 0);
    // A measured ZnO scan always has peaks: none means the core's peak
    // search is not part of this build yet.
    run_peak_search();
    if (peak_count() == 0) {
        AppState::setDatabases({});
        GTEST_SKIP() << "the core's peak search is not available in this build";
    }
    clear_peaks();  // the console search finds its own peaks
    setPatternCore(bridgePatternCore());
    const Captured r = capture([](std::FILE* o, std::FILE* e) { return runSearchMatchCli({true, "", false, false}, o, e); });
    setPatternCore(nullptr);
    AppState::setDatabases({});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(peak_count(), 3);
    EXPECT_NE(r.out.find("  [2001] Zinc oxide"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[1001]"), std::string::npos) << r.out;  // no silicon in this sample

    // The same through the program, with the database in the default folder.
    Program velmo;
    QDir(velmo.home.path()).mkpath("VelmoDB");
    for (const QString& suffix : VelmoDbCreator::suffixes())
        ASSERT_TRUE(QFile::copy(dir.filePath("zn") + suffix, velmo.home.filePath("VelmoDB/zn") + suffix));
    const QString pattern = velmo.home.filePath("7059.xrdml");  // the listing goes beside it
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml", pattern));
    const QStringList args{"--nogui", "--search", pattern};
    Captured p = velmo.run(args);
    EXPECT_EQ(p.code, 0) << p.err;
    // Through a pipe: no progress redrawn with "\r", the count on a line of its own.
    EXPECT_EQ(p.out.rfind("Searching database...\nFound ", 0), 0u) << p.out;
    EXPECT_EQ(p.out.find('\r'), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("  [2001] Zinc oxide"), std::string::npos) << p.out;

    QDir(velmo.home.path()).mkpath(".config/Wq");
    QFile conf(velmo.home.filePath(".config/Wq/velmo.conf"));
    ASSERT_TRUE(conf.open(QIODevice::Append));
    conf.write("[SearchOptions]\nmaxEntries=1\n");
    conf.close();
    p = velmo.run(args);
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_NE(p.out.find("\nFound 1 card(s):\n"), std::string::npos) << p.out;
    EXPECT_EQ(countLines(p.out, "  ["), 1) << p.out;
}


// A file whose first structure is refused gives the card of its second,
// and the build says so: the refused block with its reason, the block
// taken.  On one terminal every such line, and every refusal, starts on a
// line of its own, not on the end of the progress line; alone in the
// folder the file is computed in the program, with others by the workers.
TEST(Program, BuildNamesTheBlockItTakesOnLinesOfTheirOwn) {
    using samplecifs::sampleCif;
    QByteArray corundum = sampleCif("Al2O3_corundum_1010914.cif");
    ASSERT_TRUE(corundum.contains("_cell_length_a                   5.12(1)"));
    corundum.replace("_cell_length_a                   5.12(1)", "_cell_length_a                   -5.12(1)");
    const QByteArray two = corundum + "\n" + sampleCif("Al_aluminum_9008460.cif");
    for (const bool alone : {true, false}) {
        Program velmo;
        velmo.merged = true;
        const QString cifs = velmo.home.filePath("cifs");
        QDir().mkpath(cifs);
        auto put = [&](const QString& name, const QByteArray& text) {
            QFile f(cifs + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        put("two.cif", two);
        if (!alone) {
            put("NaCl_halite_9008678.cif", sampleCif("NaCl_halite_9008678.cif"));
            put("GeO2_quartz-type_9007477.cif", sampleCif("GeO2_quartz-type_9007477.cif"));
            put("empty.cif", "data_empty\n");
        }
        const QString db = velmo.home.filePath("db");
        const Captured r = velmo.run({"--nogui", "--createdb", "--cifdir", cifs, "--dbout", db});
        EXPECT_EQ(r.code, 0) << r.out;
        const std::string file = (cifs + "/two.cif").toStdString();
        std::vector<std::string> lines = {
            file + ": data block data_1010914 is refused: The cell parameter a of data_1010914 (line 39) is -5.12; "
                   "it must be above 0\n",
            file + ": data block data_9008460 (2 of 2) is taken\n"};
        if (!alone) lines.push_back("  no card: " + (cifs + "/empty.cif").toStdString() + ": no atoms\n");
        for (const std::string& line : lines) {
            const std::size_t at = r.out.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
            EXPECT_TRUE(at == 0 || r.out[at - 1] == '\n') << r.out;
        }
        // The quartz-type GeO2 operators are P 32 2 1 with the origin moved.
        EXPECT_EQ(r.out.find("inconsistent"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nDone: "), std::string::npos) << r.out;
        // The card is the second block's, under its own number.
        QSqlDatabase sq = QSqlDatabase::addDatabase("QSQLITE", "blocks");
        {
            sq.setDatabaseName(db + ".sq");
            ASSERT_TRUE(sq.open());
            QSqlQuery q(sq);
            ASSERT_TRUE(q.exec("SELECT id, chemical_formula FROM id WHERE chemical_formula = 'Al'"));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 9008460);
            EXPECT_FALSE(q.next());
            ASSERT_TRUE(q.exec("SELECT count(*) FROM id WHERE id = 1010914"));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 0);
        }
        sq = QSqlDatabase();
        QSqlDatabase::removeDatabase("blocks");
    }
}

TEST(Program, ConsoleWarningsReachStandardErrorAndARefusedPatternLeavesNoListing) {
    Program velmo;
    // A database build of a file with two crystal structures takes the
    // first and says so; nobody is asked.
    const QString cifs = velmo.home.filePath("cifs");
    QDir().mkpath(cifs);
    QByteArray text;
    for (const char* name : {"Al2O3_corundum_1010914.cif", "Al_aluminum_9008460.cif"}) {
        QFile f(QStringLiteral(VELMO_SOURCE_DIR "/samples/cif/") + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text += f.readAll() + "\n";
    }
    QFile two(cifs + "/two.cif");
    ASSERT_TRUE(two.open(QIODevice::WriteOnly));
    two.write(text);
    two.close();
    Captured r = velmo.run({"--nogui", "--createdb", "--cifdir", cifs, "--dbout", velmo.home.filePath("db")});
    EXPECT_EQ(r.code, 0) << r.err;
    // Through a pipe the build's progress is no line redrawn in place: no
    // carriage return, and the summary that scripts read stands on a line
    // of its own.
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nDone: 1 ok, 0 errors.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("two.cif: 2 crystal structures; the first (data_1010914) is taken\n"), std::string::npos) << r.err;

    // A file that is no pattern: the message on standard error, and no
    // listing beside it.
    for (const char* name : {"scan.two.xy", "README.md"}) {
        const QString bad = velmo.home.filePath(name);
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no numbers here\n");
        f.close();
        r = velmo.run({"--nogui", bad});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("ERROR"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(QDir(velmo.home.path()).entryList({"*.out"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A file whose name is not text in the system's encoding is opened by its
// own bytes, and a run with nothing to list leaves no listing.
TEST(Program, APatternNamedByBytesThatAreNotTextOpens) {
    Program velmo;
    const QByteArray folder = QFile::encodeName(velmo.home.path());
    const RawFileName pattern(folder + "/scan\xff\xfe.xrdml");
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml", velmo.home.filePath("copy")));
    ASSERT_EQ(::rename(QFile::encodeName(velmo.home.filePath("copy")).constData(), pattern.constData()), 0);
    // The name goes to the program as bytes, through the shell's printf.
    const Captured r = velmo.runScript("cd \"$HOME\" && exec \"$VELMO\" --nogui \"$(printf 'scan\\377\\376.xrdml')\"");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& n : names) EXPECT_EQ(n.find(".out"), std::string::npos) << n;
}

// A damaged pattern on the console: refused with the file and the fault on
// standard error and exit code 1, or read with a warning naming both.
TEST(Program, DamagedPatternsAreRefusedOrReadWithAWarningOnStandardError) {
    Program velmo;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(velmo.home.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString nul = write("nul.dat", QByteArray("10 0.5 12\n100 200 3\0" "00 400 500\n", 31));
    Captured r = velmo.run({"--nogui", "--search", nul});
    EXPECT_EQ(r.code, 1);
    for (const char* part : {"ERROR", "damaged", "0x00", "nul.dat", "Error: could not read the pattern file"})
        EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;

    // A file that cannot be opened, at any length of its path: named once,
    // with the system's reason whole (the frame unwrapped).
    const auto unframed = [](const std::string& err) {
        std::string out;
        std::size_t at = 0;
        for (std::size_t lf; (lf = err.find('\n', at)) != std::string::npos; at = lf + 1) {
            std::string line = err.substr(at, lf - at);
            if (line.rfind("  *", 0) == 0 && line.size() > 4 && line.back() == '*') line = line.substr(3, line.size() - 4);
            const std::size_t b = line.find_first_not_of(' ');
            if (b == std::string::npos) continue;
            line = line.substr(b, line.find_last_not_of(' ') + 1 - b);
            out += (out.empty() ? "" : " ") + line;
        }
        return out;
    };
    for (const auto& [folders, reason] : {std::pair{3, "No such file or directory"},
                                          std::pair{200, "File name too long"}}) {
        QString path = velmo.home.path();
        for (int k = 0; k < folders; ++k) path += "/a folder of words " + QString::number(k);
        path += "/gone.xy";
        r = velmo.run({"--nogui", "--search", path});
        EXPECT_EQ(r.code, 1);
        const std::string said = unframed(r.err);
        EXPECT_NE(said.find(std::string("Message: ") + reason), std::string::npos) << said;
        EXPECT_EQ(said.find("gone.xy"), said.rfind("gone.xy")) << said;
        EXPECT_NE(said.find("gone.xy"), std::string::npos) << said;
    }

    const QString cut = write("cut.cif", "data_x\n_pd_meas_number_of_points 5\nloop_\n_pd_meas_2theta_scan\n"
                                         "_pd_meas_counts_total\n_pd_meas_counts_sigma\n10 5 1\n10.02 7 1\n10.04 6 1\n10.06");
    r = velmo.run({"--nogui", cut});
    EXPECT_EQ(r.code, 0) << r.err;
    // The frame wraps its lines between words: each part is one word.
    for (const char* part : {"WARNING", "incomplete", "_pd_meas_number_of_points)", "cut.cif)"})
        EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
}
