/*
 * Shows the list of reference databases and lets the user choose the one in use and add, create,
 * rename or remove entries. The catalogue holds the data and the table is only a view of it, with
 * table row N standing for catalogue entry N. Handlers therefore change the catalogue first and
 * then redraw, either wholly through refreshTable or, for small changes, just the cells concerned.
 * Creating goes from the form through a series of checks to a build run by guibuild, and only a
 * finished build reaches the catalogue. The data folder and the runner of the create form are kept
 * in function statics, shared by all instances of the dialog.
 */
#include "app/dbbuild/managedatabasesdialog.hpp"

#include "app/dbbuild/createdatabasedialog.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/guibuild.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/recovery.hpp"
#include "app/widgets/prompts.hpp"

#include "bridge/velmo_core.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A function-local static is constructed at first use, so the folder can be set before any dialog
// exists. It is empty until then, which loadChemicalTables answers with false.
QString& dataFolderStore() {
    static QString folder;
    return folder;
}

ManageDatabasesDialog::CreateDialogRunner& createDialogRunner() {
    static ManageDatabasesDialog::CreateDialogRunner runner;
    return runner;
}

bool loadChemicalTables(const QString& folder) {
    if (folder.isEmpty()) return false;
    // The core joins file names to the folder as it is given.
    const QString withSeparator = folder.endsWith('/') || folder.endsWith(QDir::separator()) ? folder : folder + '/';
    const QByteArray bytes = withSeparator.toLocal8Bit();
    std::int32_t error = 0;
    // The length is passed beside the pointer, and the array must outlive the call. The outcome
    // comes back through the error argument, where 0 means success.
    init_chemical_tables(bytes.constData(), std::int32_t(bytes.size()), &error);
    return error == 0;
}

// The folder part of a base path: the path without its last component.
QString folderOf(const QString& basePath) {
    const QString path = QDir::fromNativeSeparators(basePath);
    const int slash = path.lastIndexOf('/');
    // "/data/cod" gives "/data". For "/cod" the slash is at 0, and qMax keeps one character so
    // that the root "/" is returned and not an empty text. A bare "cod" has no folder part.
    return slash < 0 ? QString() : QDir::toNativeSeparators(path.left(qMax(slash, 1)));
}

// The files of the database at `basePath` that do not exist.
QStringList missingFiles(const QString& basePath) {
    QStringList missing;
    // exists() follows links, so a link whose target is gone counts as missing here, whereas
    // anyDatabaseFileExists counts it as present.
    for (const QString& suffix : VelmoDbCreator::suffixes())
        if (!QFileInfo::exists(basePath + suffix)) missing << basePath + suffix;
    return missing;
}

// Something stands at one of the four names (a dangling link too).
bool anyDatabaseFileExists(const QString& basePath) {
    for (const DatabaseFile file : kEachDatabaseFile)
        if (pathPresent(databaseFilePath(basePath, file))) return true;
    return false;
}

// Why a name cannot name the files of a new database, or an empty text.
QString nameProblem(const QString& name) {
    if (name.trimmed().isEmpty()) return QObject::tr("Please enter a name for the new database.");
    // The name becomes the last component of the base path, so a separator or a dot name would
    // lead the files into another folder. Both kinds of slash are refused on every platform.
    if (name.contains('/') || name.contains('\\') || name == "." || name == "..")
        return QObject::tr("The name \"%1\" cannot be used for the database files: it must not contain "
                           "folder separators.")
            .arg(name);
    return QString();
}

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Leaving out ItemIsEditable stops a double click from changing the text in the table alone,
    // past the catalogue.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// Builds the table and the button row and connects them. The table starts empty and is filled by
