// Velmo removes or renames a file of a database folder only when it can
// show that it made it: an SQLite file carrying the build identifier that a
// lock names, the lock of a build whose process is gone.  Files named like
// a build's that no such lock names (a user's text, a database being
// downloaded, journals, another set's files) stay as they are.
#include "app/dbfiles/databaselist.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
#include "tests/app/plantedfiles.hpp"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using planted::filesUnder;
using planted::writeSqlite;
using planted::writeFile;

// A build of `base` in a child process killed outright while it writes:
// its temporary files and its lock stay, naming a process that is gone.
void killWhileBuilding(const QString& base) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        VelmoDbCreator creator;
        if (!creator.createDatabase(base, VelmoDbCreator::Cif)) ::_exit(3);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(QFile::exists(base + ".sq.lock"));
    ASSERT_TRUE(QFile::exists(base + ".sq.part"));
}

// A temporary folder with a killed build of `name` in it (its folder made
// first).
struct DeadBuild {
    QTemporaryDir dir;
    QString base;
    explicit DeadBuild(const QString& name) : base(dir.filePath(name)) {
        QDir().mkpath(QFileInfo(base).path());
        killWhileBuilding(base);
    }
};

QString lockedBuildId(const QString& base) {
    QFile f(base + ".sq.lock");
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto lock = parseBuildLock(f.readAll());
    return lock ? lock->buildId : QString();
}

struct Notices {
    QStringList lines;
    Notices() {
        setDatabaseFilesNotice([this](const QString& line) { lines << line; });
    }
    ~Notices() { setDatabaseFilesNotice({}); }
    // The one line said; empty, after a failure that shows what was said,
    // where not exactly one was.
    QString only() const {
        EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        return lines.size() == 1 ? lines[0] : QString();
    }
};

// What every start and every console search does to the folder: the scan,
// then each database found opened for its infodb row.
void scanAsAStartDoes(const QString& folder) {
    for (const QString& sq : findDatabaseFiles(folder)) readDatabaseCardCount(sq.chopped(3));
}

}  // namespace

TEST(DatabaseFileOwnership, TheScanLeavesEveryFileVelmoDidNotMake) {
    QTemporaryDir home;
    const QString db = home.filePath("VelmoDB");
    QDir().mkpath(db);
    // A dead build of "mix", to give the scan a lock of velmo's to act on:
    // beside its own files lie files of the same names that are not its.
    killWhileBuilding(db + "/mix");
    const QString deadId = lockedBuildId(db + "/mix");
    ASSERT_FALSE(deadId.isEmpty());
    const struct {
        const char* path;
        std::function<void(const QString&)> make;
    } planted[] = {
        {"VelmoDB/sub/thesis.sq.part", [](const QString& p) { writeFile(p, "Chapter 1\n"); }},
        {"VelmoDB/cod.sq.part", [](const QString& p) { writeSqlite(p); }},  // being downloaded
        {"VelmoDB/X.sq.part-journal", [](const QString& p) { writeFile(p, "journal of nothing\n"); }},
        {"VelmoDB/other.sq.part", [](const QString& p) { writeSqlite(p, "another-set"); }},
        {"VelmoDB/other.sq.replaced", [](const QString& p) { writeSqlite(p, "another-set"); }},
        {"VelmoDB/sub/deep/old.sq.info.part", [](const QString& p) { writeSqlite(p, "another-set"); }},
        {"VelmoDB/mix.sq.part-journal", [](const QString& p) { writeFile(p, "not SQLite's\n"); }},
        {"VelmoDB/mix.sq.replaced", [](const QString& p) { writeSqlite(p, "another-set"); }},
        {"work/2025/results.sq.part", [](const QString& p) { writeFile(p, "results\n"); }},
        {"work/2025/thesis.sq.part", [](const QString& p) { writeSqlite(p); }},
    };
    for (const auto& f : planted) f.make(home.filePath(f.path));
    // The dead build's own main file, swapped for one of another set: not its.
    ASSERT_TRUE(QFile::remove(db + "/mix.sq.part"));
    writeSqlite(db + "/mix.sq.part", "another-set");
    const QStringList before = filesUnder(home.path());

    Notices notices;
    for (const QString& folder : {db, home.path()}) scanAsAStartDoes(folder);
    QStringList now = filesUnder(home.path());
    // Of the dead build only its own files went: three temporary files, and
    // its lock.
    const QStringList gone{"VelmoDB/mix.sq.info.part", "VelmoDB/mix.sq.infostat.part", "VelmoDB/mix.sq.search.part",
                           "VelmoDB/mix.sq.lock"};
    QStringList expected = before;
    for (const QString& name : gone) expected.removeIf([&](const QString& line) { return line.startsWith(name + " "); });
    EXPECT_EQ(now.join('\n').toStdString(), expected.join('\n').toStdString());
    const QString line = notices.only();
    for (const QString& name : gone) EXPECT_TRUE(line.contains(QFileInfo(name).fileName()));
    EXPECT_FALSE(line.contains("mix.sq.part,"));
}

