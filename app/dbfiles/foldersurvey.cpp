#include "app/dbfiles/foldersurvey.hpp"

#include "app/dbfiles/buildlock.hpp"
#include "app/dbfiles/dbfiles.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------- LISTINGS

// How long before a listing the folder's last change must lie for the
// listing to be used again: more than the tick of any file system's clock
// (two seconds on FAT).
constexpr time_t kSettledSeconds = 3;

struct FolderStatus {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    bool operator==(const FolderStatus& o) const {
        return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::atomic<int> clockAhead{0};
std::atomic<int> openScopes{0};
std::atomic<int> listingsMade{0};

bool folderStatus(const QString& folder, FolderStatus* status) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    *status = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    return true;
}

// One folder as listed: every name in it, classed.
struct Listing {
    FolderStatus status;
    bool settled = false;                       // it may be used again while the status holds
    QSet<QString> names;                        // all of them
    QHash<QString, QList<std::pair<QString, bool>>> lockCopies;  // by the lock's name: the copy's, and taken
    QStringList baseNames;                      // of the databases: see databaseBasePaths
    QStringList subfolders;                     // the search for databases goes into
};

// What a lock, a main file being built or moved aside, and a main file end
// with: the names the search for databases takes a base from.
const QStringList& baseEndings() {
    static const QStringList e{databaseFileSuffix(kMainFile), databaseLockPath({}), placePath({}, kMainFile, kPart),
                               placePath({}, kMainFile, kReplaced)};
    return e;
}

// The base a file's name gives the search for databases, or an empty text.
QString baseName(const QString& name) {
    for (const QString& end : baseEndings())
        if (name.endsWith(end) && name.size() > end.size()) return name.chopped(end.size());
    // Any name after a lock's (a copy of it, or what looks like one).
    const QString lockDot = databaseLockPath({}) + ".";
    const qsizetype at = name.lastIndexOf(lockDot);
    return at > 0 ? name.left(at) : QString();
}

std::shared_ptr<const Listing> readFolder(const QString& folder, const FolderStatus& status) {
    auto listing = std::make_shared<Listing>();
    ++listingsMade;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += clockAhead;
    listing->status = status;
    listing->settled = status.changed.tv_sec + kSettledSeconds <= now.tv_sec;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString name = info.fileName();
        listing->names.insert(name);
        bool taken = false;
        if (const QString lock = lockOfCopy(name, &taken); !lock.isEmpty() && !info.isDir())
            listing->lockCopies[lock].append({name, taken});
        if (info.isHidden()) continue;
        if (info.isFile()) {
            if (const QString base = baseName(name); !base.isEmpty()) listing->baseNames << base;
        } else if (info.isDir() && !info.isSymLink()) {
            listing->subfolders << name;
        }
    }
    // The copies of a rewrite first, then those of a taking over, each in
    // the order of their names.
    for (auto& copies : listing->lockCopies)
        std::sort(copies.begin(), copies.end(),
                  [](const auto& a, const auto& b) { return a.second != b.second ? b.second : a.first < b.first; });
    return listing;
}

// The folder's listing: the one made before while the folder stands as it
// was then, else a new one.  Folders are told by their device and inode,
// however their path is written.
std::shared_ptr<const Listing> listing(const QString& folder) {
    static std::mutex guard;
    static QHash<QPair<quint64, quint64>, std::shared_ptr<const Listing>> listed;
    FolderStatus status;
    if (!folderStatus(folder, &status)) return std::make_shared<const Listing>();
    const QPair<quint64, quint64> key(quint64(status.device), quint64(status.inode));
    {
        const std::lock_guard<std::mutex> hold(guard);
        const auto found = listed.constFind(key);
        if (found != listed.cend() && ((*found)->settled || openScopes > 0) && (*found)->status == status)
            return *found;
    }
    std::shared_ptr<const Listing> fresh = readFolder(folder, status);
    const std::lock_guard<std::mutex> hold(guard);
    listed.insert(key, fresh);
    return fresh;
}

}  // namespace

void setSurveyClockAhead(int seconds) { clockAhead = seconds; }

int folderListingsMade() { return listingsMade; }

FolderSurveyScope::FolderSurveyScope() { ++openScopes; }

FolderSurveyScope::~FolderSurveyScope() { --openScopes; }

// ---------------------------------------------------------------- ONE DATABASE

QString DatabaseNames::path(DatabaseFile f, FilePlace place) const { return placePath(basePath, f, place); }

QStringList DatabaseNames::inPlace() const {
    QStringList paths;
    for (const DatabaseFile f : kEachDatabaseFile) paths << path(f, kInPlace);
    return paths;
}

bool DatabaseNames::anyAside() const {
    for (const auto& places : file)
        if (places[kPart] || places[kReplaced]) return true;
    return false;
}

QStringList DatabaseNames::buildLeftovers() const {
    QStringList found;
    for (const DatabaseFile f : kEachDatabaseFile) {
        if (file[f][kPart]) found << path(f, kPart);
        if (partJournal[f]) found << path(f, kPart) + "-journal";
    }
    return found;
}

QStringList DatabaseNames::filesInTheWayOfABuild() const {
    QStringList found = buildLeftovers();
    for (const DatabaseFile f : kEachDatabaseFile)
        if (file[f][kReplaced]) found << path(f, kReplaced);
    return found;
}

namespace {

// Which of the names of the base `base` are there: `there` tells of one name
// (the base's name joined to what follows it).
template <class There>
void findNames(DatabaseNames& n, const QString& base, const There& there) {
    n.lock = there(databaseLockPath(base));
    for (const DatabaseFile f : kEachDatabaseFile) {
        for (int place = 0; place < kPlaces; ++place) n.file[f][place] = there(placePath(base, f, FilePlace(place)));
        n.partJournal[f] = there(placePath(base, f, kPart) + "-journal");
        n.journal[f] = there(placePath(base, f, kInPlace) + "-journal");
        n.wal[f] = there(placePath(base, f, kInPlace) + "-wal");
    }
}

}  // namespace

void DatabaseNames::lookAgain() { findNames(*this, basePath, pathPresent); }

DatabaseNames databaseNames(const QString& basePath) {
    DatabaseNames n;
    n.basePath = basePath;
    n.lockPath = databaseLockPath(basePath);
    const QFileInfo lockFile(n.lockPath);
    const std::shared_ptr<const Listing> l = listing(lockFile.path());
    if (const auto copies = l->lockCopies.constFind(lockFile.fileName()); copies != l->lockCopies.cend()) {
        const QDir lockFolder = lockFile.absoluteDir();
        for (const auto& [name, taken] : *copies) n.lockCopies.append({lockFolder.filePath(name), taken});
    }
    // The names in the folder, of the base's own name.
    const QString base = lockFile.fileName().chopped(databaseLockPath({}).size());
    findNames(n, base, [&](const QString& name) { return l->names.contains(name); });
    return n;
}

// ---------------------------------------------------------------- THE SEARCH

QStringList databaseBasePaths(const QString& folder) {
    QStringList bases;
    QStringList folders{folder};
    while (!folders.isEmpty()) {
        const QString here = folders.takeFirst();
        if (here.isEmpty()) continue;
        const QString prefix = here.endsWith('/') ? here : here + '/';
        const std::shared_ptr<const Listing> l = listing(here);
        for (const QString& name : l->baseNames) bases << prefix + name;
        for (const QString& sub : l->subfolders) folders << prefix + sub;
    }
    bases.removeDuplicates();
    bases.sort();  // a stable order, whatever the file system delivers
    return bases;
}
