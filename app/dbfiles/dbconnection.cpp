/*
 * Opens velmo's SQLite files for reading only and hands out their rows. openSqliteConnection first
 * checks the file's header by hand, then registers a named Qt connection and opens it through
 * openForReading, which reads the schema and decides what a journal beside the file means.
 * SqliteRows then steps statements directly on the SQLite handle. Readers made from a connection's
 * name stand in one shared list, so that closeSqliteConnection can finalize their statements
 * before it closes the handle. What openSqliteConnection cannot open is told through
 * reportDatabaseError.
 */
#include "app/dbfiles/dbconnection.hpp"

#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/dblog.hpp"
#include "app/dbfiles/journal.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <vector>

Q_LOGGING_CATEGORY(lcDatabaseFiles, "velmo.search")

namespace {
// SQLite keeps its memory statistics under one process-wide lock, taken on
// every allocation: the search's worker threads, each copying card rows
// out of their own handles, would wait on it row after row.  Nothing here
// reads the statistics.  Set before the library starts (it refuses the
// setting later, harmlessly).
const int noMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// A static inside the function exists from the first call on, so a reporter can be set during
// start-up in whatever order statics are built.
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
        qCWarning(lcDatabaseFiles).noquote() << "Database Error:" << text;
}

// Handlers of pending events run inside this call, so a caller must expect its own state to have
// changed when it returns.
void processPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Gives the reason in words, or an empty text when nothing is found. Only the 100-byte header and
// the file's size are looked at, so damage inside a page is left for the first read to show.
QString databaseFileDamage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    const qint64 size = file.size();
    if (size == 0) return QStringLiteral("it is empty");
    const QByteArray head = file.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    // Tested before the length, so a short foreign file is called foreign and only one that begins
    // as SQLite's is called truncated. Past the next check all 100 bytes are there, which the
    // offsets below rely on.
    if (!head.startsWith(magic)) return QStringLiteral("it is not an SQLite database");
    if (head.size() < 100) return QStringLiteral("it is truncated (%1 bytes)").arg(size);
    // The header stores its numbers with the high byte first: the bytes 0x10 0x00 give 4096.
    auto big = [&](int at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(head[at + i]);
        return v;
    };
    // 65536 does not fit into the two bytes, so the format writes it as 1.
    const quint64 pageSize = big(16, 2) == 1 ? 65536 : big(16, 2);
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999
    // is not.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("its header is damaged");
    // The header's page count holds when the change counter beside it agrees.
    const quint64 pages = big(28, 4);
    // With 10 pages of 4096 bytes the file needs 40960; one of 36864 is caught only here, since it
    // still ends on a page boundary. A file larger than the count is let through.
    if (pages > 0 && big(92, 4) == big(24, 4) && quint64(size) < pages * pageSize)
        return QStringLiteral("it is truncated (%1 of %2 bytes)").arg(size).arg(pages * pageSize);
    // Where the page count does not hold, a broken last page still shows: 10000 bytes leave 1808
    // over after two pages of 4096.
    if (quint64(size) % pageSize != 0) return QStringLiteral("it is truncated (%1 bytes)").arg(size);
    return {};
}

// The empty name stands for "no connection" in the functions below, which test for it first.
void initConnectionName(QString& name) { name.clear(); }

void releaseConnectionName(QString& name) { closeSqliteConnection(name); }

namespace {

// The name of a view as the schema gives it, shortened.
QString viewName(const QVariant& name) {
    const QString text = name.toString().left(40);
    return text.isEmpty() ? QStringLiteral("?") : text;
}

}  // namespace

// Empty both when there is no view and when the schema cannot be read, so an empty result does not
// prove the file readable; schemaError tells the two apart.
QString schemaView(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec("SELECT name FROM sqlite_master WHERE type = 'view' LIMIT 1") || !q.next()) return {};
    return viewName(q.value(0));
}

