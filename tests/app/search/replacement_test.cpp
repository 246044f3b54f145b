// Putting a new database in place of an old one: a failed replacement
// leaves the old database, one cut short between its renames is put right
// by whoever opens the database next, never into a mixed one; two builds of
// one base path exclude each other; opening an intact database reads and
// never writes.
#include "app/search/appstate.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/recovery.hpp"
#include "app/search/searchsteps.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct SimulatedKill {};

// The rename seam for one test; the file system's rename comes back after.
struct RenameSeam {
    int calls = 0;
    ~RenameSeam() { VelmoDbCreator::setRenameFunction({}); }
    static bool realRename(const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }
    void failAt(int k) {
        VelmoDbCreator::setRenameFunction([this, k](const QString& from, const QString& to, QString* error) {
            if (++calls == k) {
                *error = "Permission denied";
                return false;
            }
            return realRename(from, to);
        });
    }
    void killBefore(int k) {
        VelmoDbCreator::setRenameFunction([this, k](const QString& from, const QString& to, QString*) {
            if (++calls == k) throw SimulatedKill{};
            return realRename(from, to);
        });
    }
};

struct Opened {
    bool ok = false;
    QStringList reports;
    int cards = -1;  // rows of table id seen through the manager
};

Opened openWithManager(const QString& base) {
    Opened r;
    setDatabaseErrorReporter([&](const QString& title, const QString& text) { r.reports << title + ": " + text; });
    VelmoDbManager m;
    r.ok = m.openDatabases(base);
    if (r.ok) r.cards = countQueryRows(m.mainConnection(), {"select id from id", {}});
    m.closeDatabases();
    setDatabaseErrorReporter({});
    return r;
}

QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({"*.replaced", "*.part", "*.lock", "*-journal"}, QDir::Files);
}

// A new one-card database for base, built up to the commit.
void buildOneCard(VelmoDbCreator& creator, const QString& base) {
    ASSERT_TRUE(creator.createDatabase(base, VelmoDbCreator::Cif)) << creator.errorText().toStdString();
    testdb::writeCards(creator, {testdb::standardCards()[1]}, VelmoDbCreator::Cif);
}

// What a process killed before the k-th rename of its commit leaves: the
// renames move the four old files aside, then the four new ones in.
void killCommitBefore(const QString& base, int k) {
    RenameSeam seam;
    VelmoDbCreator creator;
    buildOneCard(creator, base);
    seam.killBefore(k);
    EXPECT_THROW(creator.commitDatabase(AppState::openedDatabase()), SimulatedKill);
}

// Every way the program opens a database, and the cards it then sees.
struct Opener {
    const char* what;
    std::function<int(const QString& base)> cards;
};

const std::vector<Opener>& openers() {
    static const std::vector<Opener> list{
        {"the manager (console and window)", [](const QString& base) { return openWithManager(base).cards; }},
        {"the catalogue's card count", [](const QString& base) { return readDatabaseCardCount(base); }},
        {"the scan of the default folder",
         [](const QString& base) {
             AppState::databases().clear();
             AppState::scanDatabaseFolder(QFileInfo(base).absolutePath());
             int n = -2;
             for (const DatabaseEntry& e : AppState::databases())
                 if (e.basePath == base) n = e.cardCount;
             AppState::databases().clear();
             return n;
         }},
        {"the next build",
         [](const QString& base) {
             VelmoDbCreator next;
             if (!next.createDatabase(base, VelmoDbCreator::Cif)) return -3;
             return openWithManager(base).cards;
         }},
        {"a console search of the program, the folder its database folder",
         [](const QString& base) {
             const QString folder = QFileInfo(base).absolutePath();
             QTemporaryDir home;
             QDir().mkpath(home.filePath(".config/Wq"));
             QFile conf(home.filePath(".config/Wq/velmo.conf"));
             if (!conf.open(QIODevice::WriteOnly)) return -4;
             conf.write("[databases]\ndefaultDir=" + folder.toUtf8() + "\n");
             conf.close();
             QProcess p;
             QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
             env.insert("HOME", home.path());
             env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
             env.remove("DISPLAY");
             p.setProcessEnvironment(env);
             p.start(VELMO_BINARY_DIR "/app/shell/velmo", {"--nogui", "--search", "--composition", "Na"});
             if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -5;
             // The program itself left the set whole and nothing else.
             if (!leftovers(folder).isEmpty()) return -6;
             return openWithManager(base).cards;
         }},
    };
    return list;
}

