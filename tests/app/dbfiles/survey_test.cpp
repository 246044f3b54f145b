// The names one listing of a database folder finds: the bases the search
// for databases takes, the copies of each lock, and a change to the folder
// seen at the next look.
#include "app/dbfiles/foldersurvey.hpp"
#include "tests/app/plantedfiles.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using planted::writeFile;

const QString kId = "0123456789abcdef0123456789abcdef";

// The listings' clock run ahead while it lives: a folder the test has just
// changed then counts as settled, and its listing is used again.
struct ClockAhead {
    explicit ClockAhead(int seconds) { setSurveyClockAhead(seconds); }
    ~ClockAhead() { setSurveyClockAhead(0); }
};

}  // namespace

// Files (a link to one too) at the names of a main file, a lock, a main file
// being built or moved aside, or a copy of a lock; neither hidden files nor
// the files of hidden folders, of folders reached through a link, links that
// lead nowhere or other kinds of file.
TEST(FolderSurvey, TheSearchTakesItsBasesFromFilesAtTheNamesABuildGives) {
    QTemporaryDir dir;
    const QString f = dir.path();
    for (const char* name : {"a.sq", "sub/deep/b.sq", ".hidden/c.sq", ".d.sq", "e.sq.lock", "f.sq.part",
                             "g.sq.replaced", "h.sq.lock.notes", "i.sq.info.part", "j.sq.sq", "K.SQ", "notes.txt"})
        writeFile(f + "/" + name, "x\n");
    QDir().mkpath(f + "/folder.sq");
    ASSERT_EQ(::symlink("a.sq", QFile::encodeName(f + "/link.sq").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(f + "/dangling.sq").constData()), 0);
    ASSERT_EQ(::symlink("sub", QFile::encodeName(f + "/linked").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(f + "/fifo.sq").constData(), 0600), 0);

    QStringList expected;
    for (const char* base : {"a", "e", "f", "g", "h", "j.sq", "link", "sub/deep/b"}) expected << f + "/" + base;
    EXPECT_EQ(databaseBasePaths(f).join('\n').toStdString(), expected.join('\n').toStdString());
    // The folder as given heads every path.
    EXPECT_EQ(databaseBasePaths(f + "/"), expected);
    EXPECT_TRUE(databaseBasePaths(f + "/missing").isEmpty());
}

// A copy of a lock is the lock's name, ".new-" or ".taken-" and 32
// hexadecimal digits, letter for letter: one of another database whose name
// differs only in case is not this one's.
TEST(FolderSurvey, ACopyOfALockIsOfTheDatabaseWhoseNameItCarries) {
    QTemporaryDir dir;
    const QString f = dir.path();
    for (const QString& name : {"db.sq.lock.taken-" + kId, "db.sq.lock.new-" + kId, "DB.sq.lock.new-" + kId,
                                "db.sq.lock.new-" + kId.toUpper(), "db.sq.lock.new-" + kId.chopped(1),
                                "db.sq.lock.old-" + kId, "db.sq.new-" + kId})
        writeFile(f + "/" + name, "x\n");
    QDir().mkpath(f + "/db.sq.lock.taken-" + QString(32, 'a'));

    const DatabaseNames db = databaseNames(f + "/db");
    ASSERT_EQ(db.lockCopies.size(), 2);
    // The new texts of rewrites first, then the locks taken over.
    EXPECT_EQ(db.lockCopies[0].path, f + "/db.sq.lock.new-" + kId);
    EXPECT_FALSE(db.lockCopies[0].taken);
    EXPECT_EQ(db.lockCopies[1].path, f + "/db.sq.lock.taken-" + kId);
    EXPECT_TRUE(db.lockCopies[1].taken);
    EXPECT_FALSE(db.lock);
    ASSERT_EQ(databaseNames(f + "/DB").lockCopies.size(), 1);
    EXPECT_EQ(databaseNames(f + "/DB").lockCopies[0].path, f + "/DB.sq.lock.new-" + kId);
}

// A listing is used again only while its folder stands as it was: a name
// that came or went since is seen at the next look, and so is a file
// another program left beside a database.
TEST(FolderSurvey, AChangeToTheFolderIsSeenAtTheNextLook) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    writeFile(base + ".sq", "x\n");
    const ClockAhead ahead(60);
    EXPECT_TRUE(databaseNames(base).file[0][kInPlace]);
    EXPECT_FALSE(databaseNames(base).cutShort());

    writeFile(base + ".sq.lock.new-" + kId, "x\n");
    writeFile(base + ".sq-wal", "x\n");
    ASSERT_TRUE(QFile::remove(base + ".sq"));
    const DatabaseNames now = databaseNames(base);
    EXPECT_FALSE(now.file[0][kInPlace]);
    EXPECT_EQ(now.lockCopies.size(), 1);
    EXPECT_TRUE(now.wal[0]);
    EXPECT_TRUE(now.cutShort());
}

// While a survey scope stands (a start), a folder changed a moment ago is
// listed once for every look at it, and again after a change; outside one,
// such a folder is listed at every look, since a change in the same tick of
// its clock would not show.
TEST(FolderSurvey, AScopeListsAFolderJustChangedOnceForAllItsDatabases) {
    QTemporaryDir dir;
    const QString f = dir.path();
    for (const char* name : {"a.sq", "b.sq", "c.sq"}) writeFile(f + "/" + name, "x\n");
    {
        const FolderSurveyScope scope;
        const int before = folderListingsMade();
        EXPECT_EQ(databaseBasePaths(f).size(), 3);
        for (const char* base : {"/a", "/b", "/c"}) EXPECT_TRUE(databaseNames(f + base).file[0][kInPlace]);
        EXPECT_EQ(folderListingsMade() - before, 1);

        writeFile(f + "/a.sq-wal", "x\n");
        EXPECT_TRUE(databaseNames(f + "/a").wal[0]);
        EXPECT_FALSE(databaseNames(f + "/b").wal[0]);
        EXPECT_EQ(folderListingsMade() - before, 2);
    }
    const int before = folderListingsMade();
    databaseNames(f + "/a");
    databaseNames(f + "/b");
    EXPECT_EQ(folderListingsMade() - before, 2);
}
