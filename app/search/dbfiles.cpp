#include "app/search/dbfiles.hpp"

#include "app/search/searchlog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool systemRename(const QString& from, const QString& to, QString* error) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    if (error) *error = systemError();
    return false;
}

QString systemFolderSync(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return systemError();
    // Some file systems cannot sync a folder (EINVAL): their entries are as
    // durable as they get.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const QString why = ok ? QString() : systemError();
    ::close(fd);
    return why;
}

DatabaseFileRename& renameFunction() {
    static DatabaseFileRename f;
    return f;
}

FolderSync& folderSyncFunction() {
    static FolderSync f;
    return f;
}

// A path that exists in any form (a dangling link too).
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The build identifier of one file (empty for a file without one); nothing
// when it is not a readable file.
std::optional<QString> fileBuildId(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    const QString name = "velmo_buildid_" + QUuid::createUuid().toString(QUuid::Id128);
    std::optional<QString> id;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            id = readBuildId(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return id;
}

// Four files that are all there and carry one build identifier.
bool completeSet(const QStringList& paths) {
    std::optional<QString> first;
    for (const QString& path : paths) {
        const std::optional<QString> id = fileBuildId(path);
        if (!id) return false;
        if (!first) first = id;
        if (*id != *first) return false;
    }
    return true;
}

QStringList replacedSuffixes(const QString& basePath) {
    QStringList found;
    for (const QString& suffix : databaseFileSuffixes())
        if (present(replacedFilePath(basePath, suffix))) found << suffix;
    return found;
}

}  // namespace

const QStringList& databaseFileSuffixes() {
    static const QStringList s{".sq", ".sq.info", ".sq.infostat", ".sq.search"};
    return s;
}

QString readBuildId(QSqlDatabase db) {
    if (!db.isOpen()) return {};
    QSqlQuery q(db);
    if (!q.exec("SELECT id FROM build") || !q.next()) return {};
    return q.value(0).toString();
}

QString databaseLockPath(const QString& basePath) { return basePath + ".sq.lock"; }

QString replacedFilePath(const QString& basePath, const QString& suffix) {
    return basePath + suffix + ".replaced";
}

void setDatabaseFileRename(DatabaseFileRename rename) { renameFunction() = std::move(rename); }

bool renameDatabaseFile(const QString& from, const QString& to, QString* error) {
    QString why;
    const bool ok = renameFunction() ? renameFunction()(from, to, &why) : systemRename(from, to, &why);
    if (!ok && error) *error = QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, why);
    return ok;
}

void setFolderSync(FolderSync sync) { folderSyncFunction() = std::move(sync); }

QString syncFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    return folderSyncFunction() ? folderSyncFunction()(folder) : systemFolderSync(folder);
}

bool restoreReplacedFiles(const QString& basePath, QString* error) {
    const QStringList replaced = replacedSuffixes(basePath);
    if (replaced.isEmpty()) return true;
    bool ok = true;
    auto note = [&](const QString& why) {
        qCWarning(lcSearch).noquote() << "Database files:" << why;
        if (error && error->isEmpty()) *error = why;
        ok = false;
    };
    auto sync = [&] {
        if (const QString why = syncFolderOf(basePath + ".sq"); !why.isEmpty())
            qCWarning(lcSearch).noquote() << "Database files: cannot sync the folder of" << basePath << why;
    };
    QStringList current, old;
    for (const QString& suffix : databaseFileSuffixes()) {
        current << basePath + suffix;
        old << (replaced.contains(suffix) ? replacedFilePath(basePath, suffix) : basePath + suffix);
    }
    if (completeSet(current)) {
        // The new files were all in place: only the old ones were left.
        for (const QString& suffix : replaced)
            if (!QFile::remove(replacedFilePath(basePath, suffix)))
                note(QStringLiteral("cannot remove %1").arg(replacedFilePath(basePath, suffix)));
        sync();
        return ok;
    }
    if (!completeSet(old)) {
        // Putting either set together could only make things worse.
        qCWarning(lcSearch).noquote() << "Database files: neither the files of" << basePath
                                      << "nor the ones moved aside (.replaced) make a whole database;"
                                         " they are left as they are";
        return true;
    }
    qCWarning(lcSearch).noquote() << "Database files: restoring the database" << basePath
                                  << "from an interrupted replacement";
    for (const QString& suffix : replaced) {
        // The rename replaces a new file in one step.
        QString why;
        if (!renameDatabaseFile(replacedFilePath(basePath, suffix), basePath + suffix, &why)) note(why);
    }
    sync();
    return ok;
}

QStringList buildLeftovers(const QString& basePath) {
    QStringList found;
    for (const QString& suffix : databaseFileSuffixes())
        for (const QString& path : {basePath + suffix + ".part", basePath + suffix + ".part-journal"})
            if (present(path)) found << path;
    return found;
}

void recoverDatabaseFiles(const QString& basePath) {
    if (basePath.isEmpty()) return;
    const QString lockPath = databaseLockPath(basePath);
    if (replacedSuffixes(basePath).isEmpty() && buildLeftovers(basePath).isEmpty() && !present(lockPath)) return;
    // A lock that no live process holds is taken over (and goes when this
    // one is released); a build that runs keeps its lock and its files.
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);  // as a build takes it: a long build is never taken for a dead one
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError)
            qCInfo(lcSearch).noquote() << "Database files:" << basePath
                                       << "is being built; its files are left to that build";
        else
            qCWarning(lcSearch).noquote() << "Database files: cannot lock" << databaseLockPath(basePath)
                                          << "to restore the database";
        return;
    }
    QString why;
    if (!restoreReplacedFiles(basePath, &why)) {
        qCWarning(lcSearch).noquote() << "Database files: the database" << basePath << "could not be restored:" << why;
        return;
    }
    // Files moved aside that stay (neither set whole), or a set that is
    // not whole, may still be needed with the temporary files to put a
    // database together by hand.
    if (!replacedSuffixes(basePath).isEmpty()) return;
    QStringList current;
    bool anyCurrent = false;
    for (const QString& suffix : databaseFileSuffixes()) {
        current << basePath + suffix;
        anyCurrent = anyCurrent || present(basePath + suffix);
    }
    if (anyCurrent && !completeSet(current)) return;
    const QStringList leftovers = buildLeftovers(basePath);
    for (const QString& path : leftovers)
        if (!QFile::remove(path)) qCWarning(lcSearch).noquote() << "Database files: cannot remove" << path;
    if (!leftovers.isEmpty())
        qCInfo(lcSearch).noquote() << "Database files: the temporary files of an interrupted build of" << basePath
                                   << "are removed";
}
