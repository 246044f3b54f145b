// The program's start walks the database folder with all its subfolders (a
// console search and a window start alike), and the home folder where the
// settings make it the database folder.  Every file there that velmo did not
// make stays as it is, byte for byte; what a build of velmo's that was
// killed left is cleared, and said in one line.
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/journal.hpp"
#include "tests/app/plantedfiles.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int code = -1;
    QString out, err;
};

// The program that the build made.
const QString kProgram = VELMO_BINARY_DIR "/app/shell/velmo";

// The program with a home and a settings folder of its own; `asNobody`
// runs it as the user "nobody" (the caller makes the home readable), and
// `program` is another copy of it.
Outcome velmo(const QTemporaryDir& home, const QStringList& args, bool window = false, bool asNobody = false,
              const QString& program = kProgram) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (window) env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    if (asNobody)
        p.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        });
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

using planted::writeFile;
using planted::writeSqlite;
// The program's own settings are no file of the test's.
QStringList filesUnder(const QString& folder) { return planted::filesUnder(folder, "/.config/"); }

// Files named as velmo names its own, that velmo did not make.
void plantStrangers(const QTemporaryDir& home) {
    writeFile(home.filePath("VelmoDB/sub/thesis.sq.part"), "Chapter 1\n");
    writeSqlite(home.filePath("VelmoDB/cod.sq.part"));  // a database being downloaded
    writeFile(home.filePath("VelmoDB/X.sq.part-journal"), "a journal\n");
    writeSqlite(home.filePath("VelmoDB/sub/deep/other.sq.info.part"), "another-set");
    writeSqlite(home.filePath("VelmoDB/other.sq.replaced"), "another-set");
    writeSqlite(home.filePath("VelmoDB/std.sq.part"), "another-set");  // beside a database in use
    writeFile(home.filePath("work/2025/results.sq.part"), "results\n");
    writeSqlite(home.filePath("work/2025/thesis.sq.part"));
    writeFile(home.filePath("work/2025/thesis.sq.part-journal"), "journal\n");
}

void useHomeAsDatabaseFolder(const QTemporaryDir& home) {
    writeFile(home.filePath(".config/Wq/velmo.conf"), "[databases]\ndefaultDir=" + home.path().toUtf8() + "\n");
}

}  // namespace

TEST(DatabaseFolder, ASearchAndAWindowStartLeaveEveryFileVelmoDidNotMake) {
    for (const bool homeIsTheFolder : {false, true}) {
        SCOPED_TRACE(homeIsTheFolder ? "the home folder as the database folder" : "the default database folder");
        QTemporaryDir home;
        QDir().mkpath(home.filePath("VelmoDB"));
        testdb::makeStandardDatabase(home.filePath("VelmoDB/std"));
        plantStrangers(home);
        if (homeIsTheFolder) useHomeAsDatabaseFolder(home);
        const QStringList before = filesUnder(home.path());

        const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_TRUE(search.out.contains("Found 3 card(s):")) << search.out.toStdString();
        EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), before.join('\n').toStdString());
        EXPECT_FALSE(search.err.contains("Database files:")) << search.err.toStdString();

        const Outcome window = velmo(home, {"--auto"}, true);
        EXPECT_EQ(window.code, 0) << window.err.toStdString();
        EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), before.join('\n').toStdString());
    }
}

TEST(DatabaseFolder, WhatAKilledBuildLeftIsClearedAtTheNextStartAndSaidInOneLine) {
    QTemporaryDir home;
    QDir().mkpath(home.filePath("VelmoDB"));
    testdb::makeStandardDatabase(home.filePath("VelmoDB/std"));
    plantStrangers(home);
    const QStringList strangers = filesUnder(home.path());
    const QString base = home.filePath("VelmoDB/DB03/USR");
    QDir().mkpath(QFileInfo(base).absolutePath());
    ASSERT_TRUE(WIFSIGNALED(testdb::buildOneCardKilledWhileWriting(base, 0)));
    ASSERT_EQ(QDir(QFileInfo(base).absolutePath()).entryList(QDir::Files).size(), 5);

    const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_EQ(QDir(QFileInfo(base).absolutePath()).entryList(QDir::Files), QStringList{});
    const QStringList said = search.err.split('\n').filter("Database files:");
    ASSERT_EQ(said.size(), 1) << search.err.toStdString();
    for (const QString& suffix : VelmoDbCreator::suffixes()) EXPECT_TRUE(said[0].contains("USR" + suffix + ".part"));
    EXPECT_TRUE(said[0].contains("USR.sq.lock"));
    EXPECT_TRUE(said[0].contains("has ended")) << said[0].toStdString();
    // The strangers are still there, and the search finds its cards.
    EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), strangers.join('\n').toStdString());
    EXPECT_TRUE(search.out.startsWith("Searching database...\nFound 3 card(s):\n")) << search.out.toStdString();
}