// Percent-encoding keeps a '?', '#' or '%' in a file name from being read as part of the URI;
// slashes stay. "/data/a b.sq" becomes "file:/data/a%20b.sq?immutable=1". With immutable=1 SQLite
// takes no locks and looks for no journal.
QString immutableUri(const QString& path) {
    return QStringLiteral("file:") +
           QString::fromLatin1(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/")) +
           QStringLiteral("?immutable=1");
}

// Call it only once the journal is known to undo nothing, because SQLite will not look at it here.
// Without the URI option the whole "file:" text would be taken for a file name.
bool openAsItStands(QSqlDatabase& db, const QString& path, QString* error) {
    db.setDatabaseName(immutableUri(path));
    db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    if (db.open()) return true;
    if (error) *error = db.lastError().text();
    return false;
}

namespace {

// Opening reads nothing yet, so this statement is what brings out a foreign file, a damaged schema
// or a journal in the way. count(*) makes it yield a row even for an empty schema; four tables and
// no view give (4, NULL). An empty result means the schema is good.
QString schemaError(QSqlDatabase& db) {
    // The schema read, and a view looked for in it, in one statement.
    QSqlQuery schema(db);
    if (schema.exec("SELECT count(*), (SELECT name FROM sqlite_master WHERE type = 'view' LIMIT 1) FROM sqlite_master") &&
        schema.next()) {
        if (!schema.isNull(1))
            return QStringLiteral("it holds the view '%1', where a database of velmo's holds tables only")
                .arg(viewName(schema.value(1)));
        return {};
    }
    const QString why = schema.lastError().databaseText().isEmpty() ? schema.lastError().text()
                                                                    : schema.lastError().databaseText();
    // Callers take an empty text for success, so a failure without words must still be given some.
    return why.isEmpty() ? QStringLiteral("its schema cannot be read") : why;
}

}  // namespace

// Tries an ordinary read-only open first, and a second one that ignores the journal only where
// that journal has nothing to undo. On true `db` is open and `journalNote` may hold a line to say;
// on false `db` is closed and `error` says why.
bool openForReading(QSqlDatabase& db, const QString& path, QString* error, QString* journalNote) {
    const QString file = QFileInfo(path).absoluteFilePath();
    db.setDatabaseName(file);
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    QString why;
    if (db.open()) {
        why = schemaError(db);
        if (why.isEmpty()) {
            // A journal SQLite passes over (empty, or its header never
            // written out) is still another program's file beside this one.
            const QString journal = file + QStringLiteral("-journal");
            if (journalNote && QFileInfo::exists(journal))
                *journalNote = QStringLiteral("Database files: %1 beside %2 holds nothing SQLite plays back; velmo "
                                              "leaves it as it is and reads %2. Remove %1 once no other program "
                                              "writes %2, to be rid of this line.")
                                   .arg(journal, path);
            return true;
        }
        // The second attempt sets another name and other options, which take effect only when a
        // connection is opened anew.
        db.close();
    } else {
        why = db.lastError().text();
    }
    // SQLite plays back a journal it finds beside the file, which a reader
    // cannot do.  velmo's files are written without one, so it is another
    // program's: never played back nor removed here.
    const JournalEffect journal = rollbackJournalEffect(file);
    // The message begins with the path and a space. openSqliteConnection looks for that beginning
    // to tell a journal in the way from a damaged file, so both places must change together.
    if (journal.kind == JournalEffect::Undoes) {
        if (error)
            *error = QStringLiteral("%1 cannot be read as it stands: the journal %2 beside it holds a change that "
                                    "another program began and did not finish (%3); velmo neither plays it back nor "
                                    "removes it. Let the sqlite3 program play the journal back, by a read of the "
                                    "file (%4), then open the database again")
                         .arg(path, journal.journal, journal.why, changeEndingCommand(path));
        return false;
    }
    // For any other kind the words of the first attempt are reported; here those of the second
    // replace them.
    if (journal.kind == JournalEffect::NothingToUndo) {
        if (openAsItStands(db, file, &why)) {
            why = schemaError(db);
            if (why.isEmpty()) {
                if (journalNote)
                    *journalNote = QStringLiteral("Database files: %1 beside %2 was left by another program and "
                                                  "holds nothing to play back; velmo leaves it as it is and reads %2 "
                                                  "without it. Remove %1, or let the sqlite3 program clear it by a "
                                                  "read of the file (%3), to be rid of this line.")
                                       .arg(journal.journal, path, changeEndingCommand(path));
                return true;
            }
            db.close();
        }
    }
    if (error) *error = why;
    return false;
}

// `name` goes in as the connection to replace and comes out as the new one, or empty on failure.
// The old connection is closed even when the new file then proves unusable.
bool openSqliteConnection(QString& name, const QString& path) {
    closeSqliteConnection(name);
    // Opening only reads: a missing file is an error, never a new empty one.
    const QFileInfo info(path);
    if (!info.isFile()) {
        reportDatabaseError(info.exists() ? QStringLiteral("%1 is not a file").arg(path)
                                          : QStringLiteral("%1 does not exist").arg(path));
        return false;
    }
    // SQLite opens any file and fails only at its first read: a damaged or
    // foreign file is named as such here, before anything reads it.
    const auto damaged = [&](const QString& why) {
        return QStringLiteral("The database file %1 is damaged: %2. Build the database again.").arg(path, why);
    };
    if (const QString why = databaseFileDamage(path); !why.isEmpty()) {
        reportDatabaseError(damaged(why));
        return false;
    }
    name = info.fileName();
    QString error;
    {
        // The block ends this handle before removeDatabase below, which requires that no
        // QSqlDatabase of the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        QString journal;
        if (openForReading(db, path, &error, &journal)) {
            if (!journal.isEmpty()) sayDatabaseFilesOnce(journal);
            return true;
        }
        db.close();
    }
    // A journal that keeps the file from being read is no damage of the file.
    reportDatabaseError(error.isEmpty()                   ? QStringLiteral("cannot open ") + path
                        : error.startsWith(path + " ") ? QStringLiteral("The database file ") + error + "."
                                                          : damaged(error));
    QSqlDatabase::removeDatabase(name);
    name.clear();
    return false;
}

// Harmless to repeat, since the name is emptied at the end. The order matters: statements, then
// the handle, then the local QSqlDatabase, and only then the registration.
void closeSqliteConnection(QString& name) {
    if (name.isEmpty()) return;
    if (QSqlDatabase::contains(name)) {
        {
            // `false` keeps Qt from opening a closed connection just to close it again.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            // SQLite does not free a handle while statements prepared on it remain.
            SqliteRows::releaseStatements(name);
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

// An unknown name gives an invalid QSqlDatabase, which SqliteRows sees as not open.
QSqlDatabase connectionDatabase(const QString& name) {
    if (name.isEmpty() || !QSqlDatabase::contains(name)) return QSqlDatabase();
    return QSqlDatabase::database(name, false);
}

// Values are bound by position, so their order must be that of the placeholders in the text. After
// false the reason is in query.lastError().
bool execPart(QSqlQuery& query, const SqlPart& sql) {
    if (!query.prepare(sql.text)) return false;
    for (const QVariant& v : sql.values) query.addBindValue(v);
    return query.exec();
}

namespace {

// The readers whose statement is still prepared (all on the GUI thread).
std::vector<SqliteRows*>& liveRows() {
    // The list owns nothing. A reader enters by its address when its statement is prepared, so it
    // must stay where it was built, and leaves in its destructor or in releaseStatements,
    // whichever comes first.
    static std::vector<SqliteRows*> rows;
    return rows;
}

}  // namespace

SqliteRows::SqliteRows(const QString& connection, const QString& sql) : connection_(connection) {
    const QSqlDatabase db = connectionDatabase(connection);
    sqlite3* handle = nullptr;
    if (db.isOpen()) {
        const QVariant v = db.driver()->handle();
        // The variant holds the pointer itself, so its data is a pointer to a pointer; the type
        // name is checked because the cast would accept anything.
        if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) handle = *static_cast<sqlite3* const*>(v.constData());
    }
    const QByteArray utf8 = sql.toUtf8();
    if (handle && sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &stmt_, nullptr) == SQLITE_OK) {
        liveRows().push_back(this);
        return;
    }
    // Copied before anything else runs on the handle, as a later call may overwrite SQLite's
    // message.
    const QString sqliteText = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    // The failure in the SQL layer's own words, as its callers report it.
    QSqlQuery q(db);
    // Run a second time through Qt only to get its error text. Should that say nothing, SQLite's
    // own message is used, and without a handle a fixed one.
    q.exec(sql);
    error_ = q.lastError().text();
    if (error_.trimmed().isEmpty()) error_ = sqliteText.isEmpty() ? QStringLiteral("no open database") : sqliteText;
}

// Leaves connection_ empty and stays out of the list, so whoever owns the handle must destroy the
// reader before closing it. The SQL needs at least two parameters: with one, the second bind fails
// and the reader holds only an error.
SqliteRows::SqliteRows(sqlite3* handle, const char* sql, qint64 first, qint64 second) {
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt_, nullptr) == SQLITE_OK && sqlite3_bind_int64(stmt_, 1, first) == SQLITE_OK &&
        sqlite3_bind_int64(stmt_, 2, second) == SQLITE_OK)
        return;
    error_ = QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

SqliteRows::SqliteRows(sqlite3* handle, const char* sql, const qint64* values, int n) {
    bool bound = sqlite3_prepare_v2(handle, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    // Parameters count from 1: values[0] goes to the first. Binding stops at the first failure, so
    // the message read below is that one's.
    for (int i = 0; bound && i < n; ++i) bound = sqlite3_bind_int64(stmt_, i + 1, values[i]) == SQLITE_OK;
    if (bound) return;
    error_ = QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// Runs the same statement again with new values, saving a fresh prepare. The number of values must
// match the parameters exactly.
bool SqliteRows::rebind(const qint64* values, int n) {
    if (!stmt_) return false;
    // SQLite refuses to bind to a statement that has been stepped and not reset. The result is
    // ignored because it only repeats a failure of the last step.
    sqlite3_reset(stmt_);
    stepFailed_ = false;
    error_.clear();
    bool bound = sqlite3_bind_parameter_count(stmt_) == n;
    for (int i = 0; bound && i < n; ++i) bound = sqlite3_bind_int64(stmt_, i + 1, values[i]) == SQLITE_OK;
    if (bound) return true;
    sqlite3* handle = sqlite3_db_handle(stmt_);
    error_ = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("the values cannot be bound");
    return false;
}

SqliteRows::~SqliteRows() {
    if (!connection_.isEmpty()) std::erase(liveRows(), this);  // a reader of its own handle never enters
    // The statement is null after releaseStatements or a failed constructor, which
    // sqlite3_finalize accepts.
    sqlite3_finalize(stmt_);
}

// The readers themselves live on with their holders. Their next() then returns false and sets no
// error, as if the rows had run out.
void SqliteRows::releaseStatements(const QString& connection) {
    std::vector<SqliteRows*>& rows = liveRows();
    for (SqliteRows* r : rows)
        if (r->connection_ == connection) {
            sqlite3_finalize(r->stmt_);
            r->stmt_ = nullptr;
        }
    // Done after the loop, since erasing inside it would upset the iteration.
    std::erase_if(rows, [](const SqliteRows* r) { return r->stmt_ == nullptr; });
}

// False means the end of the rows or a failure; the error text tells which. Stop at the first
// false, because SQLite starts a finished statement over when it is stepped again.
bool SqliteRows::next() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE && !stepFailed_) {
        stepFailed_ = true;
        sqlite3* handle = sqlite3_db_handle(stmt_);
        error_ = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("the statement failed");
    }
    return false;
}

// Holds only while the reader stands on a row, after next() returned true. Columns count from 0.
// Text and blobs are copied, as SQLite's buffers last no longer than the row.
QVariant SqliteRows::value(int column) const {
    // As the Qt driver converts a column of each storage class.
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                          sqlite3_column_bytes(stmt_, column));
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column);
    case SQLITE_NULL:
        // A null that still carries the type QString: isNull() is true and toString() is empty.
        return QVariant(QMetaType::fromType<QString>());
    default:
        // The size comes in bytes and QString wants characters: "abc" is 6 bytes, so 3.
        return QString(static_cast<const QChar*>(sqlite3_column_text16(stmt_, column)),
                       sqlite3_column_bytes16(stmt_, column) / qsizetype(sizeof(QChar)));
    }
}

