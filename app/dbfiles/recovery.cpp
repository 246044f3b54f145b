// The sets of a database's four files after a build or a commit was cut
// short, and how the newest whole one is put in place.
#include "app/dbfiles/recovery.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/dblog.hpp"
#include "app/dbfiles/foldersurvey.hpp"
#include "app/dbfiles/journal.hpp"
#include "core/util/textedit.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

namespace {

// The header's user version of a file whose build had finished.
constexpr int kFinishedBuild = 1;

// ---------------------------------------------------------------- SETS
//
// Each of the four files of a base path may be at three places: in place,
// moved aside by a commit (".replaced"), or still being written (".part").
// A set takes one place per suffix, and is told by the build identifier
// its files carry, whatever lock stands beside them.

using Place = FilePlace;
using Places = PerDatabaseFile<Place>;
constexpr Places kAllInPlace = [] {
    Places p{};
    p.fill(kInPlace);
    return p;
}();

struct FileState {
    bool present = false;   // something is at the name
    bool database = false;  // it opens as an SQLite database
    QString buildId;        // empty: none (also of a file cut short as it was written)
    bool finished = false;  // marked by a build that finished
    int applicationId = 0;  // the application id of its header (kVelmoApplicationId: velmo's; 0: none)
    bool empty = false;     // a file of no bytes (what a build's file is before its first write)
    QString damage;         // why its header shows it is no whole SQLite database (databaseFileDamage)
    QString unreadable;     // why SQLite does not read it as a database, where its header passes
};

// The build identifier of a file cut short as it was written (a build
// killed in a transaction leaves its header ahead of its last pages): it is
// the first thing a build writes, and a reader that lets the header's page
// count pass (writable_schema, which writes nothing) reads it.
QString cutFileBuildId(const QString& path) {
    const QString name = "velmo_cut_" + QUuid::createUuid().toString(QUuid::Id128);
    QString id;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(QFileInfo(path).absoluteFilePath());
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("PRAGMA writable_schema = ON") && schemaView(db).isEmpty()) id = readBuildId(db);
            q = QSqlQuery();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return id;
}

// `present`: something is at the name (a dangling link too).  `asItStands`:
// read as the file stands on the disk, a journal beside it passed over (what
// marks it carries where another program's unfinished change keeps SQLite
// from reading it).
FileState readFileState(const QString& path, bool present, bool asItStands = false) {
    FileState state;
    state.present = present;
    const QFileInfo info(path);
    state.empty = info.isFile() && info.size() == 0;
    // An empty file (what any SQLite client leaves when it opens a name that
    // is not there), another kind of file or a cut one is no database.
    if (!info.isFile()) return state;
    state.damage = databaseFileDamage(path);
    if (!state.damage.isEmpty()) {
        if (state.damage.startsWith("it is truncated") && !info.isSymLink()) state.buildId = cutFileBuildId(path);
        return state;
    }
    const QString name = "velmo_buildid_" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        if (asItStands ? openAsItStands(db, path, &state.unreadable) : openForReading(db, path, &state.unreadable)) {
            state.database = true;
            QSqlQuery q(db);
            // All in one statement where the file has the table.
            if (q.exec("SELECT (SELECT id FROM build), (SELECT user_version FROM pragma_user_version), "
                       "(SELECT application_id FROM pragma_application_id)") &&
                q.next()) {
                state.buildId = q.value(0).toString();
                state.finished = q.value(1).toInt() == kFinishedBuild;
                state.applicationId = q.value(2).toInt();
            } else {
                state.buildId = readBuildId(db);
                state.finished = q.exec("PRAGMA user_version") && q.next() && q.value(0).toInt() == kFinishedBuild;
                if (q.exec("PRAGMA application_id") && q.next()) state.applicationId = q.value(0).toInt();
            }
            q = QSqlQuery();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

// The state of each file at each place.
struct FileStates {
    QString basePath;
    QString lockPath;
    PerDatabaseFile<std::array<FileState, kPlaces>> file;
    bool any(Place place) const {
        for (const auto& f : file)
            if (f[place].present) return true;
        return false;
    }
    QString path(DatabaseFile i, Place place) const { return placePath(basePath, i, place); }
};

// Every file the names found at the three places, whoever made it; `places`
// limits the reading to those (the files in place alone are read first
// where that settles the question).
FileStates readStates(const DatabaseNames& names, std::initializer_list<Place> places = {kInPlace, kReplaced, kPart}) {
    FileStates s;
    s.basePath = names.basePath;
    s.lockPath = names.lockPath;
    for (const DatabaseFile i : kEachDatabaseFile)
        for (const Place place : places)
            if (names.file[i][place]) s.file[i][place] = readFileState(names.path(i, place), true);
    return s;
}

// Four databases of one build; files without an identifier make a set only
// where `unnamed` allows it (the databases of velmos that wrote none).
bool whole(const FileStates& s, const Places& places, bool unnamed) {
    const FileState& first = s.file[kMainFile][places[kMainFile]];
    for (const DatabaseFile i : kEachDatabaseFile) {
        const FileState& f = s.file[i][places[i]];
        if (!f.database || f.buildId != first.buildId) return false;
    }
    return unnamed || !first.buildId.isEmpty();
}

// Each suffix at `preferred` where a file is there, else in place.
Places placesPreferring(const FileStates& s, Place preferred) {
    Places p;
    for (const DatabaseFile i : kEachDatabaseFile) p[i] = s.file[i][preferred].present ? preferred : kInPlace;
    return p;
}

struct Candidate {
    bool valid = false;
    Places places = kAllInPlace;
    QString id;
};

// The files of a build: a set when all carry the mark of a finished build,
// or when the commit (which starts after the files are on the disk) had
// moved one of them in.  A build cut short while it wrote its rows left
// files of one identifier too, so the identifier alone says nothing.
Candidate newSet(const FileStates& s) {
    Candidate c;
    if (!s.any(kPart)) return c;
    c.places = placesPreferring(s, kPart);
    bool finished = true, movedIn = false;
    for (const DatabaseFile i : kEachDatabaseFile) {
        finished = finished && s.file[i][c.places[i]].finished;
        movedIn = movedIn || c.places[i] == kInPlace;
    }
    c.valid = (finished || movedIn) && whole(s, c.places, false);
    c.id = s.file[kMainFile][c.places[kMainFile]].buildId;
    return c;
}

// The files a commit moved aside (and those it had not moved yet).  Files
// without an identifier count only where the ended build's lock says it
// replaced such a set.
Candidate oldSet(const FileStates& s, const BuildLock* ended) {
    Candidate c;
    if (!s.any(kReplaced)) return c;
    c.places = placesPreferring(s, kReplaced);
    c.valid = whole(s, c.places, ended && ended->replaces && ended->replacedId.isEmpty());
    c.id = s.file[kMainFile][c.places[kMainFile]].buildId;
    return c;
}

// A file of the ended build, as its lock names them: a temporary file of
// its identifier (or still empty), a file of the set it replaced moved
// aside.  Only these are ever removed.
bool namedByLock(const FileState& f, Place place, const BuildLock* ended) {
    if (!ended || !f.present) return false;
    // The build's own temporary file, also one cut short as it was written.
    if (place == kPart) return !ended->buildId.isEmpty() && (f.empty || f.buildId == ended->buildId);
    if (place == kReplaced) return ended->replaces && f.database && f.buildId == ended->replacedId;
    return false;
}

QString fileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& p : paths) names << QFileInfo(p).fileName();
    return names.join(", ");
}