// ---------------------------------------------------------------- LOCKS AND SETS
//
// What a build killed in its commit leaves (both sets whole: the old one
// moved aside as ".replaced", the new one finished as ".part", nothing in
// place), met by the program's next search under locks of all kinds.

namespace {

// The lines of this system that prove a lock's machine, boot and process
// namespace, as a lock of velmo's writes them.
QByteArray firstLineOf(const char* path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray();
}
QByteArray machineId() { return firstLineOf("/etc/machine-id"); }
QByteArray bootId() { return firstLineOf("/proc/sys/kernel/random/boot_id"); }
QByteArray otherBootId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1(); }

// A process id that is no process now.
qint64 goneProcess() {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A build of one card (Silicon) of `base`, killed outright before the k-th
// rename or removal of its commit (four renames move the old files aside,
// four the new ones in, four removals drop the old ones, the last removes
// the lock).  The lock it leaves.
QByteArray killCommitAt(const QString& base, int k) {
    const int status = testdb::buildOneCardKilledAtStep(base, k, 0, {});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    QFile lock(base + ".sq.lock");
    return lock.open(QIODevice::ReadOnly) ? lock.readAll() : QByteArray();
}

// The dead end of a killed commit: the standard database (10 cards, three
// with silicon) moved aside whole, the new one (one card of silicon) whole
// beside it, nothing in place.
QByteArray killedBetweenTheSets(const QString& base) {
    testdb::makeStandardDatabase(base);
    return killCommitAt(base, 5);
}

QByteArray lockLine(const QByteArray& lock, const char* key) {
    for (const QByteArray& line : lock.split('\n'))
        if (line.startsWith(QByteArray(key) + ' ')) return line;
    return {};
}

// The lock with the lines given for those of its keys (an empty text drops the line).
QByteArray withLines(QByteArray lock, std::initializer_list<std::pair<const char*, QByteArray>> lines) {
    for (const auto& [key, text] : lines) {
        const QByteArray old = lockLine(lock, key);
        if (old.isEmpty()) continue;
        lock.replace(old + '\n', text.isEmpty() ? QByteArray() : QByteArray(key) + ' ' + text + '\n');
    }
    return lock;
}

// The first three lines of a lock (process, "velmo", host) with `host`.
QByteArray lockHead(qint64 pid, const QByteArray& host) { return QByteArray::number(pid) + "\nvelmo\n" + host + '\n'; }

QByteArray hostName() { return QSysInfo::machineHostName().toUtf8(); }

void writeLock(const QString& base, const QByteArray& text) {
    QFile f(base + ".sq.lock");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QStringList noticesOf(const Outcome& o) { return o.err.split('\n').filter("Database files:"); }

}  // namespace

// A lock that cannot be shown to be of this machine and ended (another
// machine of the same host name, a lock without machine and boot as earlier
// velmos wrote them, an empty host line) keeps its build's files as they
// are; one line names it, its host and how to clear it, and the whole set
// is searched where it stands.
TEST(DatabaseFolder, ALockNotShownEndedIsLeftNamedAndTheWholeSetStillSearched) {
    const qint64 gone = goneProcess();
    const struct {
        const char* what;
        std::function<QByteArray(const QByteArray& left)> lock;
        const char* host;
    } cases[] = {
        {"another machine of the same host name, its process id unused here",
         [&](const QByteArray& left) {
             return withLines(left, {{"machine", QByteArray(32, 'e')}, {"boot", otherBootId()}});
         },
         "host "},
        {"a lock of the last round: host, start time and build identifiers, no machine or boot",
         [&](const QByteArray& left) { return withLines(left, {{"machine", {}}, {"boot", {}}, {"pidns", {}}}); },
         "host "},
        {"the same with an empty host line",
         [&](const QByteArray& left) {
             QByteArray l = withLines(left, {{"machine", {}}, {"boot", {}}, {"pidns", {}}});
             return l.replace('\n' + hostName() + '\n', "\n\n");
         },
         "no host named"},
        {"a lock of the earlier format: machine and boot, no process namespace",
         [&](const QByteArray&) { return lockHead(gone, hostName()) + machineId() + '\n' + bootId() + '\n'; },
         "host "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString base = home.filePath("VelmoDB/db");
        QDir().mkpath(QFileInfo(base).path());
        const QByteArray left = killedBetweenTheSets(base);
        ASSERT_FALSE(lockLine(left, "boot").isEmpty()) << left.toStdString();
        writeLock(base, c.lock(left));
        const QStringList before = filesUnder(home.path());

        const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_TRUE(search.out.contains("Found 1 card(s):")) << search.out.toStdString() << search.err.toStdString();
        EXPECT_FALSE(search.err.contains("incomplete")) << search.err.toStdString();
        EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), before.join('\n').toStdString());
        const QStringList said = noticesOf(search);
        ASSERT_EQ(said.size(), 1) << search.err.toStdString();
        EXPECT_TRUE(said[0].contains(base + ".sq.lock")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(c.host)) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("remove")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("db.sq.part")) << said[0].toStdString();
    }
}