// Beside what a killed build left, another program's file at the main
// file's name (with a table "build" of its own): the next build clears the dead build's own files, its lock
// too, and then stops at that file, which stays as it was.
TEST(DatabaseFileOwnership, ABuildOverADeadBuildsFilesStillStopsAtAFileVelmoDidNotBuild) {
    const DeadBuild dead("notes");
    const QString& base = dead.base;
    writeSqlite(base + ".sq", "a-build-table-of-its-own");
    const QStringList before = filesUnder(dead.dir.path());
    Notices notices;
    VelmoDbCreator creator;
    EXPECT_FALSE(creator.createDatabase(base, VelmoDbCreator::Cif));
    EXPECT_TRUE(creator.errorText().startsWith(base + ".sq (it carries no application id, and no other of the four "
                                                      "files carries its build identifier"))
        << creator.errorText().toStdString();
    QStringList left = before;
    left.removeIf([](const QString& line) { return !line.startsWith("notes.sq "); });
    EXPECT_EQ(filesUnder(dead.dir.path()), left);
    EXPECT_TRUE(notices.only().contains("notes.sq.part")) << notices.lines.join('\n').toStdString();
}

TEST(DatabaseFileOwnership, ADeadBuildsOwnFilesAreClearedAndReportedInOneLine) {
    const DeadBuild dead("DB03/USR");
    const QString& base = dead.base;
    Notices notices;
    EXPECT_TRUE(findDatabaseFiles(dead.dir.path()).isEmpty());
    EXPECT_EQ(QDir(dead.dir.filePath("DB03")).entryList(QDir::Files), QStringList{});
    const QString line = notices.only();
    EXPECT_FALSE(line.contains('\n'));
    for (const QString& suffix : VelmoDbCreator::suffixes()) EXPECT_TRUE(line.contains("USR" + suffix + ".part"));
    EXPECT_TRUE(line.contains("has ended")) << line.toStdString();
    EXPECT_TRUE(line.contains("unfinished")) << line.toStdString();
    EXPECT_TRUE(line.contains("USR.sq.lock")) << line.toStdString();

    // Nothing left: the next scan has nothing to say.
    notices.lines.clear();
    findDatabaseFiles(dead.dir.path());
    EXPECT_TRUE(notices.lines.isEmpty());

    // The next build of the name clears them too, and says so.
    killWhileBuilding(base);
    VelmoDbCreator next;
    ASSERT_TRUE(next.createDatabase(base, VelmoDbCreator::Cif)) << next.errorText().toStdString();
    EXPECT_TRUE(notices.only().contains("USR.sq.search.part")) << notices.lines.join('\n').toStdString();
    EXPECT_TRUE(next.commitDatabase({}));
}

