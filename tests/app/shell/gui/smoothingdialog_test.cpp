// The smoothing dialog previews in the core, replaces the intensities only
// on OK and gives back the settings of the opening on Cancel.
#include "app/shell/smoothingdialog.hpp"

#include "dialog_core.hpp"

#include <QComboBox>
#include <QSlider>
#include <QSpinBox>

using namespace dialogtest;

namespace {

// Each test starts from a freshly loaded sample with the dialog already shown, and compares later
// states with two records: the core before the dialog existed, and the settings it opened with.
class SmoothingDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadSample();
        // Taken before the dialog is shown, because showing it already puts a smoothed curve in
        // the core.
        atOpening = snapshot();
        dialog = new SmoothingDialog(&host);
        dialog->showForCurrentPattern();
        openedWith = dialog->currentSettings();
    }
    // Runs before the members are destroyed, so the dialog goes while the host it points to still
    // exists.
    void TearDown() override { delete dialog; }

    // Gives null when no child has that name and type; callers use the result unchecked.
    template <class T>
    T* child(const char* name) { return dialog->findChild<T*>(name); }
    // Returns a copy, so a curve kept by a test can be compared with later ones.
    std::vector<float> preview() { return curves()[VELMO_CURVE_SMOOTHING].y; }

    FakeHost host;
    SmoothingDialog* dialog = nullptr;
    CoreSnapshot atOpening;
    smoothing_settings openedWith{};
};

TEST_F(SmoothingDialogTest, ChangesPreviewAndCancelRestores) {
    ASSERT_EQ(preview().size(), atOpening.intensity.size());
    const auto first = preview();
    EXPECT_NE(first, atOpening.intensity);
    child<QSpinBox>("pointsSpinBox")->setValue(openedWith.sg_points + 5);
    const auto wider = preview();
    EXPECT_NE(wider, first);
    EXPECT_EQ(snapshot(), atOpening) << "a preview leaves the intensities alone";

    showActive(*dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(snapshot(), atOpening);
    // Read back from the core, not from the dialog, to show that Escape undid the change to the
    // points there too.
    smoothing_settings again{};
    smooth_pattern(0, &again);
    EXPECT_EQ(preview(), first);
    EXPECT_EQ(again.sg_points, openedWith.sg_points);
    EXPECT_EQ(again.method, openedWith.method);
    EXPECT_EQ(again.order, openedWith.order);
    // Comparing the whole list also proves that changing the points made no further host call.
    EXPECT_EQ(host.calls, (QStringList{"save", "enable 4 1", "restore"}));
}

TEST_F(SmoothingDialogTest, EnterKeepsTheIntensitiesAndOkReplacesThem) {
    showActive(*dialog);
    typeAndEnter(child<QSpinBox>("pointsSpinBox"), QString::number(openedWith.sg_points + 3));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(snapshot(), atOpening) << "Enter must not click OK";
    EXPECT_FALSE(host.calls.contains("restore"));
    // Kept before OK, as these values must become the pattern's intensities.
    const auto shown = preview();

    clickOk(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(snapshot().intensity, shown);
    EXPECT_EQ(host.calls.last(), "restore");
}

// Both methods share one points box: 7 set under the first method must survive the 1 set for
// averaging.
TEST_F(SmoothingDialogTest, AveragingDisablesTheOrderAndKeepsEachMethodsPoints) {
    auto* method = child<QComboBox>("methodComboBox");
    auto* points = child<QSpinBox>("pointsSpinBox");
    points->setValue(7);
    method->setCurrentIndex(1);
    EXPECT_FALSE(child<QSpinBox>("polynomialSpinBox")->isEnabled());
    EXPECT_EQ(points->minimum(), 1);
    points->setValue(1);
    EXPECT_EQ(dialog->currentSettings().mean_points, 1);
    method->setCurrentIndex(0);
    EXPECT_TRUE(child<QSpinBox>("polynomialSpinBox")->isEnabled());
    EXPECT_EQ(points->value(), 7);
    EXPECT_EQ(dialog->currentSettings().sg_points, 7);
}

TEST_F(SmoothingDialogTest, OrderAboveTwiceThePointsGivesNoPreview) {
    child<QSpinBox>("polynomialSpinBox")->setValue(2);
    child<QSpinBox>("pointsSpinBox")->setValue(3);
    // With 3 points the highest order is 2 * 3 = 6, so 6 still gives a curve; 7 stays in the
    // settings but leaves that curve standing.
    child<QSpinBox>("polynomialSpinBox")->setValue(6);
    const auto six = preview();
    child<QSpinBox>("polynomialSpinBox")->setValue(7);
    EXPECT_EQ(dialog->currentSettings().order, 7);
    EXPECT_EQ(preview(), six);
}

}  // namespace