// A lock of this machine written in an earlier boot names a build that has
// ended, whatever process has its id now: its files are put right by the
// build identifiers they carry.
TEST(DatabaseFolder, ALockOfThisMachineFromAnEarlierBootIsTakenForEnded) {
    if (machineId().isEmpty()) GTEST_SKIP() << "this system has no machine id";
    const struct {
        const char* what;
        std::function<QByteArray(const QByteArray& left)> lock;
        bool oldSetKept;  // the lock does not name the set moved aside
    } cases[] = {
        {"velmo's lock naming both sets; process 1 runs",
         [](const QByteArray& left) {
             QByteArray l = withLines(left, {{"boot", otherBootId()}, {"start", {}}});
             return l.replace(0, l.indexOf('\n'), "1");
         },
         false},
        {"a lock of the earlier format, which names no set",
         [](const QByteArray&) { return lockHead(1, hostName()) + machineId() + '\n' + otherBootId() + '\n'; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString base = home.filePath("VelmoDB/db");
        QDir().mkpath(QFileInfo(base).path());
        writeLock(base, c.lock(killedBetweenTheSets(base)));

        const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_TRUE(search.out.contains("Found 1 card(s):")) << search.out.toStdString() << search.err.toStdString();
        const QStringList said = noticesOf(search);
        ASSERT_EQ(said.size(), 1) << search.err.toStdString();
        EXPECT_TRUE(said[0].contains("has ended")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("db.sq.lock")) << said[0].toStdString();
        QStringList expected{"db.sq", "db.sq.info", "db.sq.infostat", "db.sq.search"};
        if (c.oldSetKept) {
            expected << "db.sq.info.replaced" << "db.sq.infostat.replaced" << "db.sq.replaced"
                     << "db.sq.search.replaced";
            EXPECT_TRUE(said[0].contains("kept db.sq.replaced")) << said[0].toStdString();
        }
        QStringList now = QDir(QFileInfo(base).path()).entryList(QDir::Files);
        now.sort();
        expected.sort();
        EXPECT_EQ(now, expected);
    }
}

// A commit of the previous release killed midway, step by step as a user
// meets it: it leaves both sets whole and its file lock (no build
// identifier, no process namespace).  The search reads the new set where it
// stands and names the lock; once the lock is gone, the new set goes in
// place and the old one is kept aside, named; a build names those files
// and what to do, and builds once they are gone.
TEST(DatabaseFolder, AKilledCommitOfBeforeIsNoDeadEnd) {
    QTemporaryDir home;
    const QString base = home.filePath("VelmoDB/db");
    QDir().mkpath(QFileInfo(base).path());
    killedBetweenTheSets(base);
    writeLock(base, lockHead(goneProcess(), hostName()) + machineId() + '\n' + bootId() + '\n');

    Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains("Found 1 card(s):")) << search.err.toStdString();
    ASSERT_EQ(noticesOf(search).size(), 1) << search.err.toStdString();
    EXPECT_TRUE(noticesOf(search)[0].contains("remove " + base + ".sq.lock")) << search.err.toStdString();

    ASSERT_TRUE(QFile::remove(base + ".sq.lock"));
    search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains("Found 1 card(s):")) << search.err.toStdString();
    QStringList said = noticesOf(search);
    ASSERT_EQ(said.size(), 1) << search.err.toStdString();
    EXPECT_TRUE(said[0].contains("put the newest whole database in place (db.sq.part")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("kept db.sq.replaced")) << said[0].toStdString();
    for (const QString& suffix : VelmoDbCreator::suffixes()) {
        EXPECT_TRUE(QFile::exists(base + suffix));
        EXPECT_TRUE(QFile::exists(base + suffix + ".replaced"));
    }

    const QStringList build = {"--nogui", "--createdb", "--cifdir", VELMO_SOURCE_DIR "/samples/cif", "--dbout", base};
    Outcome built = velmo(home, build);
    EXPECT_EQ(built.code, 1);
    EXPECT_TRUE(built.err.contains(base + ".sq.replaced")) << built.err.toStdString();
    EXPECT_TRUE(built.err.contains("remove them if that database is not needed")) << built.err.toStdString();
    for (const QString& suffix : VelmoDbCreator::suffixes()) ASSERT_TRUE(QFile::remove(base + suffix + ".replaced"));
    built = velmo(home, build);
    EXPECT_EQ(built.code, 0) << built.err.toStdString();
    EXPECT_TRUE(built.out.contains("Done: 69 ok")) << built.out.toStdString();
}