QStringList setPaths(const FileStates& s, const Places& places) {
    QStringList paths;
    for (const DatabaseFile i : kEachDatabaseFile) paths << s.path(i, places[i]);
    return paths;
}

QString setText(const FileStates& s, const Candidate& c) {
    return QStringLiteral("%1 (build %2)").arg(fileNames(setPaths(s, c.places)), c.id.isEmpty() ? "unnamed" : c.id);
}

// What recovery is to do with the files, worked out from the states of the files.
struct Plan {
    std::optional<Places> keep;  // the set that stands in place after it
    QStringList removals;        // files of the ended build that go
    QStringList kept;            // files of a whole set left aside
    QString keptWhat;            // what they are
    bool blocked = false;        // nothing is touched (blockedWhy says why)
    QString blockedWhy;
    bool settled = true;         // nothing that the lock names is left: the lock may go
    bool renames() const {
        return keep && std::any_of(keep->begin(), keep->end(), [](Place p) { return p != kInPlace; });
    }
    bool acts() const { return !blocked && (renames() || !removals.isEmpty()); }
};

Plan plan(const FileStates& s, const BuildLock* ended) {
    Plan p;
    // Files in place without an identifier are a database (one of a velmo
    // that wrote none) unless the lock of the build says it replaced a
    // set that has one: they are then another client's.
    const bool unnamedInPlace = !ended || (ended->replaces && ended->replacedId.isEmpty());
    const bool inPlaceWhole = whole(s, kAllInPlace, unnamedInPlace);
    const QString inPlaceId = s.file[kMainFile][kInPlace].buildId;
    const Candidate fresh = newSet(s), old = oldSet(s, ended);
    QStringList lockFiles;  // the ended build's files that are there
    for (const DatabaseFile i : kEachDatabaseFile)
        for (const Place place : {kPart, kReplaced})
            if (namedByLock(s.file[i][place], place, ended)) lockFiles << s.path(i, place);

    if (inPlaceWhole) {
        const bool replacesIt = ended && ended->replaces && inPlaceId == ended->replacedId;
        const bool builtIt = ended && !ended->buildId.isEmpty() && inPlaceId == ended->buildId;
        if (!replacesIt && !builtIt && !lockFiles.isEmpty()) {
            // Leftovers of a build whose lock does not name the database in
            // place (copied here from another folder, or this database was
            // put here since): they never replace it.
            p.blocked = true;
            p.settled = false;
            p.blockedWhy = QStringLiteral("the lock %1 and the files %2 of an ended build are left as they are: the "
                                          "lock does not name the database in place at %3 (build %4) as the one "
                                          "it replaces; they were copied from elsewhere, or that database came "
                                          "here since. Remove them if they are not needed")
                               .arg(s.lockPath, fileNames(lockFiles), s.basePath,
                                    inPlaceId.isEmpty() ? QStringLiteral("unnamed") : inPlaceId);
            return p;
        }
        // The commit of the lock's build, cut short before its first rename.
        p.keep = fresh.valid && replacesIt && fresh.id == ended->buildId ? fresh.places : kAllInPlace;
    } else if (fresh.valid) {
        p.keep = fresh.places;
    } else if (old.valid) {
        p.keep = old.places;
    } else {
        const bool movedAside = std::any_of(lockFiles.begin(), lockFiles.end(),
                                            [](const QString& f) { return f.endsWith(".replaced"); });
        if (movedAside) {
            // Putting any set together could only make things worse.
            p.blocked = true;
            p.settled = false;
            p.blockedWhy = QStringLiteral("neither the files of %1 nor the ones moved aside (.replaced) or being "
                                          "built (.part) make a whole database; they are left as they are")
                               .arg(s.basePath);
            return p;
        }
    }
    // A file in place gives way only to one of the set put in place.  Without
    // a lock to say what the commit was doing, only to a file of no bytes
    // (what another SQLite client leaves at a name that is not there) or one
    // of the sets in play.
    if (p.keep && !ended) {
        for (const DatabaseFile i : kEachDatabaseFile) {
            const FileState& there = s.file[i][kInPlace];
            if ((*p.keep)[i] == kInPlace || !there.present || there.empty) continue;
            if (there.database && !there.buildId.isEmpty() && (there.buildId == fresh.id || there.buildId == old.id))
                continue;
            p.blocked = true;
            p.blockedWhy = QStringLiteral("the whole database %1 stands aside, but putting it in place would "
                                          "replace %2, which is no file of a set of velmo's; they are left as they "
                                          "are")
                               .arg(fileNames(setPaths(s, *p.keep)), s.path(i, kInPlace));
            p.keep.reset();
            return p;
        }
    }
    const QStringList keepPaths = p.keep ? setPaths(s, *p.keep) : QStringList();
    for (const QString& f : lockFiles)
        if (!keepPaths.contains(f)) p.removals << f;
    // The files aside of the other sets stay: velmo cannot show that it may
    // remove them.  A set whose files in place the set put in place replaces
    // no longer stands whole, and is named so.
    QStringList what;
    for (const Candidate* c : {&fresh, &old}) {
        if (!c->valid || (p.keep && *p.keep == c->places)) continue;
        QStringList aside;
        int replaced = 0;
        for (const DatabaseFile i : kEachDatabaseFile) {
            if (c->places[i] != kInPlace && !p.removals.contains(s.path(i, c->places[i])))
                aside << s.path(i, c->places[i]);
            else if (c->places[i] == kInPlace && p.keep && (*p.keep)[i] != kInPlace)
                ++replaced;
        }
        if (aside.isEmpty()) continue;
        p.kept << aside;
        const QString id = c->id.isEmpty() ? QStringLiteral("unnamed") : c->id;
        const QString it = textutil::agreeing(aside.size(), "it", "them");
        what << (replaced == 0
                     ? QStringLiteral("a whole database, build %1, that no lock of an ended build names; remove %2 "
                                      "once it is not needed")
                           .arg(id, it)
                     : QStringLiteral("%1 of the four files of build %2, whose other %3 the database put in place "
                                      "replaced: that set no longer stands whole, and no lock of an ended build "
                                      "names it; remove %4 once it is not needed")
                           .arg(textutil::agreeing(aside.size(), QStringLiteral("one"), QString::number(aside.size())),
                                id,
                                textutil::agreeing(replaced, QStringLiteral("file"),
                                                   QString::number(replaced) + " files"),
                                it));
    }
    p.keptWhat = what.join("; ");
    return p;
}

