// Creates the four files of a new reference database with empty tables.
//
// The files are built under temporary names (each final name + ".part") and
// only replace an existing database of that name when the builder calls
// commitDatabase() after writing its rows; a creator destroyed without a
// commit removes its temporary files and leaves any old database untouched.
//
// A build holds an exclusive lock on its base path (base + ".sq.lock") from
// createDatabase to the end of the commit, so two builds never write the
// same files; the lock names the build's process (id and start time), its
// build identifier and that of the set in place it replaces.  Every file
// gets the build identifier (table "build") as its first content, in a file
// the build makes under O_EXCL, so recovery can show which files are the
// build's; the database manager compares the four when it opens them.  A
// build does not start over files at its temporary names that it did not
// make (filesInTheWayOfABuild), nor beside a change another SQLite program
// left unfinished on a file it would replace (unfinishedChangeBeside), which
// SQLite would write into the new file.  The commit
// makes the rows durable, marks every file as finished (markBuildFinished)
// and makes that durable too, then moves the old files aside (".replaced"),
// moves the new ones in, syncs the folder and rolls back on any failure.  A
// process killed at any step of the commit leaves the whole new set that
// the next opener or build of that base path puts in place
// (recoverDatabaseFiles), removing the old files, and one killed while it
// wrote its rows leaves unmarked temporary files that the same opener
// removes, with the lock left behind.  SIGINT, SIGTERM and SIGHUP at any
// moment of a build remove its temporary files and its lock before they end
// the process; during the renames they wait until the commit is done.
#pragma once

#include "app/dbfiles/buildlock.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/foldersurvey.hpp"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class VelmoDbCreator : public QObject {
    Q_OBJECT
public:
    enum Kind { Pdf2 = 0, Cif = 1 };

    explicit VelmoDbCreator(QObject* parent = nullptr);
    ~VelmoDbCreator() override;

    /// Makes the four temporary files with empty tables for base path and
    /// kind (1 CIF, 0 PDF-2) and leaves their connections open.  False, with
    /// the reason in errorText(), when the base path is locked by another
    /// build or a file cannot be created.
    bool createDatabase(const QString& basePath, int kind);
    /// Closes the connections and moves the four files into place, replacing
    /// the old database of that base path.  When that database is `open`
    /// (the one the program has open, AppState::openedDatabase()) it is closed
    /// first and opened again after.  On failure the old database is put
    /// back and errorText() says why.
    bool commitDatabase(const OpenDatabase& open);

    /// Why the last createDatabase or commitDatabase failed.
    QString errorText() const { return error_; }
    /// The identifier written into the four files of this build.
    QString buildId() const { return buildId_; }

    /// The open connection to one of the build's files (invalid when none is open).
    QSqlDatabase database(DatabaseFile file) const;
    QSqlDatabase mainDatabase() const { return database(kMainFile); }
    QSqlDatabase infoDatabase() const { return database(kInfoFile); }
    QSqlDatabase infoStatDatabase() const { return database(kStatFile); }
    QSqlDatabase searchDatabase() const { return database(kSearchFile); }
    void closeConnections();

    static const QStringList& suffixes() { return databaseFileSuffixes(); }
    /// The page size of the main file (".sq") a build makes, in bytes.
    static constexpr int kMainPageSize = 65536;

    /// Starts writing what the system holds of the file to the disk and
    /// returns at once (nothing where the system cannot be asked): the wait
    /// for the disk at the commit is then shorter.
    static void startWriteback(const QString& path);

    /// The renames of the commit (setDatabaseFileRename); tests install
    /// their own to make a step fail.
    using RenameFunction = DatabaseFileRename;
    /// An empty function restores the file system's rename.
    static void setRenameFunction(RenameFunction rename);
    /// Called right after a build has tried to take its lock, with whether it
    /// took it (tests raise a signal there); empty: nothing.
    static void setLockedFunction(std::function<void(bool taken)> function);

private:
    QString connectionName(DatabaseFile file) const;
    QString buildPath(DatabaseFile file) const;
    bool openConnection(DatabaseFile file);
    // The steps of createDatabase, in order; each false with the reason
    // kept (fail), and the lock released or left for the next opener.
    /// No folder stands at a name of the build's files.
    bool namesCanBeFiles();
    /// Takes the base path's lock; `ended`: the lock of an ended build it
    /// took over.
    bool takeLock(DatabaseNames& names, std::optional<BuildLock>* ended);
    /// Puts right what an ended build left, or refuses the build
    /// (prepareBuildSite); the lock then names the set in place, which the
    /// commit moves aside.
    bool clearTheWay(DatabaseNames& names, const std::optional<BuildLock>& ended);
    /// The four temporary files with their empty tables.
    bool createFiles();
    /// Refuses the build: false, with `why` kept.
    bool refuse(const QString& why, const std::optional<BuildLock>& ended);
    bool execStatements(QSqlDatabase db, const QStringList& statements);
    /// Waits until the file is on the disk; false (with the reason kept) when it cannot be.
    bool syncFile(const QString& path);
    bool createMainTables();
    bool createInfoTables();
    bool createStatTables();
    bool createSearchTables();
    /// Waits until the four temporary files are on the disk.
    bool syncBuildFiles();
    bool markFinished();
    void removeBuildFiles();
    bool replaceFiles();
    void syncFolder();
    void releaseLock();
    /// Leaves the lock, saying that `ended` has ended, for the next opener.
    void keepEndedLock(BuildLock ended);
    void fail(const QString& why);

    QString basePath_;
    QString tag_;
    QString buildId_;
    QString error_;
    int kind_ = 0;
    bool building_ = false;  // temporary files exist and are not committed
    std::unique_ptr<DatabaseLock> lock_;
    bool committing_ = false;  // between the first and the last rename of the commit
    bool replaces_ = false;    // a set was in place when the build began (the lock says so)
    QString replacedId_;
    int signalSlot_ = -1;  // this build's paths in the signal handler's list
};