// Leftovers of a killed build copied from another folder (its lock and both
// sets) never replace the database of the folder they are copied to: they
// are left as they are and named.
TEST(DatabaseFolder, LeftoversCopiedFromAnotherFolderNeverReplaceItsDatabase) {
    QTemporaryDir elsewhere, home;
    const QString from = elsewhere.filePath("db"), base = home.filePath("VelmoDB/db");
    killedBetweenTheSets(from);
    QDir().mkpath(QFileInfo(base).path());
    testdb::makeStandardDatabase(base);
    for (const QString& name : QDir(elsewhere.path()).entryList(QDir::Files)) {
        if (name.endsWith(".part") || name.endsWith(".replaced") || name.endsWith(".lock")) {
            ASSERT_TRUE(QFile::copy(elsewhere.filePath(name), QFileInfo(base).path() + "/" + name));
        }
    }
    const QStringList before = filesUnder(home.path());

    const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains("Found 3 card(s):")) << search.out.toStdString() << search.err.toStdString();
    EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), before.join('\n').toStdString());
    const QStringList said = noticesOf(search);
    ASSERT_EQ(said.size(), 1) << search.err.toStdString();
    EXPECT_TRUE(said[0].contains("left as they are")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("db.sq.lock")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("db.sq.part")) << said[0].toStdString();
}

namespace {

// Makes `folder` one the program cannot write by its mode; as root, which
// writes any folder, the program runs as "nobody" (velmoAsNobody).
struct ReadOnlyFolder {
    QString folder;
    explicit ReadOnlyFolder(const QString& f) : folder(f) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::ExeOther);
    }
    ~ReadOnlyFolder() { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
};

constexpr uid_t kNobody = 65534;

// Whether the user "nobody" may use `path` as `mode` asks (access(2) in a
// child process that has become nobody): every folder above it must let
// others through.
bool nobodyMay(const QString& path, int mode) {
    const QByteArray name = QFile::encodeName(path);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::_exit(::access(name.constData(), mode) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Everything under `folder` readable by all and written by its owner alone,
// the folder itself too.
void openToAll(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7555));
    while (it.hasNext()) {
        const QString path = it.next();
        QFile::setPermissions(path, QFileDevice::Permissions(QFileInfo(path).isDir() ? 0x7555 : 0x6444));
    }
}

