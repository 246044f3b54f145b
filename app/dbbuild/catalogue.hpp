// Operations on the database catalogue that the manage-databases dialog
// offers, without the dialog: registering an existing database, adding a
// built one, choosing the one in use, renaming and removing (optionally
// with its four files).  The list is stored with saveDatabaseList.
#pragma once

#include "app/search/appstate.hpp"

#include <QList>
#include <QString>
#include <QStringList>

/// The files of a removed entry that stay on the disk.
struct FilesLeft {
    QStringList kept;    // files velmo did not build, "path (why): ..."
    QStringList failed;  // files of velmo's that the system would not remove
    bool isEmpty() const { return kept.isEmpty() && failed.isEmpty(); }
};

class DatabaseCatalogue {
public:
    explicit DatabaseCatalogue(QList<DatabaseEntry> list = {});

    const QList<DatabaseEntry>& databases() const { return list_; }
    int inUseRow() const { return inUse_; }

    /// Registers an existing "<base>.sq" file under `name`; an empty text on
    /// success, else the reason (not a .sq file, missing companions, empty
    /// name).  The first entry of an empty list becomes the one in use.
    QString addDatabaseFile(const QString& sqFile, const QString& name);
    /// Adds the database just built at `basePath`.
    void addBuiltDatabase(const QString& basePath, const QString& name);
    /// Reads the card count and content type of `row` again (its database
    /// was built anew) and saves.
    void refreshEntry(int row);
    /// Marks `row` as in use; unchecking the row in use is refused.
    void setInUse(int row, bool checked);
    /// Renames `row` to the trimmed name; false when nothing changed.
    bool renameEntry(int row, const QString& name);
    /// Removes `row`; with `deleteFiles` its four files too, those velmo can
    /// show it built (filesVelmoDidNotBuild), said in one line.  The files
    /// of the database that is open in the application are closed first.
    /// Files that exist and were not removed are returned: another's file
    /// at one of the names, with why it stays, and apart from them the files
    /// the system would not remove.
    FilesLeft removeEntry(int row, bool deleteFiles);

    void save() const { saveDatabaseList(list_); }

private:
    void appendEntry(DatabaseEntry entry);

    QList<DatabaseEntry> list_;
    int inUse_ = -1;
};