QStringList filesOf(const QString& folder) {
    QStringList list;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) list << name + " " + testdb::digest(folder + "/" + name).toHex();
    return list;
}

}  // namespace

TEST(DbReplacement, AFailureOfAnyRenameLeavesTheOldDatabase) {
    // Four renames move the old files aside, four move the new ones in.
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        QTemporaryDir dir;
        const QString base = dir.filePath("db");
        testdb::makeStandardDatabase(base);
        RenameSeam seam;
        VelmoDbCreator creator;
        buildOneCard(creator, base);
        seam.failAt(k);
        EXPECT_FALSE(creator.commitDatabase(AppState::openedDatabase()));
        EXPECT_TRUE(creator.errorText().contains("cannot rename")) << creator.errorText().toStdString();
        EXPECT_TRUE(creator.errorText().contains("Permission denied"));
        const Opened o = openWithManager(base);
        EXPECT_TRUE(o.ok) << o.reports.join('\n').toStdString();
        EXPECT_EQ(o.cards, 10);
        EXPECT_EQ(leftovers(dir.path()), QStringList{});
    }
    // Without a failure the new database takes the place of the old one.
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    VelmoDbCreator creator;
    buildOneCard(creator, base);
    ASSERT_TRUE(creator.commitDatabase(AppState::openedDatabase()));
    EXPECT_EQ(openWithManager(base).cards, 1);
    EXPECT_EQ(leftovers(dir.path()), QStringList{});
}

TEST(DbReplacement, AKillBetweenTheRenamesIsPutRightByWhoeverOpensTheDatabase) {
    for (const Opener& opener : openers()) {
        // Killed before the k-th rename (k = 1: before the commit moved anything).
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(std::string(opener.what) + ", killed before rename " + std::to_string(k));
            QTemporaryDir dir;
            const QString base = dir.filePath("db");
            testdb::makeStandardDatabase(base);
            killCommitBefore(base, k);
            EXPECT_EQ(opener.cards(base), 10);
            EXPECT_EQ(openWithManager(base).cards, 10);
            EXPECT_EQ(leftovers(dir.path()), QStringList{});
        }
        // Killed after the last rename, before the old files were removed:
        // the new database stands and the old files go.
        SCOPED_TRACE(std::string(opener.what) + ", killed after the last rename");
        QTemporaryDir dir;
        const QString base = dir.filePath("db");
        testdb::makeStandardDatabase(base);
        {
            struct RemoveSeam {
                ~RemoveSeam() { setDatabaseFileRemove({}); }
            } seam;
            setDatabaseFileRemove([](const QString&, QString*) -> bool { throw SimulatedKill{}; });
            VelmoDbCreator creator;
            buildOneCard(creator, base);
            EXPECT_THROW(creator.commitDatabase(AppState::openedDatabase()), SimulatedKill);
        }
        ASSERT_EQ(QDir(dir.path()).entryList({"*.replaced"}, QDir::Files).size(), 4);
        EXPECT_EQ(opener.cards(base), 1);
        EXPECT_EQ(openWithManager(base).cards, 1);
        EXPECT_EQ(leftovers(dir.path()), QStringList{});
    }
}

