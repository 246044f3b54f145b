// The create-database dialog: default name and folder, source choice, and
// the checks it makes itself before it closes.
#include "app/dbbuild/createdatabasedialog.hpp"
#include "tests/app/gui_test_environment.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Drives the create-database dialog through its widgets, found by object name, and reads the
// outcome from its accessors, its result code and the recorded prompts. A name that is not found
// is reported as a test failure, so renaming a widget in the dialog means renaming it here. The
// dialogs are never shown; values are set and buttons clicked directly. Where a message or a file
// choice can come up, a PromptRecorder is made before the dialog to answer and record it.
template <typename T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QString nameText(CreateDatabaseDialog& d) { return child<QLineEdit>(d, "nameLineEdit")->text(); }

// The selector is a compound widget whose line edit is found by type, not by name, so it has to
// contain the path field as its only or first QLineEdit.
void setPath(CreateDatabaseDialog& d, const char* selector, const QString& path) {
    child<QWidget>(d, selector)->findChild<QLineEdit*>()->setText(path);
}

// Creates an empty file, or empties one that is there. A failed ASSERT leaves only this helper;
// the calling test goes on.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(CreateDatabaseDialog, ProposesNameAndFirstFreeFolder) {
    const QString parent = QDir::homePath() + "/VelmoDB";
    // This deletes a folder under the home folder. The test environment points HOME at a temporary
    // folder first, so the user's own databases are not touched.
    QDir(parent).removeRecursively();
    {
        CreateDatabaseDialog d;
        EXPECT_EQ(nameText(d), "VelmoDB");
        EXPECT_EQ(d.outputFolder(), parent + "/DB01");
        EXPECT_FALSE(child<QLineEdit>(d, "nameLineEdit")->isEnabled());
    }
    ASSERT_TRUE(QDir().mkpath(parent + "/DB01"));
    ASSERT_TRUE(QDir().mkpath(parent + "/DB02"));
    // A new dialog is needed to see the folders just made: DB01 and DB02 are taken, so the
    // proposal moves on to DB03.
    CreateDatabaseDialog d;
    EXPECT_EQ(d.outputFolder(), parent + "/DB03");
    // A typed folder is replaced by the proposal when Auto is checked again.
    child<QCheckBox>(d, "checkAutoDir")->setChecked(false);
    setPath(d, "folderSelector", "/elsewhere");
    EXPECT_EQ(d.outputFolder(), "/elsewhere");
    child<QCheckBox>(d, "checkAutoDir")->setChecked(true);
    EXPECT_EQ(d.outputFolder(), parent + "/DB03");
    QDir(parent).removeRecursively();
}

TEST(CreateDatabaseDialog, OneSourceAtATimeNamesTheDatabase) {
    CreateDatabaseDialog d;
    auto* pdf = child<QGroupBox>(d, "checkPdf");
    auto* user = child<QGroupBox>(d, "checkUser");
    pdf->setChecked(true);
    EXPECT_EQ(nameText(d), "PDF");
    user->setChecked(true);
    EXPECT_FALSE(pdf->isChecked());
    EXPECT_EQ(nameText(d), "USR");
    EXPECT_TRUE(d.isUserSelected());
    EXPECT_FALSE(d.isPdfSelected());
    // Unchecking the only checked source leaves none selected, and the name falls back to the
    // general one.
    user->setChecked(false);
    EXPECT_EQ(nameText(d), "VelmoDB");

    // Without Auto the field is editable and keeps its text; Auto again
    // restores the name of the current source.
    child<QGroupBox>(d, "checkCod")->setChecked(true);
    auto* autoName = child<QCheckBox>(d, "checkAutoName");
    autoName->setChecked(false);
    auto* name = child<QLineEdit>(d, "nameLineEdit");
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(name->text(), "COD");
    name->setText("mine");
    // The source changes from COD to PDF while Auto is off. The typed name must survive that, and
    // the later "PDF" shows that Auto takes the source checked at that moment, not the one from
    // when it was switched off.
    child<QGroupBox>(d, "checkPdf")->setChecked(true);
    EXPECT_EQ(d.databaseName(), "mine");
    autoName->setChecked(true);
    EXPECT_EQ(d.databaseName(), "PDF");
}

// Type 0 is the CIF folder and 1 the database file. The checks use isHidden() because isVisible()
// would be false for every widget of a dialog that is not shown.
TEST(CreateDatabaseDialog, DatabaseFileChoiceShowsItsOwnField) {
    CreateDatabaseDialog d;
    child<QGroupBox>(d, "checkUser")->setChecked(true);
    EXPECT_EQ(d.userSourceType(), 0);
    EXPECT_FALSE(child<QWidget>(d, "recursiveWidget")->isHidden());
    EXPECT_TRUE(child<QWidget>(d, "sqFileSelector")->isHidden());
    child<QRadioButton>(d, "radioSq")->setChecked(true);
    EXPECT_EQ(d.userSourceType(), 1);
    EXPECT_TRUE(child<QWidget>(d, "recursiveWidget")->isHidden());
    EXPECT_TRUE(child<QWidget>(d, "cifFolderWidget")->isHidden());
    EXPECT_FALSE(child<QWidget>(d, "sqFileSelector")->isHidden());
}

