/*
 * Keeps the list of databases and the index of the one in use, and moves the index and the
 * entries' marks together. New entries go through appendEntry, which reads their card count and
 * type from the files and saves; refreshing, renaming and removing save as well, while setInUse
 * changes only the list in memory. Removing an entry can also delete its files.
 */
#include "app/dbbuild/catalogue.hpp"

#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

// The first entry marked in use decides the index; with no mark it stays -1.
DatabaseCatalogue::DatabaseCatalogue(QList<DatabaseEntry> list) : list_(std::move(list)) {
    for (int i = 0; i < list_.size(); ++i) {
        if (list_[i].inUse) {
            inUse_ = i;
            break;
        }
    }
}

void DatabaseCatalogue::appendEntry(DatabaseEntry entry) {
    // Tested before the append: only the entry that starts an empty list is put in use, whatever
    // mark the caller set.
    entry.inUse = list_.isEmpty();
    entry.cardCount = readDatabaseCardCount(entry.basePath);
    entry.contentType = readDatabaseType(entry.basePath);
    list_.append(entry);
    if (entry.inUse) inUse_ = int(list_.size()) - 1;
    save();
}

QString DatabaseCatalogue::addDatabaseFile(const QString& sqFile, const QString& name) {
    if (!isMainFilePath(sqFile)) return QStringLiteral("%1 is not a Velmo database (.sq) file").arg(sqFile);
    // Recovery runs before the existence and companion checks, so that they judge the files as it
    // leaves them.
    recoverDatabaseFiles(basePathOfMainFile(sqFile));
    if (!QFileInfo::exists(sqFile)) return QStringLiteral("%1 does not exist").arg(sqFile);
    const QStringList missing = missingCompanionFiles(sqFile);
    if (!missing.isEmpty()) return "The following companion files are missing:\n" + missing.join('\n');
    if (name.trimmed().isEmpty()) return QStringLiteral("The database needs a name");
    DatabaseEntry e;
    e.name = name.trimmed();
    // Drops the three characters of ".sq": "/data/x.sq" is stored as "/data/x", to which the
    // suffixes are added again.
    e.basePath = sqFile.chopped(3);
    appendEntry(e);
    return QString();
}

void DatabaseCatalogue::addBuiltDatabase(const QString& basePath, const QString& name) {
    DatabaseEntry e;
    e.name = name;
    e.basePath = basePath;
    appendEntry(e);
}

void DatabaseCatalogue::refreshEntry(int row) {
    if (row < 0 || row >= list_.size()) return;
    list_[row].cardCount = readDatabaseCardCount(list_[row].basePath);
    list_[row].contentType = readDatabaseType(list_[row].basePath);
    save();
}

void DatabaseCatalogue::setInUse(int row, bool checked) {
    if (row < 0 || row >= list_.size() || !checked) return;  // the database in use cannot be switched off
    // The old mark is cleared before the new one is set, so choosing the row already in use leaves
    // it marked.
    if (inUse_ >= 0 && inUse_ < list_.size()) list_[inUse_].inUse = false;
    inUse_ = row;
    list_[row].inUse = true;
}

bool DatabaseCatalogue::renameEntry(int row, const QString& name) {
    if (row < 0 || row >= list_.size()) return false;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || name == list_[row].name) return false;
    list_[row].name = trimmed;
    save();
    return true;
}

FilesLeft DatabaseCatalogue::removeEntry(int row, bool deleteFiles) {
    if (row < 0 || row >= list_.size()) return {};
    // Copied before removeAt, after which the row number belongs to the next entry or to none.
    const QString base = list_[row].basePath;
    list_.removeAt(row);
    // With rows A, B, C and B in use (1), removing A lowers the index to 0, still B; removing B
    // puts A, the new row 0, in use; removing C changes nothing.
    if (row == inUse_) {
        inUse_ = list_.isEmpty() ? -1 : 0;
        if (inUse_ == 0) list_[0].inUse = true;
    } else if (row < inUse_) {
        --inUse_;
    }
    FilesLeft left;
    // With an empty base the bare suffixes would be taken as file names in the working folder.
    if (deleteFiles && !base.isEmpty()) {
        // The manager must let go of the files before they are removed.
        const QString open = AppState::currentDatabasePath();
        if (!open.isEmpty() && sameDatabasePath(open, base)) AppState::closeCurrentDatabase();
        // Only the files velmo can show it built go; any other file at one
        // of the names stays, named with why.
        const QList<FileNotBuilt> notBuilt = filesVelmoDidNotBuild(base);
        QStringList removed;
        for (const QString& suffix : VelmoDbCreator::suffixes()) {
            const QString file = base + suffix;
            // exists() follows links and is false for one whose target is gone; isSymLink()
            // catches that link, so it is handled too.
            if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) continue;
            const auto other = std::find_if(notBuilt.begin(), notBuilt.end(), [&](const FileNotBuilt& f) {
                return QFileInfo(f.path).absoluteFilePath() == QFileInfo(file).absoluteFilePath();
            });
            if (other != notBuilt.end())
                left.kept << QStringLiteral("%1 (%2): velmo deletes only the files of a database it built")
                              .arg(file, other->why);
            else if (!QFile::remove(file))
                left.failed << file;
            else
                removed << QFileInfo(file).fileName();
        }
        if (!removed.isEmpty())
            sayDatabaseFiles(QStringLiteral("Deleted %1 from %2").arg(removed.join(", "),
                                                                      QFileInfo(base).absolutePath()));
    }
    save();
    return left;
}
