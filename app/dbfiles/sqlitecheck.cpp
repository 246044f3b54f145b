/*
 * Asks the linked library and the driver's library for their version and source id, then compares
 * the answers. The linked one answers through C calls, the driver's through an SQL query on an
 * open connection.
 */
#include "app/dbfiles/sqlitecheck.hpp"

#include "app/dbfiles/dbconnection.hpp"

#include <QSqlQuery>

#include <sqlite3.h>

SqliteLibraryIdentity linkedSqliteLibrary() {
    return {QString::fromLatin1(sqlite3_libversion()), QString::fromLatin1(sqlite3_sourceid())};
}

SqliteLibraryIdentity driverSqliteLibrary(const QString& connection) {
    // Asked through the driver itself, so the answer comes from its library.
    QSqlQuery q(connectionDatabase(connection));
    // A failed query leaves both fields empty, which sqliteLibraryMismatch turns into an error,
    // not a match.
    if (!q.exec("SELECT sqlite_version(), sqlite_source_id()") || !q.next()) return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

QString sqliteLibraryMismatch(const SqliteLibraryIdentity& linked, const SqliteLibraryIdentity& driver) {
    if (driver.version.isEmpty() || driver.sourceId.isEmpty())
        return QStringLiteral("The Qt SQL driver does not tell which SQLite library it uses, so velmo cannot "
                              "read the database safely. Install velmo again with the SQLite library of the "
                              "system.");
    // The version alone is not enough, since builds of one version can differ in source. The full
    // ids are compared; the message shows only their first 20 characters.
    if (linked.version == driver.version && linked.sourceId == driver.sourceId) return {};
    return QStringLiteral("velmo reads the database with SQLite %1 (%2), but the Qt SQL driver uses SQLite %3 "
                          "(%4). Both must be one library: install velmo again so that it and the Qt SQL "
                          "driver use the SQLite library of the system.")
        .arg(linked.version, linked.sourceId.left(20), driver.version, driver.sourceId.left(20));
}
