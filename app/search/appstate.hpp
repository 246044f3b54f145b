// Process-wide search state: the database catalogue, the database manager
// with the active database, and the observed-peak set.
#pragma once

#include "app/search/cardtype.hpp"
#include "app/dbfiles/databaselist.hpp"
#include "app/dbfiles/dbfiles.hpp"

#include <QList>
#include <QString>

#include <functional>

class VelmoDbManager;

class AppState {
public:
    static QList<DatabaseEntry>& databases();
    static VelmoDbManager& dbManager();
    static ObservedPeakSet& observedPeaks();
    static QString defaultDatabaseDir();

    /// Catalogue from the settings, databases of the default folder added,
    /// the active one opened.
    static void initDatabases();
    static void scanDatabaseFolder(const QString& folder);
    /// Runs the prompt installed by the GUI; does nothing without one (the
    /// console reports a missing database when it needs one).
    static void promptNoDatabase();
    static void setNoDatabasePrompt(std::function<void()> prompt);
    static void openActiveDatabase();
    static void setDatabases(const QList<DatabaseEntry>& list);

    /// Base path of the open database, empty when none is open.
    static QString currentDatabasePath();
    /// Closes the open database (the catalogue is unchanged).
    static void closeCurrentDatabase();
    /// The open database as a build's commit needs it: its base path, and
    /// closeCurrentDatabase and openActiveDatabase.
    static OpenDatabase openedDatabase();
};
