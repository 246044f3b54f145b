// What the reader and the writer of a reference database agree on about
// its files: the four files and the names a build writes and moves them
// to, the build identifier each file carries, the database the program has
// open while a build replaces files, the renames and removals of those
// files, and where the one-line reports about them go.  The names of a build's lock and of its copies
// are in buildlock.hpp; which of those names a folder holds is in
// foldersurvey.hpp; how the files of a build or a replacement cut short are
// put right is in recovery.hpp.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

/// The four files of a database, in the order of their suffixes: the main
/// file (".sq"), the information file (".sq.info"), the statistics file
/// (".sq.infostat") and the search file (".sq.search").  They index every
/// list and array of one value per file.
enum DatabaseFile { kMainFile, kInfoFile, kStatFile, kSearchFile, kDatabaseFiles };
/// The four, for a loop over them.
inline constexpr std::array<DatabaseFile, kDatabaseFiles> kEachDatabaseFile{kMainFile, kInfoFile, kStatFile,
                                                                            kSearchFile};
/// One value for each of the four files, indexed by them.
template <class T>
using PerDatabaseFile = std::array<T, kDatabaseFiles>;
/// ".sq", ".sq.info", ".sq.infostat", ".sq.search": the four files of a
/// database are its base path with each of them.
const QStringList& databaseFileSuffixes();
/// The suffix of one of the four files.
const QString& databaseFileSuffix(DatabaseFile file);
/// The name of one of the four files of the database at `basePath`.
QString databaseFilePath(const QString& basePath, DatabaseFile file);
/// True when `path` has the name of a main file (it ends in ".sq").
bool isMainFilePath(const QString& path);
/// The base path of the main file `sqFile` (its name without ".sq").
QString basePathOfMainFile(const QString& sqFile);
/// True when the two base paths name the same files, however written.
bool sameDatabasePath(const QString& a, const QString& b);
/// The companions of the main file `sqFile` (its whole name with ".info",
/// ".search" and ".infostat" appended, in this order) that are not there.
QStringList missingCompanionFiles(const QString& sqFile);

/// The application id every file a build of velmo's makes carries in its
/// SQLite header ("VLMO"), beside its build identifier: velmo replaces only
/// files that carry both, or files with no application id that stand for a
/// build of velmo's (filesVelmoDidNotBuild).
inline constexpr int kVelmoApplicationId = 0x564C4D4F;

/// The build identifier stored in one database file (the first row of its
/// table "build"); empty when the file stores none (no such table, or an
/// empty one) or is not open.
QString readBuildId(QSqlDatabase db);

/// True when something is at the path, a dangling link too.
bool pathPresent(const QString& path);

/// Where a commit moves an old file while the new ones go in.
QString replacedFilePath(const QString& basePath, const QString& suffix);
/// Where a build writes a file until its commit moves it into place.
QString buildFilePath(const QString& basePath, const QString& suffix);
/// The three names each of a database's four files may have.
enum FilePlace {
    kInPlace,   // base + suffix
    kReplaced,  // moved aside by a commit (replacedFilePath)
    kPart,      // being written by a build (buildFilePath)
    kPlaces
};
/// The name of one of the four files at `place`.
QString placePath(const QString& basePath, DatabaseFile file, FilePlace place);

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
