#include "app/dbfiles/databaselist.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/foldersurvey.hpp"
#include "app/dbfiles/recovery.hpp"
#include "app/dbfiles/settingcheck.hpp"

#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// More databases than anyone keeps; a larger stored count is damage.
constexpr int kMaxCatalogueEntries = 10000;

// What the first row of infodb in the main file of a database holds.
struct InfodbRow {
    QVariant ncard, type;  // invalid where the file or the row cannot be read
    QString journal;       // the line to say of a journal beside the file
};

// The row of the main file read for the database whose names its folder
// holds, as it stands (nothing is put right first), through a temporary
// connection.
InfodbRow readInfodbRow(const DatabaseNames& names) {
    InfodbRow row;
    const QString main = databaseFilesToRead(names).value(kMainFile);
    if (!QFileInfo::exists(main)) return row;
    const QString name = "velmo_infodb_" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        if (openForReading(db, main, nullptr, &row.journal)) {
            QSqlQuery q(db);
            if (q.exec("SELECT ncard, type FROM infodb") && q.next()) {
                row.ncard = q.value(0);
                row.type = q.value(1);
            } else {
                // A row that lacks one of them still gives the other.
                for (const auto& [column, value] : {std::pair{"ncard", &row.ncard}, std::pair{"type", &row.type}})
                    if (q.exec(QStringLiteral("SELECT %1 FROM infodb").arg(column)) && q.next()) *value = q.value(0);
            }
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return row;
}

// The row once the files of the database are put right.
InfodbRow readInfodb(const QString& basePath) {
    recoverDatabaseFiles(basePath);
    const InfodbRow row = readInfodbRow(databaseNames(basePath));
    if (!row.journal.isEmpty()) sayDatabaseFilesOnce(row.journal);
    return row;
}

int cardCountOf(const QVariant& ncard) {
    bool ok = false;
    const int n = ncard.toInt(&ok);
    return (ncard.isValid() && ok) ? n : -1;
}

}  // namespace

QString readDatabaseType(const QString& basePath) { return readInfodb(basePath).type.toString(); }

int readDatabaseCardCount(const QString& basePath) { return cardCountOf(readInfodb(basePath).ncard); }

QList<DatabaseEntry> loadDatabaseList() {
    QSettings settings;
    QList<DatabaseEntry> list;
    // A damaged count must not make the start-up read (and the next save
    // write) millions of entries.
    const int count = checkedIntSetting(settings, "databases/count", 0, 0, kMaxCatalogueEntries);
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("databases/%1/").arg(i);
        DatabaseEntry e;
        e.inUse = settings.value(key + "inUse", false).toBool();
        e.name = settings.value(key + "name").toString();
        e.basePath = settings.value(key + "path").toString();
        // Where nothing of a build cut short stands beside the database, its
        // recovery leaves it as it is: both values come from one reading.
        const DatabaseNames names = e.basePath.isEmpty() ? DatabaseNames{} : databaseNames(e.basePath);
        if (!e.basePath.isEmpty() && !names.cutShort()) {
            const InfodbRow row = readInfodbRow(names);
            if (!row.journal.isEmpty()) sayDatabaseFilesOnce(row.journal);
            e.cardCount = cardCountOf(row.ncard);
            e.contentType = row.type.toString();
        } else {
            e.cardCount = readDatabaseCardCount(e.basePath);
            e.contentType = readDatabaseType(e.basePath);
        }
        list.append(e);
    }
    return list;
}

void saveDatabaseList(const QList<DatabaseEntry>& list) {
    QSettings settings;
    // Entries beyond the new list go, whatever the stored count says.
    settings.beginGroup("databases");
    for (const QString& group : settings.childGroups()) {
        bool number = false;
        const int i = group.toInt(&number);
        if (number && i >= list.size()) settings.remove(group);
    }
    settings.endGroup();
    settings.setValue("databases/count", int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QString key = QStringLiteral("databases/%1/").arg(i);
        settings.setValue(key + "inUse", list[i].inUse);
        settings.setValue(key + "name", list[i].name);
        settings.setValue(key + "path", list[i].basePath);
    }
}


QStringList findDatabaseFiles(const QString& folder, const QStringList& known) {
    // The bases of the main files, and of what a build leaves beside them (its
    // lock and the copies of it, its temporary files, the files its commit
    // moves aside): a build or a commit cut short is put right first, so that
    // the whole set it leaves is found.  Each folder is listed once for all.
    const QSet<QString> catalogued(known.cbegin(), known.cend());
    QStringList found;
    for (const QString& base : databaseBasePaths(folder)) {
        recoverDatabaseFiles(base);
        if (catalogued.contains(base)) continue;
        const QString fault = databaseSetFault(base);
        if (fault.isEmpty()) {
            found << databaseFilePath(base, kMainFile);
        } else if (const QString main = databaseFilePath(base, kMainFile); QFileInfo(main).isFile()) {
            // A file of that name that is no database of velmo's (a user's own
            // file, an empty one) is no database to search, and said so.
            sayDatabaseFilesOnce(QStringLiteral("Database files: %1 is passed over: %2.").arg(main, fault));
        }
    }
    return found;
}
