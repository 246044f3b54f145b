// Named SQLite connections (Qt SQL, driver "QSQLITE") and the small helpers
// the database classes share.
#pragma once

#include "app/search/querybuilder.hpp"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

void initConnectionName(QString& name);
/// Closes the connection and forgets the name.
void releaseConnectionName(QString& name);
/// Opens path under the name of its last path component; on failure reports
/// "Database Error" through the error reporter and leaves the name empty.
bool openSqliteConnection(QString& name, const QString& path);
void closeSqliteConnection(QString& name);
bool isSqliteConnectionOpen(const QString& name);
/// Handle of the named connection; an invalid handle for an empty name.
QSqlDatabase connectionDatabase(const QString& name);
/// Rows of the statement (its values bound), -1 for an empty text or a failure.
int countQueryRows(const QString& name, const SqlPart& sql);

/// Prepares and executes the part on the connection, binding its values.
bool execPart(QSqlQuery& query, const SqlPart& sql);

/// Where "Database Error" reports go: the GUI shows a message box, the
/// console writes one line to standard error.  Without a reporter the text
/// is logged as a warning.
using DatabaseErrorReporter = std::function<void(const QString& title, const QString& text)>;
void setDatabaseErrorReporter(DatabaseErrorReporter reporter);
void reportDatabaseError(const QString& text);

/// Processes pending events when an application object exists.
void processPendingEvents();
