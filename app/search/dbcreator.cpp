/*
 * Builds a reference database as four SQLite files, each on its own named connection.
 * createDatabase() clears any earlier build, opens the files and makes the tables; the caller then
 * writes rows through the database handles, and commitDatabase() closes the connections and
 * renames the files. The flag building_ spans that time and tells the destructor and a repeated
 * createDatabase() whether temporary files remain to be removed.
 */
#include "app/search/dbcreator.hpp"

#include "app/search/appstate.hpp"
#include "app/search/searchlog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>

namespace {

// The order matters: createStatTables() gives the first nine tables a numeric value column and the
// last three a text one.
QStringList statTables() {
    return {"stat_a", "stat_b", "stat_c", "stat_alpha", "stat_beta", "stat_gamma",
            "stat_vol", "stat_dens", "stat_cdens", "stat_color", "stat_spgr", "stat_type"};
}

// One layout serves both kinds. A CIF table allows repeated ids, stores volume and densities as
// REAL and has two more counts. No column has a default and all are NOT NULL, so an insert must
// supply every one of them.
QString infoTable(bool cif) {
    const QString idDecl = cif ? "VARCHAR(15) NOT NULL" : "VARCHAR(15) NOT NULL UNIQUE";
    const QString color = cif ? "VARCHAR(40)" : "VARCHAR(20)";
    const QString real = cif ? "REAL" : "VARCHAR(20)";
    QString s = "CREATE TABLE IF NOT EXISTS \"info\" (\"id\" " + idDecl +
                ", \"authors\" VARCHAR(200) NOT NULL, \"journal\" VARCHAR(200) NOT NULL"
                ", \"journal_year\" VARCHAR(5) NOT NULL, \"journal_volume\" VARCHAR(5) NOT NULL"
                ", \"journal_issue\" VARCHAR(5) NOT NULL, \"page_start\" VARCHAR(10) NOT NULL"
                ", \"page_end\" VARCHAR(10) NOT NULL, \"color\" " + color + " NOT NULL"
                ", \"crystal_density\" " + real + " NOT NULL, \"z\" VARCHAR(20) NOT NULL"
                ", \"spacegroup\" VARCHAR(30) NOT NULL, \"type\" VARCHAR(30) NOT NULL"
                ", \"volume\" " + real + " NOT NULL, \"density\" " + real + " NOT NULL"
                ", \"mu(CuKa)\" VARCHAR(20) NOT NULL";
    if (cif) s += ", \"natoms\" INTEGER NOT NULL, \"nreflections\" INTEGER NOT NULL";
    s += ", \"a\" REAL NOT NULL, \"b\" REAL NOT NULL, \"c\" REAL NOT NULL"
         ", \"alpha\" REAL NOT NULL, \"beta\" REAL NOT NULL, \"gamma\" REAL NOT NULL"
         ", \"rir\" VARCHAR(10) NOT NULL, \"h\" BLOB NOT NULL, \"k\" BLOB NOT NULL"
         ", \"l\" BLOB NOT NULL, \"mul\" BLOB NOT NULL)";
    return s;
}

}  // namespace

// The tag is the first eight hex digits of a random UUID. It keeps the connection names of two
// creators apart, since Qt's registry is shared by the whole process.
VelmoDbCreator::VelmoDbCreator(QObject* parent)
    : QObject(parent), tag_(QUuid::createUuid().toString(QUuid::Id128).left(8)) {}

// Connections are closed before their files are removed. After a commit building_ is false and the
// files stay.
VelmoDbCreator::~VelmoDbCreator() {
    closeConnections();
    if (building_) removeBuildFiles();
}

// Opening, closing, removing and renaming all walk this list, so its order is also the order in
// which a commit moves the files, the main one first.
const QStringList& VelmoDbCreator::suffixes() {
    static const QStringList s{".sq", ".sq.info", ".sq.infostat", ".sq.search"};
    return s;
}

QString VelmoDbCreator::connectionName(const QString& suffix) const {
    return "velmo_" + tag_ + suffix;
}

// For base path /data/cards and suffix .sq.info this gives /data/cards.sq.info.part. Being in the
// same folder as the final name, the file can be moved by a plain rename.
QString VelmoDbCreator::buildPath(const QString& suffix) const {
    return basePath_ + suffix + ".part";
}

// These lookups do not open anything: before createDatabase() and after closeConnections() the
// handles they return are invalid.
QSqlDatabase VelmoDbCreator::mainDatabase() const { return QSqlDatabase::database(connectionName(".sq"), false); }
QSqlDatabase VelmoDbCreator::infoDatabase() const { return QSqlDatabase::database(connectionName(".sq.info"), false); }
QSqlDatabase VelmoDbCreator::infoStatDatabase() const { return QSqlDatabase::database(connectionName(".sq.infostat"), false); }
QSqlDatabase VelmoDbCreator::searchDatabase() const { return QSqlDatabase::database(connectionName(".sq.search"), false); }

