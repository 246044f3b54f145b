// A build replaces only files at the four names of its database that velmo
// can show it built: each carries velmo's application id and a build
// identifier in its header and first table, or the four are one finished
// build of a velmo that wrote no application id.  Any other file there
// refuses the build, named with why, and nothing in the folder changes.
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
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

// A velmo database of empty tables at `base`.
void buildEmpty(const QString& base) {
    VelmoDbCreator creator;
    ASSERT_TRUE(creator.createDatabase(base, VelmoDbCreator::Cif)) << creator.errorText().toStdString();
    ASSERT_TRUE(creator.commitDatabase({})) << creator.errorText().toStdString();
}

// Runs `sql` on the SQLite file at `path` and returns the first value of
// the last statement.
QVariant onFile(const QString& path, const QStringList& sql) {
    const QString name = "replacement_" + QUuid::createUuid().toString(QUuid::Id128);
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& s : sql) {
            EXPECT_TRUE(q.exec(s)) << s.toStdString();
            value = q.next() ? q.value(0) : QVariant();
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QString buildIdOf(const QString& path) { return onFile(path, {"SELECT id FROM build"}).toString(); }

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
// of one, and the four files of a finished build of a velmo that wrote no
// application id.  Files of that kind that do not make such a set, and a
// set without build identifiers, are not.
TEST(DatabaseReplacement, OnlyFilesVelmoCanShowItBuiltAreReplaced) {
    const QString noMark = "PRAGMA application_id = 0";
    const struct {
        const char* what;
        std::function<void(const QString& base)> change;  // applied to a velmo database
        bool replaced;
    } cases[] = {
        {"a whole database", [](const QString&) {}, true},
        {"its main file alone",
         [](const QString& base) {
             for (const DatabaseFile f : {kInfoFile, kStatFile, kSearchFile}) QFile::remove(databaseFilePath(base, f));
         },
         true},
        {"four files of an earlier velmo",
         [&](const QString& base) {
             for (const DatabaseFile f : kEachDatabaseFile) onFile(databaseFilePath(base, f), {noMark});
         },
         true},
        {"three files of an earlier velmo",
         [&](const QString& base) {
             for (const DatabaseFile f : kEachDatabaseFile) onFile(databaseFilePath(base, f), {noMark});
             QFile::remove(databaseFilePath(base, kSearchFile));
         },
         false},
        {"an earlier velmo's files, one unfinished",
         [&](const QString& base) {
             for (const DatabaseFile f : kEachDatabaseFile) onFile(databaseFilePath(base, f), {noMark});
             onFile(databaseFilePath(base, kStatFile), {"PRAGMA user_version = 0"});
         },
         false},
        {"files without a build identifier",
         [&](const QString& base) {
             for (const DatabaseFile f : kEachDatabaseFile)
                 onFile(databaseFilePath(base, f), {noMark, "DROP TABLE build"});
         },
         false},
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
        EXPECT_EQ(created, c.replaced) << creator.errorText().toStdString();
        if (created) {
            ASSERT_TRUE(creator.commitDatabase({})) << creator.errorText().toStdString();
            for (const DatabaseFile f : kEachDatabaseFile)
                EXPECT_EQ(buildIdOf(databaseFilePath(base, f)), creator.buildId());
        } else {
            EXPECT_TRUE(creator.errorText().contains(base + ".sq (")) << creator.errorText().toStdString();
            EXPECT_EQ(entriesUnder(dir.path()), before);
        }
    }
}