// The program where the user "nobody" reaches it, as root runs it there: the
// build's own, or, where a folder above the build lets no others through (a
// clone in a home only its owner enters), the program and its data folder
// linked (or copied) into a temporary folder.  Empty, with the reason in
// `why`, where nobody reaches neither.
struct ProgramForNobody {
    QTemporaryDir copy;
    QString path = kProgram;
    QString why;
    ProgramForNobody() {
        if (::geteuid() != 0 || nobodyMay(path, X_OK)) return;
        const QString data = QFileInfo(kProgram).dir().filePath("velmodir");
        QDir().mkpath(copy.filePath("velmodir"));
        const auto place = [](const QString& from, const QString& to) {
            return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
                   QFile::copy(from, to);
        };
        bool placed = place(kProgram, copy.filePath("velmo"));
        for (const QString& name : QDir(data).entryList(QDir::Files))
            placed = placed && place(QDir(data).filePath(name), copy.filePath("velmodir/" + name));
        // The files keep their modes (a link shares them with the build's).
        for (const QString& folder : {copy.path(), copy.filePath("velmodir")})
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
        path = copy.filePath("velmo");
        if (placed && nobodyMay(path, X_OK)) return;
        why = QStringLiteral("the user nobody reaches neither %1 nor its copy in %2: a folder above them lets no "
                             "others through")
                  .arg(kProgram, copy.path());
        path.clear();
    }
};

Outcome velmoAsNobody(const QTemporaryDir& home, const QStringList& args, const ProgramForNobody& program) {
    if (::geteuid() != 0) return velmo(home, args);
    openToAll(home.path());
    return velmo(home, args, false, true, program.path);
}

}  // namespace

// A folder the program cannot write, holding the whole sets of a killed
// commit: the search says that putting the newest in place needs write
// access, names the sets that stand, and searches the newest where it stands.
TEST(DatabaseFolder, AFolderThatCannotBeWrittenKeepsItsWholeSetsAndTheSearchRuns) {
    const ProgramForNobody program;
    if (program.path.isEmpty()) GTEST_SKIP() << program.why.toStdString();
    QTemporaryDir home;
    if (::geteuid() == 0 && !nobodyMay(QFileInfo(home.path()).path(), X_OK))
        GTEST_SKIP() << "the user nobody cannot reach " << QFileInfo(home.path()).path().toStdString()
                     << ", where the test's home is made";
    const QString folder = home.filePath("VelmoDB"), base = folder + "/db";
    QDir().mkpath(folder);
    killedBetweenTheSets(base);
    const QStringList before = filesUnder(home.path());
    {
        ReadOnlyFolder readOnly(folder);
        const Outcome search = velmoAsNobody(home, {"--nogui", "--search", "--composition", "Si"}, program);
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_TRUE(search.out.contains("Found 1 card(s):")) << search.out.toStdString() << search.err.toStdString();
        EXPECT_FALSE(search.err.contains("incomplete")) << search.err.toStdString();
        const QStringList said = noticesOf(search);
        ASSERT_EQ(said.size(), 1) << search.err.toStdString();
        EXPECT_TRUE(said[0].contains("needs write access to " + folder)) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("db.sq.part, db.sq.info.part")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("db.sq.replaced, db.sq.info.replaced")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("reads db.sq.part, db.sq.info.part, db.sq.infostat.part, db.sq.search.part "
                                     "where they stand"))
            << said[0].toStdString();
    }
    EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), before.join('\n').toStdString());
}