namespace {

// What another SQLite client does to the four names, as `sqlite3 base.sq
// 'select 1'` does: it opens each one, and a name that is not there becomes
// an empty file.
void touchWithSqliteClient(const QString& base) {
    for (const QString& suffix : VelmoDbCreator::suffixes()) {
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(base + suffix);
        ASSERT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "select 1", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
}

// Builds one card for base in a child killed outright before the k-th
// step of its commit (testdb::buildOneCardKilledAtStep); `k` past the last
// step lets the commit end.
void killCommitOutrightBefore(const QString& base, int k) {
    const int status = testdb::buildOneCardKilledAtStep(base, k, 1, AppState::openedDatabase());
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(QFile::exists(base + ".sq.lock"));
}

}  // namespace

// A process killed outright at any step of its commit, and another SQLite
// client opening the four names after it: whoever opens the database next
// puts the whole new set in place, and nothing else is left.
TEST(DbReplacement, AKillAtAnyStepOfTheCommitLeavesTheNewDatabaseWhole) {
    const struct {
        const char* what;
        bool oldDatabase;
        int steps;
    } builds[] = {{"a rebuild", true, 13}, {"a first build", false, 5}};
    for (const auto& build : builds) {
        for (const Opener& opener : openers()) {
            for (int k = 1; k <= build.steps; ++k) {
                SCOPED_TRACE(std::string(build.what) + ", " + opener.what + ", killed before step " +
                             std::to_string(k));
                QTemporaryDir dir;
                const QString base = dir.filePath("db");
                if (build.oldDatabase) testdb::makeStandardDatabase(base);
                killCommitOutrightBefore(base, k);
                touchWithSqliteClient(base);
                EXPECT_EQ(opener.cards(base), 1);
                EXPECT_EQ(openWithManager(base).cards, 1);
                EXPECT_EQ(leftovers(dir.path()), QStringList{});
            }
        }
    }
}

// A kill -9 at any rename or removal of the commit, and then one of the
// opener that puts it right at any of its own renames and removals (its
// lock's too): the next opener still finds the new set whole, and nothing
// else is left.
TEST(DbReplacement, AKillInTheRecoveryOfAKilledCommitStillLeavesTheNewSetWhole) {
    for (int k = 1; k <= 13; ++k) {
        for (int j = 1;; ++j) {
            SCOPED_TRACE("commit killed before its step " + std::to_string(k) + ", its recovery before step " +
                         std::to_string(j));
            QTemporaryDir dir;
            const QString base = dir.filePath("db");
            testdb::makeStandardDatabase(base);
            killCommitOutrightBefore(base, k);
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                testdb::killOutrightAtStep(j);
                setDatabaseFilesNotice([](const QString&) {});
                recoverDatabaseFiles(base);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_EQ(openWithManager(base).cards, 1);
            EXPECT_EQ(leftovers(dir.path()), QStringList{});
            if (!WIFSIGNALED(status)) break;  // the recovery has no step j
        }
    }
}

namespace {

// A build of one card killed outright while it wrote its rows.
void killWhileWritingRows(const QString& base) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        VelmoDbCreator creator;
        testdb::startOneCardBuildOrExit(creator, base, 1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
}

void forEachFile(const QString& base, const QString& end, const std::function<bool(QSqlQuery&)>& change) {
    for (const QString& suffix : VelmoDbCreator::suffixes()) {
        if (QFile::exists(base + suffix + end)) {
            ASSERT_TRUE(testdb::modify(base + suffix + end, change));
        }
    }
}

bool unmark(QSqlQuery& q) { return q.exec("PRAGMA user_version = 0"); }
bool dropBuildId(QSqlQuery& q) { return q.exec("DROP TABLE build"); }
bool addTable(QSqlQuery& q) { return q.exec("CREATE TABLE x (a)"); }

// The digest of the database at `base` once its files carry no identifier,
// read from copies of them.
QByteArray digestWithoutBuildIds(const QString& base) {
    QTemporaryDir copy;
    const QString copyBase = copy.filePath("db");
    for (const QString& suffix : VelmoDbCreator::suffixes()) EXPECT_TRUE(QFile::copy(base + suffix, copyBase + suffix));
    forEachFile(copyBase, "", dropBuildId);
    return testdb::digest(copyBase);
}

// What a build of a velmo that replaced a database without identifiers
// left when it was killed in its commit: the files it moved aside carry
// none, and its lock names none of theirs.  (A build now replaces no files
// without velmo's marks, so it is made from the commit of a build over a
// database with them.)
void asOverADatabaseWithoutIdentifiers(const QString& base) {
    forEachFile(base, ".replaced", dropBuildId);
    QFile lockFile(base + ".sq.lock");
    ASSERT_TRUE(lockFile.open(QIODevice::ReadOnly));
    std::optional<BuildLock> lock = parseBuildLock(lockFile.readAll());
    lockFile.close();
    ASSERT_TRUE(lock && lock->replaces);
    lock->replacedId.clear();
    ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lockFile.write(buildLockText(*lock));
}

}  // namespace

// The files of a build that never finished, and files in place that another
// program made, never take the place of a whole database; they go, and the
// whole database is left as it was.
TEST(DbReplacement, OnlyAWholeSetIsKeptAndNoWholeSetGoesForOneThatIsNot) {
    const struct {
        const char* what;
        std::function<void(const QString& base)> arrange;
        int cards;            // of the database left, -1 none
        bool legacy = false;  // the old database's files carry no identifier
    } cases[] = {
        {"a build killed while it wrote its rows", killWhileWritingRows, 10},
        {"the same without a database", killWhileWritingRows, -1},
        {"a commit cut at its 5th rename, its files unmarked (an older build), empty files in place",
         [](const QString& base) {
             killCommitOutrightBefore(base, 5);
             forEachFile(base, ".part", unmark);
             touchWithSqliteClient(base);
         },
         10},
        {"the same over a database from before files carried an identifier",
         [](const QString& base) {
             killCommitOutrightBefore(base, 5);
             asOverADatabaseWithoutIdentifiers(base);
             forEachFile(base, ".part", unmark);
             touchWithSqliteClient(base);
         },
         10, true},
        {"files moved aside, and databases without an identifier in place",
         [](const QString& base) {
             killCommitOutrightBefore(base, 5);
             for (const QString& part : QDir(QFileInfo(base).path()).entryList({"*.part"}))
                 ASSERT_TRUE(QFile::remove(QFileInfo(base).path() + "/" + part));
             touchWithSqliteClient(base);
             forEachFile(base, "", addTable);
         },
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString base = dir.filePath("db");
        if (c.cards > 0) testdb::makeStandardDatabase(base);
        const QByteArray before = c.legacy ? digestWithoutBuildIds(base) : testdb::digest(base);
        c.arrange(base);
        const Opened o = openWithManager(base);
        EXPECT_EQ(o.cards, c.cards) << o.reports.join('\n').toStdString();
        EXPECT_EQ(leftovers(dir.path()), QStringList{});
        if (c.cards < 0) {
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
        } else {
            EXPECT_EQ(testdb::digest(base), before);
        }
    }
}

// A build killed part-way in a folder of its own (as the window's builds
// make DB01, DB02, ...) is met by the scan of the database folder that every
// start of the program runs: its files and its lock go; a build that still
// runs keeps its own.
TEST(DbReplacement, TheFolderScanClearsADeadBuildAndLeavesALiveOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("DB03") && QDir(dir.path()).mkpath("DB04"));
    killWhileWritingRows(dir.filePath("DB03/USR"));
    ASSERT_EQ(QDir(dir.filePath("DB03")).entryList(QDir::Files).size(), 5);
    VelmoDbCreator live;
    ASSERT_TRUE(live.createDatabase(dir.filePath("DB04/USR"), VelmoDbCreator::Cif));
    const QStringList running = QDir(dir.filePath("DB04")).entryList(QDir::Files);
    ASSERT_EQ(running.size(), 5);

    AppState::databases().clear();
    AppState::scanDatabaseFolder(dir.path());
    EXPECT_TRUE(AppState::databases().isEmpty());
    EXPECT_EQ(QDir(dir.filePath("DB03")).entryList(QDir::Files), QStringList{});
    EXPECT_EQ(QDir(dir.filePath("DB04")).entryList(QDir::Files), running);
    testdb::writeCards(live, {testdb::standardCards()[0]}, VelmoDbCreator::Cif);
    EXPECT_TRUE(live.commitDatabase(AppState::openedDatabase()));
    EXPECT_EQ(openWithManager(dir.filePath("DB04/USR")).cards, 1);
}

TEST(DbReplacement, OpeningLeavesHalfReplacedFilesAloneWhenNoSetIsWholeOrABuildHoldsTheLock) {
    // Two new files in, and one of the old ones gone too: putting either set
    // together would only make things worse.
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    killCommitBefore(base, 7);
    ASSERT_TRUE(QFile::remove(base + ".sq.search.replaced"));
    QStringList before = filesOf(dir.path());
    Opened o = openWithManager(base);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.reports.join(' ').contains("incomplete")) << o.reports.join('\n').toStdString();
    readDatabaseCardCount(base);  // the catalogue reads it and leaves it too
    EXPECT_EQ(filesOf(dir.path()), before);

