#include "app/dbfiles/dbcreator.hpp"

#include "app/dbfiles/dblog.hpp"
#include "app/dbfiles/foldersurvey.hpp"
#include "app/dbfiles/recovery.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <thread>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

QStringList statTables() {
    return {"stat_a", "stat_b", "stat_c", "stat_alpha", "stat_beta", "stat_gamma",
            "stat_vol", "stat_dens", "stat_cdens", "stat_color", "stat_spgr", "stat_type"};
}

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

// ---------------------------------------------------------------- SIGNALS
//
// Ctrl-C, SIGTERM or SIGHUP during a build: the handler removes the build's
// temporary files and its lock (paths written out before the build began,
// removed with unlink alone) and the signal then takes its course, so the
// old database stays as it was and the process ends as the signal says.
// During the renames of a commit the signal waits until the commit is done,
// so the four files are always one build's.

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = int(std::size(kCaughtSignals));
constexpr int kMaxBuilds = 8;      // builds at once in one process
constexpr int kMaxBuildPaths = kDatabaseFiles + 1;  // the temporary files and the lock

struct BuildPaths {
    char path[kMaxBuildPaths][PATH_MAX];
    int count = 0;
};

std::atomic<BuildPaths*> liveBuilds[kMaxBuilds];
std::atomic<int> removing{0};    // handlers reading liveBuilds
std::atomic<int> deferrals{0};   // commits that the signal waits for
std::atomic<int> pendingSignal{0};
pid_t handlerOwner = 0;          // a child between fork and exec removes nothing
struct sigaction previousActions[kSignalCount];
bool handlerInstalled[kSignalCount] = {};
int publishedBuilds = 0;         // GUI thread only

int signalIndex(int sig) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kCaughtSignals[i] == sig) return i;
    return -1;
}

// Hands the signal on as if this handler had never been there.
void passOn(int sig) {
    const int i = signalIndex(sig);
    if (i >= 0 && handlerInstalled[i])
        ::sigaction(sig, &previousActions[i], nullptr);
    else
        ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered when the handler returns
}

void onBuildSignal(int sig) {
    const int savedErrno = errno;
    if (::getpid() == handlerOwner) {
        if (deferrals.load() > 0) {
            pendingSignal.store(sig);
            errno = savedErrno;
            return;
        }
        removing.fetch_add(1);
        for (auto& slot : liveBuilds)
            if (const BuildPaths* paths = slot.load())
                for (int i = 0; i < paths->count; ++i) ::unlink(paths->path[i]);
        removing.fetch_sub(1);
    }
    passOn(sig);
    errno = savedErrno;
}

void installHandlers() {
    handlerOwner = ::getpid();
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        ::sigaction(kCaughtSignals[i], nullptr, &current);
        // An ignored signal (nohup) stays ignored; any other handler gets
        // the signal after ours (passOn).
        handlerInstalled[i] = (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_IGN;
        if (!handlerInstalled[i]) continue;
        struct sigaction ours {};
        ours.sa_handler = onBuildSignal;
        ours.sa_flags = SA_RESTART;
        ::sigemptyset(&ours.sa_mask);
        for (int s : kCaughtSignals) ::sigaddset(&ours.sa_mask, s);
        ::sigaction(kCaughtSignals[i], &ours, &previousActions[i]);
    }
}

void restoreHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!handlerInstalled[i]) continue;
        ::sigaction(kCaughtSignals[i], &previousActions[i], nullptr);
        handlerInstalled[i] = false;
    }
}

// The slot of the build's paths, -1 when they could not all be written out.
int publishBuildPaths(const QStringList& paths) {
    auto record = std::make_unique<BuildPaths>();
    for (const QString& path : paths) {
        const QByteArray name = QFile::encodeName(path);
        if (name.size() >= PATH_MAX || record->count == kMaxBuildPaths) return -1;
        std::memcpy(record->path[record->count++], name.constData(), std::size_t(name.size()) + 1);
    }
    for (int slot = 0; slot < kMaxBuilds; ++slot) {
        if (liveBuilds[slot].load() != nullptr) continue;
        if (publishedBuilds++ == 0) installHandlers();
        liveBuilds[slot].store(record.release());
        return slot;
    }
    return -1;
}

void withdrawBuildPaths(int slot) {
    if (slot < 0) return;
    std::unique_ptr<BuildPaths> record(liveBuilds[slot].exchange(nullptr));
    // Not freed while a handler on another thread may still read it.
    while (removing.load() != 0) std::this_thread::yield();
    if (--publishedBuilds == 0) restoreHandlers();
}

