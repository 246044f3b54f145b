// A build replaces only files at the four names of its database that velmo
// can show it built: each carries velmo's application id and a build
// identifier in its header and first table, or it carries no application id
// and shares its build identifier with another of the four, of a finished
// build or of velmo's application id.  Any other file there
// refuses the build, named with why, and nothing in the folder changes.
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
#include "tests/app/dbfiles/databasesets.hpp"
#include "tests/app/plantedfiles.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <functional>

namespace {

using planted::entriesUnder;

using databasesets::buildEmpty;
using databasesets::buildIdOf;
using databasesets::onFile;

}  // namespace

// Each kind of file at each of the four names, alone and among the files of
// a velmo database: the build is refused before it writes anything (no lock
// either), naming that file, and the folder is byte for byte as it was.
TEST(DatabaseReplacement, AFileVelmoDidNotBuildAtAnyOfTheFourNamesRefusesTheBuild) {
    for (const bool besideDatabase : {false, true}) {
        for (const DatabaseFile file : kEachDatabaseFile) {
            for (const planted::Planting& p : planted::kPlantings) {
                SCOPED_TRACE(std::string(p.what) + " at " + databaseFileSuffix(file).toStdString() +
                             (besideDatabase ? " of a velmo database" : ""));
                QTemporaryDir dir;
                const QString base = dir.filePath("db/notes");
                QDir().mkpath(dir.filePath("db"));
                if (besideDatabase) {
                    buildEmpty(base);
                    ASSERT_TRUE(QFile::remove(databaseFilePath(base, file)));
                }
                planted::plant(databaseFilePath(base, file), p.kind, dir.filePath("elsewhere"));
                const QStringList before = entriesUnder(dir.path());

                VelmoDbCreator creator;
                EXPECT_FALSE(creator.createDatabase(base, VelmoDbCreator::Cif));
                EXPECT_TRUE(creator.errorText().contains(databaseFilePath(base, file)))
                    << creator.errorText().toStdString();
                EXPECT_EQ(filesVelmoDidNotBuild(base).size(), 1);
                EXPECT_EQ(entriesUnder(dir.path()), before);
            }
        }
    }
}