    // A whole old set, but a build holds the base path: its files are its
    // own, and the old set is read where it stands.
    QTemporaryDir other;
    const QString built = other.filePath("db");
    testdb::makeStandardDatabase(built);
    killCommitBefore(built, 6);
    before = filesOf(other.path());
    before.removeAll(before.filter("db.sq.lock ").value(0));
    {
        // The lock the cut-short commit left, made to name a build that
        // still runs (this process).
        QFile lock(built + ".sq.lock");
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        const QByteArray ended = lock.readAll();
        std::optional<BuildLock> live = parseBuildLock(ended);
        ASSERT_TRUE(live && live->ended);
        *live = [&] {
            BuildLock l = ownBuildLock(live->buildId);
            l.replaces = live->replaces;
            l.replacedId = live->replacedId;
            return l;
        }();
        ASSERT_TRUE(lock.resize(0));
        lock.write(buildLockText(*live));
        lock.close();
        EXPECT_EQ(openWithManager(built).cards, 10);
        EXPECT_EQ(readDatabaseCardCount(built), 10);
        QStringList now = filesOf(other.path());
        now.removeAll(now.filter("db.sq.lock ").value(0));
        EXPECT_EQ(now, before);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(ended);  // the build is gone
    }
    EXPECT_EQ(openWithManager(built).cards, 10);
    EXPECT_EQ(leftovers(other.path()), QStringList{});
}

