/*
 * Two small form rows, one for a file and one for a folder, each a line edit with a browse button.
 * The line edit holds the only copy of the path: typing, browsing and setPath all change its text,
 * and its textChanged signal passes the change on. Browsing goes through prompts, so an installed
 * handler can answer in place of the dialog.
 */
#include "app/widgets/fileselectorwidget.hpp"
#include "app/widgets/folderselectorwidget.hpp"
#include "app/widgets/prompts.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Only an empty text falls back to the home folder; a half-typed or missing path is passed on
// unchanged.
QString startLocation(const QString& text) { return text.isEmpty() ? QDir::homePath() : text; }

}  // namespace

// ------------------------------------------------------------ FILE SELECTOR

void Ui_FileSelectorWidget::setupUi(QWidget* form) {
    // A name the owner gave the form beforehand is kept.
    if (form->objectName().isEmpty()) form->setObjectName("FileSelectorWidget");
    form->resize(400, 40);
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    filePathLineEdit = new QLineEdit(form);
    filePathLineEdit->setObjectName("filePathLineEdit");
    horizontalLayout->addWidget(filePathLineEdit);
    browseButton = new QPushButton(form);
    browseButton->setObjectName("browseButton");
    horizontalLayout->addWidget(browseButton);
    // Comes last because it writes to the line edit and the button, which must exist by then.
    retranslateUi(form);
}

void Ui_FileSelectorWidget::retranslateUi(QWidget* form) {
    form->setWindowTitle(QCoreApplication::translate("FileSelectorWidget", "Form"));
    filePathLineEdit->setPlaceholderText(QCoreApplication::translate("FileSelectorWidget", "Select a file..."));
    browseButton->setText(QCoreApplication::translate("FileSelectorWidget", "Browse"));
}

FileSelectorWidget::FileSelectorWidget(QWidget* parent) : QWidget(parent), ui(new Ui_FileSelectorWidget) {
    ui->setupUi(this);
    connect(ui->browseButton, &QPushButton::clicked, this, &FileSelectorWidget::onBrowseClicked);
    // Fires on every edit, so the text passed on may be a partial path that names no file.
    connect(ui->filePathLineEdit, &QLineEdit::textChanged, this, &FileSelectorWidget::fileSelected);
}

// Frees only the holder of the pointers; the line edit and button are children of this widget, and
// Qt deletes them with it.
FileSelectorWidget::~FileSelectorWidget() { delete ui; }

QString FileSelectorWidget::filePath() const { return ui->filePathLineEdit->text(); }

void FileSelectorWidget::setFilter(const QString& filter) { filter_ = filter; }

void FileSelectorWidget::onBrowseClicked() {
    const QString chosen =
        prompts::openFileName(this, tr("Select File"), startLocation(ui->filePathLineEdit->text()), filter_);
    // A cancelled choice leaves the old path in place. Picking the file already shown changes no
    // text, so textChanged stays silent.
    if (!chosen.isEmpty()) ui->filePathLineEdit->setText(chosen);
}

// ---------------------------------------------------------- FOLDER SELECTOR

void Ui_FolderSelectorWidget::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName("FolderSelectorWidget");
    form->resize(400, 50);
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    pathLineEdit = new QLineEdit(form);
    pathLineEdit->setObjectName("pathLineEdit");
    horizontalLayout->addWidget(pathLineEdit);
    browseButton = new QPushButton(form);
    browseButton->setObjectName("browseButton");
    horizontalLayout->addWidget(browseButton);
    retranslateUi(form);
}

void Ui_FolderSelectorWidget::retranslateUi(QWidget* form) {
    form->setWindowTitle(QCoreApplication::translate("FolderSelectorWidget", "Form"));
    pathLineEdit->setPlaceholderText(QCoreApplication::translate("FolderSelectorWidget", "Select a folder..."));
    browseButton->setText(QCoreApplication::translate("FolderSelectorWidget", "Browse"));
}

FolderSelectorWidget::FolderSelectorWidget(QWidget* parent) : QWidget(parent), ui(new Ui_FolderSelectorWidget) {
    ui->setupUi(this);
    connect(ui->browseButton, &QPushButton::clicked, this, &FolderSelectorWidget::onBrowseClicked);
    // Also runs when setPath changes the text, so setting a path from code emits folderChanged
    // too; setting the same path again does not.
    connect(ui->pathLineEdit, &QLineEdit::textChanged, this, &FolderSelectorWidget::onPathEdited);
}

FolderSelectorWidget::~FolderSelectorWidget() { delete ui; }

QString FolderSelectorWidget::path() const { return ui->pathLineEdit->text(); }

void FolderSelectorWidget::setPath(const QString& path) { ui->pathLineEdit->setText(path); }

void FolderSelectorWidget::onBrowseClicked() {
    const QString chosen =
        prompts::existingFolder(this, tr("Select Folder"), startLocation(ui->pathLineEdit->text()));
    if (chosen.isEmpty()) return;
    ui->pathLineEdit->setText(chosen);
    // Picking the folder already shown changes no text, and this emit still reports it. A
    // different folder is reported twice, first through onPathEdited during setText and then here,
    // so receivers must bear a repeat.
    emit folderChanged(chosen);
}

void FolderSelectorWidget::onPathEdited(QString text) { emit folderChanged(text); }
