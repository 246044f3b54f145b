// Named SQLite connections (Qt SQL, driver "QSQLITE") and the small helpers
// the database classes share.
#pragma once

#include "app/dbfiles/sqlpart.hpp"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

/// Why the file is no whole SQLite database, from its header alone (empty,
/// another kind of file, shorter than its pages); empty when it may be one.
QString databaseFileDamage(const QString& path);

/// The name of a view in the schema of the open `db`, empty when it holds
/// none.  velmo's databases hold tables only, and SQLite expands a view that
/// reads another view one stack frame per link: a file that holds a view is
/// not read.
QString schemaView(QSqlDatabase& db);

/// Opens `db` (a QSQLITE connection that is not open) on the file read-only
/// and reads its schema; false, with SQLite's reason in `error`, when that
/// fails.  A journal another program left beside the file, which SQLite
/// would play back (a write that a reader cannot make), is looked into:
/// when playing it back would leave the file as it is, the file is read as it
/// stands (the journal never read, played back or removed) and `journalNote`
/// gets the one line that says so; else `error` says why the file cannot be
/// read and what to do.
bool openForReading(QSqlDatabase& db, const QString& path, QString* error, QString* journalNote = nullptr);
/// The file as an SQLite URI that reads it as it stands: no lock taken, no
/// journal looked at.
QString immutableUri(const QString& path);
/// Opens the file read-only as it stands on the disk (immutableUri), a
/// journal beside it passed over; false with SQLite's reason in `error`.
bool openAsItStands(QSqlDatabase& db, const QString& path, QString* error);

void initConnectionName(QString& name);
/// Closes the connection and forgets the name.
void releaseConnectionName(QString& name);
/// Opens path read-only under the name of its last path component; a path
/// that is not an existing file is not created, and a file that is not a
/// whole SQLite database (databaseFileDamage, or a schema that cannot be
/// read) is named as damaged.  On failure reports "Database Error" through
/// the error reporter and leaves the name empty.
bool openSqliteConnection(QString& name, const QString& path);
void closeSqliteConnection(QString& name);
bool isSqliteConnectionOpen(const QString& name);
/// Handle of the named connection; an invalid handle for an empty name.
QSqlDatabase connectionDatabase(const QString& name);
/// Rows of the statement (its values bound), -1 for an empty text or a failure.
int countQueryRows(const QString& name, const SqlPart& sql);

/// Prepares and executes the part on the connection, binding its values.
bool execPart(QSqlQuery& query, const SqlPart& sql);

struct sqlite3;
struct sqlite3_stmt;

/// A statement without bound values run on the SQLite handle of a named
/// connection, for the long row loops: the columns are read in place
/// instead of through the SQL layer's row cache and text conversion.
/// value() gives what QSqlQuery::value gives for the same column.
class SqliteRows {
public:
    SqliteRows(const QString& connection, const QString& sql);
    /// The statement on a handle of its own (opened by the caller on this
    /// thread), with two integers bound to its "?" in order.
    SqliteRows(sqlite3* handle, const char* sql, qint64 first, qint64 second);
    /// The same with n integers bound to its n "?" in order.
    SqliteRows(sqlite3* handle, const char* sql, const qint64* values, int n);
    ~SqliteRows();
    SqliteRows(const SqliteRows&) = delete;
    SqliteRows& operator=(const SqliteRows&) = delete;

    /// False when the statement could not be prepared (no open SQLite
    /// connection, an SQL error); errorText() then says why.
    bool isValid() const { return stmt_ != nullptr; }
    QString errorText() const { return error_; }
    /// Runs the statement again from its start with n other integers bound
    /// to its n "?" (as many as it has), without preparing it again; false
    /// (and errorText()) when a value cannot be bound.
    bool rebind(const qint64* values, int n);
    /// Steps to the next row; false at the end or on an error.
    bool next();
    /// A step failed (the table went away, the file is damaged): the rows
    /// read so far are not the whole answer; errorText() says why.
    bool stepFailed() const { return stepFailed_; }
    QVariant value(int column) const;
    /// The column's UTF-8 text in place when it is stored as text (valid
    /// until the next step), else null.
    const char* text(int column, int& bytes) const;
    /// True with the value when the column is stored as an integer.
    bool integer(int column, qint64& value) const;

    /// Finalizes the statements of every live reader on `connection`, which
    /// then reads no more rows: the SQL layer cannot close a handle that
    /// still has statements, and would drop it open.
    static void releaseStatements(const QString& connection);

private:
    sqlite3_stmt* stmt_ = nullptr;
    QString connection_;
    QString error_;
    bool stepFailed_ = false;
};

/// Where "Database Error" reports go: the GUI shows a message box, the
/// console writes one line to standard error.  Without a reporter the text
/// is logged as a warning.
using DatabaseErrorReporter = std::function<void(const QString& title, const QString& text)>;
void setDatabaseErrorReporter(DatabaseErrorReporter reporter);
void reportDatabaseError(const QString& text);

/// Processes pending events when an application object exists.
void processPendingEvents();