TEST(DbReplacement, TheFolderIsSyncedAfterTheRenames) {
    QStringList events;
    int failAt = 0;  // the rename that fails, 0 none
    VelmoDbCreator::setRenameFunction([&](const QString& from, const QString& to, QString* error) {
        events << "rename";
        if (events.count("rename") == failAt) {
            *error = "Input/output error";
            return false;
        }
        return RenameSeam::realRename(from, to);
    });
    setFolderSync([&](const QString& folder) {
        events << "sync " + folder;
        return QString();
    });
    struct Restore {
        ~Restore() {
            VelmoDbCreator::setRenameFunction({});
            setFolderSync({});
        }
    } restore;
    for (const int k : {0, 6}) {
        SCOPED_TRACE(k ? "rolled back" : "committed");
        QTemporaryDir dir;
        const QString base = dir.filePath("db");
        testdb::makeStandardDatabase(base);
        VelmoDbCreator creator;
        buildOneCard(creator, base);
        events.clear();
        failAt = k;
        EXPECT_EQ(creator.commitDatabase(AppState::openedDatabase()), k == 0);
        ASSERT_GE(events.count("rename"), 6);
        EXPECT_EQ(events.last(), "sync " + dir.path()) << events.join(", ").toStdString();
        failAt = 0;
    }
    // Putting the old files back is synced as well.
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    killCommitBefore(base, 6);  // its own seam, then none
    VelmoDbCreator::setRenameFunction([&](const QString& from, const QString& to, QString*) {
        events << "rename";
        return RenameSeam::realRename(from, to);
    });
    events.clear();
    EXPECT_EQ(openWithManager(base).cards, 10);
    EXPECT_EQ(events.count("rename"), 4);
    EXPECT_EQ(events.last(), "sync " + dir.path()) << events.join(", ").toStdString();
}

TEST(DbReplacement, FilesOfDifferentBuildsAreRefusedByName) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    testdb::makeStandardDatabase(a);
    testdb::makeStandardDatabase(b);
    ASSERT_TRUE(QFile::remove(a + ".sq.search"));
    ASSERT_TRUE(QFile::copy(b + ".sq.search", a + ".sq.search"));
    Opened o = openWithManager(a);
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(o.reports.size(), 1);
    EXPECT_TRUE(o.reports[0].contains("different builds")) << o.reports[0].toStdString();
    EXPECT_TRUE(o.reports[0].contains(a + ".sq.search"));
    EXPECT_FALSE(o.reports[0].contains(a + ".sq.info,"));

    // Built before files carried an identifier: accepted only when none has one.
    auto dropId = [](const QString& file) {
        const QString name = "test_drop";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("DROP TABLE build"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    dropId(b + ".sq");
    EXPECT_FALSE(openWithManager(b).ok);
    for (const QString suffix : {".sq.info", ".sq.infostat", ".sq.search"}) dropId(b + suffix);
    o = openWithManager(b);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.cards, 10);
}

