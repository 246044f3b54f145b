// VelmoDbManager: opening and closing the four database files, and the
// start and end every search shares.  The other jobs of the class lie in
// dbcards.cpp, dbrestraints.cpp, dbplans.cpp and dbscoring.cpp.
#include "app/search/dbmanager.hpp"

#include "app/search/mappedreads.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
#include "app/search/searchlog.hpp"
#include "app/dbfiles/sqlitecheck.hpp"
#include "core/util/textedit.hpp"

#include <QFileInfo>
#include <QSqlQuery>

namespace {
// Up to 256 MiB of a file mapped.
QString mappedReads() { return QStringLiteral("PRAGMA mmap_size=268435456"); }
}  // namespace

VelmoDbManager::VelmoDbManager(const ObservedPeakSet& observed) : observed_(observed) {}

VelmoDbManager::~VelmoDbManager() { closeDatabases(); }

bool VelmoDbManager::openDatabases(const QString& basePath) {
    // Before the first file is mapped: a file shortened under a map never
    // ends the program.
    mappedreads::guardMaps();
    topLayout_ = TopLayout{};
    recoverDatabaseFiles(basePath);
    // The files in place, or the newest whole set where it stands when it
    // cannot be put in place: never "incomplete" while a whole set stands.
    const QStringList files = databaseFilesToRead(basePath);
    // Missing, damaged, or of different builds: refused in the words of the
    // database files, with the advice that works.
    if (const QString refusal = databaseReadRefusal(basePath, files); !refusal.isEmpty()) {
        reportDatabaseError(refusal);
        return false;
    }
    if (!openSqliteConnection(main_, files[kMainFile])) return false;
    // The card rows are read through this program's SQLite on the driver's
    // handle: refuse a driver with a library of its own.
    const QString mismatch = sqliteLibraryMismatch(linkedSqliteLibrary(), driverSqliteLibrary(main_));
    if (!mismatch.isEmpty()) {
        closeDatabases();
        reportDatabaseError(mismatch);
        return false;
    }
    if (!(openSqliteConnection(info_, files[kInfoFile]) && openSqliteConnection(stat_, files[kStatFile]) &&
          openSqliteConnection(search_, files[kSearchFile])))
        return false;
    // The strongest-line scan reads its (small) file through a memory map
    // instead of a read call per page; the file is only read.
    QSqlQuery(connectionDatabase(search_)).exec(mappedReads());
    return true;
}

void VelmoDbManager::closeDatabases() {
    wholeScanPlans_[0] = wholeScanPlans_[1] = WholeScanPlans{};
    topLayout_ = TopLayout{};
    idLookup_ = idIndexName_ = QString();
    closeSqliteConnection(main_);
    closeSqliteConnection(info_);
    closeSqliteConnection(stat_);
    closeSqliteConnection(search_);
}

bool VelmoDbManager::isOpen() const {
    return isSqliteConnectionOpen(main_) && isSqliteConnectionOpen(info_) &&
           isSqliteConnectionOpen(stat_) && isSqliteConnectionOpen(search_);
}

void VelmoDbManager::fail(const QString& what, const QString& driverText) {
    qCCritical(lcSearch).noquote() << what << driverText;
    if (queryError_.isEmpty()) queryError_ = what + " " + driverText;
}

void VelmoDbManager::startSearch() {
    cancel_ = false;
    queryError_.clear();
    times_ = {};
    QStringList files;
    for (const QString& connection : {main_, info_, stat_, search_})
        if (isSqliteConnectionOpen(connection)) files << connectionDatabase(connection).databaseName();
    searchFiles_.start(files);
}

void VelmoDbManager::endSearch(QList<CardType>& results, qsizetype kept) {
    const QString changed = searchFiles_.changed();
    if (changed.isEmpty() && !searchFiles_.readPastEnd()) return;
    // What was read of a file that changed meanwhile may come from either
    // file, or from neither: no card of it is shown.
    if (results.size() > kept) results.resize(kept);
    queryError_ = changed.isEmpty()
                      ? QStringLiteral("A database file could not be read whole while the search read it, "
                                       "so the search lists no cards.")
                      : QStringLiteral("The database file %1 changed while the search read it, so the search lists "
                                       "no cards. Search again once nothing is writing the file.")
                            .arg(changed);
    qCCritical(lcSearch).noquote() << "Search stopped:" << queryError_;
}