TEST(DatabaseFileOwnership, ABuildDoesNotStartOverFilesItDidNotMake) {
    QTemporaryDir dir;
    const QString base = dir.filePath("cod");
    for (const char* end : {".sq.part", ".sq.search.part-journal", ".sq.info.replaced"}) {
        SCOPED_TRACE(end);
        writeSqlite(base + end);
        const QStringList before = filesUnder(dir.path());
        VelmoDbCreator creator;
        EXPECT_FALSE(creator.createDatabase(base, VelmoDbCreator::Cif));
        EXPECT_TRUE(creator.errorText().contains("in the way")) << creator.errorText().toStdString();
        EXPECT_TRUE(creator.errorText().contains(base + end)) << creator.errorText().toStdString();
        EXPECT_EQ(filesUnder(dir.path()), before);  // no lock, no file of its own left
        ASSERT_TRUE(QFile::remove(base + end));
    }
    // Nor under a lock file that is no lock of velmo's.
    writeFile(base + ".sq.lock", "my notes on the lock\n");
    const QStringList before = filesUnder(dir.path());
    {
        VelmoDbCreator refused;
        EXPECT_FALSE(refused.createDatabase(base, VelmoDbCreator::Cif));
        EXPECT_TRUE(refused.errorText().contains("names no build of velmo's")) << refused.errorText().toStdString();
    }
    recoverDatabaseFiles(base);
    EXPECT_EQ(filesUnder(dir.path()), before);
    ASSERT_TRUE(QFile::remove(base + ".sq.lock"));

    VelmoDbCreator creator;
    EXPECT_TRUE(creator.createDatabase(base, VelmoDbCreator::Cif)) << creator.errorText().toStdString();
    EXPECT_TRUE(creator.commitDatabase({}));
}

// A refusal agrees with the files it names: one "is" missing or in the
// way and is "it", more "are" and are "them".
TEST(DatabaseFileOwnership, ARefusalAgreesWithTheFilesItNames) {
    QTemporaryDir dir;
    const QString base = dir.filePath("cod");
    for (const char* end : {".sq", ".sq.info", ".sq.infostat"}) writeFile(base + end, "x\n");
    EXPECT_EQ(databaseSetFault(base), "it is no whole database of velmo's: cod.sq.search is missing");
    ASSERT_TRUE(QFile::remove(base + ".sq.infostat"));
    EXPECT_EQ(databaseSetFault(base), "it is no whole database of velmo's: cod.sq.infostat, cod.sq.search are missing");

    // Files in the way of a build: files velmo cannot show it made, a whole
    // set kept aside, and what is left of a set.
    const auto refusal = [&](const char* name, const std::function<void(const QString&)>& plant) {
        const QString at = dir.filePath(name);
        plant(at);
        return buildRefusalForFilesInTheWay(databaseNames(at)).replace(at, name);
    };
    const char* aside[] = {".sq.replaced", ".sq.info.replaced", ".sq.infostat.replaced", ".sq.search.replaced"};
    const char* inPlace[] = {".sq", ".sq.info", ".sq.infostat", ".sq.search"};
    EXPECT_EQ(refusal("n1", [](const QString& b) { writeFile(b + ".sq.part", "my notes\n"); }),
              "n1.sq.part is in the way of the build, and velmo cannot show that it made it; move it away or build "
              "under another name");
    EXPECT_EQ(refusal("n2",
                      [](const QString& b) {
                          writeFile(b + ".sq.part", "my notes\n");
                          writeFile(b + ".sq.info.part", "more notes\n");
                      }),
              "n2.sq.part, n2.sq.info.part are in the way of the build, and velmo cannot show that it made them; "
              "move them away or build under another name");
    EXPECT_EQ(refusal("s1",
                      [&](const QString& b) {
                          writeSqlite(b + aside[0], "old");
                          for (const char* end : inPlace) writeSqlite(b + end, "old");
                      }),
              "s1.sq.replaced is in the way of the build: it is a whole database (build old) that velmo keeps "
              "aside, as no lock of an ended build names it; remove it if that database is not needed, or move it "
              "away, and build again");
    EXPECT_EQ(refusal("s4",
                      [&](const QString& b) {
                          for (const char* end : aside) writeSqlite(b + end, "old");
                      }),
              "s4.sq.replaced, s4.sq.info.replaced, s4.sq.infostat.replaced, s4.sq.search.replaced are in the way "
              "of the build: they hold a whole database (build old) that velmo keeps aside, as no lock of an ended "
              "build names them; remove them if that database is not needed, or move them away, and build again");
    EXPECT_EQ(refusal("p1", [&](const QString& b) { writeSqlite(b + aside[0], "old"); }),
              "p1.sq.replaced is in the way of the build: it is one of the four files of build old, a set that no "
              "longer stands whole, and no lock of an ended build names it; remove it if that database is not "
              "needed, or move it away, and build again");
    EXPECT_EQ(refusal("p2",
                      [&](const QString& b) {
                          writeSqlite(b + aside[0], "old");
                          writeSqlite(b + aside[1], "old");
                      }),
              "p2.sq.replaced, p2.sq.info.replaced are in the way of the build: they are 2 of the four files of "
              "build old, a set that no longer stands whole, and no lock of an ended build names them; remove them "
              "if that database is not needed, or move them away, and build again");
}