TEST(DbReplacement, ASecondBuildOfTheSameBaseIsRefusedWhileTheFirstRuns) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    VelmoDbCreator first, second;
    ASSERT_TRUE(first.createDatabase(base, VelmoDbCreator::Cif));
    EXPECT_FALSE(second.createDatabase(base, VelmoDbCreator::Cif));
    EXPECT_TRUE(second.errorText().contains("being built by another build")) << second.errorText().toStdString();
    testdb::writeCards(first, {testdb::standardCards()[0]}, VelmoDbCreator::Cif);
    ASSERT_TRUE(first.commitDatabase(AppState::openedDatabase()));  // the refused build touched nothing of it
    EXPECT_EQ(openWithManager(base).cards, 1);
    EXPECT_TRUE(second.createDatabase(base, VelmoDbCreator::Cif));  // free again
    second.closeConnections();

    // The lock of a build whose process is gone does not block for ever.
    QTemporaryDir other;
    QFile lock(other.filePath("db.sq.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    BuildLock gone = ownBuildLock("b1");
    gone.pid = 999999999;
    lock.write(buildLockText(gone));
    lock.close();
    VelmoDbCreator after;
    EXPECT_TRUE(after.createDatabase(other.filePath("db"), VelmoDbCreator::Cif)) << after.errorText().toStdString();
}

TEST(DbReplacement, UnusablePlacesAreRefusedWithTheReason) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("db.sq.info");  // a folder in the way
    VelmoDbCreator creator;
    EXPECT_FALSE(creator.createDatabase(dir.filePath("db"), VelmoDbCreator::Cif));
    EXPECT_TRUE(creator.errorText().contains("is a folder")) << creator.errorText().toStdString();
    EXPECT_FALSE(creator.createDatabase(dir.filePath("missing/db"), VelmoDbCreator::Cif));
    EXPECT_TRUE(creator.errorText().contains("does not exist")) << creator.errorText().toStdString();
    // A lock that cannot be made is refused in the system's words, not as
    // some other cause (the name of the lock file is too long here).
    const QString longBase = dir.filePath(QString(250, 'd'));
    EXPECT_FALSE(creator.createDatabase(longBase, VelmoDbCreator::Cif));
    EXPECT_TRUE(creator.errorText().contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))))
        << creator.errorText().toStdString();
    EXPECT_FALSE(creator.errorText().contains("permission denied"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

TEST(DbReplacement, ADamagedFileIsNamedAsDamagedNotAsAnotherBuild) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    const QString original = dir.filePath("original.sq.search");
    ASSERT_TRUE(QFile::copy(base + ".sq.search", original));
    QFile whole(original);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    ASSERT_GT(bytes.size(), 2048);
    const struct {
        const char* what;
        QByteArray content;
        const char* why;
    } cases[] = {
        {"cut after the first page", bytes.left(1024), "is truncated"},
        {"cut inside the header", bytes.left(60), "is truncated"},
        {"empty", {}, "is empty"},
        {"text", "not a database, a note\n", "is not an SQLite database"},
        {"zeros", QByteArray(bytes.size(), '\0'), "is not an SQLite database"},
    };
    for (const auto& c : cases) {
        QFile damaged(base + ".sq.search");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(c.content);
        damaged.close();
        const Opened o = openWithManager(base);
        EXPECT_FALSE(o.ok) << c.what;
        ASSERT_EQ(o.reports.size(), 1) << c.what;
        EXPECT_TRUE(o.reports[0].contains(base + ".sq.search is damaged: it " + QString(c.why)))
            << c.what << ": " << o.reports[0].toStdString();
        EXPECT_FALSE(o.reports[0].contains("different builds")) << c.what;
    }
    // Whole again: it opens.
    ASSERT_TRUE(QFile::remove(base + ".sq.search"));
    ASSERT_TRUE(QFile::copy(original, base + ".sq.search"));
    EXPECT_EQ(openWithManager(base).cards, 10);
}

TEST(Connections, OpeningNeitherCreatesNorChangesAFile) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    const QByteArray before = testdb::digest(base);
    {
        VelmoDbManager m;
        ASSERT_TRUE(m.openDatabases(base));
        DbQueryBuilder b;
        b.setComposition("Si");
        b.buildQueries();
        EXPECT_EQ(workSearch(m).makeQueryRestraints(b, {}).size(), 3);
        EXPECT_TRUE(m.loadCard("1004").found);
        m.closeDatabases();
    }
    EXPECT_EQ(testdb::digest(base), before);

    ASSERT_TRUE(QFile::remove(base + ".sq.infostat"));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    const Opened o = openWithManager(base);
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(o.reports.size(), 1);
    EXPECT_TRUE(o.reports[0].contains(base + ".sq.infostat")) << o.reports[0].toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);

    QString name;
    setDatabaseErrorReporter([](const QString&, const QString&) {});
    EXPECT_FALSE(openSqliteConnection(name, dir.filePath("absent.sq")));
    setDatabaseErrorReporter({});
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.sq")));
}
