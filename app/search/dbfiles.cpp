#include "app/search/dbfiles.hpp"

#include "app/search/dbconnection.hpp"
#include "app/search/searchlog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <array>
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

DatabaseFileRemove& removeFunction() {
    static DatabaseFileRemove f;
    return f;
}

// A path that exists in any form (a dangling link too).
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool anyReplaced(const QString& basePath) {
    for (const QString& suffix : databaseFileSuffixes())
        if (present(replacedFilePath(basePath, suffix))) return true;
    return false;
}

// The header's user version of a file whose build had finished.
constexpr int kFinishedBuild = 1;

// ---------------------------------------------------------------- SETS
//
// Each of the four files of a base path may be at three places: in place,
// moved aside by a commit (".replaced"), or still being written (".part").
// A set takes one place per suffix.

enum Place { kInPlace, kReplaced, kPart, kPlaces };
using Places = std::array<Place, 4>;

QString placePath(const QString& basePath, const QString& suffix, Place place) {
    switch (place) {
    case kReplaced: return replacedFilePath(basePath, suffix);
    case kPart: return buildFilePath(basePath, suffix);
    default: return basePath + suffix;
    }
}

struct FileState {
    bool present = false;   // something is at the name
    bool database = false;  // it opens as an SQLite database
    QString buildId;        // empty: none
    bool finished = false;  // marked by a build that finished
};

FileState readFileState(const QString& path) {
    FileState state;
    state.present = present(path);
    // An empty file (what any SQLite client leaves when it opens a name that
    // is not there), another kind of file or a cut one is no database.
    if (!QFileInfo(path).isFile() || !databaseFileDamage(path).isEmpty()) return state;
    const QString name = "velmo_buildid_" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            state.database = q.exec("SELECT count(*) FROM sqlite_master") && q.next();
            if (state.database) {
                state.buildId = readBuildId(db);
                state.finished = q.exec("PRAGMA user_version") && q.next() && q.value(0).toInt() == kFinishedBuild;
            }
            q = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

struct Survey {
    FileState file[4][kPlaces];
    bool any(Place place) const {
        for (const auto& f : file)
            if (f[place].present) return true;
        return false;
    }
};

Survey survey(const QString& basePath) {
    Survey s;
    const QStringList& suffixes = databaseFileSuffixes();
    for (int i = 0; i < 4; ++i)
        for (const Place place : {kInPlace, kReplaced, kPart})
            s.file[i][place] = readFileState(placePath(basePath, suffixes[i], place));
    return s;
}

// Four databases of one build; files without an identifier make a set only
// where `unnamed` allows it (databases built before files carried one).
bool whole(const Survey& s, const Places& places, bool unnamed) {
    const FileState& first = s.file[0][places[0]];
    for (int i = 0; i < 4; ++i) {
        const FileState& f = s.file[i][places[i]];
        if (!f.database || f.buildId != first.buildId) return false;
    }
    return unnamed || !first.buildId.isEmpty();
}

// Each suffix at `preferred` where a file is there, else in place.
Places placesPreferring(const Survey& s, Place preferred) {
    Places p;
    for (int i = 0; i < 4; ++i) p[i] = s.file[i][preferred].present ? preferred : kInPlace;
    return p;
}

// The newest whole set, or nothing.
std::optional<Places> newestWholeSet(const Survey& s) {
    if (s.any(kPart)) {
        // The files of a build: finished when all carry the mark, or when
        // the commit (which starts after the files are on the disk) had
        // moved one of them in.  A build cut short while it wrote its rows
        // left files of one identifier too, so the identifier alone says
        // nothing.
        const Places build = placesPreferring(s, kPart);
        bool finished = true, movedIn = false;
        for (int i = 0; i < 4; ++i) {
            finished = finished && s.file[i][build[i]].finished;
            movedIn = movedIn || build[i] == kInPlace;
        }
        if ((finished || movedIn) && whole(s, build, false)) return build;
    }
    if (!s.any(kReplaced)) return std::nullopt;
    const Places inPlace{kInPlace, kInPlace, kInPlace, kInPlace};
    if (whole(s, inPlace, false)) return inPlace;
    const Places old = placesPreferring(s, kReplaced);
    if (whole(s, old, true)) return old;
    return std::nullopt;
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

QString buildFilePath(const QString& basePath, const QString& suffix) { return basePath + suffix + ".part"; }

bool markBuildFinished(QSqlDatabase db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFinishedBuild));
}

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