// setDatabases.
ManageDatabasesDialog::ManageDatabasesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ManageDatabasesDialog");
    setWindowTitle(tr("Manage Databases"));
    resize(720, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");

    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName("tableWidget");
    table_->setHorizontalHeaderLabels(
        {tr("Use"), tr("Database name"), tr("Entries"), tr("Content type"), tr("Path of database files")});
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // The first four columns fit their contents, and the path column takes the remaining width.
    for (int c = 0; c < 4; ++c) table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(table_);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("buttonLayout");
    renameButton_ = new QPushButton(QIcon(":/images/images/rename.png"), tr("Rename"), this);
    renameButton_->setObjectName("renameButton");
    // Rename and Delete act on the current row, so they stay disabled until onSelectionChanged
    // finds one.
    renameButton_->setEnabled(false);
    auto* addButton = new QPushButton(tr("Add"), this);
    addButton->setObjectName("addButton");
    addButton->setToolTip(tr("Add an existing Velmo database (.sq) to the list"));
    auto* createButton = new QPushButton(QIcon(":/images/images/Database_add.png"), tr("Create"), this);
    createButton->setObjectName("createButton");
    deleteButton_ = new QPushButton(QIcon(":/images/images/Database_delete.png"), tr("Delete"), this);
    deleteButton_->setObjectName("deleteButton");
    deleteButton_->setEnabled(false);
    auto* quitButton = new QPushButton(QIcon::fromTheme("application-exit"), tr("Quit"), this);
    quitButton->setObjectName("quitButton");
    buttons->addWidget(renameButton_);
    buttons->addWidget(addButton);
    buttons->addWidget(createButton);
    buttons->addWidget(deleteButton_);
    buttons->addStretch(1);
    buttons->addWidget(quitButton);
    layout->addLayout(buttons);

    connect(quitButton, &QPushButton::clicked, this, &ManageDatabasesDialog::accept);
    connect(renameButton_, &QPushButton::clicked, this, &ManageDatabasesDialog::onRenameClicked);
    connect(addButton, &QPushButton::clicked, this, &ManageDatabasesDialog::onAddClicked);
    connect(createButton, &QPushButton::clicked, this, &ManageDatabasesDialog::onCreateClicked);
    connect(deleteButton_, &QPushButton::clicked, this, &ManageDatabasesDialog::onDeleteClicked);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &ManageDatabasesDialog::onSelectionChanged);
}

void ManageDatabasesDialog::setDataFolder(const QString& folder) { dataFolderStore() = folder; }

QString ManageDatabasesDialog::dataFolder() { return dataFolderStore(); }

// Sets what onCreateClicked calls in place of exec() on the create form. An empty function brings
// exec() back.
void ManageDatabasesDialog::setCreateDialogRunner(CreateDialogRunner runner) {
    createDialogRunner() = std::move(runner);
}

// Replaces the whole catalogue, so nothing of the former list is kept.
void ManageDatabasesDialog::setDatabases(const QList<DatabaseEntry>& list) {
    catalogue_ = DatabaseCatalogue(list);
    refreshTable();
}

// Rebuilds every row from the catalogue. It has to run after each change in the number or order of
// entries, because the check boxes remember their row number.
void ManageDatabasesDialog::refreshTable() {
    // Blocks the table's own signals during the rebuild, which is why onSelectionChanged is called
    // by hand at the end. The check boxes are separate objects and are not covered by it.
    const QSignalBlocker block(table_);
    const QList<DatabaseEntry>& list = catalogue_.databases();
    table_->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const DatabaseEntry& e = list[row];
        auto* cell = new QWidget(table_);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setAlignment(Qt::AlignCenter);
        auto* check = new QCheckBox(cell);
        // Set before the signal is connected, so that showing the present state does not count as
        // a click by the user.
        check->setChecked(row == catalogue_.inUseRow());
        cellLayout->addWidget(check);
        // The row is captured by value and stays right only as long as the rows are not moved
        // without a rebuild.
        connect(check, &QCheckBox::toggled, this, [this, row](bool checked) { onCheckboxChanged(row, checked); });
        table_->setCellWidget(row, 0, cell);

        table_->setItem(row, 1, readOnlyItem(e.name));
        auto* count = readOnlyItem(QString::number(e.cardCount));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, 2, count);
        // An entry whose files are gone stays listed, and says so.
        const QStringList missing = missingFiles(e.basePath);
        auto* type = readOnlyItem(missing.isEmpty() ? e.contentType : tr("files missing"));
        if (!missing.isEmpty())
            type->setToolTip(tr("The following database files are missing:\n%1").arg(missing.join('\n')));
        table_->setItem(row, 3, type);
        table_->setItem(row, 4, readOnlyItem(folderOf(e.basePath)));
    }
    onSelectionChanged();
}

// Brings all check boxes in line with the catalogue without rebuilding the rows.
void ManageDatabasesDialog::showInUse() {
    for (int row = 0; row < table_->rowCount(); ++row) {
        QWidget* cell = table_->cellWidget(row, 0);
        auto* check = cell ? cell->findChild<QCheckBox*>() : nullptr;
        if (!check) continue;
        // Without the blocker, setChecked would emit toggled and lead back into onCheckboxChanged.
        // If row 2 is ticked while row 0 was in use, unticking row 0 here would call setInUse(0,
        // false) as though the user had done it.
        const QSignalBlocker block(check);
        check->setChecked(row == catalogue_.inUseRow());
    }
}