// Carries out a plan (the caller holds the base path's lock).
Recovery carryOut(const FileStates& s, const Plan& p) {
    Recovery r;
    r.settled = p.settled;
    r.kept = p.kept;
    r.keptWhat = p.keptWhat;
    auto note = [&](const QString& why) {
        qCWarning(lcDatabaseFiles).noquote() << "Database files:" << why;
        if (r.error.isEmpty()) r.error = why;
        r.ok = false;
    };
    if (p.blocked) {
        qCWarning(lcDatabaseFiles).noquote() << "Database files:" << p.blockedWhy;
        return r;
    }
    if (p.renames()) {
        const Places& keep = *p.keep;
        for (const DatabaseFile i : kEachDatabaseFile) {
            if (keep[i] == kInPlace) continue;
            // The rename replaces whatever is in place in one step.
            QString why;
            const QString from = s.path(i, keep[i]);
            if (renameDatabaseFile(from, s.path(i, kInPlace), &why))
                r.putInPlace << from;
            else
                note(why);
        }
        // The set in place is on the disk before the others go.
        if (const QString why = syncFolderOf(s.path(kMainFile, kInPlace)); !why.isEmpty())
            qCWarning(lcDatabaseFiles).noquote() << "Database files: cannot sync the folder of" << s.basePath << why;
        if (!r.ok) {
            r.settled = false;
            return r;
        }
    }
    for (const QString& path : p.removals) {
        QString why;
        if (removeDatabaseFile(path, &why))
            r.removed << path;
        else
            note(why);
    }
    if (!r.ok) r.settled = false;
    return r;
}

