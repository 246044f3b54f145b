/*
 * Builds the names of a database's four files from a base path and carries out the renames,
 * removals and folder syncs on them. Each of these operations looks first at a replaceable
 * function held in a static and falls back to the system call when that function is empty.
 * Failures come back as text: renames and removals return false and fill an optional error string,
 * while a folder sync returns the reason itself, empty on success. Report lines take a similar
 * route, to an installed notice or else to the log, and a process-wide set of lines already said
 * suppresses repeats.
 */
#include "app/dbfiles/dbfiles.hpp"

#include "app/dbfiles/dblog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Must be called straight after the failing call, since any later library call may overwrite
// errno.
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
    // The reason is fetched before the close below, which could change errno.
    const QString why = ok ? QString() : systemError();
    ::close(fd);
    return why;
}

// The static is built on first use, so a setter may run during start-up in any order; until then
// the function is empty and the system's rename applies.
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
    // exists() follows links and is false for a dangling one, hence the second test.
    return info.exists() || info.isSymLink();
}

const QStringList& databaseFileSuffixes() {
    static const QStringList s{".sq", ".sq.info", ".sq.infostat", ".sq.search"};
    static_assert(kDatabaseFiles == 4, "one suffix for each file");
    return s;
}

const QString& databaseFileSuffix(DatabaseFile file) { return databaseFileSuffixes()[file]; }

QString databaseFilePath(const QString& basePath, DatabaseFile file) { return basePath + databaseFileSuffix(file); }

bool isMainFilePath(const QString& path) { return path.endsWith(databaseFileSuffix(kMainFile)); }

// Chops three characters without looking at them, so the caller must know the name ends in ".sq":
// "/d/a.sq" gives "/d/a".
QString basePathOfMainFile(const QString& sqFile) { return sqFile.chopped(databaseFileSuffix(kMainFile).size()); }

// Compares absolute names as text, so a relative and an absolute spelling can match, but symbolic
// links are not resolved.
bool sameDatabasePath(const QString& a, const QString& b) {
    return QFileInfo(databaseFilePath(a, kMainFile)).absoluteFilePath() ==
           QFileInfo(databaseFilePath(b, kMainFile)).absoluteFilePath();
}

QStringList missingCompanionFiles(const QString& sqFile) {
    const qsizetype mainSuffix = databaseFileSuffix(kMainFile).size();
    QStringList missing;
    // In the order a registration names them.
    for (const DatabaseFile file : {kInfoFile, kSearchFile, kStatFile})
        if (const QString path = sqFile + databaseFileSuffix(file).mid(mainSuffix); !QFileInfo::exists(path))
            missing << path;
    return missing;
}

QString readBuildId(QSqlDatabase db) {
    if (!db.isOpen()) return {};
    QSqlQuery q(db);
    // A failed query, as when the table does not exist, and an empty table both end here.
    if (!q.exec("SELECT id FROM build") || !q.next()) return {};
    return q.value(0).toString();
}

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

QString placePath(const QString& basePath, DatabaseFile file, FilePlace place) {
    switch (place) {
    case kReplaced: return replacedFilePath(basePath, databaseFileSuffix(file));
    case kPart: return buildFilePath(basePath, databaseFileSuffix(file));
    default: return databaseFilePath(basePath, file);
    }
}

void setDatabaseFileRemove(DatabaseFileRemove remove) { removeFunction() = std::move(remove); }

bool removeDatabaseFile(const QString& path, QString* error) {
    QString why;
    bool ok = false;
    if (removeFunction()) {
        ok = removeFunction()(path, &why);
    } else {
        // A file already gone counts as removed, so a removal can be repeated; an installed
        // function has to decide this itself.
        ok = ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
        if (!ok) why = systemError();
    }
    if (!ok && error) *error = QStringLiteral("cannot remove %1: %2").arg(path, why);
    return ok;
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
    // Lines match by their exact text, so the same report with another path in it is still said.
    if (linesSaid().contains(line)) return;
    linesSaid().insert(line);
    sayDatabaseFiles(line);
}

void markDatabaseFilesSaid(const QString& line) { linesSaid().insert(line); }

