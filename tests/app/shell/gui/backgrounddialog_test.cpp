// The background dialog previews every change in the core and gives back
// the background of the opening on Cancel.
#include "app/shell/backgrounddialog.hpp"

#include "dialog_core.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QStackedWidget>

using namespace dialogtest;

namespace {

// Each test starts with the dialog already opened on a freshly loaded pattern. atOpening is taken
// after showForCurrentPattern, so it includes the background computed by the opening, and that is
// the state Cancel has to give back.
class BackgroundDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadSample();
        dialog = new BackgroundDialog(&host);
        dialog->showForCurrentPattern();
        atOpening = snapshot();
    }
    // Runs before the fixture's members are destroyed, so host still exists while the dialog is
    // torn down.
    void TearDown() override { delete dialog; }

    // The lookup needs both the type and the object name to match and gives null otherwise, so a
    // widget renamed in the dialog must be renamed here too.
    template <class T>
    T* child(const char* name) { return dialog->findChild<T*>(name); }
    // The type constants serve directly as combo box indices, so the entries must stay in the
    // order of those values. Choosing the type already selected emits no index change.
    void chooseType(int type) { child<QComboBox>("typeComboBox")->setCurrentIndex(type); }

    FakeHost host;
    BackgroundDialog* dialog = nullptr;
    CoreSnapshot atOpening;
};

TEST_F(BackgroundDialogTest, OpeningComputesABackgroundAndLocksTheWindow) {
    ASSERT_FALSE(atOpening.background.empty());
    EXPECT_EQ(atOpening.background.size(), atOpening.twotheta.size());
    // FakeHost logs the action and the flag as integers, so the trailing 1 means on. Comparing the
    // whole list also checks the order, save before enable, and that nothing else was asked.
    EXPECT_EQ(host.calls, (QStringList{"save", "enable 4 1"}));
    // The filter range is the pattern's range (the boxes show 2 decimals).
    EXPECT_NEAR(child<QDoubleSpinBox>("minSpinBox")->minimum(), atOpening.twotheta.front(), 0.006);
    // Rounding to 2 decimals moves a limit by up to 0.005; 0.006 leaves a little room for float
    // error.
    EXPECT_NEAR(child<QDoubleSpinBox>("maxSpinBox")->maximum(), atOpening.twotheta.back(), 0.006);
}

