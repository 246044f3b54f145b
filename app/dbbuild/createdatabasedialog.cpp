/*
 * Builds a form in which the user picks a source and says where a new database goes, and checks
 * the entries on OK. The constructor lays out the widgets in their start state, connects the
 * signals and then fills in the default name and folder. From then on the slots keep at most one
 * source box ticked, show the fields that fit the chosen kind of user source, and renew the name
 * or folder when its Auto box asks for it. The choices have no store of their own: the getters
 * read the widgets at each call, and accept() uses the same getters for its checks.
 */
#include "app/dbbuild/createdatabasedialog.hpp"

#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
#include "app/widgets/fileselectorwidget.hpp"
#include "app/widgets/folderselectorwidget.hpp"
#include "app/widgets/prompts.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Qt's filter syntax: a label with its pattern in brackets, and two semicolons between entries.
const char* const sqFilter = "Velmo database (*.sq);;All files (*)";

// The box starts unticked, and a checkable QGroupBox disables its children while unticked, so the
// fields of a source that is not chosen cannot be edited.
QGroupBox* sourceGroup(const QString& title, const char* name, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    box->setCheckable(true);
    box->setChecked(false);
    return box;
}

// Works for file and folder selectors alike, since it needs no more than a constructor taking the
// parent and setObjectName().
template <typename Selector>
Selector* selector(const char* name, QWidget* parent) {
    auto* s = new Selector(parent);
    s->setObjectName(name);
    return s;
}

}  // namespace

