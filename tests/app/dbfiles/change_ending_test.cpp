// What velmo tells a user to do about a change that another SQLite program
// began on a database file and did not finish, tried as a user types it on
// what a real sqlite3 program leaves when it is killed in a big write.
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/journal.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

namespace {

// The sqlite3 program with `args`; its exit code, -1 when it did not finish.
int runSqlite3(const QStringList& args) {
    QProcess p;
    p.start("sqlite3", args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A sqlite3 program writes a transaction too big for its cache into `file`
// (in the journal mode `mode`) and is killed with SIGKILL once `grown` (the
// file, or its log) is past a few megabytes: what it began stands beside
// the file.
bool killedInABigWrite(const QString& file, const char* mode, const QString& grown) {
    if (runSqlite3({file, QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE infodb(source); "
                                         "INSERT INTO infodb VALUES('as built'); CREATE TABLE big(y);")
                              .arg(mode)}) != 0)
        return false;
    QProcess writer;
    writer.start("sqlite3", {file,
                             "PRAGMA cache_size=20; PRAGMA wal_autocheckpoint=0; "
                             "UPDATE infodb SET source='changed'; BEGIN; INSERT INTO big WITH RECURSIVE "
                             "c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c LIMIT 100000000) "
                             "SELECT randomblob(200) FROM c; COMMIT;"});
    if (!writer.waitForStarted()) return false;
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(grown).size() < (4 << 20) && waited.elapsed() < 30000 && writer.state() == QProcess::Running)
        QThread::msleep(20);
    const bool midWrite = writer.state() == QProcess::Running;
    writer.kill();  // SIGKILL
    writer.waitForFinished();
    return midWrite;
}

// The first row of infodb as velmo reads the file, or why it cannot.
QString readAsVelmo(const QString& file) {
    const QString name = "change_ending_" + QUuid::createUuid().toString(QUuid::Id128);
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        if (openForReading(db, file, &result)) {
            QSqlQuery q(db);
            result = q.exec("SELECT source FROM infodb") && q.next() ? q.value(0).toString() : "no row";
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

}  // namespace

// Opening the file alone, or a statement that reads no table, leaves the
// journal or the log as it is; the command velmo names, typed into the
// shell as it stands (in a folder whose name the shell would split and
// expand), has sqlite3 undo the unfinished change (a rollback journal, or
// the log's frames of no commit), after which velmo reads the file and
// would build over it.
TEST(ChangeEnding, TheCommandNamedEndsWhatAKilledSqlite3Left) {
    if (QStandardPaths::findExecutable("sqlite3").isEmpty()) GTEST_SKIP() << "no sqlite3 program here";
    const struct {
        const char* mode;
        const char* leftBeside;
    } cases[] = {{"DELETE", "-journal"}, {"WAL", "-wal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Tom's $HOME data");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/ref.sq";
        const QString beside = file + c.leftBeside;
        ASSERT_TRUE(killedInABigWrite(file, c.mode, std::string(c.mode) == "WAL" ? beside : file));
        ASSERT_TRUE(QFileInfo::exists(beside));
        ASSERT_FALSE(unfinishedChangeBeside(file).isEmpty());

        const QString command = changeEndingCommand(file);
        if (std::string(c.mode) == "DELETE") {
            const QString refused = readAsVelmo(file);
            EXPECT_TRUE(refused.contains("by a read of the file (" + command + ")")) << refused.toStdString();
        }
        for (const QStringList& leaves : {QStringList{file, ".quit"}, QStringList{file, "SELECT 1"}}) {
            ASSERT_EQ(runSqlite3(leaves), 0);
            EXPECT_TRUE(QFileInfo::exists(beside)) << leaves.join(' ').toStdString();
        }

        QProcess shell;
        shell.start("/bin/sh", {"-c", command});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << command.toStdString() << shell.readAllStandardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(beside)) << command.toStdString();
        EXPECT_EQ(unfinishedChangeBeside(file).toStdString(), "");
        // The change made before the unfinished one stays.
        EXPECT_EQ(readAsVelmo(file).toStdString(), "changed");
    }
}

// A path is quoted for the shell only where it needs to be (the test above
// types a quoted one), and never taken for an option of the program.
TEST(ChangeEnding, ThePathIsOneWordOfTheShell) {
    EXPECT_EQ(changeEndingCommand("/data/cod.sq").toStdString(),
              "sqlite3 /data/cod.sq 'SELECT count(*) FROM sqlite_master'");
    EXPECT_EQ(changeEndingCommand("-x.sq").toStdString(), "sqlite3 ./-x.sq 'SELECT count(*) FROM sqlite_master'");
}