void ManageDatabasesDialog::onSelectionChanged() {
    // currentRow() is -1 when no cell is current, for example in an empty table.
    const bool selected = table_->currentRow() >= 0 && table_->currentRow() < table_->rowCount();
    renameButton_->setEnabled(selected);
    deleteButton_->setEnabled(selected);
}

// The catalogue decides what a tick or an untick means. All boxes are then redrawn from it, so the
// clicked box may change back if the catalogue did not follow.
void ManageDatabasesDialog::onCheckboxChanged(int row, bool checked) {
    catalogue_.setInUse(row, checked);
    showInUse();
}

// Shared by the Add button and by the sources in the create form that name an existing database.
// The catalogue returns a reason when it refuses, and the table is then left alone.
void ManageDatabasesDialog::addDatabaseEntry(const QString& filePath, const QString& name) {
    const QString why = catalogue_.addDatabaseFile(filePath, name);
    if (!why.isEmpty()) {
        prompts::critical(this, tr("Add Database"), why);
        return;
    }
    refreshTable();
}

void ManageDatabasesDialog::onAddClicked() {
    const QString file =
        prompts::openFileName(this, tr("Add Database"), QString(), tr("Velmo database (*.sq);;All files (*)"));
    if (file.isEmpty()) return;
    // The "All files" filter lets any file be picked, so the type is checked again here.
    if (!isMainFilePath(file)) {
        prompts::critical(this, tr("Add Database"), tr("%1 is not a Velmo database file (.sq).").arg(file));
        return;
    }
    const QStringList missing = CreateDatabaseDialog::checkCompanionFiles(file);
    if (!missing.isEmpty()) {
        prompts::critical(this, tr("Missing Files"),
                          tr("The following companion files are missing:\n%1").arg(missing.join('\n')));
        return;
    }
    // Only the last suffix is dropped: "cod.v2.sq" suggests the name "cod.v2".
    QString name = QFileInfo(file).completeBaseName();
    if (!prompts::text(this, tr("Add Database"), tr("Enter a name for the database:"), &name)) return;
    if (name.trimmed().isEmpty()) return;
    addDatabaseEntry(file, name.trimmed());
}

void ManageDatabasesDialog::onCreateClicked() {
    CreateDatabaseDialog dialog(this);
    // Files in the way of the build are named while the form is open, so
    // that another name or folder can be chosen in it.
    dialog.setAcceptCheck([this](const CreateDatabaseDialog& d) { return !refuseFilesNotBuilt(d); });
    // Either way the same form object is used, and it outlives the call, so createFromSource can
    // still read its fields after it has closed.
    const int result = createDialogRunner() ? createDialogRunner()(dialog) : dialog.exec();
    if (result != QDialog::Accepted) return;
    createFromSource(dialog);
}