// The newest whole set of the files, in the order recovery puts one in
// place, or nothing.
std::optional<Places> newestWholeSet(const FileStates& s) {
    if (whole(s, kAllInPlace, true)) return kAllInPlace;
    if (const Candidate c = newSet(s); c.valid) return c.places;
    if (const Candidate c = oldSet(s, nullptr); c.valid) return c.places;
    return std::nullopt;
}

// Whole sets that stand aside, newest first, each as "names (build id)".
QStringList standingSets(const FileStates& s) {
    QStringList sets;
    for (const Candidate& c : {newSet(s), oldSet(s, nullptr)})
        if (c.valid && c.places != kAllInPlace) sets << setText(s, c);
    return sets;
}

// The one line that says what recovery did, and why.
QString recoveryReport(const QString& basePath, const BuildLock* ended, const Recovery& r) {
    const QString what = ended ? QStringLiteral("the build of %1 by process %2 has ended without clearing its files")
                                     .arg(basePath)
                                     .arg(ended->pid)
                               : QStringLiteral("%1 was left between two builds, with no lock beside its files")
                                     .arg(basePath);
    QStringList done;
    if (!r.putInPlace.isEmpty()) {
        const bool built = std::any_of(r.putInPlace.begin(), r.putInPlace.end(),
                                       [](const QString& p) { return p.endsWith(".part"); });
        done << QStringLiteral("put %1 in place (%2)")
                    .arg(built ? (ended ? QStringLiteral("its new database") : QStringLiteral("the newest whole database"))
                               : (ended ? QStringLiteral("the old database it was replacing")
                                        : QStringLiteral("the whole database")),
                         fileNames(r.putInPlace));
    }
    if (!r.removed.isEmpty())
        done << QStringLiteral("removed %1 (%2)")
                    .arg(fileNames(r.removed),
                         r.putInPlace.isEmpty() && !r.removed.filter(".part").isEmpty()
                             ? QStringLiteral("its unfinished files and its lock")
                             : QStringLiteral("what it no longer needs"));
    if (!r.kept.isEmpty()) done << QStringLiteral("kept %1 aside (%2)").arg(fileNames(r.kept), r.keptWhat);
    return QStringLiteral("Database files: %1; %2.").arg(what, done.join("; "));
}

bool cannotWrite(int code) { return code == EACCES || code == EROFS || code == EPERM; }

}  // namespace

bool markBuildFinished(QSqlDatabase db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFinishedBuild));
}

Recovery restoreWholeSet(const DatabaseNames& names, const BuildLock* ended) {
    const FileStates s = readStates(names);
    return carryOut(s, plan(s, ended));
}

void reportRecovery(const QString& basePath, const BuildLock* ended, const Recovery& r) {
    // Files kept aside are named once: by the recovery that kept them, or
    // by the first opener that meets them.
    const QString stayAside =
        r.kept.isEmpty()
            ? QString()
            : QStringLiteral("Database files: %1 %2 aside at %3: %4.")
                  .arg(fileNames(r.kept), textutil::agreeing(r.kept.size(), "stays", "stay"), basePath, r.keptWhat);
    if (!r.removed.isEmpty() || !r.putInPlace.isEmpty()) {
        sayDatabaseFiles(recoveryReport(basePath, ended, r));
        if (!stayAside.isEmpty()) markDatabaseFilesSaid(stayAside);
    } else if (!stayAside.isEmpty()) {
        sayDatabaseFilesOnce(stayAside);
    }
}

