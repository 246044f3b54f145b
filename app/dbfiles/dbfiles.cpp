#include "app/dbfiles/dbfiles.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dblog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <signal.h>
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
    bool empty = false;     // a file of no bytes (what a build's file is before its first write)
};

FileState readFileState(const QString& path) {
    FileState state;
    state.present = present(path);
    state.empty = QFileInfo(path).isFile() && QFileInfo(path).size() == 0;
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

// A file at a build's own place that the lock does not name is not the
// build's: it is seen as if it were not there, and so never touched.
bool namedByLock(const FileState& f, Place place, const BuildLock& lock) {
    // A build writes its identifier first, so its file is empty until then.
    if (place == kPart && f.empty) return !lock.buildId.isEmpty();
    if (!f.database) return false;
    if (place == kPart) return !lock.buildId.isEmpty() && f.buildId == lock.buildId;
    if (place == kReplaced) return lock.replaces && f.buildId == lock.replacedId;
    return true;
}

Survey survey(const QString& basePath, const BuildLock& lock) {
    Survey s;
    const QStringList& suffixes = databaseFileSuffixes();
    for (int i = 0; i < 4; ++i)
        for (const Place place : {kInPlace, kReplaced, kPart}) {
            FileState f = readFileState(placePath(basePath, suffixes[i], place));
            if (place != kInPlace && !namedByLock(f, place, lock)) f = FileState{};
            s.file[i][place] = f;
        }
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

bool databaseFileBuildId(const QString& path, QString* id) {
    const FileState f = readFileState(path);
    if (id) *id = f.buildId;
    return f.database;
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


// ---------------------------------------------------------------- RECOVERY

Recovery restoreWholeSet(const QString& basePath, const BuildLock& lock) {
    Recovery r;
    const Survey s = survey(basePath, lock);
    auto note = [&](const QString& why) {
        qCWarning(lcDatabaseFiles).noquote() << "Database files:" << why;
        if (r.error.isEmpty()) r.error = why;
        r.ok = false;
    };
    const std::optional<Places> keep = newestWholeSet(s);
    if (!keep && s.any(kReplaced)) {
        // Putting any set together could only make things worse.
        qCWarning(lcDatabaseFiles).noquote()
            << "Database files: neither the files of" << basePath
            << "nor the ones moved aside (.replaced) or being built (.part) make a whole database; they are left as"
               " they are";
        r.settled = false;
        return r;
    }
    const QStringList& suffixes = databaseFileSuffixes();
    if (keep) {
        const Places& p = *keep;
        const bool moves = std::any_of(p.begin(), p.end(), [](Place place) { return place != kInPlace; });
        for (int i = 0; i < 4; ++i) {
            if (p[i] == kInPlace) continue;
            // The rename replaces whatever is in place in one step.
            QString why;
            const QString from = placePath(basePath, suffixes[i], p[i]);
            if (renameDatabaseFile(from, basePath + suffixes[i], &why))
                r.putInPlace << from;
            else
                note(why);
        }
        // The set in place is on the disk before the others go.
        if (moves)
            if (const QString why = syncFolderOf(basePath + ".sq"); !why.isEmpty())
                qCWarning(lcDatabaseFiles).noquote() << "Database files: cannot sync the folder of" << basePath << why;
        if (!r.ok) return r;
    }
    // What is left of the build's files; the files in place are never
    // removed, nor journals (a build writes its files without one, so a
    // journal there is another program's).
    QStringList others;
    for (int i = 0; i < 4; ++i)
        for (const Place place : {kPart, kReplaced})
            if (s.file[i][place].present && !(keep && (*keep)[i] == place))
                others << placePath(basePath, suffixes[i], place);
    for (const QString& path : others) {
        QString why;
        if (removeDatabaseFile(path, &why))
            r.removed << path;
        else
            note(why);
    }
    return r;
}

QStringList buildLeftovers(const QString& basePath) {
    QStringList found;
    for (const QString& suffix : databaseFileSuffixes())
        for (const QString& path : {buildFilePath(basePath, suffix), buildFilePath(basePath, suffix) + "-journal"})
            if (present(path)) found << path;
    return found;
}

QStringList filesInTheWayOfABuild(const QString& basePath) {
    QStringList found = buildLeftovers(basePath);
    for (const QString& suffix : databaseFileSuffixes())
        if (present(replacedFilePath(basePath, suffix))) found << replacedFilePath(basePath, suffix);
    return found;
}

namespace {

QByteArray readLockFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

DatabaseFilesNotice& noticeFunction() {
    static DatabaseFilesNotice f;
    return f;
}

void notice(const QString& line) {
    if (noticeFunction())
        noticeFunction()(line);
    else
        qCWarning(lcDatabaseFiles).noquote() << line;
}

QString fileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& p : paths) names << QFileInfo(p).fileName();
    return names.join(", ");
}

// The one line that says what recovery did, and why.
QString recoveryReport(const QString& basePath, const BuildLock& lock, const Recovery& r) {
    const QString build = QStringLiteral("the build of %1 by process %2 has ended").arg(basePath).arg(lock.pid);
    QStringList done;
    if (!r.putInPlace.isEmpty()) {
        const bool built = std::any_of(r.putInPlace.begin(), r.putInPlace.end(),
                                       [](const QString& p) { return p.endsWith(".part"); });
        done << QStringLiteral("put %1 in place (%2)")
                    .arg(built ? QStringLiteral("its new database") : QStringLiteral("the old database it was replacing"),
                         fileNames(r.putInPlace));
    }
    if (!r.removed.isEmpty())
        done << QStringLiteral("removed %1 (%2)")
                    .arg(fileNames(r.removed),
                         r.putInPlace.isEmpty() && !r.removed.filter(".part").isEmpty()
                             ? QStringLiteral("its unfinished files and its lock")
                             : QStringLiteral("what it no longer needs"));
    return QStringLiteral("Database files: %1 without clearing its files; %2.").arg(build, done.join("; "));
}

}  // namespace

void setDatabaseFilesNotice(DatabaseFilesNotice f) { noticeFunction() = std::move(f); }

void reportRecovery(const QString& basePath, const BuildLock& ended, const Recovery& r) {
    if (!r.removed.isEmpty() || !r.putInPlace.isEmpty()) notice(recoveryReport(basePath, ended, r));
}

void recoverDatabaseFiles(const QString& basePath) {
    if (basePath.isEmpty()) return;
    const QString lockPath = databaseLockPath(basePath);
    if (!present(lockPath)) return;  // no build has left anything to put right
    const std::optional<BuildLock> recorded = parseBuildLock(readLockFile(lockPath));
    if (!recorded || !buildLockEnded(*recorded)) return;  // a live build's, or not velmo's
    DatabaseLock lock(basePath);
    if (lock.take(ownBuildLock({})) != DatabaseLock::Taken) {
        if (!lock.error().isEmpty())
            qCInfo(lcDatabaseFiles).noquote() << "Database files:" << lock.error();
        return;
    }
    if (!lock.previous()) {
        lock.release();  // it went meanwhile: nothing of it to put right
        return;
    }
    const BuildLock ended = *lock.previous();
    Recovery r = restoreWholeSet(basePath, ended);
    if (!r.ok)
        qCWarning(lcDatabaseFiles).noquote() << "Database files: the database" << basePath
                                             << "could not be restored:" << r.error;
    if (r.ok && r.settled) {
        lock.release();
        r.removed << lock.path();
        reportRecovery(basePath, ended, r);
        return;
    }
    reportRecovery(basePath, ended, r);
    // What is left still needs the ended build's word: its lock stays.
    BuildLock keep = ended;
    keep.ended = true;
    lock.rewrite(keep);
    lock.leave();
}

QString lockBasePath(const QString& file) {
    const QString end = databaseLockPath({});
    return file.endsWith(end) && file.size() > end.size() ? file.chopped(end.size()) : QString();
}

// ---------------------------------------------------------------- LOCK

namespace {

constexpr char kLockName[] = "velmo";

QString& ownStartTime() {
    static QString t = processStartTime(qint64(::getpid()));
    return t;
}

}  // namespace

namespace {

// The fields of /proc/PID/stat after the process's name, from its state
// on (the name may hold blanks and brackets, so they are counted from its
// last ')'); empty where the process or the file system is not there.
QList<QByteArray> processStatFields(qint64 pid) {
#ifdef __linux__
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return {};
    return line.mid(close + 2).split(' ');
#else
    (void)pid;
    return {};
#endif
}

}  // namespace

QString processStartTime(qint64 pid) {
    // The start time is field 22 of the line, the 20th after the name.
    const QList<QByteArray> fields = processStatFields(pid);
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

BuildLock ownBuildLock(const QString& buildId) {
    BuildLock l;
    l.pid = qint64(::getpid());
    l.startTime = ownStartTime();
    l.host = QSysInfo::machineHostName();
    l.buildId = buildId;
    return l;
}

QByteArray buildLockText(const BuildLock& l) {
    QByteArray t = QByteArray::number(l.pid) + '\n' + kLockName + '\n' + l.host.toUtf8() + '\n';
    if (!l.startTime.isEmpty()) t += "start " + l.startTime.toLatin1() + '\n';
    if (!l.buildId.isEmpty()) t += "build " + l.buildId.toLatin1() + '\n';
    if (l.replaces) t += "replaces " + (l.replacedId.isEmpty() ? QByteArray("-") : l.replacedId.toLatin1()) + '\n';
    if (l.ended) t += "ended\n";
    return t;
}

std::optional<BuildLock> parseBuildLock(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines[1] != kLockName) return std::nullopt;
    bool number = false;
    BuildLock l;
    l.pid = lines[0].toLongLong(&number);
    if (!number || l.pid <= 0) return std::nullopt;
    l.host = QString::fromUtf8(lines[2]);
    // Lines it does not know (those of an older lock) say nothing.
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith("start "))
            l.startTime = QString::fromLatin1(line.mid(6));
        else if (line.startsWith("build "))
            l.buildId = QString::fromLatin1(line.mid(6));
        else if (line.startsWith("replaces ")) {
            l.replaces = true;
            const QByteArray id = line.mid(9);
            l.replacedId = id == "-" ? QString() : QString::fromLatin1(id);
        } else if (line == "ended")
            l.ended = true;
    }
    return l;
}

