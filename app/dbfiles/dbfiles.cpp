#include "app/dbfiles/dbfiles.hpp"

#include "app/dbfiles/dblog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

DatabaseFileRemove& removeFunction() {
    static DatabaseFileRemove f;
    return f;
}

}  // namespace

bool pathPresent(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

const QStringList& databaseFileSuffixes() {
    static const QStringList s{".sq", ".sq.info", ".sq.infostat", ".sq.search"};
    return s;
}

QStringList missingCompanionFiles(const QString& sqFile) {
    const QStringList& suffixes = databaseFileSuffixes();
    const QString main = suffixes[0];
    QStringList missing;
    // In the order a registration names them: ".info", ".search", ".infostat".
    for (const int i : {1, 3, 2}) {
        const QString path = sqFile + suffixes[i].mid(main.size());
        if (!QFileInfo::exists(path)) missing << path;
    }
    return missing;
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

QString buildFilePath(const QString& basePath, const QString& suffix) { return basePath + suffix + ".part"; }

void setDatabaseFileRemove(DatabaseFileRemove remove) { removeFunction() = std::move(remove); }

bool removeDatabaseFile(const QString& path, QString* error) {
    QString why;
    bool ok = false;
    if (removeFunction()) {
        ok = removeFunction()(path, &why);
    } else {
        ok = ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
        if (!ok) why = systemError();
    }
    if (!ok && error) *error = QStringLiteral("cannot remove %1: %2").arg(path, why);
    return ok;
}


// ---------------------------------------------------------------- COPIES OF A LOCK

namespace {

constexpr char kRewriteCopy[] = ".new-";
constexpr char kTakeOverCopy[] = ".taken-";
constexpr qsizetype kCopyIdLength = 32;

}  // namespace

QString lockCopyPath(const QString& lockPath, bool takenOver) {
    return lockPath + (takenOver ? kTakeOverCopy : kRewriteCopy) + QUuid::createUuid().toString(QUuid::Id128);
}

QString lockOfCopy(const QString& fileName, bool* takenOver) {
    if (fileName.size() <= kCopyIdLength) return {};
    for (const QChar c : fileName.right(kCopyIdLength))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    const QString rest = fileName.chopped(kCopyIdLength);
    for (const bool taken : {false, true}) {
        const QLatin1StringView mark(taken ? kTakeOverCopy : kRewriteCopy);
        if (!rest.endsWith(mark)) continue;
        const QString lock = rest.chopped(mark.size());
        if (!lock.endsWith(databaseLockPath({}))) return {};
        if (takenOver) *takenOver = taken;
        return lock;
    }
    return {};
}

namespace {

DatabaseFilesNotice& noticeFunction() {
    static DatabaseFilesNotice f;
    return f;
}

}  // namespace

void setDatabaseFilesNotice(DatabaseFilesNotice f) { noticeFunction() = std::move(f); }

void sayDatabaseFiles(const QString& line) {
    if (noticeFunction())
        noticeFunction()(line);
    else
        qCWarning(lcDatabaseFiles).noquote() << line;
}

namespace {

QSet<QString>& linesSaid() {
    static QSet<QString> said;
    return said;
}

}  // namespace

void sayDatabaseFilesOnce(const QString& line) {
    if (linesSaid().contains(line)) return;
    linesSaid().insert(line);
    sayDatabaseFiles(line);
}

void markDatabaseFilesSaid(const QString& line) { linesSaid().insert(line); }

