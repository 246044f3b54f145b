#include "app/dbfiles/buildlock.hpp"

#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/dblog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr char kLockName[] = "velmo";

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QByteArray firstLine(const char* path) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readLine(256).trimmed() : QByteArray();
}

bool allOf(const QByteArray& text, const char* alphabet) {
    if (text.isEmpty()) return false;
    for (const char c : text)
        if (!std::strchr(alphabet, c) || c == '\0') return false;
    return true;
}

// A machine id is 32 hexadecimal digits; "uninitialized" and the like are none.
bool isMachineId(const QByteArray& text) { return text.size() == 32 && allOf(text, "0123456789abcdefABCDEF"); }
bool isBootId(const QByteArray& text) { return text.size() == 36 && allOf(text, "0123456789abcdefABCDEF-"); }

HostIdentity readHostIdentity() {
    HostIdentity id;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (const QByteArray m = firstLine(path); isMachineId(m)) {
            id.machineId = QString::fromLatin1(m).toLower();
            break;
        }
    if (const QByteArray b = firstLine("/proc/sys/kernel/random/boot_id"); isBootId(b))
        id.bootId = QString::fromLatin1(b).toLower();
    char link[128] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (n > 0) id.pidNamespace = QString::fromLatin1(link, qsizetype(n));
    return id;
}

QString& ownStartTime() {
    static QString t = processStartTime(qint64(::getpid()));
    return t;
}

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

// Whether the process the lock names still runs, judged from here (the
// caller has shown the process ids to be those of this system).
bool processGone(const BuildLock& l) {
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

}  // namespace

QString databaseLockPath(const QString& basePath) { return databaseFilePath(basePath, kMainFile) + ".lock"; }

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

const HostIdentity& thisHost() {
    static const HostIdentity id = readHostIdentity();
    return id;
}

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
    l.where = thisHost();
    l.buildId = buildId;
    return l;
}

QByteArray buildLockText(const BuildLock& l) {
    QByteArray t = QByteArray::number(l.pid) + '\n' + kLockName + '\n' + l.host.toUtf8() + '\n';
    if (!l.where.machineId.isEmpty()) t += "machine " + l.where.machineId.toLatin1() + '\n';
    if (!l.where.bootId.isEmpty()) t += "boot " + l.where.bootId.toLatin1() + '\n';
    if (!l.where.pidNamespace.isEmpty()) t += "pidns " + l.where.pidNamespace.toLatin1() + '\n';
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
    // A bare machine id and boot id on the fourth and fifth line name the
    // machine and the boot as a keyed line does: the locks of earlier
    // releases, which a build cut short may have left, are written so.
    if (lines.size() > 3 && isMachineId(lines[3])) l.where.machineId = QString::fromLatin1(lines[3]).toLower();
    if (lines.size() > 4 && isBootId(lines[4])) l.where.bootId = QString::fromLatin1(lines[4]).toLower();
    // A line without a key it knows says nothing.
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith("machine ")) {
            if (isMachineId(line.mid(8))) l.where.machineId = QString::fromLatin1(line.mid(8)).toLower();
        } else if (line.startsWith("boot ")) {
            if (isBootId(line.mid(5))) l.where.bootId = QString::fromLatin1(line.mid(5)).toLower();
        } else if (line.startsWith("pidns ")) {
            l.where.pidNamespace = QString::fromLatin1(line.mid(6));
        } else if (line.startsWith("start ")) {
            l.startTime = QString::fromLatin1(line.mid(6));
        } else if (line.startsWith("build ")) {
            l.buildId = QString::fromLatin1(line.mid(6));
        } else if (line.startsWith("replaces ")) {
            l.replaces = true;
            const QByteArray id = line.mid(9);
            l.replacedId = id == "-" ? QString() : QString::fromLatin1(id);
        } else if (line == "ended") {
            l.ended = true;
        }
    }
    return l;
}

LockVerdict judgeBuildLock(const BuildLock& l) {
    // The build wrote it itself: its process is past all it does.
    if (l.ended) return {LockVerdict::Ended, {}};
    const HostIdentity& here = thisHost();
    const bool sameMachine = !l.where.machineId.isEmpty() && l.where.machineId == here.machineId;
    if (!l.where.machineId.isEmpty() && !sameMachine)
        return {LockVerdict::Unproven, QStringLiteral("it was written on another machine (machine id %1)")
                                           .arg(l.where.machineId)};
    if (l.where.bootId.isEmpty())
        return {LockVerdict::Unproven,
                QStringLiteral("it does not name the machine and the boot it was written on (an earlier velmo "
                               "wrote it)")};
    if (l.where.bootId == here.bootId) {
        // This system's present boot: its process can be looked at only from
        // its own process namespace.
        if (l.where.pidNamespace != here.pidNamespace)
            return {LockVerdict::Unproven,
                    l.where.pidNamespace.isEmpty()
                        ? QStringLiteral("it does not name the process namespace it was written in (an earlier "
                                         "velmo wrote it)")
                        : QStringLiteral("it was written in another process namespace of this system (%1, a "
                                         "container)")
                              .arg(l.where.pidNamespace)};
        return {processGone(l) ? LockVerdict::Ended : LockVerdict::Live, {}};
    }
    // Another boot: an earlier one only when the machine is this one.
    if (sameMachine) return {LockVerdict::Ended, {}};
    return {LockVerdict::Unproven,
            QStringLiteral("it names another boot (%1) without the machine, so it may be another machine's")
                .arg(l.where.bootId)};
}

