// What the reader and the writer of a reference database agree on about
// its files: the four suffixes, the build identifier each file carries and
// the mark of a finished build, the lock a build holds on its base path, the
// database the program has open while a build replaces files, and how the
// files of a build or a replacement cut short are put right.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// ".sq", ".sq.info", ".sq.infostat", ".sq.search": the four files of a
/// database are its base path with each of them.
const QStringList& databaseFileSuffixes();

/// The build identifier stored in one database file; empty when the file has
/// none (built before identifiers existed) or cannot be read.
QString readBuildId(QSqlDatabase db);

/// True when the file is an SQLite database; its build identifier (empty
/// when it has none) in `id`.
bool databaseFileBuildId(const QString& path, QString* id);

/// Marks an open file of a build as finished: all its rows are written and
/// on the disk.  A set of temporary files is put in place by recovery only
/// when all four carry the mark (or the commit had moved one of them in).
bool markBuildFinished(QSqlDatabase db);

/// base + ".sq.lock": held by a build from its start to the end of its commit.
QString databaseLockPath(const QString& basePath);
/// Where a commit moves an old file while the new ones go in.
QString replacedFilePath(const QString& basePath, const QString& suffix);
/// Where a build writes a file until its commit moves it into place.
QString buildFilePath(const QString& basePath, const QString& suffix);

/// The database the program has open, as the commit of a build sees it: a
/// commit that replaces its files closes it first and opens it again after.
struct OpenDatabase {
    QString basePath;              // empty: none is open
    std::function<void()> close;   // closes it (the catalogue unchanged)
    std::function<void()> reopen;  // opens the catalogue's active database again
};

/// Renames `from` to `to` (replacing `to`); false with the reason in
/// `error` when it fails.  Tests install their own to make a step fail.
using DatabaseFileRename = std::function<bool(const QString& from, const QString& to, QString* error)>;
/// An empty function restores the file system's rename.
void setDatabaseFileRename(DatabaseFileRename rename);
/// Renames through the function above; the reason of a failure names both files.
bool renameDatabaseFile(const QString& from, const QString& to, QString* error);
/// Removes `path`; false with the reason in `error` when it fails.  Tests
/// install their own to stop at a removal.
using DatabaseFileRemove = std::function<bool(const QString& path, QString* error)>;
/// An empty function restores the file system's removal.
void setDatabaseFileRemove(DatabaseFileRemove remove);
/// Removes through the function above; the reason of a failure names the file.
bool removeDatabaseFile(const QString& path, QString* error);
/// Makes the renames and removals in the folder of `path` durable (through
/// the function of setFolderSync); empty, or the system's reason.
QString syncFolderOf(const QString& path);

/// What a build's lock (base + ".sq.lock") says of the build that holds it:
/// its process (id, start time as the system counts it, host), the build
/// identifier of the temporary files it writes, the identifier of the set
/// that was in place when it began (which its commit moves aside), and
/// whether it has ended without clearing its files.  Only files that carry
/// one of these identifiers are ever renamed or removed for a build.
struct BuildLock {
    qint64 pid = 0;
    QString startTime;           // empty where the system cannot tell
    QString host;
    QString buildId;             // of the ".part" files; empty: none named
    bool replaces = false;       // a set was in place when the build began
    QString replacedId;          // its identifier (empty for files from before identifiers)
    bool ended = false;          // the build has ended; its files wait for recovery
};

/// The lock of this process for a build of `buildId`.
BuildLock ownBuildLock(const QString& buildId);
/// The lock's text, and its reading: nothing when the text is not a lock
/// of velmo's (a number of a process, then the line "velmo").
QByteArray buildLockText(const BuildLock& lock);
std::optional<BuildLock> parseBuildLock(const QByteArray& text);
/// True when the build that holds the lock is over: it says it ended, or
/// its process (on this host) is gone or is another one under a reused id.
bool buildLockEnded(const BuildLock& lock);
/// "/proc/PID/stat" field 22 on Linux; empty where it cannot be read.
QString processStartTime(qint64 pid);

/// Holds a base path's lock file.  take() makes it with O_EXCL; the lock of
/// a build that is over is taken over, and what it said is kept in
/// previous() for the recovery of that build's files.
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
    QString path() const { return path_; }
    bool held() const { return held_; }
    /// Writes what the lock says anew while it is held.
    bool rewrite(const BuildLock& lock);
    /// Removes the lock file.
    void release();
    /// Lets go of the lock and leaves its file as it is (it says what the
    /// next opener needs to put the files right).
    void leave() { held_ = false; }

private:
    QString path_;
    QString error_;
    bool held_ = false;
    std::optional<BuildLock> previous_;
};

/// What was done to the files of an ended build.
struct Recovery {
    bool ok = true;           // false: a rename or removal failed (`error` says which)
    bool settled = true;      // the build's files are dealt with; its lock may go
    QString error;
    QStringList removed;      // files removed
    QStringList putInPlace;   // files renamed to the database's own names
};

/// Puts the newest whole set of the four files in place after the build
/// named by `lock` was cut short, and removes the files of that build that
/// are no longer needed.  Only files named by the lock count: a temporary
/// file (".part") whose identifier is the build's, a file moved aside
/// (".replaced") whose identifier is that of the set the build replaced;
/// any other file is left as it is.  A set is whole when its four files are
/// SQLite databases of one identifier; the build's own counts only when its
/// build finished.  In order: the new files of a finished build; the files
/// in place, when the commit had moved all of them in; the old files.  When
/// files were moved aside and no set is whole, nothing is touched
/// (`settled` false).  A file in place is replaced only by one of the set
/// put in place, never removed.  The caller holds the base path's lock.
Recovery restoreWholeSet(const QString& basePath, const BuildLock& lock);
/// The temporary files of a build of the base path (".part", and their
/// journals) that are there, whoever made them.
QStringList buildLeftovers(const QString& basePath);
/// Files at the names a build of the base path writes or moves files to
/// (".part", their journals, ".replaced"): a build does not start over them.
QStringList filesInTheWayOfABuild(const QString& basePath);
/// What every opener of a database calls first.  When the base path's lock
/// names a build that is over, the files of that build are put right under
/// the lock (restoreWholeSet) and the lock goes; a live build's files, and
/// files no lock names, are left alone.  Each removal or rename is reported
/// in one line (setDatabaseFilesNotice).
void recoverDatabaseFiles(const QString& basePath);
/// The base path of a lock file ("x.sq.lock" gives "x"), or an empty text.
QString lockBasePath(const QString& file);

/// Where the one-line reports of recovery go: the console writes them to
/// standard error; without a function they are logged as warnings (the
/// window's log).
using DatabaseFilesNotice = std::function<void(const QString& line)>;
void setDatabaseFilesNotice(DatabaseFilesNotice notice);
/// The one line of what recovery did to the files of the ended build
/// `ended`, given to the notice; nothing when it did nothing.
void reportRecovery(const QString& basePath, const BuildLock& ended, const Recovery& r);

/// Makes the folder's entries durable: empty, or the system's reason.
using FolderSync = std::function<QString(const QString& folder)>;
/// Tests install their own to see when the folder is synced; an empty
/// function restores the file system's.
void setFolderSync(FolderSync sync);
