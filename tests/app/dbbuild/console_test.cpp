// The console build end to end: velmo --createdb --pdf2 writes a database
// that a console search then finds the phase in; a failed build keeps it.
#include "cardimage.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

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

// The only CIF of a folder has a name that is no UTF-8: the build names it
// as refused rather than saying the folder holds no CIF file.
TEST(ConsoleBuild, ACifWhoseNameIsNoTextIsNamedAsRefused) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("cif");
    const QByteArray raw = QFile::encodeName(home.filePath("cif")) + "/9008678\xff.cif";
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

}  // namespace