bool buildLockEnded(const BuildLock& lock) { return judgeBuildLock(lock).standing == LockVerdict::Ended; }

QByteArray readBuildLockFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

QString unprovenLockNotice(const QString& lockPath, const BuildLock& lock, const QString& why) {
    const QString host = lock.host.isEmpty() ? QStringLiteral("no host named") : QStringLiteral("host ") + lock.host;
    return QStringLiteral("Database files: the lock %1 (process %2, %3) is left as it is, and the files of its build "
                          "with it: velmo cannot show that the build has ended, as %4. Once no build of %5 runs "
                          "there any more, remove %1.")
        .arg(lockPath)
        .arg(lock.pid)
        .arg(host, why, lockPath.chopped(databaseLockPath({}).size()));
}

// ---------------------------------------------------------------- TAKING

DatabaseLock::DatabaseLock(const QString& basePath) : path_(databaseLockPath(basePath)) {}

DatabaseLock::~DatabaseLock() {
    if (held_) ::unlink(QFile::encodeName(path_).constData());
}

namespace {

// Writes the text to a new file at `path`, only when no file is at its
// name.  0, or the errno of the failure.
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
    errorCode_ = 0;
    previous_.reset();
    QByteArray text = buildLockText(mine);
    const QString base = path_.chopped(databaseLockPath({}).size());
    // Three times at most: once more after an ended build's lock is taken
    // away, once more after another process's was found in its place.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int why = createLockFile(path_, text);
        if (why == 0) {
            held_ = true;
            return Taken;
        }
        if (why != EEXIST) {
            error_ = systemError(why);
            errorCode_ = why;
            return Failed;
        }
        const QByteArray there = readBuildLockFile(path_);
        const std::optional<BuildLock> other = parseBuildLock(there);
        if (!other) {
            // A file at the lock's name that is no lock of velmo's (or one
            // cut short as it was written) is left as it is: the user decides.
            error_ = QStringLiteral("the lock file %1 is there and names no build of velmo's; remove it if no build "
                                    "of this database runs")
                         .arg(path_);
            break;
        }
        const LockVerdict verdict = judgeBuildLock(*other);
        if (verdict.standing != LockVerdict::Ended || previous_) {
            error_ = verdict.standing == LockVerdict::Unproven
                         ? QStringLiteral("the lock file %1 names a build (process %2, host %3) that velmo cannot "
                                          "show has ended, as %4; once no build of %5 runs there any more, remove "
                                          "%1")
                               .arg(path_)
                               .arg(other->pid)
                               .arg(other->host.isEmpty() ? QStringLiteral("not named") : other->host, verdict.why,
                                    base)
                         : QStringLiteral("%1 is being built by another build (process %2, lock file %3)")
                               .arg(base)
                               .arg(other->pid)
                               .arg(path_);
            break;
        }
        // The lock of an ended build is moved to a name of this process's
        // own, in one step: what was moved is then this process's alone, and
        // it is the ended lock only when it still says what was judged.  A
        // lock another process wrote meanwhile is put back where it was.
        const QString aside = lockCopyPath(path_, true);
        if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(aside).constData()) != 0) {
            if (errno == ENOENT) continue;  // another opener took it away first
            errorCode_ = errno;
            error_ = QStringLiteral("cannot rename %1 to %2: %3").arg(path_, aside, systemError(errorCode_));
            return Failed;
        }
        const QByteArray moved = readBuildLockFile(aside);
        if (moved != there) {
            if (::link(QFile::encodeName(aside).constData(), QFile::encodeName(path_).constData()) != 0)
                qCWarning(lcDatabaseFiles).noquote()
                    << "Database files: the lock" << path_ << "of another process could not be put back ("
                    << systemError(errno) << "); it is kept as" << aside;
            else
                ::unlink(QFile::encodeName(aside).constData());
            continue;
        }
        ::unlink(QFile::encodeName(aside).constData());
        previous_ = other;
        // An opener that puts the ended build's files right holds its word
        // meanwhile: cut short, it leaves a lock that still names them.
        if (mine.buildId.isEmpty() && !mine.replaces) {
            BuildLock heir = mine;
            heir.buildId = other->buildId;
            heir.replaces = other->replaces;
            heir.replacedId = other->replacedId;
            text = buildLockText(heir);
        }
    }
    previous_.reset();
    if (error_.isEmpty())
        error_ = QStringLiteral("%1 is being built by another build (lock file %2)").arg(base, path_);
    return Held;
}