TEST(DatabaseFileOwnership, ALockNamesItsProcessByIdAndStartTime) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const BuildLock mine = ownBuildLock("b1");
    ASSERT_FALSE(mine.startTime.isEmpty());  // Linux: /proc/self/stat
    auto with = [&](std::function<void(BuildLock&)> change) {
        BuildLock l = mine;
        change(l);
        return l;
    };
    const struct {
        const char* what;
        BuildLock lock;
        bool ended;
    } cases[] = {
        {"this process", mine, false},
        {"a process that is gone", with([&](BuildLock& l) { l.pid = child; }), true},
        {"this process id under another start time (a reused id)",
         with([](BuildLock& l) { l.startTime = "1"; }), true},
        {"an older lock without a start time", with([](BuildLock& l) { l.startTime.clear(); }), false},
        {"a process of another machine", with([&](BuildLock& l) {
             l.pid = child, l.where.machineId = QString(32, 'e'), l.where.bootId = QUuid::createUuid().toString(QUuid::WithoutBraces);
         }), false},
        {"a build that says it ended", with([](BuildLock& l) { l.ended = true; }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = parseBuildLock(buildLockText(c.lock));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->pid, c.lock.pid);
        EXPECT_EQ(read->buildId, "b1");
        EXPECT_EQ(buildLockEnded(*read), c.ended);
    }
    // The set it replaces, also one from before identifiers.
    for (const QString& id : {QString("r1"), QString()}) {
        const auto read = parseBuildLock(buildLockText(with([&](BuildLock& l) { l.replaces = true, l.replacedId = id; })));
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->replaces);
        EXPECT_EQ(read->replacedId, id);
    }
    // A file at the lock's name that is no lock of velmo's says nothing.
    for (const QByteArray& text : {QByteArray(), QByteArray("notes\n"), QByteArray("123\nsomething\nhost\n"),
                                   QByteArray("-4\nvelmo\nhost\n")})
        EXPECT_FALSE(parseBuildLock(text).has_value()) << text.toStdString();
}

