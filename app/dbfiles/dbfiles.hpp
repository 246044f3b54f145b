// What the reader and the writer of a reference database agree on about
// its files: the four suffixes, the build identifier each file carries and
// the mark of a finished build, the lock a build holds on its base path, the
// database the program has open while a build replaces files, and how the
// files of a build or a replacement cut short are put right.
#pragma once

#include "app/dbfiles/buildlock.hpp"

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

/// What was done to the files of a build or a commit cut short.
struct Recovery {
    bool ok = true;           // false: a rename or removal failed (`error` says which)
    bool settled = true;      // the ended build's files are dealt with; its lock may go
    QString error;
    QStringList removed;      // files removed
    QStringList putInPlace;   // files renamed to the database's own names
    QStringList kept;         // files of a whole set left aside
    QString keptWhat;         // what they are and what to do with them
};

/// Puts the newest whole set of the four files in place after a build or a
/// commit was cut short, and removes the files of the ended build `ended`
/// (its lock; null where no lock stood) that are no longer needed.  Sets are
/// told by the build identifiers their files carry, whatever the lock says:
/// a set is whole when its four files are SQLite databases of one identifier,
/// a build's new files only when they carry the mark of a finished build (or
/// the commit had moved one of them in).  In order: the new files; the files
/// in place; the files moved aside (".replaced").  Only files the lock names
/// are removed (a temporary file of its build's identifier, a file of the
/// set it replaced); another whole set is kept aside (Recovery::kept).
/// Nothing is touched when the files in place are a whole set that the lock
/// does not name (leftovers copied from another folder), nor when files were
/// moved aside and no set is whole (`settled` false).  A file in place is
/// replaced only by one of the set put in place, never removed; without a
/// lock only when it is empty or of one of the sets in play.  The caller
/// holds the base path's lock.
Recovery restoreWholeSet(const QString& basePath, const BuildLock* ended);
/// The temporary files of a build of the base path (".part", and their
/// journals) that are there, whoever made them.
QStringList buildLeftovers(const QString& basePath);
/// Files at the names a build of the base path writes or moves files to
/// (".part", their journals, ".replaced"): a build does not start over them.
QStringList filesInTheWayOfABuild(const QString& basePath);
/// The refusal of a build over those files: which are a whole set velmo
/// keeps aside, which it cannot show it made, and what to do.
QString buildRefusalForFilesInTheWay(const QString& basePath, const QStringList& inTheWay);
/// What every opener of a database calls first.  When the base path's lock
/// is shown to be of an ended build (buildLockEnded), or no lock stands
/// beside files of a build or a commit cut short, the files are put right
/// under the lock (restoreWholeSet) and an ended build's lock goes.  A live
/// build's files, and those of a lock that cannot be shown to be ended, are
/// left alone, the latter named in one line with how to clear the lock; so
/// is a folder that cannot be written (with the whole sets that stand).
/// Each removal or rename is reported in one line (setDatabaseFilesNotice).
void recoverDatabaseFiles(const QString& basePath);
/// The four files a reader opens for the database of `basePath` (after
/// recoverDatabaseFiles): those in place when they are a whole set or when
/// no set is whole; else the newest whole set where it stands aside (in a
/// folder velmo cannot write, beside a lock it cannot show ended).
QStringList databaseFilesToRead(const QString& basePath);
/// Why the files of `basePath` to be read are no whole database of velmo's
/// ("x.sq.info is missing", "x.sq is damaged: it is empty", ...); empty when
/// they are one.
QString databaseSetFault(const QString& basePath);
/// The base path of a lock file ("x.sq.lock" gives "x"), or an empty text.
QString lockBasePath(const QString& file);

/// Where the one-line reports of recovery go: the console writes them to
/// standard error; without a function they are logged as warnings (the
/// window's log).
using DatabaseFilesNotice = std::function<void(const QString& line)>;
void setDatabaseFilesNotice(DatabaseFilesNotice notice);
/// Gives a line to the notice.
void sayDatabaseFiles(const QString& line);
/// The same, once per process: for what stands in a folder (a lock left
/// alone, a journal, files kept aside), which every opener sees again.
void sayDatabaseFilesOnce(const QString& line);
/// Counts the line as said once already (said otherwise, in other words).
void markDatabaseFilesSaid(const QString& line);
/// The one line of what recovery did to the files of the ended build
/// `ended` (null: no lock stood), given to the notice; nothing when it did
/// nothing.
void reportRecovery(const QString& basePath, const BuildLock* ended, const Recovery& r);

/// Makes the folder's entries durable: empty, or the system's reason.
using FolderSync = std::function<QString(const QString& folder)>;
/// Tests install their own to see when the folder is synced; an empty
/// function restores the file system's.
void setFolderSync(FolderSync sync);