CreateDatabaseDialog::CreateDatabaseDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("CreateDatabaseDialog");
    setWindowTitle(tr("Create New Database"));
    resize(753, 490);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");

    auto* labelSource = new QLabel(tr("Select the source(s) from which you would like to create a new database"), this);
    labelSource->setObjectName("labelSource");
    layout->addWidget(labelSource);

    checkCod_ = sourceGroup(tr("COD database provided free-of-charge"), "checkCod", this);
    auto* codRow = new QHBoxLayout(checkCod_);
    codRow->setObjectName("codSourceLayout");
    auto* labelCod = new QLabel(tr("Velmo database file (.sq):"), checkCod_);
    labelCod->setObjectName("labelCodFile");
    codSqFileSelector_ = selector<FileSelectorWidget>("codSqFileSelector", checkCod_);
    codRow->addWidget(labelCod);
    codRow->addWidget(codSqFileSelector_, 1);
    layout->addWidget(checkCod_);

    checkPdf_ = sourceGroup(tr("ICDD PDF (only NBS*AIDS format database)"), "checkPdf", this);
    auto* pdfRow = new QHBoxLayout(checkPdf_);
    pdfRow->setObjectName("pdfSourceLayout");
    auto* labelPdf = new QLabel(tr("PDF-2 data file (.dat):"), checkPdf_);
    labelPdf->setObjectName("labelPdfFile");
    pdfFileSelector_ = selector<FileSelectorWidget>("pdfFileSelector", checkPdf_);
    pdfRow->addWidget(labelPdf);
    pdfRow->addWidget(pdfFileSelector_, 1);
    layout->addWidget(checkPdf_);

    checkUser_ = sourceGroup(tr("User database"), "checkUser", this);
    auto* userColumn = new QVBoxLayout(checkUser_);
    userColumn->setObjectName("userSourceLayout");
    radioCif_ = new QRadioButton(tr("Source from CIF files"), checkUser_);
    radioCif_->setObjectName("radioCif");
    // Set before the toggled signal is connected, so onUserSourceTypeChanged() does not run for
    // it; the matching start state is made by hand by hiding sqFileSelector_ below.
    radioCif_->setChecked(true);
    userColumn->addWidget(radioCif_);
    // The row sits in a widget of its own so that one setVisible() call hides the check box
    // together with its margins.
    recursiveWidget_ = new QWidget(checkUser_);
    recursiveWidget_->setObjectName("recursiveWidget");
    auto* recursiveRow = new QHBoxLayout(recursiveWidget_);
    recursiveRow->setObjectName("recursiveLayout");
    // The left margin of 20 indents the option under the radio button it belongs to.
    recursiveRow->setContentsMargins(20, 0, 0, 0);
    checkRecursive_ = new QCheckBox(tr("Recursive (include subfolders)"), recursiveWidget_);
    checkRecursive_->setObjectName("checkRecursive");
    recursiveRow->addWidget(checkRecursive_);
    recursiveRow->addStretch(1);
    userColumn->addWidget(recursiveWidget_);
    cifFolderWidget_ = new QWidget(checkUser_);
    cifFolderWidget_->setObjectName("cifFolderWidget");
    auto* folderRow = new QHBoxLayout(cifFolderWidget_);
    folderRow->setObjectName("userFolderLayout");
    auto* labelFolder = new QLabel(tr("Folder containing CIF files:"), cifFolderWidget_);
    labelFolder->setObjectName("labelUserFolder");
    userFolderSelector_ = selector<FolderSelectorWidget>("userFolderSelector", cifFolderWidget_);
    folderRow->addWidget(labelFolder);
    folderRow->addWidget(userFolderSelector_, 1);
    userColumn->addWidget(cifFolderWidget_);
    radioSq_ = new QRadioButton(tr("Source from Velmo database file (.sq)"), checkUser_);
    radioSq_->setObjectName("radioSq");
    userColumn->addWidget(radioSq_);
    sqFileSelector_ = selector<FileSelectorWidget>("sqFileSelector", checkUser_);
    sqFileSelector_->hide();
    userColumn->addWidget(sqFileSelector_);
    layout->addWidget(checkUser_);

    auto* grid = new QGridLayout();
    grid->setObjectName("gridLayout");
    auto* labelName = new QLabel(tr("Name to be given to the new database:"), this);
    labelName->setObjectName("labelName");
    nameLineEdit_ = new QLineEdit(this);
    nameLineEdit_->setObjectName("nameLineEdit");
    // Disabled by hand to agree with the ticked Auto box, whose signal is not connected yet; the
    // folder selector below is treated the same way.
    nameLineEdit_->setEnabled(false);
    checkAutoName_ = new QCheckBox(tr("Auto"), this);
    checkAutoName_->setObjectName("checkAutoName");
    checkAutoName_->setChecked(true);
    auto* labelDir = new QLabel(tr("Directory where the database files will be created:"), this);
    labelDir->setObjectName("labelDir");
    folderSelector_ = selector<FolderSelectorWidget>("folderSelector", this);
    folderSelector_->setEnabled(false);
    checkAutoDir_ = new QCheckBox(tr("Auto"), this);
    checkAutoDir_->setObjectName("checkAutoDir");
    checkAutoDir_->setChecked(true);
    grid->addWidget(labelName, 0, 0);
    grid->addWidget(nameLineEdit_, 0, 1);
    grid->addWidget(checkAutoName_, 0, 2);
    grid->addWidget(labelDir, 1, 0);
    grid->addWidget(folderSelector_, 1, 1);
    grid->addWidget(checkAutoDir_, 1, 2);
    layout->addLayout(grid);
    // The expanding spacer takes up spare height, which keeps the buttons at the lower edge when
    // the dialog grows.
    layout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help,
                                         Qt::Horizontal, this);
    buttons->setObjectName("buttonBox");
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::helpRequested, this, &CreateDatabaseDialog::onHelpRequested);
    connect(buttons, &QDialogButtonBox::accepted, this, &CreateDatabaseDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CreateDatabaseDialog::reject);
    connect(checkAutoName_, &QCheckBox::toggled, this, &CreateDatabaseDialog::onAutoNameToggled);
    connect(checkAutoDir_, &QCheckBox::toggled, this, &CreateDatabaseDialog::onAutoDirToggled);
    for (QGroupBox* box : {checkCod_, checkPdf_, checkUser_}) {
        // The name follows the boxes before the others are unchecked.
        connect(box, &QGroupBox::toggled, this, &CreateDatabaseDialog::onSourceChanged);
        // Slots run in the order they were connected. With COD ticked, ticking PDF first makes the
        // name "COD+PDF"; then this slot unticks COD, whose own toggled signal runs
        // onSourceChanged() again and leaves "PDF".
        connect(box, &QGroupBox::toggled, this, &CreateDatabaseDialog::onSourceExclusiveToggled);
    }
    // One connection is enough: the two radio buttons share a parent and exclude each other, so
    // choosing either one toggles radioCif_.
    connect(radioCif_, &QRadioButton::toggled, this, &CreateDatabaseDialog::onUserSourceTypeChanged);

    codSqFileSelector_->setFilter(sqFilter);
    pdfFileSelector_->setFilter(tr("PDF-2 files (*.dat);;All files (*)"));
    sqFileSelector_->setFilter(sqFilter);
    // No source is ticked at this point, so the name starts as "VelmoDB".
    nameLineEdit_->setText(defaultDatabaseName());
    folderSelector_->setPath(defaultDatabaseFolder());
}