namespace {

// A rollback journal of a change to `file` made by another SQLite client,
// as the file stood while that change was under way (copied before it was
// finished).  With `finish`, the change then goes into the file, so that
// the journal holds pages that differ from it; else the file stays as it was.
QByteArray journalOfAChange(const QString& file, bool finish) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(file);
    EXPECT_EQ(sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // No waits for the disk: the journal's records are then counted from its
    // size, as SQLite plays them back.
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN; "
                               "UPDATE infodb SET source = 'changed by another program'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    QFile journal(file + "-journal");
    EXPECT_TRUE(journal.open(QIODevice::ReadOnly));
    const QByteArray bytes = journal.readAll();
    journal.close();
    EXPECT_EQ(sqlite3_exec(db, finish ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(QFile::exists(file + "-journal"));
    return bytes;
}

// The database folder of `home` with the standard set "ref" in it and
// what `plant` puts beside it.
QString plantedFolder(const QTemporaryDir& home, const std::function<void(const QString& folder)>& plant) {
    const QString folder = home.filePath("VelmoDB");
    QDir().mkpath(folder);
    testdb::makeStandardDatabase(folder + "/ref");
    plant(folder);
    return folder;
}

}  // namespace

// A file of the database folder that is no database of velmo's (a user's
// own "mine.sq", an empty "x.sq") is named and passed over, and the whole
// set beside it searched.  A journal another program left beside a set is
// named with what to do and never removed; the set is searched as it stands
// when playing the journal back would leave it so, and named with the
// reason when not.
TEST(DatabaseFolder, AStrayFileNeverStopsTheSearch) {
    const struct {
        const char* what;
        std::function<void(const QString& folder)> plant;
        const char* named;   // in the one line said
        int code;
        const char* found;   // of the search's output; nullptr: nothing searched
    } cases[] = {
        {"a user's own mine.sq", [](const QString& f) { writeFile(f + "/mine.sq", "my notes\n"); },
         "mine.sq is passed over", 0, "Found 3 card(s):"},
        {"an empty x.sq", [](const QString& f) { writeFile(f + "/x.sq", ""); }, "x.sq is passed over", 0,
         "Found 3 card(s):"},
        {"a stale ref.sq-journal that is no journal of SQLite's",
         [](const QString& f) { writeFile(f + "/ref.sq-journal", "journal of nothing\n"); },
         "ref.sq-journal beside", 0, "Found 3 card(s):"},
        {"the journal of a change another program left unfinished, the file as it was",
         [](const QString& f) { writeFile(f + "/ref.sq-journal", journalOfAChange(f + "/ref.sq", false)); },
         "ref.sq-journal beside", 0, "Found 3 card(s):"},
        {"a journal SQLite passes over: its header not yet written out, as a client leaves it when killed early",
         [](const QString& f) {
             writeFile(f + "/ref.sq-journal", journalOfAChange(f + "/ref.sq", false).replace(0, 12, QByteArray(12, 0)));
         },
         "ref.sq-journal beside", 0, "Found 3 card(s):"},
        {"an empty journal, as a client in truncate mode leaves it",
         [](const QString& f) { writeFile(f + "/ref.sq-journal", ""); }, "ref.sq-journal beside", 0,
         "Found 3 card(s):"},
        {"the journal of a change whose pages went into the file",
         [](const QString& f) { writeFile(f + "/ref.sq-journal", journalOfAChange(f + "/ref.sq", true)); },
         "sqlite3", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        plantedFolder(home, c.plant);
        const QStringList before = filesUnder(home.path());

        const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
        EXPECT_EQ(search.code, c.code) << search.err.toStdString();
        if (c.found) {
            EXPECT_TRUE(search.out.contains(c.found)) << search.out.toStdString() << search.err.toStdString();
        }
        EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), before.join('\n').toStdString());
        const QStringList said = noticesOf(search);
        ASSERT_EQ(said.size(), 1) << search.err.toStdString();
        EXPECT_TRUE(said[0].contains(c.named)) << said[0].toStdString();
        EXPECT_FALSE(search.err.contains("attempt to write a readonly database")) << search.err.toStdString();
    }
}

// ---------------------------------------------------------------- A CHANGE OF ANOTHER PROGRAM
//
// A change another SQLite program began on a file of a database and did not
// finish (killed in it) stands beside the file: in its rollback journal, or
// in its write-ahead log.  SQLite writes it into whatever file has the name
// when it next opens one.

namespace {

// Another program, in a process of its own, changes `file` in write-ahead
// mode and is killed before it puts the change into the file: the log
// beside the file holds it.
void killedInAWriteAheadChange(const QString& file) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                             "UPDATE infodb SET source = 'changed by another program'",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(3);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_GT(QFileInfo(file + "-wal").size(), 32);
}

}  // namespace

