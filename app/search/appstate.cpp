/*
 * Holds the program's shared search state in function-local statics, each created on first use,
 * and keeps the open database in step with the list of known ones. At the start the list is
 * loaded, the default folder may add to it, and the entry marked in use is opened. Later changes
 * of the list go through the same opening step, which leaves a database alone when it is already
 * the right one.
 */
#include "app/search/appstate.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/foldersurvey.hpp"
#include "app/search/dbmanager.hpp"
#include "app/search/searchlog.hpp"
#include "app/dbfiles/settingcheck.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlQuery>
#include <QUuid>

namespace {

// The base path of the open database: set only after an open succeeds and cleared with every close
// here, so empty means that none is open.
QString& currentPath() {
    static QString path;
    return path;
}

std::function<void()>& noDatabasePrompt() {
    static std::function<void()> prompt;
    return prompt;
}

}  // namespace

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
    // The start looks at each folder once, and again only after a change.
    const FolderSurveyScope survey;
    databases() = loadDatabaseList();
    const QString folder = defaultDatabaseDir();
    if (QFileInfo(folder).isDir())
        scanDatabaseFolder(folder);
    else if (databases().isEmpty())
        promptNoDatabase();
    // Comes last, since the scan may have added the first entry and marked it in use.
    openActiveDatabase();
}

// Adds and saves new entries but opens nothing; the caller follows with openActiveDatabase.
void AppState::scanDatabaseFolder(const QString& folder) {
    const FolderSurveyScope survey;
    QList<DatabaseEntry>& list = databases();
    QStringList known;
    for (const DatabaseEntry& e : list) known << e.basePath;
    const bool wasEmpty = list.isEmpty();
    bool added = false;
    const QStringList found = findDatabaseFiles(folder, known);
    for (const QString& file : found) {
        // The base path is the file's path less its last three characters, the form in which the
        // list's entries are compared.
        const QString base = file.left(file.size() - 3);
        if (known.contains(base)) continue;
        DatabaseEntry e;
        e.name = QFileInfo(file).baseName();
        e.basePath = base;
        e.cardCount = readDatabaseCardCount(base);
        e.contentType = readDatabaseType(base);
        // True only for the first file added to an empty list; the next finds the list filled, and
        // a list with entries keeps its choice.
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

// The first entry in use wins.
void AppState::openActiveDatabase() {
    QString path;
    for (const DatabaseEntry& e : databases()) {
        if (e.inUse) {
            path = e.basePath;
            break;
        }
    }
    // Nothing to do when the wanted database is open, or when none is wanted and none is open.
    // After a failed open the path is empty, so the next call tries again.
    if (path == currentPath() && (path.isEmpty() || dbManager().isOpen())) return;
    dbManager().closeDatabases();
    currentPath().clear();
    if (path.isEmpty()) return;
    if (dbManager().openDatabases(path))
        currentPath() = path;
    else
        qCWarning(lcSearch, "AppState: failed to open database: %s", path.toLocal8Bit().constData());
}

// The list is replaced first because the opening step reads its choice from there; with no entry
// in use, the open database is just closed.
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
    // Closing clears the current path, so the reopening call does not take its early return.
    return {currentPath(), &AppState::closeCurrentDatabase, &AppState::openActiveDatabase};
}
