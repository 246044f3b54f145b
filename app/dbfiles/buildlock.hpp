// The lock a build holds on a database's base path (base + ".sq.lock"): its
// name and those of its copies, what it says of the build, whether that build can be shown to have ended, and
// the taking of it.
//
// A lock is taken for ended only when it says so itself, or when it is shown
// to be of this machine and either of the system's present boot with its
// process gone (the same process namespace, so the process can be looked
// at), or of an earlier boot.  The machine is known by its machine id
// (/etc/machine-id), the boot by the kernel's boot id: a host name says
// nothing (cloned machines and containers share one).  Any other lock (of
// another machine, of a container, or one that names no machine and boot)
// is left as it is: its build may still run.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// base + ".sq.lock": held by a build from its start to the end of its commit.
QString databaseLockPath(const QString& basePath);
/// A name beside the lock at `lockPath` that no other process uses: for
/// the lock's new text while it is rewritten, or (`takenOver`) for the lock
/// of an ended build while it is taken over.  It is the lock's name, ".new-"
/// or ".taken-", and 32 hexadecimal digits.
QString lockCopyPath(const QString& lockPath, bool takenOver);
/// The name of the lock that a file of the name `fileName` is a copy of
/// (lockCopyPath), with whether it is of a taking over; empty when it is
/// none.
QString lockOfCopy(const QString& fileName, bool* takenOver);

/// What proves where a process runs: the machine's id, the id of the boot
/// of its kernel and the process namespace its process ids belong to.
/// Empty fields where the system does not tell.
struct HostIdentity {
    QString machineId;     // /etc/machine-id, else /var/lib/dbus/machine-id
    QString bootId;        // /proc/sys/kernel/random/boot_id
    QString pidNamespace;  // the link /proc/self/ns/pid ("pid:[4026531836]")
};
/// This process's, read once.
const HostIdentity& thisHost();

/// What a build's lock says of the build that holds it: its process (id,
/// start time as the system counts it, host name and what proves its machine
/// and boot), the build identifier of the temporary files it writes, the
/// identifier of the set that was in place when it began (which its commit
/// moves aside), and whether it has ended without clearing its files.  Only
/// files that carry one of these identifiers are ever removed for a build.
struct BuildLock {
    qint64 pid = 0;
    QString startTime;           // empty where the system cannot tell
    QString host;
    HostIdentity where;          // empty fields: the lock does not name them
    QString buildId;             // of the ".part" files; empty: none named
    bool replaces = false;       // a set was in place when the build began
    QString replacedId;          // its identifier (empty for files that carry none)
    bool ended = false;          // the build has ended; its files wait for recovery
};

/// The lock of this process for a build of `buildId`.
BuildLock ownBuildLock(const QString& buildId);
/// The lock's text, and its reading: nothing when the text is not a lock
/// of velmo's (a number of a process, then the line "velmo").  Every line
/// after the third is a key and its value; a fourth and fifth line that are
/// a bare machine id and boot id name the machine and the boot too: the
/// locks of earlier releases, which may still stand in a folder, are
/// written so.  A lock that names neither is read, and judged Unproven.
QByteArray buildLockText(const BuildLock& lock);
std::optional<BuildLock> parseBuildLock(const QByteArray& text);

/// What can be told of the build that holds a lock.
struct LockVerdict {
    enum Standing { Live, Ended, Unproven };
    Standing standing = Unproven;
    QString why;  // for Unproven: why its end cannot be shown ("it was written on another machine ...")
};
LockVerdict judgeBuildLock(const BuildLock& lock);
/// True when the build that holds the lock is shown to be over.
bool buildLockEnded(const BuildLock& lock);
/// "/proc/PID/stat" field 22 on Linux; empty where it cannot be read.
QString processStartTime(qint64 pid);
/// The first 4 KiB of a lock file; empty when it cannot be read.
QByteArray readBuildLockFile(const QString& path);

/// The one line that names a lock whose build cannot be shown to have
/// ended, its host, and how to clear it.
QString unprovenLockNotice(const QString& lockPath, const BuildLock& lock, const QString& why);

/// Holds a base path's lock file.  take() makes it with O_EXCL; the lock of
/// a build shown to be over is taken over (moved to a name of this process's
/// own and checked to be the lock judged, so a lock another process has just
/// written is never removed), and what it said is kept in previous() for the
/// recovery of that build's files.  A lock that names no files of its own
/// (an opener's) then names those of the ended build, so that an opener cut
/// short in the recovery leaves their word to the next.
class DatabaseLock {
public:
    enum Outcome { Taken, Held, Failed };
    explicit DatabaseLock(const QString& basePath);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    Outcome take(const BuildLock& mine);
    /// The ended build's lock that take() took over.
    const std::optional<BuildLock>& previous() const { return previous_; }
    /// Why take() failed, or who holds the lock.
    QString error() const { return error_; }
    /// The system's error number of a Failed take() (EACCES, EROFS: the
    /// folder cannot be written), else 0.
    int errorCode() const { return errorCode_; }
    QString path() const { return path_; }
    bool held() const { return held_; }
    /// Writes what the lock says anew while it is held (in one step: a
    /// reader sees the old text or the new one).
    bool rewrite(const BuildLock& lock);
    /// Removes the lock file.
    void release();
    /// Lets go of the lock and leaves its file as it is (it says what the
    /// next opener needs to put the files right).
    void leave() { held_ = false; }

private:
    QString path_;
    QString error_;
    int errorCode_ = 0;
    bool held_ = false;
    std::optional<BuildLock> previous_;
};

/// A copy that a lock's rewrite (its new text) or its taking over (the
/// ended build's lock moved aside) leaves beside the lock when its process
/// is cut short between the two steps (lockCopyPath names them).
struct LockLeftover {
    QString path;
    bool taken = false;  // of a taking over: it holds the ended build's lock
};

/// Clears what a lock's rewrite or its taking over cut short left beside the
/// lock `lockPath` of `basePath` (`copies`, as a listing found them), where
/// it names a build shown to have ended: a rewrite's new text is removed;
/// the ended build's lock that an opener moved aside goes back to the lock's
/// name when none stands there (so that the files of that build are put
/// right by its word), else is removed when the lock there carries the same
/// word.  Any other is named in one line, and one of a live build left
/// alone.  Each removal is said in one line.  `copies` then hold what it left; true when a lock
/// stands at `lockPath` after it (a copy put back is the lock).
bool clearLockCopies(const QString& basePath, const QString& lockPath, QList<LockLeftover>& copies);