TEST(CreateDatabaseDialog, BrowseFillsThePathThroughTheFileChoice) {
    PromptRecorder prompts;
    CreateDatabaseDialog d;
    child<QGroupBox>(d, "checkPdf")->setChecked(true);
    // One answer is queued for two clicks, so the second click finds none and counts as cancelled.
    prompts.chooseFiles({"/data/pdf2.dat"});
    auto* selector = child<QWidget>(d, "pdfFileSelector");
    child<QPushButton>(*selector, "browseButton")->click();
    ASSERT_EQ(prompts.fileAsked.size(), 1u);
    EXPECT_EQ(prompts.fileAsked[0].filter, "PDF-2 files (*.dat);;All files (*)");
    EXPECT_EQ(d.pdfFile(), "/data/pdf2.dat");
    child<QPushButton>(*selector, "browseButton")->click();  // cancelled: the path stays
    EXPECT_EQ(d.pdfFile(), "/data/pdf2.dat");
}

// One row of the table below. The companions are suffixes separated by spaces: ".info .infostat"
// creates base.sq, base.sq.info and base.sq.infostat, which leaves .search missing. An empty
// string would still create base.sq, whereas nullptr leaves the path field empty.
struct AcceptCase {
    const char* what;
    const char* group;         // source group box to check
    bool databaseFile;         // user group: the database-file choice
    const char* companions;    // companion suffixes to create next to base.sq; nullptr: no file given
    bool accepted;
    const char* message;       // expected text (start), empty when accepted
};

class CreateDialogAccept : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(CreateDialogAccept, RegistrationChoicesAreCheckedInPlace) {
    const AcceptCase& c = GetParam();
    QTemporaryDir dir;
    PromptRecorder prompts;
    CreateDatabaseDialog d;
    child<QGroupBox>(d, c.group)->setChecked(true);
    if (c.databaseFile) child<QRadioButton>(d, "radioSq")->setChecked(true);
    if (c.companions) {
        const QString sq = dir.filePath("base.sq");
        touch(sq);
        for (const QString& suffix : QString(c.companions).split(' ', Qt::SkipEmptyParts)) touch(sq + suffix);
        setPath(d, c.databaseFile ? "sqFileSelector" : "codSqFileSelector", sq);
    }
    child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    // The result becomes Accepted only when the dialog closes itself through its Ok handling; a
    // refused click leaves it at its initial value, which equals Rejected.
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted) << c.what;
    if (c.accepted) {
        EXPECT_TRUE(prompts.asked.empty()) << c.what;
    } else {
        ASSERT_EQ(prompts.asked.size(), 1u) << c.what;
        // Only the start is compared, since the companion message continues with text that depends
        // on the temporary folder.
        EXPECT_TRUE(prompts.asked[0].text.startsWith(c.message)) << prompts.asked[0].text.toStdString();
    }
}

// Only the choices that register an existing .sq file are checked by the dialog; an empty CIF
// folder or PDF path is let through without a prompt.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDialogAccept,
    ::testing::Values(
        AcceptCase{"COD without a file", "checkCod", false, nullptr, false, "Please select a COD database file (.sq)."},
        AcceptCase{"COD lacking .search", "checkCod", false, ".info .infostat", false,
                   "The following companion files are missing:\n"},
        AcceptCase{"COD complete", "checkCod", false, ".info .search .infostat", true, ""},
        AcceptCase{"user file empty", "checkUser", true, nullptr, false, "Please select a Velmo database file (.sq)."},
        AcceptCase{"user file complete", "checkUser", true, ".info .search .infostat", true, ""},
        AcceptCase{"user CIF folder empty", "checkUser", false, nullptr, true, ""},
        AcceptCase{"PDF file empty", "checkPdf", false, nullptr, true, ""}));

TEST(CreateDatabaseDialog, MissingCompanionIsNamedAlone) {
    QTemporaryDir dir;
    const QString sq = dir.filePath("base.sq");
    touch(sq);
    touch(sq + ".info");
    touch(sq + ".infostat");
    EXPECT_EQ(CreateDatabaseDialog::checkCompanionFiles(sq), QStringList{sq + ".search"});
    // The base file does not exist here either, yet only its companions are listed, in the fixed
    // order .info, .search, .infostat.
    EXPECT_EQ(CreateDatabaseDialog::checkCompanionFiles(dir.filePath("none.sq")),
              QStringList({dir.filePath("none.sq.info"), dir.filePath("none.sq.search"),
                           dir.filePath("none.sq.infostat")}));
}

}  // namespace
