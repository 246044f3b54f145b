// The peak-search dialog changes the core's peak list at every change and
// puts back the list of the opening on Cancel.
#include "app/shell/peaksearchdialog.hpp"

#include "app/shell/peaklistwidget.hpp"
#include "dialog_core.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>

using namespace dialogtest;

namespace {

// Each test starts from the sample with its background subtracted and the dialog already open on
// it. The tests drive the dialog through its child widgets, then compare the core's peak list, the
// dialog's conditions and the calls recorded by the host.
class PeakSearchDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadSample();
        subtract_background();
        dialog = new PeakSearchDialog(&host);
        dialog->showForCurrentPattern();
        // Taken after the dialog is shown, because opening it runs a search of its own: this is
        // the state Cancel has to bring back.
        atOpening = snapshot();
    }
    // Runs before the fixture's members are destroyed, so the host outlives the dialog that was
    // given its address.
    void TearDown() override { delete dialog; }

    // Type and object name must both match the dialog's widget; findChild gives null otherwise,
    // and the callers use the result unchecked.
    template <class T>
    T* child(const char* name) { return dialog->findChild<T*>(name); }

    FakeHost host;
    PeakSearchDialog* dialog = nullptr;
    CoreSnapshot atOpening;
};

TEST_F(PeakSearchDialogTest, OpeningSearchesAndShowsTheWholeRange) {
    ASSERT_GT(atOpening.peaks.size(), 10u);
    const PeakSearchDialogRecord& r = dialog->conditions();
    EXPECT_EQ(r.number_of_peaks, static_cast<int>(atOpening.peaks.size()));
    EXPECT_GE(r.max_peaks, r.number_of_peaks);
    EXPECT_EQ(child<QSpinBox>("numPeaksSpinBox")->value(), r.number_of_peaks);
    // The upper limit of this scan is above the box's default 99.99.
    EXPECT_NEAR(child<QDoubleSpinBox>("maxSpinBox")->value(), r.last_twotheta, 0.01);
    EXPECT_NEAR(child<QDoubleSpinBox>("minSpinBox")->value(), r.first_twotheta, 0.01);
    // The whole list is compared, so an additional host call or another order during opening fails
    // here.
    EXPECT_EQ(host.calls, (QStringList{"pendingMouse", "save", "enable 4 1"}));
    EXPECT_FALSE(button(*dialog, QDialogButtonBox::Ok)->isDefault());
}