// Holds a signal back while the files are renamed; it takes its course after.
class SignalDeferral {
public:
    SignalDeferral() { deferrals.fetch_add(1); }
    ~SignalDeferral() {
        if (deferrals.fetch_sub(1) == 1)
            if (const int sig = pendingSignal.exchange(0)) ::raise(sig);
    }
    SignalDeferral(const SignalDeferral&) = delete;
    SignalDeferral& operator=(const SignalDeferral&) = delete;
};

std::function<void(bool)>& lockedHook() {
    static std::function<void(bool)> hook;
    return hook;
}

}  // namespace

void VelmoDbCreator::setLockedFunction(std::function<void(bool taken)> function) { lockedHook() = std::move(function); }

VelmoDbCreator::VelmoDbCreator(QObject* parent)
    : QObject(parent), tag_(QUuid::createUuid().toString(QUuid::Id128).left(8)) {}

VelmoDbCreator::~VelmoDbCreator() {
    closeConnections();
    if (building_) removeBuildFiles();
    if (committing_) {
        // A commit cut short (a rename or removal that never returned): the
        // files are neither the old set nor the new one, and the lock says
        // the build has ended, so that the next opener puts them right.
        BuildLock ended = ownBuildLock(buildId_);
        ended.replaces = replaces_;
        ended.replacedId = replacedId_;
        keepEndedLock(ended);
        return;
    }
    releaseLock();
}

void VelmoDbCreator::releaseLock() {
    // A signal waits until both are done: the lock goes while the handler
    // still has its path (the handler may be gone once the paths are
    // withdrawn), and the handler forgets the paths before the signal can
    // act, so it never removes a lock another build took meanwhile.
    SignalDeferral hold;
    if (lock_) lock_->release();
    lock_.reset();
    withdrawBuildPaths(signalSlot_);
    signalSlot_ = -1;
}

void VelmoDbCreator::keepEndedLock(BuildLock ended) {
    // The handler must not remove a lock whose word the files still need.
    SignalDeferral hold;
    withdrawBuildPaths(signalSlot_);
    signalSlot_ = -1;
    ended.ended = true;
    if (lock_) {
        lock_->rewrite(ended);
        lock_->leave();
    }
    lock_.reset();
}

void VelmoDbCreator::setRenameFunction(RenameFunction rename) { setDatabaseFileRename(std::move(rename)); }

QString VelmoDbCreator::connectionName(DatabaseFile file) const { return "velmo_" + tag_ + databaseFileSuffix(file); }

QString VelmoDbCreator::buildPath(DatabaseFile file) const { return placePath(basePath_, file, kPart); }

QSqlDatabase VelmoDbCreator::database(DatabaseFile file) const {
    return QSqlDatabase::database(connectionName(file), false);
}