bool buildLockEnded(const BuildLock& l) {
    if (l.ended) return true;
    // Another machine's process cannot be looked at from here.
    if (!l.host.isEmpty() && l.host != QSysInfo::machineHostName()) return false;
    if (l.pid > std::numeric_limits<pid_t>::max()) return true;
    if (::kill(pid_t(l.pid), 0) != 0 && errno == ESRCH) return true;
    // The process id is in use: by the build only when it started when the
    // build's process did (an id is reused after its process ended), and
    // while it is more than a zombie.
    const QString now = processStartTime(l.pid);
    if (l.startTime.isEmpty() || now.isEmpty()) return false;
    if (now != l.startTime) return true;
    const QList<QByteArray> fields = processStatFields(l.pid);
    return !fields.isEmpty() && (fields[0] == "Z" || fields[0] == "X");
}

DatabaseLock::DatabaseLock(const QString& basePath) : path_(databaseLockPath(basePath)) {}

DatabaseLock::~DatabaseLock() {
    if (held_) release();
}

namespace {

// Creates the lock file with the text, only when no file is at its name.
// 0, or the errno of the failure.
int createLockFile(const QString& path, const QByteArray& text) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(name.constData());
            return why;
        }
        done += n;
    }
    ::close(fd);
    return 0;
}

}  // namespace