TEST_F(PeakSearchDialogTest, ChangesPreviewAndCancelRestoresThePeaksExactly) {
    child<QDoubleSpinBox>("intensitySpinBox")->setValue(20.0);
    const auto strong = corePeaks();
    EXPECT_LT(strong.size(), atOpening.peaks.size());
    EXPECT_EQ(child<QSpinBox>("numPeaksSpinBox")->value(), static_cast<int>(strong.size()));

    // Asking for 3 peaks keeps the 3 strongest and shows the threshold they imply.
    child<QSpinBox>("numPeaksSpinBox")->setValue(3);
    EXPECT_EQ(peak_count(), 3);
    // The box rounds to its decimals while the condition keeps the full value, hence the
    // tolerance.
    EXPECT_NEAR(child<QDoubleSpinBox>("intensitySpinBox")->value(), dialog->conditions().intensity_percent, 0.01);

    child<QDoubleSpinBox>("minSpinBox")->setValue(30.0);
    for (const PeakRow& p : corePeaks()) EXPECT_GT(p.twotheta, 30.0f);

    showActive(*dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // One Escape undoes all three changes above: threshold, count and lower limit.
    EXPECT_EQ(snapshot(), atOpening);
    EXPECT_EQ(host.calls.last(), "restore");
}

TEST_F(PeakSearchDialogTest, OkKeepsTheListAndEnterDoesNotClose) {
    showActive(*dialog);
    typeAndEnter(child<QDoubleSpinBox>("intensitySpinBox"), "15");
    EXPECT_TRUE(dialog->isVisible());
    const auto kept = corePeaks();
    EXPECT_LT(kept.size(), atOpening.peaks.size());
    EXPECT_FALSE(host.calls.contains("restore"));

    clickOk(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    // The host gets its restore call on OK as well as on Cancel; only the peak list is treated
    // differently.
    EXPECT_EQ(host.calls.last(), "restore");
    EXPECT_EQ(corePeaks(), kept);
    EXPECT_DOUBLE_EQ(dialog->conditions().intensity_percent, 15.0);
}

TEST_F(PeakSearchDialogTest, MinimumAboveMaximumIsRefused) {
    auto* minBox = child<QDoubleSpinBox>("minSpinBox");
    auto* maxBox = child<QDoubleSpinBox>("maxSpinBox");
    maxBox->setValue(40.0);
    // Read after the maximum has moved to 40, so that the comparison covers only the refused
    // minimum of 50.
    const auto before = corePeaks();
    const double minBefore = minBox->value();
    minBox->setValue(50.0);
    EXPECT_DOUBLE_EQ(minBox->value(), minBefore);
    EXPECT_EQ(corePeaks(), before);
}

TEST_F(PeakSearchDialogTest, SliderAndBoxFollowEachOther) {
    // The slider counts in hundredths of the box's value: 250 shows as 2.5, and 3.1 sets it to
    // 310.
    child<QSlider>("intensitySlider")->setValue(250);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("intensitySpinBox")->value(), 2.5);
    child<QDoubleSpinBox>("intensitySpinBox")->setValue(3.1);
    EXPECT_EQ(child<QSlider>("intensitySlider")->value(), 310);
}

TEST_F(PeakSearchDialogTest, AppendKeepsPeaksOutsideTheInterval) {
    // Peaks at exactly 40 or 50 count as outside, so they too must survive the search.
    const auto outside = [](const std::vector<PeakRow>& rows) {
        std::vector<PeakRow> r;
        for (const PeakRow& p : rows)
            if (p.twotheta <= 40.0f || p.twotheta >= 50.0f) r.push_back(p);
        return r;
    };
    // Append goes on before the limits are narrowed; without it, raising the minimum drops the
    // peaks below it.
    child<QCheckBox>("appendCheckBox")->click();
    child<QDoubleSpinBox>("minSpinBox")->setValue(40.0);
    child<QDoubleSpinBox>("maxSpinBox")->setValue(50.0);
    child<QDoubleSpinBox>("intensitySpinBox")->setValue(50.0);
    EXPECT_EQ(outside(corePeaks()), outside(atOpening.peaks));
    // The 50 percent threshold must still thin out the peaks between the limits, or the check
    // above would pass with nothing searched.
    EXPECT_LT(corePeaks().size(), atOpening.peaks.size());
}

TEST_F(PeakSearchDialogTest, RestoreDefaultsShowsTheDefaultConditions) {
    child<QDoubleSpinBox>("intensitySpinBox")->setValue(30.0);
    button(*dialog, QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("intensitySpinBox")->value(), 1.5);
    EXPECT_EQ(child<QSpinBox>("sensitivitySpinBox")->value(), 87);
    // The defaults are searched with at once, not merely shown: the count agrees with the core's
    // list.
    EXPECT_EQ(dialog->conditions().number_of_peaks, peak_count());
}

TEST_F(PeakSearchDialogTest, EveryChangeReloadsTheHiddenPeakTable) {
    PeakListWidget table;  // never shown
    QObject::connect(dialog, &PeakSearchDialog::peakListChanged, &table, &PeakListWidget::refresh);
    table.refresh();
    child<QDoubleSpinBox>("intensitySpinBox")->setValue(25.0);
    ASSERT_EQ(table.tableModel()->rowCount(), peak_count());
    const auto rows = corePeaks();
    for (int i = 0; i < peak_count(); ++i)
        EXPECT_EQ(table.tableModel()->index(i, 0).data(Qt::DisplayRole).toFloat(), rows[i].twotheta);
    dialog->reject();
    // Cancel has to emit the signal too, or the table would keep the rows of the 25 percent
    // search.
    EXPECT_EQ(table.tableModel()->rowCount(), static_cast<int>(atOpening.peaks.size()));
}

}  // namespace