bool restoreWholeSet(const QString& basePath, QString* error) {
    if (!anyReplaced(basePath) && buildLeftovers(basePath).isEmpty()) return true;
    const Survey s = survey(basePath);
    bool ok = true;
    auto note = [&](const QString& why) {
        qCWarning(lcSearch).noquote() << "Database files:" << why;
        if (error && error->isEmpty()) *error = why;
        ok = false;
    };
    const std::optional<Places> keep = newestWholeSet(s);
    if (!keep && s.any(kReplaced)) {
        // Putting any set together could only make things worse.
        qCWarning(lcSearch).noquote() << "Database files: neither the files of" << basePath
                                      << "nor the ones moved aside (.replaced) or being built (.part) make a"
                                         " whole database; they are left as they are";
        return true;
    }
    const QStringList& suffixes = databaseFileSuffixes();
    if (keep) {
        const Places& p = *keep;
        const bool moves = std::any_of(p.begin(), p.end(), [](Place place) { return place != kInPlace; });
        const bool built = std::find(p.begin(), p.end(), kPart) != p.end();
        if (moves)
            qCWarning(lcSearch).noquote() << "Database files: putting the"
                                          << (built ? "new database of an interrupted build"
                                                    : "old database of an interrupted replacement")
                                          << "in place at" << basePath;
        for (int i = 0; i < 4; ++i) {
            if (p[i] == kInPlace) continue;
            // The rename replaces whatever is in place in one step.
            QString why;
            if (!renameDatabaseFile(placePath(basePath, suffixes[i], p[i]), basePath + suffixes[i], &why)) note(why);
        }
        // The set in place is on the disk before the others go.
        if (moves)
            if (const QString why = syncFolderOf(basePath + ".sq"); !why.isEmpty())
                qCWarning(lcSearch).noquote() << "Database files: cannot sync the folder of" << basePath << why;
        if (!ok) return false;
    }
    // What is left of the other sets; the files in place are never removed.
    QStringList others = buildLeftovers(basePath);
    for (const QString& suffix : suffixes)
        if (present(replacedFilePath(basePath, suffix))) others << replacedFilePath(basePath, suffix);
    for (const QString& path : others) {
        QString why;
        if (!removeDatabaseFile(path, &why)) note(why);
    }
    if (!keep && !others.isEmpty())
        qCInfo(lcSearch).noquote() << "Database files: the temporary files of an unfinished build of" << basePath
                                   << "are removed";
    return ok;
}

QStringList buildLeftovers(const QString& basePath) {
    QStringList found;
    for (const QString& suffix : databaseFileSuffixes())
        for (const QString& path : {buildFilePath(basePath, suffix), buildFilePath(basePath, suffix) + "-journal"})
            if (present(path)) found << path;
    return found;
}

void recoverDatabaseFiles(const QString& basePath) {
    if (basePath.isEmpty()) return;
    const QString lockPath = databaseLockPath(basePath);
    if (!anyReplaced(basePath) && buildLeftovers(basePath).isEmpty() && !present(lockPath)) return;
    // A lock that no live process holds is taken over (and goes when this
    // one is released); a build that runs keeps its lock and its files.
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);  // as a build takes it: a long build is never taken for a dead one
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError)
            qCInfo(lcSearch).noquote() << "Database files:" << basePath
                                       << "is being built; its files are left to that build";
        else
            qCWarning(lcSearch).noquote() << "Database files: cannot lock" << lockPath << "to restore the database";
        return;
    }
    QString why;
    if (!restoreWholeSet(basePath, &why))
        qCWarning(lcSearch).noquote() << "Database files: the database" << basePath << "could not be restored:" << why;
}

QString leftoverBasePath(const QString& file) {
    for (const QString& end : {replacedFilePath({}, ".sq"), buildFilePath({}, ".sq"), databaseLockPath({})})
        if (file.endsWith(end) && file.size() > end.size()) return file.chopped(end.size());
    return {};
}

QStringList leftoverNamePatterns() {
    return {"*" + replacedFilePath({}, ".sq"), "*" + buildFilePath({}, ".sq"), "*" + databaseLockPath({})};
}