DatabaseLock::Outcome DatabaseLock::take(const BuildLock& mine) {
    error_.clear();
    previous_.reset();
    const QByteArray text = buildLockText(mine);
    // Twice at most: once more after an ended build's lock is taken away.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int why = createLockFile(path_, text);
        if (why == 0) {
            held_ = true;
            return Taken;
        }
        if (why != EEXIST) {
            error_ = QString::fromLocal8Bit(std::strerror(why));
            return Failed;
        }
        const QByteArray there = readLockFile(path_);
        const std::optional<BuildLock> other = parseBuildLock(there);
        if (!other || !buildLockEnded(*other) || attempt > 0) {
            // A file at the lock's name that is no lock of velmo's (or one
            // cut short as it was written) is left as it is: the user decides.
            error_ = other ? QStringLiteral("%1 is being built by another build (process %2, lock file %3)")
                                 .arg(path_.chopped(databaseLockPath({}).size()))
                                 .arg(other->pid)
                                 .arg(path_)
                           : QStringLiteral("the lock file %1 is there and names no build of velmo's; remove it "
                                            "if no build of this database runs")
                                 .arg(path_);
            previous_.reset();
            return Held;
        }
        // The lock of an ended build: its word is kept for its files, and
        // it goes only when it still says the same (another opener may have
        // taken it over meanwhile).
        if (readLockFile(path_) != there) continue;
        if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return Failed;
        }
        previous_ = other;
    }
    previous_.reset();
    return Held;
}

bool DatabaseLock::rewrite(const BuildLock& lock) {
    if (!held_) return false;
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray text = buildLockText(lock);
    return f.write(text) == text.size() && f.flush();
}

void DatabaseLock::release() {
    if (held_) ::unlink(QFile::encodeName(path_).constData());
    held_ = false;
}