// A build does not start beside such a change to a file it would replace:
// it says so, naming the file, the journal and what to do, and every file
// stays as it is.  Once the command it names has run (sqlite3 reading the file
// finishes or undoes the change), the build runs.
TEST(DatabaseFolder, ABuildDoesNotStartBesideAChangeAnotherProgramLeftUnfinished) {
    const struct {
        const char* what;
        std::function<void(const QString& folder)> plant;
        const char* named;
    } cases[] = {
        {"the journal of a change whose pages went into the file",
         [](const QString& f) { writeFile(f + "/ref.sq-journal", journalOfAChange(f + "/ref.sq", true)); },
         "/ref.sq-journal beside it holds a change that another program began and did not finish (page"},
        {"the journal of a change of which no page went into the file yet",
         [](const QString& f) { writeFile(f + "/ref.sq-journal", journalOfAChange(f + "/ref.sq", false)); },
         "/ref.sq-journal beside it holds a change that another program began and did not finish (no page"},
        {"the write-ahead log of a program killed in its change",
         [](const QString& f) { killedInAWriteAheadChange(f + "/ref.sq"); }, "/ref.sq-wal beside it holds changes"},
    };
    const QStringList build = {"--nogui", "--createdb", "--cifdir", VELMO_SOURCE_DIR "/samples/cif", "--dbout"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString folder = plantedFolder(home, c.plant);
        // The log's index in shared memory ("-shm") is SQLite's own, which
        // every reader of the file rewrites.
        const auto files = [&] { return filesUnder(home.path()).filter(QRegularExpression("^(?!.*-shm )")); };
        const QStringList before = files();

        Outcome built = velmo(home, build + QStringList{folder + "/ref"});
        EXPECT_EQ(built.code, 1) << built.out.toStdString();
        EXPECT_FALSE(built.out.contains("Done:")) << built.out.toStdString();
        EXPECT_TRUE(built.err.contains(folder + "/ref.sq is not replaced: ")) << built.err.toStdString();
        EXPECT_TRUE(built.err.contains(c.named)) << built.err.toStdString();
        const QString command = changeEndingCommand(folder + "/ref.sq");
        EXPECT_TRUE(built.err.contains("Let the sqlite3 program finish or undo the change, by a read of the file (" +
                                       command + ")"))
            << built.err.toStdString();
        EXPECT_EQ(files().join('\n').toStdString(), before.join('\n').toStdString());

        // What the refusal says to do, typed as it stands.
        if (QStandardPaths::findExecutable("sqlite3").isEmpty()) GTEST_SKIP() << "no sqlite3 program here";
        QProcess sqlite;
        sqlite.start("/bin/sh", {"-c", command});
        ASSERT_TRUE(sqlite.waitForFinished(30000) && sqlite.exitCode() == 0) << command.toStdString();
        built = velmo(home, build + QStringList{folder + "/ref"});
        EXPECT_EQ(built.code, 0) << built.err.toStdString();
        EXPECT_TRUE(built.out.contains("Done: 69 ok")) << built.out.toStdString();
        const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_FALSE(search.err.contains("Database")) << search.err.toStdString();
    }
}

// ---------------------------------------------------------------- COPIES OF A LOCK
//
// A lock is rewritten by writing its new text beside it (".new-" and an
// identifier) and renaming that over it; a lock of an ended build is taken
// over by moving it aside (".taken-...") first.  A process killed between
// the two steps leaves the copy.

namespace {

QString lockCopyPath(const QString& base, const char* what) {
    return base + ".sq.lock." + what + "-" + QUuid::createUuid().toString(QUuid::Id128);
}

// The lock of a build of `buildId` by a process of this system that has ended.
BuildLock endedBuildLock(const QString& buildId) {
    BuildLock l = ownBuildLock(buildId);
    l.pid = goneProcess();
    l.startTime.clear();
    return l;
}

}  // namespace