// Takes one of two routes: an existing database file is just added to the list, while a PDF-2 file
// or a CIF folder is checked, built and then listed. Each failed check shows its own box and
// returns with the catalogue unchanged.
void ManageDatabasesDialog::createFromSource(const CreateDatabaseDialog& dialog) {
    const QString name = dialog.databaseName();
    if (dialog.isCodSelected()) {
        addDatabaseEntry(dialog.codDatabaseFile(), name);
        return;
    }
    // Source type 1 is a database file that already exists, so nothing is built. Type 0 goes on to
    // the CIF build below.
    if (dialog.isUserSelected() && dialog.userSourceType() == 1) {
        addDatabaseEntry(dialog.userDatabaseFile(), name);
        return;
    }
    const bool pdf = dialog.isPdfSelected();
    if (!pdf && !dialog.isUserSelected()) {
        prompts::information(this, tr("Not Implemented"),
                             tr("Only the ICDD PDF and user CIF sources are currently supported."));
        return;
    }

    // Everything is checked before anything on disk changes.
    if (const QString why = nameProblem(name); !why.isEmpty()) {
        prompts::warning(this, tr("Invalid Name"), why);
        return;
    }
    if (pdf) {
        if (dialog.pdfFile().isEmpty()) {
            prompts::warning(this, tr("Missing File"), tr("Please select a PDF-2 data file (.dat)."));
            return;
        }
        if (!QFileInfo(dialog.pdfFile()).isFile()) {
            prompts::warning(this, tr("Missing File"),
                             tr("The PDF-2 data file does not exist:\n%1").arg(dialog.pdfFile()));
            return;
        }
    } else {
        if (dialog.cifFolder().isEmpty()) {
            prompts::warning(this, tr("Missing Folder"), tr("Please select the folder containing the CIF files."));
            return;
        }
        if (!QFileInfo(dialog.cifFolder()).isDir()) {
            prompts::warning(this, tr("Missing Folder"),
                             tr("The CIF folder does not exist:\n%1").arg(dialog.cifFolder()));
            return;
        }
        // A file the build cannot read (a name that does not survive the
        // file-name encoding) counts: the build names it with the reason.
        if (scanCifFolder(dialog.cifFolder(), dialog.isRecursive()).isEmpty()) {
            prompts::warning(this, tr("No CIF Files"), tr("No CIF files were found in:\n%1").arg(dialog.cifFolder()));
            return;
        }
    }
    const QString folder = dialog.outputFolder();
    if (folder.trimmed().isEmpty()) {
        prompts::warning(this, tr("Missing Folder"),
                         tr("Please select the folder where the database files will be created."));
        return;
    }
    // mkpath() also succeeds when the folder is already there. It comes after the checks of the
    // source, so a wrong source does not leave a new empty folder behind.
    if (!QDir().mkpath(folder)) {
        prompts::critical(this, tr("Error"), tr("Could not create directory:\n%1").arg(folder));
        return;
    }
    // The base path has no suffix; the names of the database files come from adding each suffix to
    // it.
    const QString basePath = folder + QDir::separator() + name;
    // Asked again although the form had the same check, since the files may have changed in the
    // meantime. It has to come before the question below, which speaks only of files velmo built
    // itself.
    if (refuseFilesNotBuilt(dialog)) return;
    if (anyDatabaseFileExists(basePath)) {
        // velmo's own files: a whole database, or what is left of one.
        const QString fault = databaseSetFault(basePath);
        const QString text =
            fault.isEmpty() ? tr("A database named \"%1\" already exists in:\n%2\n\nReplace it?").arg(name, folder)
                            : tr("A database of velmo's named \"%1\" stands in:\n%2\nbut %3.\n\nReplace it?")
                                  .arg(name, folder, fault);
        // No is the default button, so pressing Enter without reading replaces nothing.
        const prompts::Question replace{QMessageBox::Warning, tr("Replace Database"), text,
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
        if (prompts::ask(this, replace) != QMessageBox::Yes) return;
    }

    // Starts as false because both builds can return early without writing it. Such an early
    // refusal is then shown as an error and not mistaken for a cancel.
    bool cancelled = false;
    if (pdf) {
        QString why;
        if (!runPdf2Build(basePath, dialog.pdfFile(), this, &cancelled, &why)) {
            if (!cancelled)
                prompts::critical(this, tr("Error"),
                                  tr("Failed to build database at:\n%1").arg(basePath) +
                                      (why.isEmpty() ? QString() : "\n" + why));
            return;
        }
    } else {
        // Only the CIF branch loads the tables, and it must do so before the build, which computes
        // its cards from the structures. A failure here leaves any existing database untouched.
        if (!loadChemicalTables(dataFolder())) {
            prompts::critical(this, tr("Error"), tr("Could not initialise chemical tables."));
            return;
        }
        CifBuildCounts counts;
        QString why;
        const bool built =
            runCifBuild(basePath, dialog.cifFolder(), dialog.isRecursive(), this, &cancelled, &counts, &why);
        if (!built) {
            if (!cancelled) {
                // Why the build was refused, as the PDF-2 branch says it;
                // why each file gave no card, behind the details.
                prompts::Question failed = cifBuildSummary(counts);
                failed.icon = QMessageBox::Critical;
                failed.title = tr("Error");
                failed.text = tr("Failed to build CIF database at:\n%1").arg(basePath);
                if (counts.ok == 0 && counts.errors > 0)
                    failed.text += "\n\n" + tr("None of the %1 CIF files gave a card.").arg(counts.errors);
                else if (!why.isEmpty())
                    failed.text += "\n" + why;
                prompts::ask(this, failed);
            }
            return;
        }
        // Shown after every finished build, even when no file was refused, since it also carries
        // notices, warnings and running card numbers.
        prompts::ask(this, cifBuildSummary(counts));
    }

    // A database built anew in place of a listed one keeps its entry.
    const QList<DatabaseEntry>& list = catalogue_.databases();
    // Paths are compared and not names, as the entry may be listed under another name. The
    // function returns right after the refresh, so the list is not walked any further once an
    // entry has changed, and no second entry is added for the same files.
    for (int row = 0; row < list.size(); ++row) {
        if (sameDatabasePath(list[row].basePath, basePath)) {
            catalogue_.refreshEntry(row);
            refreshTable();
            return;
        }
    }
    catalogue_.addBuiltDatabase(basePath, name);
    refreshTable();
}

// A file at one of the names of the database to be built that velmo cannot
// show it built (another program's "notes.sq", a link, a folder) is never
// replaced: no build is offered, and the box names each file with why.
bool ManageDatabasesDialog::refuseFilesNotBuilt(const CreateDatabaseDialog& dialog) {
    const QString name = dialog.databaseName();
    const QString folder = dialog.outputFolder();
    // False here does not mean that the input is good. Sources that build nothing are not its
    // concern, and an unusable name or an empty folder is left to createFromSource, which has its
    // own message for each.
    if ((!dialog.isPdfSelected() && !(dialog.isUserSelected() && dialog.userSourceType() == 0)) ||
        !nameProblem(name).isEmpty() || folder.trimmed().isEmpty())
        return false;
    // Must be put together in the same way as the base path in createFromSource, or the check
    // would look at other files than the build writes.
    const QList<FileNotBuilt> foreign = filesVelmoDidNotBuild(folder + QDir::separator() + name);
    if (foreign.isEmpty()) return false;
    QStringList named;
    for (const FileNotBuilt& f : foreign) named << QFileInfo(f.path).fileName() + ": " + f.why;
    const bool one = foreign.size() == 1;
    prompts::warning(this, tr("Files in the Way"),
                     tr("Under the name \"%1\" in:\n%2\nstands what velmo did not build:\n%3\n\nvelmo replaces "
                        "only a database it built, so it builds nothing there and changes nothing. Move %4 away "
                        "or choose another name.")
                         .arg(name, folder, named.join('\n'), one ? tr("the file") : tr("the files")));
    return true;
}

void ManageDatabasesDialog::onDeleteClicked() {
    const int row = table_->currentRow();
    // Covers both no current row (-1) and a row past the end of the catalogue, since the row is
    // used as an index below.
    if (row < 0 || row >= catalogue_.databases().size()) {
        prompts::information(this, tr("No Selection"), tr("Please select a database to remove."));
        return;
    }
    const prompts::Question question{
        QMessageBox::Warning, tr("Remove Database"),
        tr("Remove <b>%1</b> from the database list?").arg(catalogue_.databases()[row].name),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel};
    // Goes in as true and is read again after the answer, so the files are deleted too unless the
    // user decides otherwise. Cancel is the default button of the question.
    bool deleteFiles = true;
    if (prompts::askWithCheckBox(
            this, question, tr("Also delete database files from disk (%1)").arg(databaseFileSuffixes().join(", ")),
            &deleteFiles) != QMessageBox::Yes)
        return;
    // One call removes the entry and, when wanted, the files. Files that were kept on purpose and
    // files that could not be deleted come back in separate lists and get separate boxes.
    const FilesLeft left = catalogue_.removeEntry(row, deleteFiles);
    if (!left.kept.isEmpty())
        prompts::warning(this, tr("Kept Files velmo Did Not Build"),
                         tr("The following files were kept:\n%1").arg(left.kept.join('\n')));
    if (!left.failed.isEmpty())
        prompts::warning(this, tr("Could Not Delete Files"),
                         tr("The following files could not be deleted:\n%1").arg(left.failed.join('\n')));
    // Runs whatever became of the files, and gives the check boxes of the remaining rows their new
    // row numbers.
    refreshTable();
}

void ManageDatabasesDialog::onRenameClicked() {
    const int row = table_->currentRow();
    if (row < 0 || row >= catalogue_.databases().size()) return;
    QString name = catalogue_.databases()[row].name;
    if (!prompts::text(this, tr("Rename Database"), tr("Enter a new name for the database:"), &name)) return;
    // The name is read back from the catalogue, so the cell shows what was stored and not what was
    // typed. No row moves, so one cell is enough and the selection stays; a refused name changes
    // nothing.
    if (catalogue_.renameEntry(row, name)) table_->item(row, 1)->setText(catalogue_.databases()[row].name);
}
