// A build ended by SIGINT, SIGTERM or SIGHUP leaves no file of its own and
// the old database as it was; during the renames of its commit the signal
// waits until the new database is whole.  In a child process of the test,
// and with the real program and its card workers.
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int cardsOf(const QString& base) {
    setDatabaseErrorReporter([](const QString&, const QString&) {});
    VelmoDbManager m;
    const int n = m.openDatabases(base) ? countQueryRows(m.mainConnection(), {"select id from id", {}}) : -1;
    m.closeDatabases();
    setDatabaseErrorReporter({});
    return n;
}

// What the folder holds besides the database's four files.
QStringList strayFiles(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& suffix : VelmoDbCreator::suffixes()) names.removeAll("db" + suffix);
    return names;
}

void defaultSignals() {
    for (int sig : kSignals) ::signal(sig, SIG_DFL);
}

// Runs `body` in a child process of the test; its wait status.
int inChild(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        defaultSignals();
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::string described(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

// The rename seam raising `sig` at the k-th rename of a commit.
void raiseAtRename(int k, int sig) {
    auto calls = std::make_shared<int>(0);
    VelmoDbCreator::setRenameFunction([calls, k, sig](const QString& from, const QString& to, QString*) {
        if (++*calls == k) ::raise(sig);
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    });
}

// The standard database in a temporary folder of its own, and its digest
// as made.
struct StandardFolder {
    QTemporaryDir dir;
    QString base = dir.filePath("db");
    QByteArray before = (testdb::makeStandardDatabase(base), testdb::digest(base));
};

}  // namespace

TEST(BuildSignals, ASignalDuringABuildRemovesItsFilesAndKeepsTheOldDatabase) {
    for (const int sig : kSignals) {
        SCOPED_TRACE(sig);
        const StandardFolder db;
        const int status = inChild([&] {
            VelmoDbCreator creator;
            testdb::startOneCardBuildOrExit(creator, db.base, 1);
            ::raise(sig);
            ::_exit(4);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << described(status);
        EXPECT_EQ(testdb::digest(db.base), db.before);
        EXPECT_EQ(strayFiles(db.dir.path()), QStringList{});
        EXPECT_EQ(cardsOf(db.base), 10);
    }
}

TEST(BuildSignals, ASignalDuringTheRenamesWaitsForTheWholeNewDatabase) {
    // Rename 1 moves the first old file aside, 5 the first new file in, 8 the last.
    for (const int k : {1, 5, 8}) {
        SCOPED_TRACE(k);
        QTemporaryDir dir;
        const QString base = dir.filePath("db");
        testdb::makeStandardDatabase(base);
        const int status = inChild([&] {
            VelmoDbCreator creator;
            testdb::startOneCardBuildOrExit(creator, base, 1);
            raiseAtRename(k, SIGTERM);
            if (!creator.commitDatabase(AppState::openedDatabase())) ::_exit(5);
            ::_exit(4);  // the signal should have ended it when the commit was done
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << described(status);
        EXPECT_EQ(strayFiles(dir.path()), QStringList{});
        EXPECT_EQ(cardsOf(base), 1);
    }
}

// A signal that comes just as the lock is taken still finds the lock's path
// with the handler, which removes it (the lock was taken before the handler
// knew of it, so one signal in a score left the lock behind).
TEST(BuildSignals, ASignalAsTheLockIsTakenLeavesNoLock) {
    for (const int sig : kSignals) {
        SCOPED_TRACE(sig);
        const StandardFolder db;
        const int status = inChild([&] {
            VelmoDbCreator::setLockedFunction([sig](bool) { ::raise(sig); });
            VelmoDbCreator creator;
            creator.createDatabase(db.base, VelmoDbCreator::Cif);
            ::_exit(4);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << described(status);
        EXPECT_EQ(testdb::digest(db.base), db.before);
        EXPECT_EQ(strayFiles(db.dir.path()), QStringList{});
    }
    // A build refused by another's lock leaves that lock alone, also when a
    // signal comes as it tries.
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    QLockFile holder(base + ".sq.lock");
    ASSERT_TRUE(holder.tryLock(0));
    const int status = inChild([&] {
        VelmoDbCreator::setLockedFunction([](bool) { ::raise(SIGTERM); });
        VelmoDbCreator creator;
        creator.createDatabase(base, VelmoDbCreator::Cif);
        ::_exit(4);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << described(status);
    EXPECT_TRUE(QFile::exists(base + ".sq.lock"));
}

TEST(BuildSignals, AnIgnoredHangupStaysIgnored) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    const int status = inChild([&] {
        ::signal(SIGHUP, SIG_IGN);  // as under nohup
        VelmoDbCreator creator;
        testdb::startOneCardBuildOrExit(creator, base, 1);
        ::raise(SIGHUP);
        ::_exit(creator.commitDatabase(AppState::openedDatabase()) ? 0 : 5);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << described(status);
    EXPECT_EQ(cardsOf(base), 1);
    EXPECT_EQ(strayFiles(dir.path()), QStringList{});
}

// ---------------------------------------------------------------- THE PROGRAM

namespace {

const QString kVelmo = VELMO_BINARY_DIR "/app/shell/velmo";

// The shared CIF folders copied `times` times: a build that runs for a while.
bool copyCifs(const QString& to, int times) {
    const QString from = VELMO_SHARED_DATA_DIR "/cif";
    for (int i = 0; i < times; ++i) {
        QDirIterator it(from, {"*.cif"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = QStringLiteral("%1/copy%2/%3").arg(to).arg(i).arg(QDir(from).relativeFilePath(file));
            if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target)) return false;
        }
    }
    return true;
}

QList<qint64> childrenOf(qint64 parent) {
    QList<qint64> pids;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number) continue;
        QFile stat("/proc/" + name + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...: comm may hold blanks, so count from its ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent) pids << pid;
    }
    return pids;
}

bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

}  // namespace

TEST(BuildSignals, TheConsoleBuildEndedBySignalLeavesTheOldDatabaseAndNoFiles) {
    if (!QFile::exists(kVelmo)) GTEST_SKIP() << "velmo not built";
    if (!QFileInfo(VELMO_SHARED_DATA_DIR "/cif").isDir()) GTEST_SKIP() << "no shared CIF files";
    QTemporaryDir work;
    ASSERT_TRUE(copyCifs(work.filePath("cif"), 6));
    QDir(work.path()).mkpath("home/.config");
    for (const int sig : kSignals) {
        SCOPED_TRACE(sig);
        const StandardFolder db;

        QProcess velmo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", work.filePath("home"));
        env.insert("XDG_CONFIG_HOME", work.filePath("home/.config"));
        env.remove("DISPLAY");
        velmo.setProcessEnvironment(env);
        velmo.setChildProcessModifier(defaultSignals);
        velmo.setWorkingDirectory(work.path());
        velmo.start(kVelmo, {"--nogui", "--createdb", "--recursive", "--cifdir", work.filePath("cif"), "--dbout",
                             db.base});
        ASSERT_TRUE(velmo.waitForStarted(10000));
        // Under way: its temporary files and its card workers are there, and
        // it has gone on a while (through a pipe it draws no progress line).
        QDeadlineTimer deadline(60000);
        QByteArray out;
        QDeadlineTimer working;
        bool started = false;
        auto underWay = [&] {
            if (!started && QFile::exists(db.base + ".sq.part") && QFile::exists(db.base + ".sq.lock") &&
                !childrenOf(velmo.processId()).isEmpty()) {
                started = true;
                working.setRemainingTime(300);
            }
            return started && working.hasExpired();
        };
        while (!underWay() && !deadline.hasExpired() && velmo.state() == QProcess::Running) {
            velmo.waitForReadyRead(20);
            out += velmo.readAllStandardOutput();
        }
        ASSERT_TRUE(underWay()) << out.toStdString() << velmo.readAllStandardError().toStdString();
        const QList<qint64> workers = childrenOf(velmo.processId());
        ASSERT_EQ(::kill(pid_t(velmo.processId()), sig), 0);
        ASSERT_TRUE(velmo.waitForFinished(30000));
        EXPECT_EQ(velmo.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(velmo.exitCode(), sig);

        EXPECT_EQ(testdb::digest(db.base), db.before);
        EXPECT_EQ(strayFiles(db.dir.path()), QStringList{});
        EXPECT_EQ(cardsOf(db.base), 10);
        // The card workers end with the build.
        QDeadlineTimer gone(20000);
        QList<qint64> left = workers;
        while (!left.isEmpty() && !gone.hasExpired()) {
            left.removeIf([](qint64 pid) { return !running(pid); });
            if (!left.isEmpty()) QThread::msleep(50);
        }
        EXPECT_TRUE(left.isEmpty()) << left.size() << " of " << workers.size() << " workers still run";
        EXPECT_EQ(strayFiles(work.path()), QStringList{});
    }
}
