// How the files of a database are put right after a build or a commit was
// cut short: the sets its four files make, told by the build identifiers
// they carry and the mark of a finished build; which set goes in place and
// which files go; what a build refuses to start over; and the one line that
// says what was done.
#pragma once

#include "app/dbfiles/buildlock.hpp"
#include "app/dbfiles/foldersurvey.hpp"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

/// Marks an open file of a build as finished: all its rows are written and
/// on the disk.  A set of temporary files is put in place by recovery only
/// when all four carry the mark (or the commit had moved one of them in).
bool markBuildFinished(QSqlDatabase db);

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
/// holds the base path's lock; `names` are as they stand since it took it.
Recovery restoreWholeSet(const DatabaseNames& names, const BuildLock* ended);

/// What a build that holds its base path's lock finds there.
struct BuildSite {
    QString refusal;                 // why the build does not start; empty: it starts
    std::optional<BuildLock> ended;  // the ended build's lock, while its files still need its word
    bool replaces = false;           // a set is in place, which the commit moves aside
    QString replacedId;              // its build identifier (empty for files that carry none)
};

/// What every build does once it holds the lock (`ended`: the lock of an
/// ended build it took over): it looks at `names` again, puts right what an
/// ended build or a commit cut short left (restoreWholeSet, said in one
/// line), and is refused over files in its way that no ended build names
/// (buildRefusalForFilesInTheWay) or over files in place velmo cannot show
/// it built (filesVelmoDidNotBuild), or beside a change another SQLite program
/// left unfinished on a file it would replace (unfinishedChangeBeside: SQLite
/// would write that change into the new file).  Else the set in place is
/// named.
BuildSite prepareBuildSite(DatabaseNames& names, std::optional<BuildLock> ended);

/// A file at one of a database's own four names that a build does not
/// replace, and why.
struct FileNotBuilt {
    QString path;
    QString why;  // "it is a symbolic link", "it is empty", ...
};
/// The files at the four names of `names` (in place) that velmo cannot show
/// it built, each with what shows it: the one judgement of what a set's files
/// carry that every build, Remove Database and a reader's advice take.  A
/// regular file that is an SQLite database carrying a build identifier is
/// velmo's when its header carries velmo's application id
/// (kVelmoApplicationId), or when it carries no application id and another
/// of the four files carries its build identifier, a file of that identifier
/// carrying velmo's application id or the mark of a finished build (a set of
/// a velmo that wrote no id, a file dumped and read back by another program).
/// No folder, link, empty file, text, other database, nor a file whose
/// application id is another program's.
QList<FileNotBuilt> filesVelmoDidNotBuild(const DatabaseNames& names);
QList<FileNotBuilt> filesVelmoDidNotBuild(const QString& basePath);
/// The refusal of a build over them: each named with why, and what to do.
QString buildRefusalForFilesNotBuilt(const QList<FileNotBuilt>& files);

/// The refusal of a build over the files in its way (filesInTheWayOfABuild): which are a whole set velmo
/// keeps aside, which it cannot show it made, and what to do.
QString buildRefusalForFilesInTheWay(const DatabaseNames& names);

/// What every opener of a database calls first.  The copies of its lock are
/// cleared (clearLockCopies); when the base path's lock is shown to be of
/// an ended build (buildLockEnded), or no lock stands beside files of a
/// build or a commit cut short, the files are put right under the lock
/// (restoreWholeSet) and an ended build's lock goes.  A live build's files,
/// and those of a lock that cannot be shown to be ended, are left alone, the
/// latter named in one line with how to clear the lock; so is a folder that
/// cannot be written (with the whole sets that stand).  Each removal or
/// rename is reported in one line (setDatabaseFilesNotice).  It decides from
/// the names of the folder's listing (databaseNames), and looks at them again
/// once it holds the lock; where nothing of a build or a commit cut short
/// stands (DatabaseNames::cutShort) it does nothing.
void recoverDatabaseFiles(const QString& basePath);
/// The four files a reader opens for the database of `basePath` (after
/// recoverDatabaseFiles): those in place when they are a whole set or when
/// no set is whole; else the newest whole set where it stands aside (in a
/// folder velmo cannot write, beside a lock it cannot show ended).
QStringList databaseFilesToRead(const QString& basePath);
/// The same from the names a listing gave of its folder.
QStringList databaseFilesToRead(const DatabaseNames& names);
/// Why the files of `basePath` to be read are no whole database of velmo's
/// ("x.sq.info is missing", "x.sq is damaged: it is empty", "its files come
/// from different builds: ..."); empty when they are one.
QString databaseSetFault(const QString& basePath);
/// The same for the files `files` of `basePath` a reader opens
/// (databaseFilesToRead), as it refuses them, with the advice that works: a
/// build again, or first moving away the files a build would not replace
/// (filesVelmoDidNotBuild).  Empty when they can be read.
QString databaseReadRefusal(const QString& basePath, const QStringList& files);

/// The one line of what recovery did to the files of the ended build
/// `ended` (null: no lock stood), given to the notice; nothing when it did
/// nothing.
void reportRecovery(const QString& basePath, const BuildLock* ended, const Recovery& r);
