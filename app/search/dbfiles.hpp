// What the reader and the writer of a reference database agree on about
// its files: the four suffixes, the build identifier each file carries, the
// lock a build holds on its base path, the database the program has open
// while a build replaces files, and how a replacement cut short between its
// renames is put right.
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

/// base + ".sq.lock": held by a build from its start to the end of its commit.
QString databaseLockPath(const QString& basePath);
/// Where a commit moves an old file while the new ones go in.
QString replacedFilePath(const QString& basePath, const QString& suffix);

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
/// Makes the renames and removals in the folder of `path` durable (through
/// the function of setFolderSync); empty, or the system's reason.
QString syncFolderOf(const QString& path);

/// Puts one complete set of the four files back when a commit was cut
/// short between its renames (old files left as ".replaced"): a complete new
/// set (all four files, one build identifier) stays and the old files go;
/// else a complete old set goes back in place of the new files; when
/// neither set is complete nothing is touched.  The caller holds the base
/// path's lock.  False, with the reason, only when a rename or removal
/// failed.
bool restoreReplacedFiles(const QString& basePath, QString* error = nullptr);
/// The temporary files of a build of the base path (".part", and their
/// journals) that are there.
QStringList buildLeftovers(const QString& basePath);
/// What every opener of a database calls first, when ".replaced" files,
/// temporary files of a build or the lock are there and no build holds the
/// lock: restoreReplacedFiles under the base path's lock, then, with one
/// whole set in place, the removal of the temporary files; the lock of a
/// process that ended goes too.  An intact database is not touched (no
/// lock is taken).
void recoverDatabaseFiles(const QString& basePath);

/// Makes the folder's entries durable: empty, or the system's reason.
using FolderSync = std::function<QString(const QString& folder)>;
/// Tests install their own to see when the folder is synced; an empty
/// function restores the file system's.
void setFolderSync(FolderSync sync);