namespace {

// Puts right what a build or a commit cut short left of the names.
void putRight(DatabaseNames& names) {
    const QString& basePath = names.basePath;
    if (!names.lockCopies.isEmpty()) names.lock = clearLockCopies(basePath, names.lockPath, names.lockCopies);
    const QString& lockPath = names.lockPath;
    const bool locked = names.lock;
    // Nothing but copies of a lock was there.
    if (!locked && !names.anyAside()) return;
    std::optional<BuildLock> recorded;
    if (locked) {
        recorded = parseBuildLock(readBuildLockFile(lockPath));
        if (!recorded) return;  // no lock of velmo's: the user decides (a build names it)
        const LockVerdict verdict = judgeBuildLock(*recorded);
        if (verdict.standing == LockVerdict::Live) return;
        if (verdict.standing == LockVerdict::Unproven) {
            QString line = unprovenLockNotice(lockPath, *recorded, verdict.why);
            const FileStates s = readStates(names);
            if (const auto read = newestWholeSet(s); read && *read != kAllInPlace)
                line += QStringLiteral(" Until then velmo reads %1 where they stand.").arg(fileNames(setPaths(s, *read)));
            sayDatabaseFilesOnce(line);
            return;
        }
    }
    // The lock of an ended build, or none: first see whether there is
    // anything to do, without taking a lock.
    const FileStates first = readStates(names);
    const Plan looked = plan(first, recorded ? &*recorded : nullptr);
    if (!looked.acts() && !(recorded && looked.settled)) {
        if (looked.blocked)
            sayDatabaseFilesOnce("Database files: " + looked.blockedWhy + ".");
        else if (!looked.kept.isEmpty()) {
            Recovery nothingDone;
            nothingDone.kept = looked.kept;
            nothingDone.keptWhat = looked.keptWhat;
            reportRecovery(basePath, nullptr, nothingDone);
        }
        return;
    }
    DatabaseLock lock(basePath);
    const DatabaseLock::Outcome taken = lock.take(ownBuildLock({}));
    if (taken != DatabaseLock::Taken) {
        if (taken == DatabaseLock::Failed && cannotWrite(lock.errorCode())) {
            const QStringList sets = standingSets(first);
            const auto read = newestWholeSet(first);
            sayDatabaseFilesOnce(
                QStringLiteral("Database files: putting the newest whole set of %1 in place needs write access to "
                               "%2 (%3)%4.")
                    .arg(basePath, QFileInfo(basePath).absolutePath(),
                         QString::fromLocal8Bit(std::strerror(lock.errorCode())),
                         sets.isEmpty() ? QString()
                                        : QStringLiteral("; the whole sets that stand there are %1; until then velmo "
                                                         "reads %2 where they stand")
                                              .arg(sets.join(" and "),
                                                   read ? fileNames(setPaths(first, *read)) : sets.first())));
        } else if (!lock.error().isEmpty()) {
            qCInfo(lcDatabaseFiles).noquote() << "Database files:" << lock.error();
        }
        return;
    }
    // What the lock said when it was taken over; none when it went
    // meanwhile (another opener put the files right) or there was none.
    const std::optional<BuildLock> ended = lock.previous();
    if (recorded && !ended) {
        lock.release();
        return;
    }
    // Another opener may have put the files right meanwhile.
    names.lookAgain();
    const FileStates s = readStates(names);
    Recovery r = carryOut(s, plan(s, ended ? &*ended : nullptr));
    if (!r.ok)
        qCWarning(lcDatabaseFiles).noquote() << "Database files: the database" << basePath
                                             << "could not be restored:" << r.error;
    if (!ended || (r.ok && r.settled)) {
        lock.release();
        if (ended) r.removed << lock.path();
        reportRecovery(basePath, ended ? &*ended : nullptr, r);
        return;
    }
    reportRecovery(basePath, &*ended, r);
    // What is left still needs the ended build's word: its lock stays.
    BuildLock keep = *ended;
    keep.ended = true;
    lock.rewrite(keep);
    lock.leave();
}

}  // namespace

void recoverDatabaseFiles(const QString& basePath) {
    if (basePath.isEmpty()) return;
    DatabaseNames names = databaseNames(basePath);
    // Nothing of a build or a commit cut short is there.
    if (names.cutShort()) putRight(names);
}

QStringList databaseFilesToRead(const QString& basePath) { return databaseFilesToRead(databaseNames(basePath)); }

QStringList databaseFilesToRead(const DatabaseNames& names) {
    const QStringList inPlace = names.inPlace();
    if (!names.anyAside() || whole(readStates(names, {kInPlace}), kAllInPlace, true)) return inPlace;
    const FileStates s = readStates(names);
    const std::optional<Places> read = newestWholeSet(s);
    return read ? setPaths(s, *read) : inPlace;
}

