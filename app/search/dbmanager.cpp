// VelmoDbManager: opening and closing the four database files, and the
// searches running through them.
#include "app/search/dbmanager.hpp"

#include "app/search/mapguard.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
#include "app/dbfiles/sqlitecheck.hpp"
#include "core/util/textedit.hpp"

#include <QFileInfo>
#include <QSqlQuery>

namespace {
// Up to 256 MiB of a file mapped.
QString mappedReads() { return QStringLiteral("PRAGMA mmap_size=268435456"); }
}  // namespace

VelmoDbManager::~VelmoDbManager() { closeDatabases(); }

bool VelmoDbManager::openDatabases(const QString& basePath) {
    // Before the first file is mapped: a file shortened under a map never
    // ends the program.
    mapguard::guardMaps();
    plans_.reset({}, {});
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
    plans_.reset(main_, search_);
    return true;
}

void VelmoDbManager::closeDatabases() {
    plans_.reset({}, {});
    closeSqliteConnection(main_);
    closeSqliteConnection(info_);
    closeSqliteConnection(stat_);
    closeSqliteConnection(search_);
}

bool VelmoDbManager::isOpen() const {
    return isSqliteConnectionOpen(main_) && isSqliteConnectionOpen(info_) &&
           isSqliteConnectionOpen(stat_) && isSqliteConnectionOpen(search_);
}

void VelmoDbManager::requestCancel() {
    cancelled_ = true;
    for (bool* cancel : running_) *cancel = true;
}

void VelmoDbManager::searchStarted(bool& cancel) {
    running_.push_back(&cancel);
    cancelled_ = false;
    queryError_.clear();
    times_ = {};
}

void VelmoDbManager::searchEnded(const bool& cancel, const QString& error, const SearchStepTimes& times) {
    searchGone(cancel);
    cancelled_ = cancel;
    queryError_ = error;
    times_ = times;
}
