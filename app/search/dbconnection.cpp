/*
 * Keeps SQLite connections in Qt's registry, so callers hold just a name and fetch the handle when
 * they need it. Opening fills the name and closing clears it, which makes an empty name mean no
 * connection. Queries are run through one helper that binds their values, and open failures go to
 * a replaceable reporter or, without one, to the log.
 */
#include "app/search/dbconnection.hpp"

#include "app/search/searchlog.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>

namespace {
DatabaseErrorReporter& errorReporter() {
    static DatabaseErrorReporter reporter;
    return reporter;
}
}  // namespace

void setDatabaseErrorReporter(DatabaseErrorReporter reporter) { errorReporter() = std::move(reporter); }

void reportDatabaseError(const QString& text) {
    if (errorReporter())
        errorReporter()("Database Error", text);
    else
        qCWarning(lcSearch).noquote() << "Database Error:" << text;
}

void processPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void initConnectionName(QString& name) { name.clear(); }

void releaseConnectionName(QString& name) { closeSqliteConnection(name); }

bool openSqliteConnection(QString& name, const QString& path) {
    // Comes first because the next line overwrites the name, the only key to the old connection.
    closeSqliteConnection(name);
    name = QFileInfo(path).fileName();
    QString error;
    {
        // The handle lives in this block because Qt wants no handle left when removeDatabase() is
        // called; the error text is copied out for the same reason.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (db.open()) return true;
        error = db.lastError().text();
    }
    reportDatabaseError(error.isEmpty() ? QStringLiteral("cannot open ") + path : error);
    QSqlDatabase::removeDatabase(name);
    name.clear();
    return false;
}

void closeSqliteConnection(QString& name) {
    if (name.isEmpty()) return;
    if (QSqlDatabase::contains(name)) {
        {
            // The false argument keeps the lookup from opening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    name.clear();
}

bool isSqliteConnectionOpen(const QString& name) {
    if (name.isEmpty() || !QSqlDatabase::contains(name)) return false;
    return QSqlDatabase::database(name, false).isOpen();
}

QSqlDatabase connectionDatabase(const QString& name) {
    if (name.isEmpty() || !QSqlDatabase::contains(name)) return QSqlDatabase();
    return QSqlDatabase::database(name, false);
}

bool execPart(QSqlQuery& query, const SqlPart& sql) {
    if (!query.prepare(sql.text)) return false;
    // Values are bound by position, the first to the first placeholder.
    for (const QVariant& v : sql.values) query.addBindValue(v);
    return query.exec();
}

// Wraps the statement as a subquery, so it must be valid inside parentheses, without a closing
// semicolon. The wrapper adds no placeholder, so the values keep their positions.
int countQueryRows(const QString& name, const SqlPart& sql) {
    if (sql.text.isEmpty()) return -1;
    qCInfo(lcSearch) << "Start query count";
    int result = -1;
    QSqlQuery query(connectionDatabase(name));
    if (execPart(query, {"SELECT COUNT(*) FROM (" + sql.text + ")", sql.values})) {
        if (query.next()) result = query.value(0).toInt();
    } else {
        qCCritical(lcSearch).noquote() << "Query execution failed:" << query.lastError().text();
    }
    qCInfo(lcSearch) << "End query count";
    return result;
}
