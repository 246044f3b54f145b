// The program's start walks the database folder with all its subfolders (a
// console search and a window start alike), and the home folder where the
// settings make it the database folder.  Every file there that velmo did not
// make stays as it is, byte for byte; what a build of velmo's that was
// killed left is cleared, and said in one line.
#include "app/dbfiles/dbcreator.hpp"
#include "tests/app/plantedfiles.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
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

// The program with a home and a settings folder of its own.
Outcome velmo(const QTemporaryDir& home, const QStringList& args, bool window = false) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (window) env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(VELMO_BINARY_DIR "/app/shell/velmo", args);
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
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        VelmoDbCreator creator;
        if (!creator.createDatabase(base, VelmoDbCreator::Cif)) ::_exit(3);
        testdb::writeCards(creator, {testdb::standardCards()[0]}, VelmoDbCreator::Cif);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(QDir(QFileInfo(base).absolutePath()).entryList(QDir::Files).size(), 5);

    const Outcome search = velmo(home, {"--nogui", "--search", "--composition", "Si"});
    EXPECT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_EQ(QDir(QFileInfo(base).absolutePath()).entryList(QDir::Files), QStringList{});
    const QStringList said = search.err.split('\n').filter("Database files:");
    ASSERT_EQ(said.size(), 1) << search.err.toStdString();
    for (const QString& suffix : VelmoDbCreator::suffixes()) EXPECT_TRUE(said[0].contains("USR" + suffix + ".part"));
    EXPECT_TRUE(said[0].contains("USR.sq.lock"));
    EXPECT_TRUE(said[0].contains("has ended")) << said[0].toStdString();
    // The strangers are still there, and the search's output is as ever.
    EXPECT_EQ(filesUnder(home.path()).join('\n').toStdString(), strangers.join('\n').toStdString());
    EXPECT_TRUE(search.out.startsWith("Searching database...\nFound 3 card(s):\n")) << search.out.toStdString();
}
