// What the reader and the writer of a reference database agree on about
// its files: the four suffixes, the build identifier each file carries, and
// the database the program has open while a build replaces files.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/// ".sq", ".sq.info", ".sq.infostat", ".sq.search": the four files of a
/// database are its base path with each of them.
const QStringList& databaseFileSuffixes();

/// The build identifier stored in one database file; empty when the file has
/// none (built before identifiers existed) or cannot be read.
QString readBuildId(QSqlDatabase db);

/// The database the program has open, as the commit of a build sees it: a
/// commit that replaces its files closes it first and opens it again after.
struct OpenDatabase {
    QString basePath;              // empty: none is open
    std::function<void()> close;   // closes it (the catalogue unchanged)
    std::function<void()> reopen;  // opens the catalogue's active database again
};
