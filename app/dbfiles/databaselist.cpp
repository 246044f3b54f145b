#include "app/dbfiles/databaselist.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
#include "app/dbfiles/settingcheck.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// More databases than anyone keeps; a larger stored count is damage.
constexpr int kMaxCatalogueEntries = 10000;

// First row of infodb in the main file of the database, through a
// temporary connection.
QVariant readInfodb(const QString& basePath, const QString& prefix, const char* column) {
    recoverDatabaseFiles(basePath);
    const QString main = databaseFilesToRead(basePath).value(0);
    if (!QFileInfo::exists(main)) return {};
    const QString name = prefix + QUuid::createUuid().toString(QUuid::Id128);
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        QString journal;
        if (openForReading(db, main, nullptr, &journal)) {
            if (!journal.isEmpty()) sayDatabaseFilesOnce(journal);
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT %1 FROM infodb").arg(column)) && q.next())
                result = q.value(0);
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

}  // namespace

QString readDatabaseType(const QString& basePath) {
    return readInfodb(basePath, "dbbuilder_type_", "type").toString();
}

int readDatabaseCardCount(const QString& basePath) {
    const QVariant v = readInfodb(basePath, "dbbuilder_", "ncard");
    bool ok = false;
    const int n = v.toInt(&ok);
    return (v.isValid() && ok) ? n : -1;
}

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
        e.cardCount = readDatabaseCardCount(e.basePath);
        e.contentType = readDatabaseType(e.basePath);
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


QStringList findDatabaseFiles(const QString& folder) {
    // The bases of the main files, and of what a build leaves beside them (its
    // lock, its temporary files, the files its commit moves aside): a build
    // or a commit cut short is put right first, so that the whole set it
    // leaves is found.  The copies a lock's rewrite or taking over leaves
    // beside it (lockLeftovers) are cleared with it.
    const QString lock = databaseLockPath({});
    const QString part = buildFilePath({}, ".sq"), aside = replacedFilePath({}, ".sq");
    const QString lockCopy = lock + ".";
    QStringList bases;
    QDirIterator it(folder, {"*.sq", "*" + lock, "*" + part, "*" + aside, "*" + lockCopy + "*"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        bool ended = false;
        for (const QString& end : {QStringLiteral(".sq"), lock, part, aside})
            if (file.endsWith(end) && file.size() > end.size()) {
                bases << file.chopped(end.size());
                ended = true;
                break;
            }
        if (const qsizetype at = file.lastIndexOf(lockCopy); !ended && at > 0) bases << file.left(at);
    }
    bases.removeDuplicates();
    bases.sort();  // a stable order, whatever the file system delivers
    QStringList found;
    for (const QString& base : bases) {
        recoverDatabaseFiles(base);
        const QString fault = databaseSetFault(base);
        if (fault.isEmpty()) {
            found << base + ".sq";
        } else if (QFileInfo(base + ".sq").isFile()) {
            // A file of that name that is no database of velmo's (a user's own
            // file, an empty one) is no database to search, and said so.
            sayDatabaseFilesOnce(QStringLiteral("Database files: %1 is passed over: %2.").arg(base + ".sq", fault));
        }
    }
    return found;
}