CreateDatabaseDialog::~CreateDatabaseDialog() = default;

// Reads the field whether it is enabled or not, so an automatic name and a typed one come back the
// same way, untrimmed.
QString CreateDatabaseDialog::databaseName() const { return nameLineEdit_->text(); }
QString CreateDatabaseDialog::outputFolder() const { return folderSelector_->path(); }
bool CreateDatabaseDialog::isCodSelected() const { return checkCod_->isChecked(); }
bool CreateDatabaseDialog::isPdfSelected() const { return checkPdf_->isChecked(); }
bool CreateDatabaseDialog::isUserSelected() const { return checkUser_->isChecked(); }
QString CreateDatabaseDialog::codDatabaseFile() const { return codSqFileSelector_->filePath(); }
QString CreateDatabaseDialog::pdfFile() const { return pdfFileSelector_->filePath(); }
// Has a meaning only together with isUserSelected(): the radio button keeps its state while the
// user box is unticked, so 0 is also the answer when no source is chosen.
int CreateDatabaseDialog::userSourceType() const { return radioCif_->isChecked() ? 0 : 1; }
QString CreateDatabaseDialog::cifFolder() const { return userFolderSelector_->path(); }
bool CreateDatabaseDialog::isRecursive() const { return checkRecursive_->isChecked(); }
QString CreateDatabaseDialog::userDatabaseFile() const { return sqFileSelector_->filePath(); }

// Recovery runs before the look for missing files, so the list describes the files as they stand
// after it. A path that is not that of a main file skips recovery and goes straight to the look.
QStringList CreateDatabaseDialog::checkCompanionFiles(const QString& databaseFile) {
    if (isMainFilePath(databaseFile)) recoverDatabaseFiles(basePathOfMainFile(databaseFile));
    return missingCompanionFiles(databaseFile);
}

// The codes come in a fixed order, whatever the order of ticking. More than one appears only for
// the moment between ticking a box and the unticking of the previous one.
QString CreateDatabaseDialog::defaultDatabaseName() const {
    QStringList codes;
    if (checkCod_->isChecked()) codes << "COD";
    if (checkPdf_->isChecked()) codes << "PDF";
    if (checkUser_->isChecked()) codes << "USR";
    return codes.isEmpty() ? QStringLiteral("VelmoDB") : codes.join('+');
}

// Nothing is created here, so repeated calls give the same folder until somebody makes it. With
// DB01 and DB02 present the answer is DB03; the width of 2 is a minimum, so DB99 is followed by
// DB100.
QString CreateDatabaseDialog::defaultDatabaseFolder() {
    const QString parent = QDir::homePath() + QDir::separator() + "VelmoDB";
    for (int n = 1;; ++n) {
        const QString candidate = parent + QDir::separator() + QStringLiteral("DB%1").arg(n, 2, 10, QChar('0'));
        if (!QFileInfo(candidate).isDir()) return candidate;
    }
}

