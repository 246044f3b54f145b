// What the reader and the writer of a reference database agree on about
// its files: the four suffixes and the names a build writes and moves them
// to, the names of the copies of a build's lock, the build identifier each
// file carries, the database the program has open while a build replaces
// files, the renames and removals of those files, and where the one-line
// reports about them go.  Which of those names a folder holds is in
// foldersurvey.hpp; how the files of a build or a replacement cut short are
// put right is in recovery.hpp.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/// ".sq", ".sq.info", ".sq.infostat", ".sq.search": the four files of a
/// database are its base path with each of them.
const QStringList& databaseFileSuffixes();
/// The companions of the main file `sqFile` (its whole name with ".info",
/// ".search" and ".infostat" appended, in this order) that are not there.
QStringList missingCompanionFiles(const QString& sqFile);

/// The build identifier stored in one database file (the first row of its
/// table "build"); empty when the file stores none (no such table, or an
/// empty one) or is not open.
QString readBuildId(QSqlDatabase db);

/// True when something is at the path, a dangling link too.
bool pathPresent(const QString& path);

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

/// A name beside the lock at `lockPath` that no other process uses: for
/// the lock's new text while it is rewritten, or (`takenOver`) for the lock
/// of an ended build while it is taken over.  It is the lock's name, ".new-"
/// or ".taken-", and 32 hexadecimal digits.
QString lockCopyPath(const QString& lockPath, bool takenOver);
/// The name of the lock that a file of the name `fileName` is a copy of
/// (lockCopyPath), with whether it is of a taking over; empty when it is
/// none.
QString lockOfCopy(const QString& fileName, bool* takenOver);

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

/// Makes the folder's entries durable: empty, or the system's reason.
using FolderSync = std::function<QString(const QString& folder)>;
/// Tests install their own to see when the folder is synced; an empty
/// function restores the file system's.
void setFolderSync(FolderSync sync);