void VelmoDbCreator::closeConnections() {
    for (const DatabaseFile file : kEachDatabaseFile) {
        const QString name = connectionName(file);
        if (!QSqlDatabase::contains(name)) continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

void VelmoDbCreator::removeBuildFiles() {
    for (const DatabaseFile file : kEachDatabaseFile) QFile::remove(buildPath(file));
    building_ = false;
}

void VelmoDbCreator::fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
    qCWarning(lcDatabaseFiles).noquote() << "VelmoDbCreator:" << why;
}

namespace {

// The build's file begins as a whole small database holding only the
// build's identifier, with velmo's application id in its header, written
// by this program under O_EXCL in one write: a file of the build is thus
// empty, or a database that carries its identifier and velmo's mark, at
// every moment a signal or a kill may find it.  Empty, or the reason it
// cannot be made.
QString writeInitialFile(const QString& path, int pageSize, const QString& buildId) {
    sqlite3* mem = nullptr;
    QString why;
    if (sqlite3_open(":memory:", &mem) != SQLITE_OK) why = QStringLiteral("out of memory");
    const QByteArray sql = (pageSize > 0 ? QStringLiteral("PRAGMA page_size = %1;").arg(pageSize) : QString()).toLatin1() +
                           QStringLiteral("PRAGMA application_id = %1;").arg(kVelmoApplicationId).toLatin1() +
                           "CREATE TABLE IF NOT EXISTS \"build\" (\"id\" VARCHAR(40) NOT NULL);"
                           "INSERT INTO \"build\" (\"id\") VALUES ('" + buildId.toLatin1() + "');";
    if (why.isEmpty() && sqlite3_exec(mem, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        why = QString::fromUtf8(sqlite3_errmsg(mem));
    sqlite3_int64 size = 0;
    unsigned char* image = why.isEmpty() ? sqlite3_serialize(mem, "main", &size, 0) : nullptr;
    if (why.isEmpty() && !image) why = QStringLiteral("cannot make its first pages");
    if (why.isEmpty()) {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            const ssize_t n = ::write(fd, image, size_t(size));
            if (n != ssize_t(size)) why = n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : "short write";
            ::close(fd);
        }
    }
    sqlite3_free(image);
    sqlite3_close(mem);
    return why;
}

}  // namespace

bool VelmoDbCreator::openConnection(DatabaseFile file) {
    const QString path = buildPath(file);
    if (const QString why = writeInitialFile(path, file == kMainFile ? kMainPageSize : 0, buildId_); !why.isEmpty()) {
        fail(QStringLiteral("cannot create %1: %2").arg(path, why));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName(file));
    db.setDatabaseName(path);
    if (db.open()) {
        // The file is the build's own until it is moved into place (a build
        // cut short leaves it to be removed), so its commits need neither a
        // journal on disk nor a wait for the disk: syncFile() makes it
        // durable once, before the move: a journal on disk and a wait at
        // every commit and every table made would take most of a small
        // build's time.
        //
        // The main file's rows (a card's line lists, some 6 kB) are read
        // whole by the search, one after another: in pages of 64 KiB a row
        // is one or two reads instead of a page and a chain of overflow
        // pages of 4 KiB each.  It is set in the file's first pages
        // (writeInitialFile).
        QSqlQuery pragma(db);
        if (pragma.exec("PRAGMA journal_mode = MEMORY") && pragma.exec("PRAGMA synchronous = OFF"))
            return true;
        qCWarning(lcDatabaseFiles).noquote() << "VelmoDbCreator: cannot set up" << path << pragma.lastError().text();
        if (error_.isEmpty()) error_ = QStringLiteral("cannot create %1: %2").arg(path, pragma.lastError().text());
        return false;
    }
    qCWarning(lcDatabaseFiles).noquote() << "VelmoDbCreator: cannot open" << path << db.lastError().text();
    if (error_.isEmpty()) error_ = QStringLiteral("cannot create %1: %2").arg(path, db.lastError().text());
    return false;
}

bool VelmoDbCreator::execStatements(QSqlDatabase db, const QStringList& statements) {
    QSqlQuery query(db);
    for (const QString& s : statements) {
        if (!query.exec(s)) {
            qCWarning(lcDatabaseFiles).noquote() << "VelmoDbCreator SQL error:" << query.lastError().text()
                                          << "\nStatement:" << s.left(120);
            if (error_.isEmpty())
                error_ = QStringLiteral("cannot write %1: %2").arg(db.databaseName(), query.lastError().text());
            return false;
        }
    }
    return true;
}

void VelmoDbCreator::startWriteback(const QString& path) {
#ifdef __linux__
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#else
    (void)path;
#endif
}

bool VelmoDbCreator::syncFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && ::fsync(fd) == 0) {
        ::close(fd);
        return true;
    }
    fail(QStringLiteral("cannot write %1 to the disk: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (fd >= 0) ::close(fd);
    return false;
}

bool VelmoDbCreator::createMainTables() {
    const bool cif = kind_ == Cif;
    QStringList s;
    s << QString("CREATE TABLE IF NOT EXISTS \"infodb\" (\"id\" %1 NOT NULL, \"date\" VARCHAR(30) NOT NULL"
                 ", \"ncard\" INTEGER NOT NULL, \"type\" VARCHAR(10) NOT NULL, \"source\" VARCHAR(50) NOT NULL)")
             .arg(cif ? "VARCHAR(100)" : "INTEGER");
    s << QString("CREATE TABLE IF NOT EXISTS \"id\" (\"id\" INTEGER DEFAULT NULL"
                 ", \"name\" VARCHAR(300) DEFAULT NULL, \"mineralname\" VARCHAR(300) DEFAULT NULL"
                 ", \"chemical_formula\" VARCHAR(380) DEFAULT NULL, \"spacegroup\" VARCHAR(30) DEFAULT NULL"
                 ", \"quality\" VARCHAR(2) DEFAULT NULL, \"rir\" REAL DEFAULT NULL, \"nrec\" INTEGER DEFAULT NULL"
                 "%1, \"nd\" INTEGER DEFAULT 0, \"dvalue\" BLOB, \"intensita\" BLOB"
                 ", \"n\" INTEGER NOT NULL, PRIMARY KEY (\"n\"))")
             .arg(cif ? ", \"natoms\" INTEGER DEFAULT NULL, \"nreflections\" INTEGER DEFAULT NULL"
                      : ", \"bestdval\" VARCHAR(300) DEFAULT NULL");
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
    if (building_) removeBuildFiles();
    releaseLock();
    error_.clear();
    basePath_ = basePath;
    kind_ = kind;
    buildId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!namesCanBeFiles()) return false;
    // One listing of the folder names what is there; recovery, the lock and
    // the journal check work from it.
    DatabaseNames names = databaseNames(basePath);
    // Files in place that velmo cannot show it built refuse the build before
    // it writes anything, its lock too, where nothing of a build cut short
    // stands that recovery would put right; under the lock they are looked
    // at again (prepareBuildSite).
    if (!names.cutShort())
        if (const QList<FileNotBuilt> foreign = filesVelmoDidNotBuild(names); !foreign.isEmpty()) {
            fail(buildRefusalForFilesNotBuilt(foreign));
            return false;
        }
    std::optional<BuildLock> ended;
    return takeLock(names, &ended) && clearTheWay(names, ended) && createFiles();
}

bool VelmoDbCreator::namesCanBeFiles() {
    const QString folder = QFileInfo(basePath_).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        fail(QStringLiteral("the folder %1 does not exist").arg(folder));
        return false;
    }
    for (const DatabaseFile file : kEachDatabaseFile) {
        for (const FilePlace place : {kInPlace, kPart}) {
            if (const QString path = placePath(basePath_, file, place); QFileInfo(path).isDir()) {
                fail(QStringLiteral("%1 is a folder, not a database file").arg(path));
                return false;
            }
        }
    }
    return true;
}

