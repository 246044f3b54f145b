// The dialog in which the user keeps the catalogue of databases: register
// an existing database file, create one from a source, rename, remove
// (optionally with its files) and choose the database in use.  It edits its
// own copy of the catalogue and saves it after every change of the list.
#pragma once

#include "app/dbbuild/catalogue.hpp"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class CreateDatabaseDialog;
class QPushButton;
class QTableWidget;

class ManageDatabasesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ManageDatabasesDialog(QWidget* parent = nullptr);

    void setDatabases(const QList<DatabaseEntry>& list);
    QList<DatabaseEntry> databases() const { return catalogue_.databases(); }

    /// The program data folder, from which the chemical tables are loaded
    /// before a CIF build; the main window sets it at start-up.
    static void setDataFolder(const QString& folder);
    static QString dataFolder();

    /// Runs the create dialog and returns its result; the default runs it
    /// modally (tests fill it in and accept it instead).
    using CreateDialogRunner = std::function<int(CreateDatabaseDialog&)>;
    static void setCreateDialogRunner(CreateDialogRunner runner);

public slots:
    void onAddClicked();
    void onCreateClicked();
    void onDeleteClicked();
    void onRenameClicked();
    void onSelectionChanged();
    void onCheckboxChanged(int row, bool checked);

private:
    void refreshTable();
    void addDatabaseEntry(const QString& filePath, const QString& name);
    void createFromSource(const CreateDatabaseDialog& dialog);
    bool refuseFilesNotBuilt(const CreateDatabaseDialog& dialog);
    void showInUse();

    DatabaseCatalogue catalogue_;
    QTableWidget* table_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
};
