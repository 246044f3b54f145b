// The console build end to end: velmo --createdb --pdf2 writes a database
// that a console search then finds the phase in; a failed build keeps it.
// A killed CIF build takes its card workers with it.
#include "cardimage.hpp"
#include "tests/app/dbfiles/databasesets.hpp"
#include "tests/app/plantedfiles.hpp"
#include "tests/app/rawfilename.hpp"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Outcome {
    int code;
    QString out, err;
};

// The program's environment: a home of its own, no display.
QProcessEnvironment programEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

Outcome velmo(const QTemporaryDir& home, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home));
    p.start(VELMO_PROGRAM, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(ConsoleBuild, Pdf2DatabaseIsBuiltAndSearchable) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("VelmoDB");
    const QString data = home.filePath("pdf2.dat");
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rec("010001", '1', {{1, "5.4309"}, {79, "C"}}) + rec("010001", '7', {{1, "Si"}}) +
            rec("010001", 'I', {{1, " 3.1355"}, {8, "100"}, {24, " 1.9201"}, {31, " 55"}}) +
            rec("010002", '7', {{1, "Na Cl"}}) + rec("010002", 'I', {{1, " 2.8200"}, {8, "100"}}));
    f.close();
    const QString base = home.filePath("VelmoDB/pdf");
    Outcome r = velmo(home, {"--nogui", "--createdb", "--pdf2", data, "--dbout", base});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Done.")) << r.out.toStdString();

    r = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_TRUE(r.out.contains("Found 1 card(s)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("[10001]")) << r.out.toStdString();

    // A build from a file that is not a card image fails and keeps the database.
    QFile bad(home.filePath("bad.dat"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(100, 'x') + "\n");
    bad.close();
    r = velmo(home, {"--nogui", "--createdb", "--pdf2", home.filePath("bad.dat"), "--dbout", base});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Error: could not build PDF-2 database.")) << r.err.toStdString();
    r = velmo(home, {"--nogui", "--search", "--composition", "Na"});
    EXPECT_TRUE(r.out.contains("[10002]")) << r.out.toStdString();

    // Why a build could not write its files reaches standard error.
    QDir(home.path()).mkpath("VelmoDB/blocked.sq.info");
    r = velmo(home, {"--nogui", "--createdb", "--pdf2", data, "--dbout", home.filePath("VelmoDB/blocked")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Error: " + home.filePath("VelmoDB/blocked.sq.info") + " is a folder"))
        << r.err.toStdString();
    // So does a file without cards, which leaves the database as it was.
    QFile empty(home.filePath("empty.dat"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    r = velmo(home, {"--nogui", "--createdb", "--pdf2", home.filePath("empty.dat"), "--dbout", base});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("holds no PDF-2 card")) << r.err.toStdString();
    r = velmo(home, {"--nogui", "--search", "--composition", "Na"});
    EXPECT_TRUE(r.out.contains("[10002]")) << r.out.toStdString();
}

// Another program's file, a text, an empty file, a link or a folder at any
// of the four names of the database: the CIF and the PDF-2 build both stop
// before they write, with status 1 and a line naming the file, and every
// file is as it was (the link's target too).
TEST(ConsoleBuild, AFileVelmoDidNotBuildAtADatabasesNameStopsTheBuild) {
    QTemporaryDir home;
    const QString data = home.filePath("pdf2.dat");
    planted::writeFile(data, rec("010001", '7', {{1, "Si"}}) + rec("010001", 'I', {{1, " 3.1355"}, {8, "100"}}));
    const QString cifs = VELMO_SOURCE_DIR "/tests/data/dbbuild";
    planted::overEachPlanting([&](const QString& base, const QString& suffix, bool pdf2) {
        const Outcome r =
            velmo(home, {"--nogui", "--createdb", pdf2 ? "--pdf2" : "--cifdir", pdf2 ? data : cifs, "--dbout", base});
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("Done")) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("Error: " + base + suffix + " ")) << r.err.toStdString();
    });
}

// The sets velmo's builds leave, with their marks lost to another program
// or changed by one: the console's CIF and PDF-2 builds replace those whose
// files share one build identifier of velmo's, and stop at a file another
// program marked or made, naming it with what it carries.
TEST(ConsoleBuild, ASetIsJudgedByWhatItsFilesCarry) {
    QTemporaryDir home;
    const QString data = home.filePath("pdf2.dat");
    planted::writeFile(data, rec("010001", '7', {{1, "Si"}}) + rec("010001", 'I', {{1, " 3.1355"}, {8, "100"}}));
    const QString cifs = VELMO_SOURCE_DIR "/tests/data/dbbuild";
    databasesets::overEachStandingSet([&](const QString& base, const databasesets::StandingSet& set, bool pdf2) {
        const Outcome r =
            velmo(home, {"--nogui", "--createdb", pdf2 ? "--pdf2" : "--cifdir", pdf2 ? data : cifs, "--dbout", base});
        if (set.refusedAt != kDatabaseFiles) {
            EXPECT_TRUE(r.err.contains("Error: " + databaseFilePath(base, set.refusedAt) + " (")) << r.err.toStdString();
            for (const DatabaseFile f : kEachDatabaseFile) {  // no other file is named
                if (f != set.refusedAt) {
                    EXPECT_FALSE(r.err.contains(databaseFilePath(base, f) + " ("));
                }
            }
        }
        return r.code == 0 && r.out.contains("Done");
    });
}

// The only CIF of a folder has a name that is no UTF-8: the build names it
// as refused rather than saying the folder holds no CIF file.
TEST(ConsoleBuild, ACifWhoseNameIsNoTextIsNamedAsRefused) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("cif");
    const RawFileName raw(QFile::encodeName(home.filePath("cif")) + "/9008678\xff.cif");
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const Outcome r = velmo(home, {"--nogui", "--createdb", "--cifdir", home.filePath("cif"), "--dbout",
                                   home.filePath("db")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.contains("no CIF files found")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(": the file name cannot be read in the system's file-name encoding\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("none of the 1 CIF files")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath("db.sq")));
}

// The bundled CIF files four times over in home/cif: enough files for
// several card workers and for a build that lasts a while.
void copySamplesFourTimes(const QTemporaryDir& home) {
    const QDir samples(VELMO_SOURCE_DIR "/samples/cif");
    for (int copy = 0; copy < 4; ++copy) {
        const QString folder = home.filePath(QString("cif/%1").arg(copy));
        QDir().mkpath(folder);
        for (const QString& name : samples.entryList({"*.cif"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(samples.filePath(name), folder + "/" + name));
    }
}

// The program under a limit on its address space (as ulimit -v sets it), in
// KiB; the code -1 when it did not exit (a signal ended it).
Outcome velmoWithin(const QTemporaryDir& home, const QStringList& args, qint64 kib) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home));
    p.setChildProcessModifier([kib] {
        const struct rlimit limit{rlim_t(kib) * 1024, rlim_t(kib) * 1024};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(VELMO_PROGRAM, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

QByteArray digestOf(const QString& base) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const char* suffix : {".sq", ".sq.info", ".sq.infostat", ".sq.search"}) {
        QFile f(base + suffix);
        if (f.open(QIODevice::ReadOnly)) h.addData(f.readAll());
    }
    return h.result();
}

// A build that runs out of memory (a limit on the address space) says so
// and exits with 1, never aborts; the old database stays whole and the
// folder is as a killed build leaves it, which the next start clears.  The
// limits tried go up from the least the program starts in, in steps of
// 256 KiB, until a build gets through: where each one fails depends on the
// machine, but some of them end a build in the middle of its cards, and
// some in the toolkit's database driver while it opens the database in
// place, which does not look for a failed allocation itself.
TEST(ConsoleBuild, ABuildThatRunsOutOfMemorySaysSoAndLeavesTheOldDatabase) {
#if defined(VELMO_SANITIZED_BUILD)
    GTEST_SKIP() << "a sanitizer build keeps the sanitizer's allocation functions, which need more address space "
                    "than any limit tried";
#endif
    QTemporaryDir home;
    copySamplesFourTimes(home);
    QDir().mkpath(home.filePath("VelmoDB"));
    const QString base = home.filePath("VelmoDB/ref");
    Outcome r = velmo(home, {"--nogui", "--createdb", "--cifdir", VELMO_SOURCE_DIR "/samples/cif", "--dbout", base});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray before = digestOf(base);
    const QStringList database = QDir(home.filePath("VelmoDB")).entryList(QDir::Files);

    qint64 low = 16 * 1024, high = 2 * 1024 * 1024;  // KiB
    ASSERT_EQ(velmoWithin(home, {"--version"}, high).code, 0);
    while (high - low > 512) {
        const qint64 mid = (low + high) / 2;
        (velmoWithin(home, {"--version"}, mid).code == 0 ? high : low) = mid;
    }
    const QStringList build = {"--nogui", "--createdb", "--recursive", "--cifdir", home.filePath("cif"), "--dbout",
                               base};
    int ranOut = 0;
    for (qint64 kib = high;; kib += 256) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        ASSERT_LT(kib, high + 512 * 1024) << "no build got through";
        r = velmoWithin(home, build, kib);
        ASSERT_TRUE(r.code == 0 || r.code == 1) << r.code << "\n" << r.err.toStdString();
        if (r.code == 0) break;
        EXPECT_FALSE(r.err.contains("terminate called")) << r.err.toStdString();
        if (r.err.contains("Error: velmo ran out of memory.")) ++ranOut;
        EXPECT_EQ(digestOf(base), before);
        // The next start clears what the build left.
        const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_EQ(QDir(home.filePath("VelmoDB")).entryList(QDir::Files), database) << search.err.toStdString();
    }
    EXPECT_GT(ranOut, 0);
}

// A build killed part-way in a folder of its own (DB03, as the window's
// builds name them) leaves its temporary files and its lock.  A search that
// starts while the build still runs (stopped here) leaves them to it; the
// next build, in the next folder, clears them when the program starts.
TEST(ConsoleBuild, TheNextRunClearsWhatAKilledBuildLeftButNotWhatALiveOneHolds) {
    QTemporaryDir home;
    copySamplesFourTimes(home);
    const QDir samples(VELMO_SOURCE_DIR "/samples/cif");
    QDir().mkpath(home.filePath("small"));
    const QString oneCif = samples.entryList({"*.cif"}, QDir::Files).value(0);
    ASSERT_TRUE(QFile::copy(samples.filePath(oneCif), home.filePath("small/" + oneCif)));
    const QDir killed(home.filePath("VelmoDB/DB03"));
    QDir().mkpath(killed.path());
    QProcess build;
    build.setProcessEnvironment(programEnvironment(home));
    build.start(VELMO_PROGRAM, {"--nogui", "--createdb", "--cifdir", home.filePath("cif"), "--recursive", "--dbout",
                                killed.filePath("USR")});
    ASSERT_TRUE(build.waitForStarted());
    const QStringList leftovers{"USR.sq.info.part", "USR.sq.infostat.part", "USR.sq.lock", "USR.sq.part",
                                "USR.sq.search.part"};
    for (QDeadlineTimer deadline(60000); killed.entryList(QDir::Files) != leftovers && !deadline.hasExpired();)
        QThread::msleep(1);
    ::kill(pid_t(build.processId()), SIGSTOP);
    ASSERT_EQ(killed.entryList(QDir::Files), leftovers) << build.readAllStandardError().toStdString();

    Outcome r = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_EQ(killed.entryList(QDir::Files), leftovers) << r.err.toStdString();

    ::kill(pid_t(build.processId()), SIGKILL);
    ASSERT_TRUE(build.waitForFinished(10000));
    ASSERT_EQ(killed.entryList(QDir::Files), leftovers);
    QDir().mkpath(home.filePath("VelmoDB/DB04"));
    r = velmo(home, {"--nogui", "--createdb", "--cifdir", home.filePath("small"), "--dbout",
                     home.filePath("VelmoDB/DB04/USR")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(killed.entryList(QDir::Files), QStringList{}) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(home.filePath("VelmoDB/DB04/USR.sq")));
}

// The fields of /proc/PID/stat after the command name: state, parent, ...
QStringList statFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = stat.readAll();
    const qsizetype name = text.lastIndexOf(')');
    return name < 0 ? QStringList() : QString::fromLatin1(text.mid(name + 2)).split(' ');
}

bool isCardWorker(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("velmo-cardwork");
}

// The card workers the process `parent` runs.
std::set<qint64> cardWorkersOf(qint64 parent) {
    std::set<qint64> workers;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        const QStringList fields = statFields(pid);
        if (fields.size() > 1 && fields[1].toLongLong() == parent && isCardWorker(pid)) workers.insert(pid);
    }
    return workers;
}

// A worker that has set itself up: its standard output goes to its
// standard error (it answers on a copy of the first), which it arranges
// after it has tied its life to the build's.
bool setUp(qint64 pid) {
    const QString fd = QStringLiteral("/proc/%1/fd/").arg(pid);
    const QString out = QFile::symLinkTarget(fd + "1");
    return !out.isEmpty() && out == QFile::symLinkTarget(fd + "2");
}

// Gone, or a zombie that only waits for its new parent to reap it.
bool ended(qint64 pid) {
    const QStringList fields = statFields(pid);
    return fields.isEmpty() || fields[0] == "Z" || fields[0] == "X";
}

// A build killed in the middle of its cards leaves no worker computing
// for nobody: one of them is held (stopped) in its work, as a card of
// minutes would hold it, and the build killed; every worker of it ends
// all the same.
TEST(ConsoleBuild, AKilledBuildTakesItsCardWorkersWithIt) {
    QTemporaryDir home;
    copySamplesFourTimes(home);
    QProcess build;
    build.setProcessEnvironment(programEnvironment(home));
    build.start(VELMO_PROGRAM, {"--nogui", "--createdb", "--cifdir", home.filePath("cif"), "--recursive", "--dbout",
                                home.filePath("db")});
    ASSERT_TRUE(build.waitForStarted());
    const qint64 pid = build.processId();
    std::set<qint64> workers;
    qint64 held = 0;
    for (QDeadlineTimer deadline(60000); !held && !deadline.hasExpired() && build.state() == QProcess::Running;) {
        workers = cardWorkersOf(pid);
        for (qint64 w : workers)
            if (setUp(w)) {
                held = w;
                ::kill(pid_t(held), SIGSTOP);
                break;
            }
    }
    ASSERT_NE(held, 0) << "no card worker seen: " << build.readAllStandardError().toStdString();
    // The build waits for the held worker's cards: it is still running.
    QThread::msleep(200);
    for (qint64 w : cardWorkersOf(pid)) workers.insert(w);
    ASSERT_EQ(build.state(), QProcess::Running);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(build.waitForFinished(10000));

    std::set<qint64> alive = workers;
    for (QDeadlineTimer deadline(30000); !alive.empty() && !deadline.hasExpired(); QThread::msleep(20))
        std::erase_if(alive, ended);
    // Any left over are ended here, so that the test leaves none behind.
    for (qint64 w : alive)
        if (isCardWorker(w)) ::kill(pid_t(w), SIGKILL);
    EXPECT_TRUE(alive.empty()) << alive.size() << " of " << workers.size() << " card workers outlived their build";
}

}  // namespace
