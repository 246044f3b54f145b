// The sets of files a build finds at a database's four names: what velmo
// built, as an earlier velmo left it (no application id), with a file
// dumped and read back by another SQLite program, and with another
// program's marks or files among them.  Each is made from a whole database
// of velmo's; a build replaces it or is refused, naming the one file that
// stops it.
#pragma once

#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "tests/app/plantedfiles.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <string>

namespace databasesets {

// A velmo database of empty tables at `base`.
inline void buildEmpty(const QString& base) {
    VelmoDbCreator creator;
    ASSERT_TRUE(creator.createDatabase(base, VelmoDbCreator::Cif)) << creator.errorText().toStdString();
    ASSERT_TRUE(creator.commitDatabase({})) << creator.errorText().toStdString();
}

// Runs `sql` on the SQLite file at `path` and returns the first value of
// the last statement.
inline QVariant onFile(const QString& path, const QStringList& sql) {
    QVariant value;
    planted::onConnection(path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        for (const QString& s : sql) {
            EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
            value = q.next() ? q.value(0) : QVariant();
        }
    });
    return value;
}

inline QString buildIdOf(const QString& path) { return onFile(path, {"SELECT id FROM build"}).toString(); }

// What `sqlite3 x .dump` read back into a new x leaves: the same tables,
// rows and indexes in a file whose header carries no application id and
// user version.
inline void dumpAndReadBack(const QString& path) {
    const QString copy = path + ".copy";
    planted::onConnection(copy, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare("ATTACH DATABASE ? AS old"));
        q.addBindValue(path);
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.exec("SELECT type, name, sql FROM old.sqlite_master WHERE sql IS NOT NULL "
                           "ORDER BY type = 'table' DESC, rowid"));
        QList<QStringList> schema;
        while (q.next()) schema.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        for (const QStringList& item : schema) {
            ASSERT_TRUE(q.exec(item[2])) << item[2].toStdString();
            if (item[0] == "table") {
                ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM old.\"%1\"").arg(item[1])));
            }
        }
        ASSERT_TRUE(q.exec("DETACH DATABASE old"));
    });
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(copy, path));
}

// The files of the database at `base` as a velmo that wrote no application
// id left them.
inline void asAnEarlierVelmo(const QString& base) {
    for (const DatabaseFile f : kEachDatabaseFile)
        onFile(databaseFilePath(base, f), {"PRAGMA application_id = 0", "PRAGMA application_id"});
}

struct StandingSet {
    const char* what;
    std::function<void(const QString& base)> change;  // applied to a whole velmo database
    DatabaseFile refusedAt;                           // kDatabaseFiles: the build replaces the set
};

inline const StandingSet kStandingSets[] = {
    {"an earlier velmo's whole set", asAnEarlierVelmo, kDatabaseFiles},
    {"an earlier velmo's set without a companion",
     [](const QString& base) {
         asAnEarlierVelmo(base);
         QFile::remove(databaseFilePath(base, kSearchFile));
     },
     kDatabaseFiles},
    {"an earlier velmo's set, a companion dumped and read back",
     [](const QString& base) {
         asAnEarlierVelmo(base);
         dumpAndReadBack(databaseFilePath(base, kInfoFile));
     },
     kDatabaseFiles},
    {"a companion whose application id another program changed",
     [](const QString& base) { onFile(databaseFilePath(base, kStatFile), {"PRAGMA application_id = 1234"}); },
     kStatFile},
    {"another program's file at a companion's name",
     [](const QString& base) {
         QFile::remove(databaseFilePath(base, kSearchFile));
         planted::writeSqlite(databaseFilePath(base, kSearchFile));
     },
     kSearchFile},
};

// Each standing set at the database "out/ref" of a folder of its own, for a
// CIF and a PDF-2 build: `build` runs the build on that base path, checks
// what it said and returns whether it built.  A set the build replaces is
// then one new build of velmo's, alone in the folder; one it refuses is as
// it was, every entry of the folder.
inline void overEachStandingSet(
    const std::function<bool(const QString& base, const StandingSet& set, bool pdf2)>& build) {
    for (const StandingSet& set : kStandingSets) {
        for (const bool pdf2 : {false, true}) {
            SCOPED_TRACE(std::string(set.what) + (pdf2 ? ", PDF-2" : ", CIF"));
            QTemporaryDir dir;
            const QString base = dir.filePath("out/ref");
            ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
            buildEmpty(base);
            const QString oldId = buildIdOf(databaseFilePath(base, kMainFile));
            set.change(base);
            const QStringList before = planted::entriesUnder(dir.path());
            const bool built = build(base, set, pdf2);
            if (set.refusedAt != kDatabaseFiles) {
                EXPECT_FALSE(built);
                EXPECT_EQ(planted::entriesUnder(dir.path()), before);
                continue;
            }
            EXPECT_TRUE(built);
            // The old set went whole, and nothing of the build is left.
            EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{"ref.sq", "ref.sq.info", "ref.sq.infostat", "ref.sq.search"}));
            const QString newId = buildIdOf(databaseFilePath(base, kMainFile));
            EXPECT_NE(newId, oldId);
            for (const DatabaseFile f : kEachDatabaseFile) {
                EXPECT_EQ(buildIdOf(databaseFilePath(base, f)), newId) << databaseFileSuffix(f).toStdString();
                EXPECT_EQ(onFile(databaseFilePath(base, f), {"PRAGMA application_id"}).toInt(), kVelmoApplicationId);
            }
        }
    }
}

}  // namespace databasesets