bool DatabaseLock::rewrite(const BuildLock& lock) {
    if (!held_) return false;
    const QString next = lockCopyPath(path_, false);
    if (createLockFile(next, buildLockText(lock)) != 0) return false;
    if (::rename(QFile::encodeName(next).constData(), QFile::encodeName(path_).constData()) == 0) return true;
    ::unlink(QFile::encodeName(next).constData());
    return false;
}

void DatabaseLock::release() {
    if (!held_) return;
    held_ = false;
    QString why;
    if (!removeDatabaseFile(path_, &why)) qCWarning(lcDatabaseFiles).noquote() << "Database files:" << why;
}

// ---------------------------------------------------------------- COPIES LEFT BESIDE A LOCK

bool clearLockCopies(const QString& basePath, const QString& lockPath, QList<LockLeftover>& copies) {
    for (const LockLeftover& left : copies) {
        const std::optional<BuildLock> said = parseBuildLock(readBuildLockFile(left.path));
        if (!said) {
            sayDatabaseFilesOnce(QStringLiteral("Database files: %1 is left as it is: it has the name of a copy of "
                                                "the lock %2 but names no build of velmo's. Remove it if no build "
                                                "of %3 runs.")
                                     .arg(left.path, lockPath, basePath));
            continue;
        }
        // The new text of a lock may say that its build has ended while its
        // process is still before the rename: the process is what is judged.
        BuildLock writer = *said;
        if (!left.taken) writer.ended = false;
        const LockVerdict verdict = judgeBuildLock(writer);
        if (verdict.standing == LockVerdict::Live) continue;
        if (verdict.standing == LockVerdict::Unproven) {
            sayDatabaseFilesOnce(QStringLiteral("Database files: %1 is left as it is: velmo cannot show that the "
                                                "build of %2 it names (process %3, %4) has ended, as %5. Once no "
                                                "build of %2 runs there any more, remove it.")
                                     .arg(left.path, basePath)
                                     .arg(said->pid)
                                     .arg(said->host.isEmpty() ? QStringLiteral("no host named")
                                                               : QStringLiteral("host ") + said->host,
                                          verdict.why));
            continue;
        }
        const QString what = QStringLiteral("the build of %1 by process %2").arg(basePath).arg(said->pid);
        QString why;
        if (left.taken) {
            // The lock of an ended build, moved aside by an opener cut short
            // before it took the lock: its word on the build's files goes back
            // to the lock's name (where nothing stands: link never replaces).
            const bool linked =
                ::link(QFile::encodeName(left.path).constData(), QFile::encodeName(lockPath).constData()) == 0;
            const int linkError = linked ? 0 : errno;
            if (linked) {
                removeDatabaseFile(left.path, nullptr);
                sayDatabaseFiles(QStringLiteral("Database files: put %1 back as the lock %2: it is the lock of %3, "
                                                "which has ended, moved aside by an opener that ended before it "
                                                "took the lock.")
                                     .arg(QFileInfo(left.path).fileName(), lockPath, what));
                continue;
            }
            if (linkError != EEXIST) {
                sayDatabaseFilesOnce(QStringLiteral("Database files: %1 is left as it is: it is the lock of %2, "
                                                    "which has ended, and cannot be put back as the lock %3 (%4).")
                                         .arg(left.path, what, lockPath,
                                              QString::fromLocal8Bit(std::strerror(linkError))));
                continue;
            }
            // A lock stands: the copy goes only where that lock carries the
            // same word on the build's files (an opener's that took it over).
            const std::optional<BuildLock> standing = parseBuildLock(readBuildLockFile(lockPath));
            if (!standing || standing->buildId != said->buildId || standing->replaces != said->replaces ||
                standing->replacedId != said->replacedId) {
                sayDatabaseFilesOnce(QStringLiteral("Database files: %1 is left as it is: it is the lock of %2, "
                                                    "which has ended, moved aside while another lock came to %3. "
                                                    "Remove it once %3 is gone.")
                                         .arg(left.path, what, lockPath));
                continue;
            }
        }
        if (removeDatabaseFile(left.path, &why))
            sayDatabaseFiles(QStringLiteral("Database files: removed %1, a copy of the lock %2 left by %3, which has "
                                            "ended.")
                                 .arg(QFileInfo(left.path).fileName(), lockPath, what));
        else
            sayDatabaseFilesOnce(QStringLiteral("Database files: %1 is left as it is (%2).").arg(left.path, why));
    }
    // What the clearing left: a copy put back is the lock.
    copies.removeIf([](const LockLeftover& left) { return !pathPresent(left.path); });
    return pathPresent(lockPath);
}