// The next start clears such a copy where its name and its text name a
// build shown to have ended, says so in one line, and names any other copy.
TEST(DatabaseFolder, ACopyALockLeavesBesideItIsClearedWhereItNamesAnEndedBuild) {
    const struct {
        const char* what;
        std::function<void(const QString& base)> plant;
        QStringList left;  // the files of the folder after the start
        const char* said;  // in a line
    } cases[] = {
        {"the new text of a killed build's lock, beside that lock",
         [](const QString& base) {
             const BuildLock ended = endedBuildLock("b1");
             BuildLock next = ended;
             next.replaces = true;
             writeFile(base + ".sq.lock", buildLockText(ended));
             writeFile(lockCopyPath(base, "new"), buildLockText(next));
         },
         {}, "a copy of the lock"},
        {"the new text alone, saying its build has ended",
         [](const QString& base) {
             BuildLock ended = endedBuildLock("b1");
             ended.ended = true;
             writeFile(lockCopyPath(base, "new"), buildLockText(ended));
         },
         {}, "a copy of the lock"},
        {"the lock of an ended build moved aside by an opener killed before it took the lock",
         [](const QString& base) { writeFile(lockCopyPath(base, "taken"), buildLockText(endedBuildLock("b1"))); },
         {}, "back as the lock"},
        {"a copy written on another machine",
         [](const QString& base) {
             BuildLock other = endedBuildLock("b1");
             other.where.machineId = QString(32, 'e');
             other.where.bootId = QString::fromLatin1(otherBootId());
             writeFile(base + ".sq.lock.new-0123456789abcdef0123456789abcdef", buildLockText(other));
         },
         {"db.sq.lock.new-0123456789abcdef0123456789abcdef"}, "is left as it is: velmo cannot show"},
        {"a file at a copy's name that is no lock",
         [](const QString& base) { writeFile(base + ".sq.lock.new-0123456789abcdef0123456789abcdef", "notes\n"); },
         {"db.sq.lock.new-0123456789abcdef0123456789abcdef"}, "names no build of velmo's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString base = home.filePath("VelmoDB/db");
        QDir().mkpath(QFileInfo(base).path());
        testdb::makeStandardDatabase(home.filePath("VelmoDB/std"));
        c.plant(base);

        const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_TRUE(search.out.contains("Found 3 card(s):")) << search.out.toStdString() << search.err.toStdString();
        QStringList now = QDir(QFileInfo(base).path()).entryList({"db.*"}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(now, c.left) << now.join(' ').toStdString();
        EXPECT_TRUE(search.err.contains(c.said)) << search.err.toStdString();
    }
    // The new text of a build that still runs (this process's) is its own,
    // also where it says that the build has ended (its process is before
    // the rename).
    QTemporaryDir home;
    const QString base = home.filePath("VelmoDB/db");
    QDir().mkpath(QFileInfo(base).path());
    const QString copy = lockCopyPath(base, "new");
    BuildLock live = ownBuildLock("b1");
    live.ended = true;
    writeFile(copy, buildLockText(live));
    const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(noticesOf(search).isEmpty()) << search.err.toStdString();
}

// ---------------------------------------------------------------- A SET REPLACED IN PART

// A commit of an earlier release killed after it moved only the old main
// file aside: the new set goes in place, over the old set's other three
// files, and the file left of that set is named for what it is (not a whole
// database); a build names it in its way, with what to do.
TEST(DatabaseFolder, WhatIsLeftOfASetReplacedInPartIsNamedForWhatItIs) {
    if (machineId().isEmpty()) GTEST_SKIP() << "this system has no machine id";
    QTemporaryDir home;
    const QString base = home.filePath("VelmoDB/db");
    QDir().mkpath(QFileInfo(base).path());
    testdb::makeStandardDatabase(base);
    killCommitAt(base, 2);
    writeLock(base, lockHead(1, hostName()) + machineId() + '\n' + otherBootId() + '\n');

    const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains("Found 1 card(s):")) << search.out.toStdString() << search.err.toStdString();
    const QStringList said = noticesOf(search);
    ASSERT_EQ(said.size(), 1) << search.err.toStdString();
    EXPECT_TRUE(said[0].contains("kept db.sq.replaced aside (one of the four files of build ")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("whose other 3 files the database put in place replaced: that set no longer "
                                 "stands whole"))
        << said[0].toStdString();
    EXPECT_FALSE(said[0].contains("a whole database")) << said[0].toStdString();
    QStringList now = QDir(QFileInfo(base).path()).entryList(QDir::Files);
    EXPECT_EQ(now, (QStringList{"db.sq", "db.sq.info", "db.sq.infostat", "db.sq.replaced", "db.sq.search"}));

    const QStringList build = {"--nogui", "--createdb", "--cifdir", VELMO_SOURCE_DIR "/samples/cif", "--dbout", base};
    Outcome built = velmo(home, build);
    EXPECT_EQ(built.code, 1);
    EXPECT_TRUE(built.err.contains(base + ".sq.replaced is in the way of the build: it is one of the four files of "
                                          "build "))
        << built.err.toStdString();
    EXPECT_TRUE(built.err.contains("a set that no longer stands whole")) << built.err.toStdString();
    EXPECT_TRUE(built.err.contains("remove it if that database is not needed, or move it away, and build again"))
        << built.err.toStdString();
    ASSERT_TRUE(QFile::remove(base + ".sq.replaced"));
    built = velmo(home, build);
    EXPECT_EQ(built.code, 0) << built.err.toStdString();
}
