// The dialog in which the user chooses the source of a new database entry
// (an existing COD database file, a PDF-2 data file, or a user folder of
// CIF files or database file) and the name and folder of a database to be
// built.  It validates the two registration choices itself; the caller
// reads the choices back after an accepted run and does the work.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QWidget;
class FileSelectorWidget;
class FolderSelectorWidget;

class CreateDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreateDatabaseDialog(QWidget* parent = nullptr);
    ~CreateDatabaseDialog() override;

    QString databaseName() const;
    QString outputFolder() const;
    bool isCodSelected() const;
    bool isPdfSelected() const;
    bool isUserSelected() const;
    QString codDatabaseFile() const;
    QString pdfFile() const;
    /// 0: CIF files, 1: an existing database file.
    int userSourceType() const;
    QString cifFolder() const;
    bool isRecursive() const;
    QString userDatabaseFile() const;

    /// The companion files of a database file (".info", ".search" and
    /// ".infostat" appended to its name) that do not exist.
    static QStringList checkCompanionFiles(const QString& databaseFile);

    /// Codes of the chosen sources ("COD", "PDF", "USR") joined by "+", or
    /// "VelmoDB" when none is chosen.
    QString defaultDatabaseName() const;
    /// The first of <home>/VelmoDB/DB01, DB02, ... that does not exist.
    static QString defaultDatabaseFolder();

    /// A check of the caller's that OK runs after the dialog's own: false
    /// keeps the dialog open with the form as it was filled (the check has
    /// said why).
    using AcceptCheck = std::function<bool(const CreateDatabaseDialog&)>;
    void setAcceptCheck(AcceptCheck check) { acceptCheck_ = std::move(check); }

public slots:
    void accept() override;

private slots:
    void onHelpRequested();
    void onAutoNameToggled(bool checked);
    void onAutoDirToggled(bool checked);
    void onSourceChanged();
    void onSourceExclusiveToggled(bool checked);
    void onUserSourceTypeChanged();

private:
    bool checkDatabaseFile(const QString& file, const QString& missingText);

    AcceptCheck acceptCheck_;  // asked on OK before the dialog closes

    QGroupBox* checkCod_ = nullptr;
    QGroupBox* checkPdf_ = nullptr;
    QGroupBox* checkUser_ = nullptr;
    QRadioButton* radioCif_ = nullptr;
    QRadioButton* radioSq_ = nullptr;
    QWidget* recursiveWidget_ = nullptr;
    QWidget* cifFolderWidget_ = nullptr;
    QCheckBox* checkRecursive_ = nullptr;
    QLineEdit* nameLineEdit_ = nullptr;
    QCheckBox* checkAutoName_ = nullptr;
    QCheckBox* checkAutoDir_ = nullptr;
    FileSelectorWidget* codSqFileSelector_ = nullptr;
    FileSelectorWidget* pdfFileSelector_ = nullptr;
    FolderSelectorWidget* userFolderSelector_ = nullptr;
    FileSelectorWidget* sqFileSelector_ = nullptr;
    FolderSelectorWidget* folderSelector_ = nullptr;
};