// Callers should drop their own handles and queries first, because Qt warns about a connection
// removed while in use and the queries on it stop working.
void VelmoDbCreator::closeConnections() {
    for (const QString& suffix : suffixes()) {
        const QString name = connectionName(suffix);
        // Names not registered are skipped, so the call also suits a build that opened only some
        // files, or none.
        if (!QSqlDatabase::contains(name)) continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// Needs basePath_ still set to the build being dropped. A file that is not there is no error.
void VelmoDbCreator::removeBuildFiles() {
    for (const QString& suffix : suffixes()) QFile::remove(buildPath(suffix));
    building_ = false;
}

// On failure the connection stays registered; createDatabase() then removes it through
// closeConnections().
bool VelmoDbCreator::openConnection(const QString& suffix) {
    const QString path = buildPath(suffix);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName(suffix));
    db.setDatabaseName(path);
    if (db.open()) return true;
    qCWarning(lcSearch).noquote() << "VelmoDbCreator: cannot open" << path << db.lastError().text();
    return false;
}

// Stops at the first statement that fails; the ones before it keep their effect, and the caller
// discards the files. The handle is passed by value, which copies only a reference to the same
// connection.
bool VelmoDbCreator::execStatements(QSqlDatabase db, const QStringList& statements) {
    QSqlQuery query(db);
    for (const QString& s : statements) {
        if (!query.exec(s)) {
            qCWarning(lcSearch).noquote() << "VelmoDbCreator SQL error:" << query.lastError().text()
                                          << "\nStatement:" << s.left(120);
            return false;
        }
    }
    return true;
}

// Table info goes into this file for PDF-2 only; for CIF createInfoTables() puts it into the
// information file. loadCard() looks for it in both places.
bool VelmoDbCreator::createMainTables() {
    const bool cif = kind_ == Cif;
    QStringList s;
    s << QString("CREATE TABLE IF NOT EXISTS \"infodb\" (\"id\" %1 NOT NULL, \"date\" VARCHAR(30) NOT NULL"
                 ", \"ncard\" INTEGER NOT NULL, \"type\" VARCHAR(10) NOT NULL, \"source\" VARCHAR(50) NOT NULL)")
             .arg(cif ? "VARCHAR(100)" : "INTEGER");
    // The key is n, which as an INTEGER PRIMARY KEY is SQLite's row number and is assigned when an
    // insert omits it. The card's id is an ordinary column that may repeat.
    s << QString("CREATE TABLE IF NOT EXISTS \"id\" (\"id\" INTEGER DEFAULT NULL"
                 ", \"name\" VARCHAR(300) DEFAULT NULL, \"mineralname\" VARCHAR(300) DEFAULT NULL"
                 ", \"chemical_formula\" VARCHAR(380) DEFAULT NULL, \"spacegroup\" VARCHAR(30) DEFAULT NULL"
                 ", \"quality\" VARCHAR(2) DEFAULT NULL, \"rir\" REAL DEFAULT NULL, \"nrec\" INTEGER DEFAULT NULL"
                 "%1, \"nd\" INTEGER DEFAULT 0, \"dvalue\" BLOB, \"intensita\" BLOB"
                 ", \"n\" INTEGER NOT NULL, PRIMARY KEY (\"n\"))")
             .arg(cif ? ", \"natoms\" INTEGER DEFAULT NULL, \"nreflections\" INTEGER DEFAULT NULL"
                      : ", \"bestdval\" VARCHAR(300) DEFAULT NULL");
    // Without this index a lookup by card id, as in loadCard(), would scan the whole table.
    s << "CREATE INDEX IF NOT EXISTS \"id_id_\" ON \"id\" (\"id\")";
    s << "CREATE TABLE IF NOT EXISTS \"chemical\" (\"id\" INTEGER NOT NULL DEFAULT 0"
         ", \"chemical_element\" VARCHAR(10) NOT NULL DEFAULT '', PRIMARY KEY (\"id\", \"chemical_element\"))";
    s << "CREATE INDEX IF NOT EXISTS \"chemical_id\" ON \"chemical\" (\"id\", \"chemical_element\")";
    s << "CREATE TABLE IF NOT EXISTS \"subfiles\" (\"id\" INTEGER NOT NULL DEFAULT 0"
         ", \"subfile\" VARCHAR(5) NOT NULL DEFAULT '', PRIMARY KEY (\"id\", \"subfile\"))";
    s << "CREATE INDEX IF NOT EXISTS \"subfiles_id\" ON \"subfiles\" (\"id\", \"subfile\")";
    if (cif) {
        s << "CREATE TABLE IF NOT EXISTS \"warn\" (\"id\" INTEGER NOT NULL"
             ", \"stringa\" VARCHAR(200) NOT NULL, PRIMARY KEY (\"id\"))";
        s << "CREATE TABLE IF NOT EXISTS \"warningcif\" (\"id\" INTEGER NOT NULL"
             ", \"idw\" INTEGER NOT NULL, \"idlabel\" INTEGER NOT NULL)";
        s << "CREATE INDEX IF NOT EXISTS \"warningcif_idlabel\" ON \"warningcif\" (\"idw\", \"id\")";
    } else {
        s << infoTable(false);
        s << "CREATE INDEX IF NOT EXISTS \"info_id_\" ON \"info\" (\"id\")";
    }
    return execStatements(mainDatabase(), s);
}

bool VelmoDbCreator::createInfoTables() {
    QStringList s;
    if (kind_ == Cif) {
        s << infoTable(true);
        s << "CREATE INDEX IF NOT EXISTS \"info_id_\" ON \"info\" (\"id\")";
    }
    s << "CREATE TABLE IF NOT EXISTS \"spgrstat\" (\"spacegroup\" VARCHAR(20) DEFAULT NULL"
         ", \"type\" VARCHAR(50) DEFAULT NULL, \"ids\" TEXT, \"n\" INTEGER DEFAULT NULL)";
    return execStatements(infoDatabase(), s);
}

bool VelmoDbCreator::createStatTables() {
    QStringList s;
    const QStringList tables = statTables();
    for (int i = 0; i < tables.size(); ++i) {
        // Indexes 0 to 8, stat_a to stat_cdens, hold numbers; 9 to 11, colour, space group and
        // type, hold text. A table added to the list must keep this split.
        const char* val = i < 9 ? "REAL NOT NULL" : "VARCHAR(50) NOT NULL";
        s << QString("CREATE TABLE IF NOT EXISTS \"%1\" (\"val\" %2, \"ids\" TEXT"
                     ", \"n\" INTEGER DEFAULT NULL, PRIMARY KEY (\"val\"))")
                 .arg(tables[i], val);
    }
    return execStatements(infoStatDatabase(), s);
}

bool VelmoDbCreator::createSearchTables() {
    return execStatements(searchDatabase(),
                          {"CREATE TABLE IF NOT EXISTS \"top\" (\"id\" INTEGER NOT NULL DEFAULT 0"
                           ", \"n\" VARCHAR(5) NOT NULL DEFAULT '', \"dval\" VARCHAR(50) NOT NULL DEFAULT ''"
                           ", PRIMARY KEY (\"id\"))"});
}

bool VelmoDbCreator::createDatabase(const QString& basePath, int kind) {
    closeConnections();
    // Must run before basePath_ changes, or the names of the earlier build's files would be lost.
    if (building_) removeBuildFiles();
    basePath_ = basePath;
    kind_ = kind;
    // Leftovers of an interrupted build would otherwise keep their rows.
    for (const QString& suffix : suffixes()) QFile::remove(buildPath(suffix));
    // Set before the first file is opened, so a build that stops halfway still has its files
    // removed.
    building_ = true;
    for (const QString& suffix : suffixes()) {
        if (!openConnection(suffix)) {
            closeConnections();
            removeBuildFiles();
            return false;
        }
    }
    // The chain stops at the first group of tables that fails.
    const bool ok = createMainTables() && createInfoTables() && createStatTables() && createSearchTables();
    if (!ok) {
        closeConnections();
        removeBuildFiles();
    }
    return ok;
}

bool VelmoDbCreator::commitDatabase() {
    if (!building_) return false;
    // The files must be closed before they move, so that SQLite no longer works on them under
    // their temporary names.
    closeConnections();
    const QString active = AppState::currentDatabasePath();
    // Absolute paths are compared so that a relative and a full spelling of one place match: cards
    // and /data/cards are equal when the working folder is /data. The files need not exist for
    // this.
    const bool replacesActive =
        !active.isEmpty() && QFileInfo(active + ".sq").absoluteFilePath() ==
                                 QFileInfo(basePath_ + ".sq").absoluteFilePath();
    // The application lets go of the old files before they are replaced; otherwise its open
    // connections would go on reading the old data.
    if (replacesActive) AppState::closeCurrentDatabase();
    bool ok = true;
    for (const QString& suffix : suffixes()) {
        // rename() replaces the old file in one step.
        const QByteArray from = QFile::encodeName(buildPath(suffix));
        const QByteArray to = QFile::encodeName(basePath_ + suffix);
        if (std::rename(from.constData(), to.constData()) != 0) {
            qCWarning(lcSearch).noquote() << "VelmoDbCreator: cannot move" << buildPath(suffix)
                                          << "to" << basePath_ + suffix;
            ok = false;
            break;
        }
    }
    // From here the destructor has nothing to remove.
    if (ok) building_ = false;
    // Done whether or not the moves succeeded, because the database was closed above in either
    // case.
    if (replacesActive) AppState::openActiveDatabase();
    return ok;
}
