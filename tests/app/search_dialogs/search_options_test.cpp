// The search options dialog: settings round trip, the linked sliders, the
// automatic tolerance, Restore Defaults and the maximum number of entries.
#include "app/search_dialogs/searchoptionsdialog.hpp"
#include "tests/app/gui_test_environment.hpp"
#include "tests/app/search/fakecore.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

// These tests check the search options dialog against the SearchOptions group in QSettings. The
// static getters read the stored values, while a dialog instance loads them into its form and
// writes them back on OK. Values therefore travel from form to store to getters or to a second
// dialog, and the tests look at each stage. The store and the registered pattern core are shared
// by the whole process, so the fixture resets them around each test.
class SearchOptionsTest : public ::testing::Test {
protected:
    // Removing the group name also removes the keys below it, so a test starts from an empty
    // store.
    void SetUp() override { QSettings().remove("SearchOptions"); }
    void TearDown() override {
        QSettings().remove("SearchOptions");
        // A test may register a core that is a local variable of its body and is gone by now.
        // Resetting the pointer keeps later tests away from it and restores the tolerance used
        // without a core.
        setPatternCore(nullptr);
    }
    // Reads the raw entry past the dialog's getters, so a fallback in a getter cannot hide what
    // was really written.
    static QVariant stored(const char* key) { return QSettings().value(QString("SearchOptions/") + key); }
    static void press(SearchOptionsDialog& d, QDialogButtonBox::StandardButton which) {
        QPushButton* b = d.form()->buttonBox->button(which);
        // A button missing from the box ends this helper only; the test itself continues.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(SearchOptionsTest, EmptyStoreGivesTheDefaults) {
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::minFom(), 0.35);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::weight2thetaD(), 0.5);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::weightIntensity(), 0.5);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::weightPhases(), 0.5);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::delta2theta(), 0.5);  // automatic, no core
    EXPECT_TRUE(SearchOptionsDialog::residualSearching());
    EXPECT_TRUE(SearchOptionsDialog::checkStrongest());
    EXPECT_TRUE(SearchOptionsDialog::checkDeleted());
    EXPECT_EQ(SearchOptionsDialog::maxEntries(), 3000);

    SearchOptionsDialog d;
    Ui_SearchOptionsDialog& ui = *d.form();
    EXPECT_EQ(d.windowTitle(), "Search Options");
    // Sliders count hundredths, so 0.35 is shown as 35.
    EXPECT_EQ(ui.sliderFom->value(), 35);
    EXPECT_TRUE(ui.checkAuto->isChecked());
    // While Auto is ticked, both tolerance editors are locked but still show the value in use.
    EXPECT_FALSE(ui.spinDelta->isEnabled());
    EXPECT_FALSE(ui.sliderDelta->isEnabled());
    EXPECT_DOUBLE_EQ(ui.spinDelta->value(), 0.5);
    EXPECT_EQ(ui.lineEditMaxEntries->text(), "3000");
}

TEST_F(SearchOptionsTest, OkWritesEveryKeyAndTheDialogReadsThemBack) {
    {
        // The inner block destroys this dialog before the checks below, so those values can come
        // only from the store.
        SearchOptionsDialog d;
        Ui_SearchOptionsDialog& ui = *d.form();
        // The link is tried in both directions: slider 73 gives 0.73 in the spin box, and 0.42 in
        // a spin box moves its slider to 42.
        ui.sliderPhases->setValue(73);
        EXPECT_DOUBLE_EQ(ui.spinPhases->value(), 0.73);
        ui.spinFom->setValue(0.42);
        EXPECT_EQ(ui.sliderFom->value(), 42);
        ui.spinTwothetaD->setValue(0.3);
        ui.spinIntensity->setValue(0.9);
        // Auto has to be off first, as it would otherwise decide the tolerance instead of the 0.13
        // set below.
        ui.checkAuto->setChecked(false);
        EXPECT_TRUE(ui.spinDelta->isEnabled());
        ui.spinDelta->setValue(0.13);
        EXPECT_EQ(ui.sliderDelta->value(), 13);
        ui.checkResidual->setChecked(false);
        ui.checkDeleted->setChecked(false);
        ui.lineEditMaxEntries->setText("250");
        press(d, QDialogButtonBox::Ok);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::minFom(), 0.42);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::weight2thetaD(), 0.3);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::weightIntensity(), 0.9);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::weightPhases(), 0.73);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::delta2theta(), 0.13);
    EXPECT_FALSE(SearchOptionsDialog::residualSearching());
    // This box was not touched and keeps its default.
    EXPECT_TRUE(SearchOptionsDialog::checkStrongest());
    EXPECT_FALSE(SearchOptionsDialog::checkDeleted());
    EXPECT_EQ(SearchOptionsDialog::maxEntries(), 250);
    EXPECT_EQ(stored("maxEntries").toString(), "250");

    SearchOptionsDialog again;
    Ui_SearchOptionsDialog& ui = *again.form();
    EXPECT_DOUBLE_EQ(ui.spinPhases->value(), 0.73);
    EXPECT_EQ(ui.sliderPhases->value(), 73);
    EXPECT_FALSE(ui.checkAuto->isChecked());
    EXPECT_DOUBLE_EQ(ui.spinDelta->value(), 0.13);
    EXPECT_FALSE(ui.checkResidual->isChecked());
    EXPECT_EQ(ui.lineEditMaxEntries->text(), "250");
}

