#include "app/search/appstate.hpp"

#include "app/search/dbconnection.hpp"
#include "app/search/dbmanager.hpp"
#include "app/search/searchlog.hpp"
#include "app/search/settingcheck.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QSqlQuery>
#include <QUuid>

namespace {

// More databases than anyone keeps; a larger stored count is damage.
constexpr int kMaxCatalogueEntries = 10000;

QString& currentPath() {
    static QString path;
    return path;
}

std::function<void()>& noDatabasePrompt() {
    static std::function<void()> prompt;
    return prompt;
}

// First row of infodb in base + ".sq", read through a temporary connection.
QVariant readInfodb(const QString& basePath, const QString& prefix, const char* column) {
    recoverDatabaseFiles(basePath);
    if (!QFileInfo::exists(basePath + ".sq")) return {};
    const QString name = prefix + QUuid::createUuid().toString(QUuid::Id128);
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(basePath + ".sq");
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT %1 FROM infodb").arg(column)) && q.next())
                result = q.value(0);
            q.finish();
            db.close();
        }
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

QList<DatabaseEntry>& AppState::databases() {
    static QList<DatabaseEntry> list;
    return list;
}

VelmoDbManager& AppState::dbManager() {
    static VelmoDbManager manager;
    return manager;
}

ObservedPeakSet& AppState::observedPeaks() {
    static ObservedPeakSet peaks;
    return peaks;
}

QString AppState::defaultDatabaseDir() {
    QSettings settings;
    return settings.value("databases/defaultDir", QDir::homePath() + "/VelmoDB").toString();
}

void AppState::initDatabases() {
    databases() = loadDatabaseList();
    const QString folder = defaultDatabaseDir();
    if (QFileInfo(folder).isDir())
        scanDatabaseFolder(folder);
    else if (databases().isEmpty())
        promptNoDatabase();
    openActiveDatabase();
}

void AppState::scanDatabaseFolder(const QString& folder) {
    QList<DatabaseEntry>& list = databases();
    QStringList known;
    for (const DatabaseEntry& e : list) known << e.basePath;
    const bool wasEmpty = list.isEmpty();
    bool added = false;
    QStringList found;
    // What a cut-short build or commit left (files moved aside, temporary
    // files, a lock) is put right first: the whole set it leaves is found,
    // and the files of a dead build that never finished go.
    QStringList interrupted;
    QDirIterator it(folder, QStringList{"*.sq"} + leftoverNamePatterns(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString base = leftoverBasePath(file);
        if (base.isEmpty())
            found << file;
        else
            interrupted << base;
    }
    interrupted.removeDuplicates();
    for (const QString& base : interrupted) {
        recoverDatabaseFiles(base);
        if (QFileInfo(base + ".sq").isFile()) found << base + ".sq";
    }
    found.removeDuplicates();
    found.sort();  // a stable order, whatever the file system delivers
    for (const QString& file : found) {
        const QString base = file.left(file.size() - 3);
        if (known.contains(base)) continue;
        DatabaseEntry e;
        e.name = QFileInfo(file).baseName();
        e.basePath = base;
        e.cardCount = readDatabaseCardCount(base);
        e.contentType = readDatabaseType(base);
        e.inUse = wasEmpty && list.isEmpty();
        list.append(e);
        known << base;
        added = true;
    }
    if (added) saveDatabaseList(list);
}

void AppState::setNoDatabasePrompt(std::function<void()> prompt) { noDatabasePrompt() = std::move(prompt); }

void AppState::promptNoDatabase() {
    if (noDatabasePrompt()) noDatabasePrompt()();
}

void AppState::openActiveDatabase() {
    QString path;
    for (const DatabaseEntry& e : databases()) {
        if (e.inUse) {
            path = e.basePath;
            break;
        }
    }
    if (path == currentPath() && (path.isEmpty() || dbManager().isOpen())) return;
    dbManager().closeDatabases();
    currentPath().clear();
    if (path.isEmpty()) return;
    if (dbManager().openDatabases(path))
        currentPath() = path;
    else
        qCWarning(lcSearch, "AppState: failed to open database: %s", path.toLocal8Bit().constData());
}

void AppState::setDatabases(const QList<DatabaseEntry>& list) {
    databases() = list;
    saveDatabaseList(list);
    openActiveDatabase();
}

QString AppState::currentDatabasePath() { return currentPath(); }

void AppState::closeCurrentDatabase() {
    dbManager().closeDatabases();
    currentPath().clear();
}

OpenDatabase AppState::openedDatabase() {
    return {currentPath(), &AppState::closeCurrentDatabase, &AppState::openActiveDatabase};
}