// A lock is taken for ended only when it says so, or when it is shown to be
// of this machine and either of this boot with its process gone (in this
// process namespace) or of an earlier boot.  A host name proves nothing.
TEST(DatabaseFileOwnership, ALockIsEndedOnlyWhenShownToBeOfThisMachine) {
    const HostIdentity& here = thisHost();
    if (here.machineId.isEmpty() || here.bootId.isEmpty()) GTEST_SKIP() << "no machine id or boot id here";
    std::fflush(nullptr);
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString otherBoot = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString otherMachine(32, 'e');
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray head = QByteArray::number(gone) + "\nvelmo\n" + host + "\n";
    const struct {
        const char* what;
        QByteArray text;
        LockVerdict::Standing standing;
    } cases[] = {
        {"this boot, its process gone",
         head + "machine " + here.machineId.toLatin1() + "\nboot " + here.bootId.toLatin1() + "\npidns " +
             here.pidNamespace.toLatin1() + "\n",
         LockVerdict::Ended},
        {"this boot, this process", buildLockText(ownBuildLock("b")), LockVerdict::Live},
        {"an earlier boot, its process id in use now (process 1)",
         "1\nvelmo\n" + host + "\nmachine " + here.machineId.toLatin1() + "\nboot " + otherBoot.toLatin1() + "\n",
         LockVerdict::Ended},
        {"another machine of this host name", head + "machine " + otherMachine.toLatin1() + "\nboot " +
                                                  otherBoot.toLatin1() + "\n",
         LockVerdict::Unproven},
        {"another machine, the same boot id", head + "machine " + otherMachine.toLatin1() + "\nboot " +
                                                   here.bootId.toLatin1() + "\n",
         LockVerdict::Unproven},
        {"another process namespace of this boot (a container)",
         head + "machine " + here.machineId.toLatin1() + "\nboot " + here.bootId.toLatin1() + "\npidns pid:[1]\n",
         LockVerdict::Unproven},
        {"the last round's lock: host and start time alone", head + "start 1\nbuild b\n", LockVerdict::Unproven},
        {"an empty host line", QByteArray::number(gone) + "\nvelmo\n\nbuild b\n", LockVerdict::Unproven},
        {"the file lock of before, this boot", head + here.machineId.toLatin1() + "\n" + here.bootId.toLatin1() + "\n",
         LockVerdict::Unproven},
        {"the file lock of before, an earlier boot",
         head + here.machineId.toLatin1() + "\n" + otherBoot.toLatin1() + "\n", LockVerdict::Ended},
        {"another machine's lock that says its build ended", head + "machine " + otherMachine.toLatin1() + "\nended\n",
         LockVerdict::Ended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lock = parseBuildLock(c.text);
        ASSERT_TRUE(lock.has_value()) << c.text.toStdString();
        const LockVerdict v = judgeBuildLock(*lock);
        EXPECT_EQ(v.standing, c.standing) << v.why.toStdString();
        EXPECT_EQ(buildLockEnded(*lock), c.standing == LockVerdict::Ended);
        if (c.standing == LockVerdict::Unproven) {
            EXPECT_FALSE(v.why.isEmpty());
        }
    }
    // What proves the machine survives the lock's text.
    const auto mine = parseBuildLock(buildLockText(ownBuildLock("b")));
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(mine->where.machineId, here.machineId);
    EXPECT_EQ(mine->where.bootId, here.bootId);
    EXPECT_EQ(mine->where.pidNamespace, here.pidNamespace);
}

// A build killed in a transaction can leave its main file cut short (its
// header counts pages that never reached the disk): that file is still the
// build's own by the identifier it carries, and goes with the others.
TEST(DatabaseFileOwnership, AKilledBuildsFileCutShortIsStillItsOwn) {
    const DeadBuild dead("USR");
    const QString& base = dead.base;
    QFile main(base + ".sq.part");
    ASSERT_GT(main.size(), 3 * VelmoDbCreator::kMainPageSize);
    ASSERT_TRUE(main.resize(main.size() - VelmoDbCreator::kMainPageSize));
    Notices notices;
    recoverDatabaseFiles(base);
    EXPECT_EQ(QDir(dead.dir.path()).entryList(QDir::Files), QStringList{});
    EXPECT_TRUE(notices.only().contains("USR.sq.part,")) << notices.lines.join('\n').toStdString();
}

// The scan of a start leaves the catalogue's databases to the catalogue,
// which has read them already: what a dead build left beside one is put
// right, but its files are neither looked into nor named nor returned.
TEST(DatabaseFileOwnership, TheScanPutsRightButPassesOverTheCataloguesDatabases) {
    const DeadBuild dead("DB03/USR");
    const QString& built = dead.base;
    const QString own = dead.dir.filePath("mine");
    writeFile(own + ".sq", "my notes\n");
    Notices notices;
    EXPECT_TRUE(findDatabaseFiles(dead.dir.path(), {built, own}).isEmpty());
    EXPECT_EQ(QDir(dead.dir.filePath("DB03")).entryList(QDir::Files), QStringList{});
    EXPECT_FALSE(notices.only().contains("mine.sq")) << notices.lines.join('\n').toStdString();

    // Outside the catalogue the same file is named and passed over.
    notices.lines.clear();
    EXPECT_TRUE(findDatabaseFiles(dead.dir.path()).isEmpty());
    EXPECT_TRUE(notices.only().contains("mine.sq is passed over")) << notices.lines.join('\n').toStdString();
}