TEST_F(SearchOptionsTest, RestoreDefaultsDoesNotSaveAndCancelKeepsTheStore) {
    // Two values that differ from the defaults make it visible whether a button changed the store.
    QSettings().setValue("SearchOptions/minFom", 0.6);
    QSettings().setValue("SearchOptions/checkStrongest", false);
    // Declared before the dialog, so the core outlives it.
    FakeCore core;
    core.peaks.push_back({30, 100, 0.1});  // automatic tolerance 0.13
    setPatternCore(&core);

    SearchOptionsDialog d;
    Ui_SearchOptionsDialog& ui = *d.form();
    ui.checkAuto->setChecked(false);
    ui.spinDelta->setValue(0.3);
    press(d, QDialogButtonBox::RestoreDefaults);
    EXPECT_DOUBLE_EQ(ui.spinFom->value(), 0.35);
    EXPECT_TRUE(ui.checkStrongest->isChecked());
    EXPECT_TRUE(ui.checkAuto->isChecked());
    EXPECT_DOUBLE_EQ(ui.spinDelta->value(), 0.13);
    EXPECT_FALSE(ui.spinDelta->isEnabled());
    // The form shows 0.35 again, but the store still holds 0.6.
    EXPECT_DOUBLE_EQ(stored("minFom").toDouble(), 0.6);
    press(d, QDialogButtonBox::Cancel);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::minFom(), 0.6);
    EXPECT_FALSE(SearchOptionsDialog::checkStrongest());
    // The 0.3 typed earlier was never saved, so the automatic value applies.
    EXPECT_DOUBLE_EQ(SearchOptionsDialog::delta2theta(), 0.13);

    // Leaving Auto keeps the automatic value shown until the user changes it.
    ui.checkAuto->setChecked(false);
    EXPECT_DOUBLE_EQ(ui.spinDelta->value(), 0.13);
    EXPECT_TRUE(ui.sliderDelta->isEnabled());
}

TEST_F(SearchOptionsTest, MaxEntriesThatIsNoPositiveNumberFallsBackTo3000) {
    // Text, an empty entry, zero, a negative number and a fraction are all refused, both by the
    // getter and when the dialog fills its field.
    for (const char* bad : {"abc", "", "0", "-5", "12.5"}) {
        SCOPED_TRACE(bad);
        QSettings().setValue("SearchOptions/maxEntries", bad);
        EXPECT_EQ(SearchOptionsDialog::maxEntries(), 3000);
        SearchOptionsDialog d;
        EXPECT_EQ(d.form()->lineEditMaxEntries->text(), "3000");
    }

    SearchOptionsDialog d;
    QLineEdit* edit = d.form()->lineEditMaxEntries;
    // The field starts with 3000, and typed keys would otherwise be added to it.
    edit->clear();
    QTest::keyClicks(edit, "1x2-");  // the validator keeps digits only
    EXPECT_EQ(edit->text(), "12");
    edit->clear();  // an empty field is saved as the default
    press(d, QDialogButtonBox::Ok);
    EXPECT_EQ(stored("maxEntries").toString(), "3000");
    EXPECT_EQ(SearchOptionsDialog::maxEntries(), 3000);
}

TEST_F(SearchOptionsTest, HelpGoesThroughPrompts) {
    // The recorder must exist before Help is pressed, so that the prompt is captured as title and
    // text.
    PromptRecorder prompts;
    SearchOptionsDialog d;
    press(d, QDialogButtonBox::Help);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Help");
    EXPECT_TRUE(prompts.asked[0].text.startsWith("Adjust the weights and options used during database search.\n\n"));
}