// The user has been told the reason whenever this returns false, so the caller can simply give up.
// The empty path is sorted out first, before recovery or the companion check sees it.
bool CreateDatabaseDialog::checkDatabaseFile(const QString& file, const QString& missingText) {
    if (file.isEmpty()) {
        prompts::warning(this, tr("Missing File"), missingText);
        return false;
    }
    const QStringList missing = checkCompanionFiles(file);
    if (!missing.isEmpty()) {
        prompts::critical(this, tr("Missing Files"),
                          tr("The following companion files are missing:\n%1").arg(missing.join('\n')));
        return false;
    }
    return true;
}

// Returning before QDialog::accept() is what keeps the dialog open with its entries. The caller's
// check comes last, so it sees a database file only after its companions were found. A PDF-2 file
// or CIF folder is not looked at here and is left to that check, which may be unset.
void CreateDatabaseDialog::accept() {
    if (isCodSelected() && !checkDatabaseFile(codDatabaseFile(), tr("Please select a COD database file (.sq).")))
        return;
    // Type 1 is the existing database file; with CIF files chosen the file field is hidden and its
    // content does not matter.
    if (isUserSelected() && userSourceType() == 1 &&
        !checkDatabaseFile(userDatabaseFile(), tr("Please select a Velmo database file (.sq).")))
        return;
    if (acceptCheck_ && !acceptCheck_(*this)) return;
    QDialog::accept();
}

void CreateDatabaseDialog::onHelpRequested() {
    prompts::information(
        this, tr("Help"),
        tr("<b>COD database</b>: Select an existing Velmo database (.sq) built from the Crystallography Open "
           "Database.<br><br><b>ICDD PDF</b>: International Centre for Diffraction Data Powder Diffraction File "
           "in NBS*AIDS83 format.<br><br><b>User database (CIF files)</b>: A custom database created from "
           "user-supplied CIF files in a selected folder.<br><br><b>User database (.sq file)</b>: Register an "
           "existing Velmo database (.sq) as a user database."));
}

// Ticking Auto replaces a typed name at once; unticking it leaves the automatic name in the field
// as a start for editing.
void CreateDatabaseDialog::onAutoNameToggled(bool checked) {
    nameLineEdit_->setEnabled(!checked);
    if (checked) nameLineEdit_->setText(defaultDatabaseName());
}

// The folder is looked up anew on ticking, so the number moves on if the folder proposed before
// has been made meanwhile.
void CreateDatabaseDialog::onAutoDirToggled(bool checked) {
    folderSelector_->setEnabled(!checked);
    if (checked) folderSelector_->setPath(defaultDatabaseFolder());
}

// With Auto off the name belongs to the user and a change of source leaves it alone.
void CreateDatabaseDialog::onSourceChanged() {
    if (checkAutoName_->isChecked()) nameLineEdit_->setText(defaultDatabaseName());
}

// Unticking a box ends here, which also stops the recursion: each setChecked(false) below emits
// toggled(false) and enters this slot again. It also means the user can untick the last box and
// have no source at all.
void CreateDatabaseDialog::onSourceExclusiveToggled(bool checked) {
    if (!checked) return;
    // sender() is the box just ticked. It is known only while a signal runs the slot; in a plain
    // call it would be null and all three boxes would be unticked.
    for (QGroupBox* box : {checkCod_, checkPdf_, checkUser_})
        if (box != sender() && box->isChecked()) box->setChecked(false);
}

// Takes the state from the button instead of a parameter. Hiding does not clear a field, so a path
// entered for one kind is still there after switching to the other and back.
void CreateDatabaseDialog::onUserSourceTypeChanged() {
    const bool cif = radioCif_->isChecked();
    recursiveWidget_->setVisible(cif);
    cifFolderWidget_->setVisible(cif);
    sqFileSelector_->setVisible(!cif);
}