namespace {

// ---------------------------------------------------------------- WHAT THE FILES CARRY
//
// One judgement of the files at a database's four names, for every road
// that asks: a build that would replace them, Remove Database that would
// delete them, and a reader that would open them.

struct JudgedSet {
    PerDatabaseFile<QString> path;
    PerDatabaseFile<bool> present{};
    PerDatabaseFile<FileState> state;
    PerDatabaseFile<QString> notBuilt;  // what shows it is no file of velmo's; empty: velmo built it
};

// Why the file at `path` is no file of velmo's by its kind and its header
// alone; empty where what it carries may show it is.  `changeBeside`: a
// journal of another program stands beside it.
QString kindFault(const QString& path, bool changeBeside, FileState& state) {
    const QFileInfo info(path);
    if (info.isSymLink()) return QStringLiteral("it is a symbolic link");
    if (info.isDir()) return QStringLiteral("it is a folder");
    if (!info.isFile()) return QStringLiteral("it is not a regular file");
    state = readFileState(path, true);
    // A file of velmo's beside another program's unfinished change is still
    // velmo's (the build is refused over the change itself).
    if (!state.database && state.damage.isEmpty() && changeBeside) state = readFileState(path, true, true);
    if (!state.damage.isEmpty()) return state.damage;
    if (!state.database) return QStringLiteral("SQLite cannot read it: %1").arg(state.unreadable);
    if (state.buildId.isEmpty()) return QStringLiteral("it carries no build identifier of velmo's");
    if (state.applicationId != 0 && state.applicationId != kVelmoApplicationId)
        return QStringLiteral("its header carries the application id %1, which is not velmo's")
            .arg(state.applicationId);
    return {};
}

// A file carrying velmo's application id is velmo's by itself.  One that
// carries no application id stands for a build of a velmo that wrote none,
// or for a file of velmo's dumped and read back by another program (which
// keeps the rows and drops the header's fields): it is velmo's when another
// file at the four names carries its build identifier, and a file of that
// identifier carries velmo's application id or the mark of a finished build.
JudgedSet judgeSet(const PerDatabaseFile<QString>& paths, const PerDatabaseFile<bool>& present,
                   const PerDatabaseFile<bool>& changeBeside) {
    JudgedSet j;
    j.path = paths;
    j.present = present;
    for (const DatabaseFile i : kEachDatabaseFile)
        if (present[i]) j.notBuilt[i] = kindFault(paths[i], changeBeside[i], j.state[i]);
    const PerDatabaseFile<QString> kind = j.notBuilt;
    for (const DatabaseFile i : kEachDatabaseFile) {
        const FileState& f = j.state[i];
        if (!present[i] || !kind[i].isEmpty() || f.applicationId == kVelmoApplicationId) continue;
        QStringList sharing;
        bool marked = f.finished;
        for (const DatabaseFile k : kEachDatabaseFile) {
            if (k == i || !present[k] || !kind[k].isEmpty() || j.state[k].buildId != f.buildId) continue;
            sharing << QFileInfo(paths[k]).fileName();
            marked = marked || j.state[k].finished || j.state[k].applicationId == kVelmoApplicationId;
        }
        if (sharing.isEmpty())
            j.notBuilt[i] = QStringLiteral("it carries no application id, and no other of the four files carries its "
                                           "build identifier %1")
                                .arg(f.buildId);
        else if (!marked)
            j.notBuilt[i] = QStringLiteral("it carries no application id, and neither it nor %1 of its build "
                                           "identifier %2 carries velmo's application id or the mark of a finished "
                                           "build")
                                .arg(sharing.join(", "), f.buildId);
    }
    return j;
}

JudgedSet judgeInPlace(const DatabaseNames& names) {
    PerDatabaseFile<QString> paths;
    PerDatabaseFile<bool> present{}, changeBeside{};
    for (const DatabaseFile i : kEachDatabaseFile) {
        paths[i] = names.path(i, kInPlace);
        present[i] = names.file[i][kInPlace];
        changeBeside[i] = names.journal[i] || names.wal[i];
    }
    return judgeSet(paths, present, changeBeside);
}

QList<FileNotBuilt> notBuiltOf(const JudgedSet& j) {
    QList<FileNotBuilt> files;
    for (const DatabaseFile i : kEachDatabaseFile)
        if (j.present[i] && !j.notBuilt[i].isEmpty()) files.push_back({j.path[i], j.notBuilt[i]});
    return files;
}

// Why the four files a reader opens are no whole database of velmo's.
struct ReadFault {
    enum Kind { None, Missing, Damaged, Unreadable, OtherBuilds } kind = None;
    QStringList files;  // Missing: the files missing; OtherBuilds: the files not of the main file's build
    QString file;       // Damaged, Unreadable: the file; OtherBuilds: the main file
    QString why;        // Damaged, Unreadable: SQLite's or the header's reason
};

ReadFault readFault(const QStringList& files) {
    ReadFault fault;
    for (const QString& f : files)
        if (!QFileInfo(f).isFile()) fault.files << f;
    if (!fault.files.isEmpty()) {
        fault.kind = ReadFault::Missing;
        return fault;
    }
    QString mainId;
    for (const DatabaseFile i : kEachDatabaseFile) {
        const FileState f = readFileState(files[i], true);
        if (!f.damage.isEmpty() || !f.database) {
            fault.kind = f.damage.isEmpty() ? ReadFault::Unreadable : ReadFault::Damaged;
            fault.file = files[i];
            fault.why = f.damage.isEmpty() ? f.unreadable : f.damage;
            return fault;
        }
        // A database built before files carried an identifier is read when
        // none of them has one.
        if (i == kMainFile) mainId = f.buildId;
        else if (f.buildId != mainId) fault.files << files[i];
    }
    if (!fault.files.isEmpty()) {
        fault.kind = ReadFault::OtherBuilds;
        fault.file = files[kMainFile];
    }
    return fault;
}

// "x does not belong to y", "x, z do not belong to y".
QString otherBuildsText(const ReadFault& fault) {
    return QStringLiteral("%1 %2 not belong to %3")
        .arg(fault.files.join(", "), textutil::agreeing(fault.files.size(), "does", "do"), fault.file);
}

// What a reader advises for a database it cannot read for a fault of the
// file `faulty` (empty: of none alone): the build that puts it right, or,
// where that build would stop at files velmo did not build, to move those
// away first.
QString rebuildAdvice(const QString& basePath, const QString& faulty = {}) {
    const QList<FileNotBuilt> notBuilt = filesVelmoDidNotBuild(basePath);
    if (notBuilt.isEmpty()) return QStringLiteral("Build the database again.");
    const auto moveAway = QStringLiteral("a build replaces only the files of a database velmo built: move %1 away, "
                                         "then build the database again.");
    if (notBuilt.size() == 1 && !faulty.isEmpty() &&
        QFileInfo(notBuilt[0].path).absoluteFilePath() == QFileInfo(faulty).absoluteFilePath())
        return QStringLiteral("velmo cannot show that it built that file, and ") + moveAway.arg("it");
    QStringList named;
    for (const FileNotBuilt& f : notBuilt) named << QStringLiteral("%1 (%2)").arg(QFileInfo(f.path).fileName(), f.why);
    return QStringLiteral("velmo did not build %1, and ").arg(named.join("; ")) +
           moveAway.arg(textutil::agreeing(notBuilt.size(), "it", "them"));
}

}  // namespace

