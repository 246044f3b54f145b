// The long row loops read the rows through the SQLite library this program
// links, on the handle that the Qt driver (QSQLITE) opened.  That is sound
// only when both are one library; the check below says so before any row
// is read that way.
#pragma once

#include <QString>

/// Which SQLite library: its version text and its source id.
struct SqliteLibraryIdentity {
    QString version;
    QString sourceId;
};

/// The library this program is linked with.
SqliteLibraryIdentity linkedSqliteLibrary();
/// What the library behind an open connection of the Qt driver reports of
/// itself; empty fields when the connection cannot tell.
SqliteLibraryIdentity driverSqliteLibrary(const QString& connection);
/// Empty when the two are one library, else the error to show.
QString sqliteLibraryMismatch(const SqliteLibraryIdentity& linked, const SqliteLibraryIdentity& driver);
