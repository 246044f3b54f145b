// What a database folder holds, from one listing of it.  Every name is
// classed as a file velmo makes for a database (one of its four files in
// place, being built (".part", with the journal SQLite keeps beside it) or
// moved aside by a commit (".replaced"); the lock a build holds, and the
// copies that the lock's rewrite or taking over leave beside it), as what
// another SQLite program leaves beside a database file (a rollback journal,
// a write-ahead log), or as the user's own.  The start and a build list a
// folder once; recovery, the copies of a lock, the journal check and a
// build's refusal decide from the names the listing found.
//
// A listing is used again, without reading the folder anew, while the
// folder stands as it was listed: its device, inode, modification and
// change times are what they were, and it was last changed a few seconds
// before the listing (a change within the same tick of the file system's
// clock would leave those times as they were), or while a survey scope
// stands (below).  Any change to the folder (velmo's own renames and
// removals too) makes the next look list it anew.
#pragma once

#include "app/dbfiles/buildlock.hpp"
#include "app/dbfiles/dbfiles.hpp"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

/// What a folder holds of one database: which of the names velmo gives the
/// files of `basePath` are there (something at the name, a dangling link
/// too), as the listing found them, and the names themselves, so that
/// recovery, the lock and the journal check work from this answer alone.
struct DatabaseNames {
    QString basePath;
    QString lockPath;                                    // base + ".sq.lock"
    bool lock = false;                                   // something is at lockPath
    QList<LockLeftover> lockCopies;                      // beside the lock, in the order listed
    PerDatabaseFile<std::array<bool, kPlaces>> file{};   // each of the four files at each place
    PerDatabaseFile<bool> partJournal{};                 // the journal of a file being built
    PerDatabaseFile<bool> journal{}, wal{};              // another program's, beside a file in place

    QString path(DatabaseFile f, FilePlace place) const;
    /// The four files at their own names.
    QStringList inPlace() const;
    /// A file moved aside or being built is there.
    bool anyAside() const;
    /// Something that a build or a commit cut short leaves is there (a lock,
    /// a copy of one, a file moved aside or being built): recovery has to
    /// look into it.
    bool cutShort() const { return lock || !lockCopies.isEmpty() || anyAside(); }
    /// The temporary files of a build of the base path (".part", and their
    /// journals) that are there, whoever made them.
    QStringList buildLeftovers() const;
    /// Those and the files moved aside (".replaced"): at the names a build
    /// writes or moves files to, a build does not start over them.
    QStringList filesInTheWayOfABuild() const;
    /// Looks at each of the names again (after a change made to them); the
    /// copies of the lock stay as they were found.
    void lookAgain();
};

/// The names of `basePath` in its folder.
DatabaseNames databaseNames(const QString& basePath);

/// The base paths of the databases in `folder` and all its subfolders (those
/// neither hidden nor reached through a link), sorted: of each file (not a
/// hidden one) at the name of a main file (".sq"), of a lock, of a main file
/// being built or moved aside, or of a copy of a lock.  Each path is the
/// folder as given, the path of its subfolder below it and the base's name.
QStringList databaseBasePaths(const QString& folder);

/// While one stands (the start, a scan of the database folder), a folder's
/// listing is used again as long as the folder stands as it was listed,
/// however recently it was changed: each folder is listed once for the
/// whole of it, and again only after a change.
class FolderSurveyScope {
public:
    FolderSurveyScope();
    ~FolderSurveyScope();
    FolderSurveyScope(const FolderSurveyScope&) = delete;
    FolderSurveyScope& operator=(const FolderSurveyScope&) = delete;
};

/// How many times this process has listed a folder (tests read it).
int folderListingsMade();

/// Tests run the listings' clock ahead by `seconds`, so that a folder they
/// have just changed counts as settled and its listing is used again; 0
/// restores the clock.
void setSurveyClockAhead(int seconds);
