// The catalogue of reference databases as the settings store it
// ("databases/count", "databases/%1/inUse", ".../name", ".../path"), the two
// readers of a database's infodb row, and the search of a folder for the
// databases it holds.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct DatabaseEntry {
    bool inUse = false;
    QString name;
    int cardCount = -1;     // -1 when it cannot be read
    QString contentType;    // "COD" or "PDF2"; empty when it cannot be read
    QString basePath;       // the four files are basePath + ".sq", ".sq.info", ...
};

QList<DatabaseEntry> loadDatabaseList();
void saveDatabaseList(const QList<DatabaseEntry>& list);
QString readDatabaseType(const QString& basePath);
int readDatabaseCardCount(const QString& basePath);

/// The databases of `folder` and all its subfolders, sorted, each as its
/// base path + ".sq".  What a build or a commit cut short left there is put
/// right first (recoverDatabaseFiles), so that the database it leaves whole
/// is found; a database whose whole set stands aside is found too.  A ".sq"
/// file that is no whole database of velmo's (a user's own file, an empty
/// file) is passed over and named in one line.  The bases of `known` (the
/// catalogue's, which the start has read already) are put right too but
/// neither looked into nor returned.
QStringList findDatabaseFiles(const QString& folder, const QStringList& known = {});