// Gives SQLite's own UTF-8 memory without a copy. It ends with the next step, and calling value()
// on the same column may convert the text and move it. Null means the column is not text; an empty
// text is a valid pointer with 0 bytes.
const char* SqliteRows::text(int column, int& bytes) const {
    bytes = 0;
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return nullptr;
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    bytes = sqlite3_column_bytes(stmt_, column);
    return p;
}

// Nothing is converted: a float, a null or digits stored as text give false and leave `value`
// untouched.
bool SqliteRows::integer(int column, qint64& value) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return false;
    value = sqlite3_column_int64(stmt_, column);
    return true;
}

// Counts by wrapping the statement as a subquery, so its text must be one SELECT without a closing
// semicolon. -1 stands for an empty text or a failed query, while 0 is a true count.
int countQueryRows(const QString& name, const SqlPart& sql) {
    if (sql.text.isEmpty()) return -1;
    qCInfo(lcDatabaseFiles) << "Start query count";
    int result = -1;
    QSqlQuery query(connectionDatabase(name));
    if (execPart(query, {"SELECT COUNT(*) FROM (" + sql.text + ")", sql.values})) {
        if (query.next()) result = query.value(0).toInt();
    } else {
        qCCritical(lcDatabaseFiles).noquote() << "Query execution failed:" << query.lastError().text();
    }
    qCInfo(lcDatabaseFiles) << "End query count";
    return result;
}