bool VelmoDbCreator::takeLock(DatabaseNames& names, std::optional<BuildLock>* ended) {
    QStringList signalPaths;
    for (const DatabaseFile file : kEachDatabaseFile) signalPaths << names.path(file, kPart);
    signalPaths << names.lockPath;
    // An ended build's lock that an opener moved aside goes back first, so
    // that the lock is taken over with that build's word on its files.
    if (!names.lockCopies.isEmpty()) names.lock = clearLockCopies(basePath_, names.lockPath, names.lockCopies);
    lock_ = std::make_unique<DatabaseLock>(basePath_);
    DatabaseLock::Outcome taken = DatabaseLock::Failed;
    {
        // The handler knows the paths before the lock exists, and a signal
        // that comes meanwhile waits until the lock is either taken (the
        // handler then removes it) or refused (the paths are withdrawn
        // first, so another build's lock is never removed).
        SignalDeferral hold;
        signalSlot_ = publishBuildPaths(signalPaths);
        taken = lock_->take(ownBuildLock(buildId_));
        if (taken != DatabaseLock::Taken) {
            withdrawBuildPaths(signalSlot_);
            signalSlot_ = -1;
        }
        if (lockedHook()) lockedHook()(taken == DatabaseLock::Taken);
    }
    if (taken != DatabaseLock::Taken) {
        if (taken == DatabaseLock::Held && lock_->error().startsWith("the lock file"))
            fail(lock_->error());
        else if (taken == DatabaseLock::Held)
            fail(QStringLiteral("the database %1 is being built by another build (lock file %2)")
                     .arg(basePath_, names.lockPath));
        else
            fail(QStringLiteral("cannot create the lock file %1: %2").arg(names.lockPath, lock_->error()));
        lock_.reset();
        return false;
    }
    if (signalSlot_ < 0)
        qCWarning(lcDatabaseFiles).noquote()
            << "VelmoDbCreator: a signal during the build of" << basePath_ << "would leave its temporary files";
    // The lock of a build that ended without clearing its files was taken
    // over: those files are put right first (clearTheWay).
    *ended = lock_->previous();
    return true;
}

bool VelmoDbCreator::refuse(const QString& why, const std::optional<BuildLock>& ended) {
    // A refused build leaves the files as they are, and an ended build's
    // lock with them while its files still need its word.
    fail(why);
    if (ended)
        keepEndedLock(*ended);
    else
        releaseLock();
    return false;
}