// The files of velmo's builds are replaced: a whole database, what is left
// of one, and the files of a velmo that wrote no application id, or of one
// dumped and read back, where they share a build identifier with a file
// marked finished or of velmo's application id.  A file whose application
// id is another program's is not, nor a lone unmarked file, nor files
// without a build identifier; the refusal says what the file lacks.
TEST(DatabaseReplacement, OnlyFilesVelmoCanShowItBuiltAreReplaced) {
    const QString noMark = "PRAGMA application_id = 0";
    const auto earlier = [&](const QString& base) {
        for (const DatabaseFile f : kEachDatabaseFile) onFile(databaseFilePath(base, f), {noMark});
    };
    const auto remove = [](const QString& base, std::initializer_list<DatabaseFile> files) {
        for (const DatabaseFile f : files) QFile::remove(databaseFilePath(base, f));
    };
    const struct {
        const char* what;
        std::function<void(const QString& base)> change;  // applied to a velmo database
        const char* refusal;  // what the refusal says of ref.sq.info; empty: replaced
    } cases[] = {
        {"a whole database", [](const QString&) {}, ""},
        {"its main file alone", [&](const QString& base) { remove(base, {kInfoFile, kStatFile, kSearchFile}); }, ""},
        {"four files of an earlier velmo", earlier, ""},
        {"three files of an earlier velmo",
         [&](const QString& base) {
             earlier(base);
             remove(base, {kSearchFile});
         },
         ""},
        {"an earlier velmo's files, one unfinished",
         [&](const QString& base) {
             earlier(base);
             onFile(databaseFilePath(base, kInfoFile), {"PRAGMA user_version = 0"});
         },
         ""},
        {"one file dumped and read back",
         [](const QString& base) { databasesets::dumpAndReadBack(databaseFilePath(base, kInfoFile)); }, ""},
        {"an application id another program set",
         [](const QString& base) { onFile(databaseFilePath(base, kInfoFile), {"PRAGMA application_id = 1234"}); },
         "its header carries the application id 1234, which is not velmo's"},
        {"a file of an earlier velmo alone",
         [&](const QString& base) {
             earlier(base);
             remove(base, {kMainFile, kStatFile, kSearchFile});
         },
         "it carries no application id, and no other of the four files carries its build identifier"},
        {"two unfinished files of an earlier velmo",
         [&](const QString& base) {
             earlier(base);
             remove(base, {kMainFile, kStatFile});
             for (const DatabaseFile f : {kInfoFile, kSearchFile})
                 onFile(databaseFilePath(base, f), {"PRAGMA user_version = 0"});
         },
         "it carries no application id, and neither it nor ref.sq.search of its build identifier"},
        {"a file without a build identifier",
         [&](const QString& base) { onFile(databaseFilePath(base, kInfoFile), {noMark, "DROP TABLE build"}); },
         "it carries no build identifier of velmo's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString base = dir.filePath("ref");
        buildEmpty(base);
        for (const DatabaseFile f : kEachDatabaseFile)
            EXPECT_EQ(onFile(databaseFilePath(base, f), {"PRAGMA application_id"}).toInt(), kVelmoApplicationId);
        c.change(base);
        const QStringList before = entriesUnder(dir.path());

        VelmoDbCreator creator;
        const bool created = creator.createDatabase(base, VelmoDbCreator::Cif);
        const QString refusal = c.refusal;
        EXPECT_EQ(created, refusal.isEmpty()) << creator.errorText().toStdString();
        if (created) {
            ASSERT_TRUE(creator.commitDatabase({})) << creator.errorText().toStdString();
            for (const DatabaseFile f : kEachDatabaseFile)
                EXPECT_EQ(buildIdOf(databaseFilePath(base, f)), creator.buildId());
        } else {
            EXPECT_TRUE(creator.errorText().startsWith(base + ".sq.info (" + refusal))
                << creator.errorText().toStdString();
            EXPECT_EQ(entriesUnder(dir.path()), before);
        }
    }
}

// A reader that cannot open a database advises what works: a build again
// where the build would replace every file there, else first moving away
// the file velmo did not build, which the build would stop at.
TEST(DatabaseReplacement, AReaderAdvisesWhatWorks) {
    // The companion `file` of a velmo database taken away and `plant` put
    // in its place.
    const auto companionReplacedBy = [](DatabaseFile file, std::function<void(const QString& path)> plant) {
        return [file, plant](const QString& base, const QString&) {
            QFile::remove(databaseFilePath(base, file));
            plant(databaseFilePath(base, file));
        };
    };
    const struct {
        const char* what;
        std::function<void(const QString& base, const QString& other)> change;  // applied to a velmo database
        const char* says;
        DatabaseFile moveAway;  // kDatabaseFiles: a build again works
    } cases[] = {
        {"a companion missing", [](const QString& base, const QString&) { QFile::remove(databaseFilePath(base, kSearchFile)); },
         "The database BASE is incomplete; missing: BASE.sq.search. Build the database again.", kDatabaseFiles},
        {"the main file of another build copied over",
         [](const QString& base, const QString& other) {
             buildEmpty(other);
             QFile main(base + ".sq");
             ASSERT_TRUE(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
             main.write(planted::fileBytes(other + ".sq"));
         },
         "The files of the database BASE come from different builds: BASE.sq.info, BASE.sq.infostat, "
         "BASE.sq.search do not belong to BASE.sq. Build the database again.",
         kDatabaseFiles},
        {"a user's text at a companion",
         companionReplacedBy(kInfoFile, [](const QString& path) { planted::writeFile(path, "my notes\n"); }),
         "The database file BASE.sq.info is damaged: it is not an SQLite database. velmo cannot show that it built "
         "that file, and a build replaces only the files of a database velmo built: move it away, then build the "
         "database again.",
         kInfoFile},
        {"another program's database at a companion",
         companionReplacedBy(kStatFile, [](const QString& path) { planted::writeSqlite(path); }),
         "The files of the database BASE come from different builds: BASE.sq.infostat does not belong to BASE.sq. "
         "velmo did not build mine.sq.infostat (it carries no build identifier of velmo's), and a build replaces "
         "only the files of a database velmo built: move it away, then build the database again.",
         kStatFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString base = dir.filePath("mine");
        buildEmpty(base);
        c.change(base, dir.filePath("other"));
        EXPECT_EQ(databaseReadRefusal(base, databaseFilesToRead(base)), QString(c.says).replace("BASE", base));
        VelmoDbCreator refused;
        EXPECT_EQ(refused.createDatabase(base, VelmoDbCreator::Cif), c.moveAway == kDatabaseFiles);
        if (c.moveAway != kDatabaseFiles) {
            ASSERT_TRUE(QFile::rename(databaseFilePath(base, c.moveAway), dir.filePath("kept")));
            VelmoDbCreator creator;
            ASSERT_TRUE(creator.createDatabase(base, VelmoDbCreator::Cif)) << creator.errorText().toStdString();
            ASSERT_TRUE(creator.commitDatabase({}));
        } else {
            ASSERT_TRUE(refused.commitDatabase({}));
        }
        EXPECT_EQ(databaseReadRefusal(base, databaseFilesToRead(base)), QString());
    }
}