TEST_F(BackgroundDialogTest, ChangesPreviewAndCancelRestoresTheArraysExactly) {
    chooseType(VELMO_BACKGROUND_TYPE_POLYNOMIAL);
    const CoreSnapshot polynomial = snapshot();
    EXPECT_NE(polynomial.background, atOpening.background);
    EXPECT_EQ(polynomial.intensity, atOpening.intensity);

    // A fixed number of coefficients: automatic off, then a new count.
    auto* poly = child<BackgroundCoefWidget>("polynomialWidget");
    // click() toggles, so this step relies on automatic being on beforehand.
    poly->findChild<QCheckBox*>("checkBox")->click();
    poly->findChild<QSpinBox*>("coefSpinBox")->setValue(3);
    EXPECT_EQ(dialog->currentSettings().coefficients, 3);
    EXPECT_NE(snapshot().background, polynomial.background);

    chooseType(VELMO_BACKGROUND_TYPE_FILTER);
    child<QPushButton>("applyFilterButton")->click();
    const CoreSnapshot filtered = snapshot();
    // No setting changes between the two clicks, so a different background can only come from the
    // repeated Apply.
    child<QPushButton>("applyFilterButton")->click();
    EXPECT_NE(snapshot().background, filtered.background) << "each Apply filters once more";

    showActive(*dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Exact comparison of every array, flag and peak, with no tolerance for a background that is
    // merely close.
    EXPECT_EQ(snapshot(), atOpening);
    EXPECT_EQ(host.calls.last(), "restore");
}

TEST_F(BackgroundDialogTest, EnterInABoxNeitherClosesNorActsAsOk) {
    chooseType(VELMO_BACKGROUND_TYPE_FILTER);
    showActive(*dialog);
    // A spin box lets Return through to the dialog, where QDialog would click a default button;
    // hence the check below that OK is not one.
    typeAndEnter(child<QSpinBox>("iterationsSpinBox"), "7");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(host.calls.contains("restore"));
    EXPECT_FALSE(button(*dialog, QDialogButtonBox::Ok)->isDefault());

    const CoreSnapshot before = snapshot();
    clickOk(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(host.calls.last(), "restore");
    EXPECT_EQ(snapshot(), before) << "OK keeps what was computed";
}

TEST_F(BackgroundDialogTest, AutomaticShowsTheCoreChoiceAndDisablesTheCount) {
    chooseType(VELMO_BACKGROUND_TYPE_CHEBYSHEV);
    auto* cheb = child<BackgroundCoefWidget>("chebyshevWidget");
    auto* box = cheb->findChild<QSpinBox*>("coefSpinBox");
    auto* check = cheb->findChild<QCheckBox*>("checkBox");
    // Brings the box to a known state, so that the next click surely turns automatic on.
    if (check->isChecked()) check->click();  // off
    EXPECT_TRUE(box->isEnabled());
    check->click();  // on: the core chooses
    EXPECT_FALSE(box->isEnabled());
    EXPECT_GT(dialog->currentSettings().coefficients, 0);
    EXPECT_EQ(box->value(), dialog->currentSettings().coefficients);
    // Off again changes nothing until the count is edited.
    const CoreSnapshot automatic = snapshot();
    check->click();
    EXPECT_EQ(snapshot(), automatic);
}

TEST_F(BackgroundDialogTest, SplineKeepsThePreviousFunctionPageGreyedOut) {
    chooseType(VELMO_BACKGROUND_TYPE_POLYNOMIAL);
    chooseType(VELMO_BACKGROUND_TYPE_SPLINE);
    auto* stack = child<QStackedWidget>("stackedWidget");
    // The stack shares its numbering with the types, and choosing spline leaves it on the
    // polynomial page, only disabled.
    EXPECT_EQ(stack->currentIndex(), VELMO_BACKGROUND_TYPE_POLYNOMIAL);
    EXPECT_FALSE(child<BackgroundCoefWidget>("polynomialWidget")->isEnabled());
    chooseType(VELMO_BACKGROUND_TYPE_POLYNOMIAL);
    EXPECT_TRUE(child<BackgroundCoefWidget>("polynomialWidget")->isEnabled());
}

TEST_F(BackgroundDialogTest, InvertedFilterRangeFallsBackToTheLastRange) {
    chooseType(VELMO_BACKGROUND_TYPE_FILTER);
    auto* minBox = child<QDoubleSpinBox>("minSpinBox");
    auto* maxBox = child<QDoubleSpinBox>("maxSpinBox");
    minBox->setValue(40);
    maxBox->setValue(50);
    child<QPushButton>("applyFilterButton")->click();
    // 40 to 50 was applied above and is now the last range. 55 to 45 is inverted, so the next
    // Apply puts 40 and 50 back in both the boxes and the settings.
    minBox->setValue(55);
    maxBox->setValue(45);
    child<QPushButton>("applyFilterButton")->click();
    EXPECT_DOUBLE_EQ(minBox->value(), 40);
    EXPECT_DOUBLE_EQ(maxBox->value(), 50);
    EXPECT_DOUBLE_EQ(dialog->currentSettings().range_min, 40);
    EXPECT_DOUBLE_EQ(dialog->currentSettings().range_max, 50);
}

TEST_F(BackgroundDialogTest, RestoreDefaultsSelectsAutomaticChebyshev) {
    // Starts from another type, so the defaults have something to change.
    chooseType(VELMO_BACKGROUND_TYPE_FILTER);
    button(*dialog, QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_EQ(child<QComboBox>("typeComboBox")->currentIndex(), VELMO_BACKGROUND_TYPE_CHEBYSHEV);
    EXPECT_EQ(dialog->currentSettings().type, VELMO_BACKGROUND_TYPE_CHEBYSHEV);
    EXPECT_NE(dialog->currentSettings().automatic, 0);
    EXPECT_TRUE(child<BackgroundCoefWidget>("chebyshevWidget")->autoCoef());
}

}  // namespace