bool VelmoDbCreator::clearTheWay(DatabaseNames& names, const std::optional<BuildLock>& ended) {
    const BuildSite site = prepareBuildSite(names, ended);
    if (!site.refusal.isEmpty()) return refuse(site.refusal, site.ended);
    // The set in place when the build began is the one its commit moves
    // aside: the lock names it, so that recovery knows those files too.
    BuildLock mine = ownBuildLock(buildId_);
    mine.replaces = replaces_ = site.replaces;
    mine.replacedId = replacedId_ = site.replacedId;
    if (mine.replaces && !lock_->rewrite(mine)) {
        fail(QStringLiteral("cannot write the lock file %1").arg(names.lockPath));
        releaseLock();
        return false;
    }
    return true;
}

bool VelmoDbCreator::createFiles() {
    building_ = true;
    bool ok = true;
    for (const DatabaseFile file : kEachDatabaseFile) ok = ok && openConnection(file);
    ok = ok && createMainTables() && createInfoTables() && createStatTables() && createSearchTables();
    if (!ok) {
        closeConnections();
        removeBuildFiles();
        releaseLock();
    }
    return ok;
}

bool VelmoDbCreator::replaceFiles() {
    QList<DatabaseFile> movedAside, movedIn;
    QString why;
    const auto path = [&](DatabaseFile file, FilePlace place) { return placePath(basePath_, file, place); };
    auto rollBack = [&] {
        for (const DatabaseFile file : movedIn) {
            QString ignored;
            if (!renameDatabaseFile(path(file, kInPlace), path(file, kPart), &ignored))
                QFile::remove(path(file, kInPlace));
        }
        for (const DatabaseFile file : movedAside) {
            QString again;
            if (!renameDatabaseFile(path(file, kReplaced), path(file, kInPlace), &again))
                fail(again + QStringLiteral(" (the old file is kept as %1)").arg(path(file, kReplaced)));
        }
        syncFolder();
    };
    for (const DatabaseFile file : kEachDatabaseFile) {
        if (!pathPresent(path(file, kInPlace))) continue;
        if (!renameDatabaseFile(path(file, kInPlace), path(file, kReplaced), &why)) {
            fail(why);
            rollBack();
            return false;
        }
        movedAside << file;
    }
    for (const DatabaseFile file : kEachDatabaseFile) {
        if (!renameDatabaseFile(path(file, kPart), path(file, kInPlace), &why)) {
            fail(why);
            rollBack();
            return false;
        }
        movedIn << file;
    }
    for (const DatabaseFile file : movedAside)
        if (!removeDatabaseFile(path(file, kReplaced), &why))
            qCWarning(lcDatabaseFiles).noquote() << "VelmoDbCreator:" << why;
    syncFolder();
    return true;
}

void VelmoDbCreator::syncFolder() {
    // The new names are on the disk before the build says it is done.
    if (const QString why = syncFolderOf(databaseFilePath(basePath_, kMainFile)); !why.isEmpty())
        qCWarning(lcDatabaseFiles).noquote() << "VelmoDbCreator: cannot sync the folder of" << basePath_ << why;
}

bool VelmoDbCreator::syncBuildFiles() {
    // The four files go to the disk side by side, then each is waited for.
    for (const DatabaseFile file : kEachDatabaseFile) startWriteback(buildPath(file));
    bool ok = true;
    for (const DatabaseFile file : kEachDatabaseFile) ok = ok && syncFile(buildPath(file));
    return ok;
}

bool VelmoDbCreator::markFinished() {
    PerDatabaseFile<QSqlDatabase> databases;
    for (const DatabaseFile file : kEachDatabaseFile) databases[file] = database(file);
    for (QSqlDatabase& db : databases) {
        if (markBuildFinished(db)) continue;
        fail(QStringLiteral("cannot write %1: %2").arg(db.databaseName(), db.lastError().text()));
        return false;
    }
    return true;
}

bool VelmoDbCreator::commitDatabase(const OpenDatabase& open) {
    if (!building_) return false;
    error_.clear();
    const bool replacesActive = !open.basePath.isEmpty() && sameDatabasePath(open.basePath, basePath_);
    if (replacesActive && open.close) open.close();
    // The rows are on the disk before the files say the build finished, and
    // that is on the disk before the renames: a set marked finished after a
    // crash has all its rows.
    bool ok = syncBuildFiles() && markFinished();
    closeConnections();
    ok = ok && syncBuildFiles();
    if (ok) {
        SignalDeferral hold;  // the renames are done whole or rolled back, not cut short
        committing_ = true;
        ok = replaceFiles();
        committing_ = false;
    }
    if (ok)
        building_ = false;
    else
        removeBuildFiles();
    releaseLock();
    if (replacesActive && open.reopen) open.reopen();
    return ok;
}