QString databaseSetFault(const QString& basePath) {
    const ReadFault fault = readFault(databaseFilesToRead(basePath));
    switch (fault.kind) {
        case ReadFault::None: return {};
        case ReadFault::Missing: {
            QStringList names;
            for (const QString& f : fault.files) names << QFileInfo(f).fileName();
            return QStringLiteral("it is no whole database of velmo's: %1 %2 missing")
                .arg(names.join(", "), textutil::agreeing(names.size(), "is", "are"));
        }
        case ReadFault::Damaged:
            return QStringLiteral("it is no whole database of velmo's: %1 is damaged: %2")
                .arg(QFileInfo(fault.file).fileName(), fault.why);
        case ReadFault::Unreadable:
            // Why SQLite cannot read it (a journal beside it, say).
            return fault.why.startsWith(fault.file + " ") ? fault.why
                                                          : QStringLiteral("%1 cannot be read: %2").arg(fault.file, fault.why);
        case ReadFault::OtherBuilds:
            return QStringLiteral("its files come from different builds: %1").arg(otherBuildsText(fault));
    }
    return {};
}

QString databaseReadRefusal(const QString& basePath, const QStringList& files) {
    const ReadFault fault = readFault(files);
    switch (fault.kind) {
        case ReadFault::None: return {};
        case ReadFault::Missing:
            return QStringLiteral("The database %1 is incomplete; missing: %2. %3")
                .arg(basePath, fault.files.join(", "), rebuildAdvice(basePath));
        case ReadFault::Damaged:
            return QStringLiteral("The database file %1 is damaged: %2. %3")
                .arg(fault.file, fault.why, rebuildAdvice(basePath, fault.file));
        case ReadFault::Unreadable:
            // A journal that keeps the file from being read is no damage of
            // the file: its reason says what to do.
            return fault.why.startsWith(fault.file + " ")
                       ? QStringLiteral("The database file %1.").arg(fault.why)
                       : QStringLiteral("The database file %1 is damaged: %2. %3")
                             .arg(fault.file, fault.why, rebuildAdvice(basePath, fault.file));
        case ReadFault::OtherBuilds:
            return QStringLiteral("The files of the database %1 come from different builds: %2. %3")
                .arg(basePath, otherBuildsText(fault), rebuildAdvice(basePath));
    }
    return {};
}

QList<FileNotBuilt> filesVelmoDidNotBuild(const DatabaseNames& names) { return notBuiltOf(judgeInPlace(names)); }

QList<FileNotBuilt> filesVelmoDidNotBuild(const QString& basePath) { return filesVelmoDidNotBuild(databaseNames(basePath)); }

QString buildRefusalForFilesNotBuilt(const QList<FileNotBuilt>& files) {
    QStringList named;
    for (const FileNotBuilt& f : files) named << QStringLiteral("%1 (%2)").arg(f.path, f.why);
    const qsizetype n = files.size();
    return QStringLiteral("%1 %2 not %3 velmo built, and velmo replaces only the files of a database it built: the "
                          "build writes nothing there; move %4 away or build under another name")
        .arg(named.join("; "), textutil::agreeing(n, "is", "are"),
             textutil::agreeing(n, "a file of a database", "files of a database"), textutil::agreeing(n, "it", "them"));
}

