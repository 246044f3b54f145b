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

/// ".sq", ".sq.info", ".sq.infostat", ".sq.search": the four files of a
/// database are its base path with each of them.
const QStringList& databaseFileSuffixes();

/// The build identifier stored in one database file; empty when the file has
/// none (built before identifiers existed) or cannot be read.
QString readBuildId(QSqlDatabase db);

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

/// Puts the newest whole set of the four files in place after a build or a
/// commit was cut short, and removes the files of every other set.  A set
/// is whole when all four of its files are SQLite databases (an empty file
/// that another program made is none) with one build identifier; a set of
/// temporary files (".part") counts only when its build had finished.  In
/// order: the new files of a finished build (those still ".part" and those
/// the commit had moved in); the files in place, when the commit had moved
/// all of them in; the old files (".replaced" and those not yet moved
/// aside), also from before files carried identifiers.  When files were
/// moved aside and no set is whole, nothing is touched; the temporary files
/// of a build that did not finish go.  A file in place is replaced only by
/// one of the set put in place, never removed.  The caller holds the base path's lock.  False, with
/// the reason, only when a rename or removal failed.
bool restoreWholeSet(const QString& basePath, QString* error = nullptr);
/// The temporary files of a build of the base path (".part", and their
/// journals) that are there.
QStringList buildLeftovers(const QString& basePath);
/// What every opener of a database calls first, when ".replaced" files,
/// temporary files of a build or the lock are there and no build holds the
/// lock: restoreWholeSet under the base path's lock; the lock of a process
/// that ended goes too.  An intact database is not touched (no lock is
/// taken).
void recoverDatabaseFiles(const QString& basePath);
/// The base path of a file that recovery looks at ("x.sq.replaced",
/// "x.sq.part", "x.sq.lock" give "x"), or an empty text.
QString leftoverBasePath(const QString& file);
/// Name patterns of the files leftoverBasePath knows.
QStringList leftoverNamePatterns();

/// Makes the folder's entries durable: empty, or the system's reason.
using FolderSync = std::function<QString(const QString& folder)>;
/// Tests install their own to see when the folder is synced; an empty
/// function restores the file system's.
void setFolderSync(FolderSync sync);