QString buildRefusalForFilesInTheWay(const DatabaseNames& names) {
    const QStringList inTheWay = names.filesInTheWayOfABuild();
    const FileStates s = readStates(names);
    QStringList ofSets, strangers;
    QStringList ids;
    for (const Candidate& c : {newSet(s), oldSet(s, nullptr)}) {
        if (!c.valid) continue;
        bool any = false;
        for (const QString& f : setPaths(s, c.places))
            if (inTheWay.contains(f)) ofSets << f, any = true;
        if (any) ids << c.id;
    }
    // Files moved aside that are of velmo's form (a database carrying a
    // build identifier) and make no whole set with the others: what is left
    // of a set of which files were replaced or removed.
    QStringList pieces, pieceIds;
    for (const DatabaseFile i : kEachDatabaseFile) {
        const FileState& f = s.file[i][kReplaced];
        const QString path = s.path(i, kReplaced);
        if (!inTheWay.contains(path) || ofSets.contains(path) || !f.database || f.buildId.isEmpty()) continue;
        pieces << path;
        if (!pieceIds.contains(f.buildId)) pieceIds << f.buildId;
    }
    for (const QString& f : inTheWay)
        if (!ofSets.contains(f) && !pieces.contains(f)) strangers << f;
    // "x is in the way of the build ... it", "x, y are ... them".
    const auto inTheWayOf = [](const QStringList& files) {
        return QStringLiteral("%1 %2 in the way of the build")
            .arg(files.join(", "), textutil::agreeing(files.size(), "is", "are"));
    };
    const auto itOrThem = [](const QStringList& files) {
        return QString(textutil::agreeing(files.size(), "it", "them"));
    };
    const auto removeOrMove = [&itOrThem](const QStringList& files) {
        return QStringLiteral("remove %1 if that database is not needed, or move %1 away, and build again")
            .arg(itOrThem(files));
    };
    QStringList parts;
    if (!strangers.isEmpty())
        parts << QStringLiteral("%1, and velmo cannot show that it made %2; move %2 away or build under another name")
                     .arg(inTheWayOf(strangers), itOrThem(strangers));
    if (!ofSets.isEmpty())
        parts << QStringLiteral("%1: %2 a whole database (build %3) that velmo keeps aside, as no lock of "
                                "an ended build names %4; %5")
                     .arg(inTheWayOf(ofSets), textutil::agreeing(ofSets.size(), "it is", "they hold"), ids.join(", "),
                          itOrThem(ofSets), removeOrMove(ofSets));
    if (!pieces.isEmpty())
        parts << QStringLiteral("%1: %2 of the four files of build %3, a set that no longer stands whole, "
                                "and no lock of an ended build names %4; %5")
                     .arg(inTheWayOf(pieces),
                          textutil::agreeing(pieces.size(), QStringLiteral("it is one"),
                                             QStringLiteral("they are %1").arg(pieces.size())),
                          pieceIds.join(", "), itOrThem(pieces), removeOrMove(pieces));
    return parts.join("; ");
}

BuildSite prepareBuildSite(DatabaseNames& names, std::optional<BuildLock> ended) {
    BuildSite site;
    // What stands since the lock was taken.
    names.lookAgain();
    // A build or a commit cut short with no lock left beside its files is
    // put right as one whose lock was taken over, by the build identifiers
    // its files carry.
    if (ended || !names.filesInTheWayOfABuild().isEmpty()) {
        const Recovery r = restoreWholeSet(names, ended ? &*ended : nullptr);
        reportRecovery(names.basePath, ended ? &*ended : nullptr, r);
        site.ended = ended;
        if (!r.ok) {
            site.refusal = r.error;
            return site;
        }
        if (r.settled) site.ended.reset();
        names.lookAgain();
    }
    // A build writes only at names where nothing else is: a file there that
    // no ended build of velmo's names (a download, a user's own file, a whole
    // database kept aside) is left alone, and the build refused.
    if (!names.filesInTheWayOfABuild().isEmpty()) {
        site.refusal = buildRefusalForFilesInTheWay(names);
        return site;
    }
    // The files in place are replaced only when velmo can show it built
    // them: another program's file at one of the names stays as it is.
    if (const QList<FileNotBuilt> foreign = filesVelmoDidNotBuild(names); !foreign.isEmpty()) {
        site.refusal = buildRefusalForFilesNotBuilt(foreign);
        return site;
    }
    // A change another program left unfinished beside a file of the set in
    // place would go into the new file put at its name (SQLite plays a
    // journal back into whatever file has the name): the build does not
    // start, and the journal is left for that program or the user.
    QStringList unfinished, commands;
    for (const DatabaseFile file : kEachDatabaseFile) {
        if (!names.journal[file] && !names.wal[file]) continue;
        const QString path = names.path(file, kInPlace);
        if (const QString why = unfinishedChangeBeside(path); !why.isEmpty()) {
            unfinished << QStringLiteral("%1 is not replaced: %2").arg(path, why);
            commands << changeEndingCommand(path);
        }
    }
    if (!unfinished.isEmpty()) {
        site.refusal = unfinished.join("; ") +
                       QStringLiteral(". SQLite would write what it holds into the new file put in its place, so "
                                      "velmo builds nothing there, and neither plays the change back nor removes it. "
                                      "Let the sqlite3 program finish or undo the change, by a read of the file (%1), "
                                      "then build again")
                           .arg(commands.join("; "));
        return site;
    }
    const FileState inPlace = readFileState(names.path(kMainFile, kInPlace), names.file[kMainFile][kInPlace]);
    site.replaces = inPlace.database;
    site.replacedId = inPlace.buildId;
    return site;
}
