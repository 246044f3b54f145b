// The range dialog cuts the core's pattern on Apply and OK, moves the plot
// cursors with its boxes and the boxes with the cursors, and gives back the
// pattern of the opening on Cancel.
#include "app/shell/rangedialog.hpp"

#include "dialog_core.hpp"

#include <QDoubleSpinBox>
#include <QSignalSpy>

using namespace dialogtest;

namespace {

// Stands in for the plot: it logs every setCursors call and counts removals, so a test can tell a
// redraw from none. The tests emit the position signals it inherits from RangeCursors to play a
// user dragging a cursor.
class FakeCursors : public RangeCursors {
public:
    std::vector<std::pair<double, double>> drawn;
    int removed = 0;
    void setCursors(double left, double right) override { drawn.emplace_back(left, right); }
    void removeCursors() override { ++removed; }
};

class RangeDialogTest : public ::testing::Test {
protected:
    // The order matters: peaks are searched before the snapshot, so that atOpening holds points
    // and peaks alike, and the snapshot is taken before the dialog exists, so that it is the state
    // Cancel has to bring back.
    void SetUp() override {
        loadSample();
        run_peak_search();
        atOpening = snapshot();
        dialog = new RangeDialog(&host);
        showActive(*dialog);
        dialog->showWithCursors(&cursors);
    }
    // The dialog was given pointers to host and cursors. TearDown runs before the fixture's
    // members are destroyed, so both outlive it.
    void TearDown() override { delete dialog; }

    // Found by object name: a box renamed in the dialog gives null here, and the tests use the
    // result unchecked.
    QDoubleSpinBox* minBox() { return dialog->findChild<QDoubleSpinBox*>("minSpinBox"); }
    QDoubleSpinBox* maxBox() { return dialog->findChild<QDoubleSpinBox*>("maxSpinBox"); }

    FakeHost host;
    FakeCursors cursors;
    RangeDialog* dialog = nullptr;
    CoreSnapshot atOpening;
};

TEST_F(RangeDialogTest, OpeningShowsThePatternRangeWithCursors) {
    EXPECT_NEAR(minBox()->value(), atOpening.twotheta.front(), 1e-3);
    EXPECT_NEAR(maxBox()->value(), atOpening.twotheta.back(), 1e-3);
    ASSERT_EQ(cursors.drawn.size(), 1u);
    EXPECT_EQ(cursors.drawn[0], std::make_pair(dialog->minimumValue(), dialog->maximumValue()));
    // The mouse state is saved before it is changed; the other way round, restoreMouse at closing
    // would bring back the changed state.
    EXPECT_EQ(host.calls, (QStringList{"saveMouse", "mouse 0"}));
    // Without peaks, the peak checks of the cutting tests would pass on empty lists.
    ASSERT_FALSE(atOpening.peaks.empty());
}

TEST_F(RangeDialogTest, BoxesMoveCursorsAndApplyCutsOnce) {
    QSignalSpy cuts(dialog, &RangeDialog::patternChanged);
    minBox()->setValue(30.0);
    EXPECT_EQ(cursors.drawn.back(), std::make_pair(30.0, dialog->maximumValue()));
    EXPECT_EQ(snapshot(), atOpening) << "the boxes alone cut nothing";
    // The left limit becomes the lower bound of the right box, so the range cannot be turned
    // round.
    EXPECT_DOUBLE_EQ(maxBox()->minimum(), 30.0);

    button(*dialog, QDialogButtonBox::Apply)->click();
    const CoreSnapshot cut = snapshot();
    ASSERT_LT(cut.twotheta.size(), atOpening.twotheta.size());
    EXPECT_GE(cut.twotheta.front(), 30.0f);
    for (const PeakRow& p : cut.peaks) EXPECT_GE(p.twotheta, 30.0f);
    button(*dialog, QDialogButtonBox::Apply)->click();
    // The spy has counted since before the first Apply, so two clicks must give one signal.
    EXPECT_EQ(cuts.count(), 1) << "a second Apply without a change calls the core no more";

    // Cancel after Apply: the whole pattern and its peaks come back.
    dialog->reject();
    EXPECT_EQ(snapshot(), atOpening);
    EXPECT_EQ(cursors.removed, 1);
    EXPECT_EQ(host.calls.last(), "restoreMouse");
}

TEST_F(RangeDialogTest, DraggedCursorSetsTheBoxWithoutRedrawingIt) {
    const auto drawnBefore = cursors.drawn.size();
    emit cursors.leftCursorPositionChanged(32.345);
    EXPECT_DOUBLE_EQ(minBox()->value(), 32.345);
    EXPECT_DOUBLE_EQ(dialog->minimumValue(), 32.345);
    // A dragged cursor already stands where the user put it; passing the box's change back through
    // setCursors would log a further entry here.
    EXPECT_EQ(cursors.drawn.size(), drawnBefore);
    emit cursors.rightCursorPositionChanged(60.5);
    EXPECT_DOUBLE_EQ(dialog->maximumValue(), 60.5);
    EXPECT_EQ(snapshot(), atOpening);
}

TEST_F(RangeDialogTest, EnterDoesNotCutAndOkKeepsTheCut) {
    // Enter commits 50 to the box but must press neither Apply nor OK; the cut comes only with
    // clickOk.
    typeAndEnter(maxBox(), "50");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(snapshot(), atOpening);
    clickOk(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    const CoreSnapshot kept = snapshot();
    ASSERT_LT(kept.twotheta.size(), atOpening.twotheta.size());
    EXPECT_LE(kept.twotheta.back(), 50.0f);
    EXPECT_EQ(cursors.removed, 1);
    // Closing again (the window's close button) must not undo the cut.
    dialog->reject();
    EXPECT_EQ(snapshot(), kept);
}

TEST_F(RangeDialogTest, SecondOpeningShowsTheNewLimits) {
    minBox()->setValue(30.0);
    clickOk(*dialog);
    showActive(*dialog);
    dialog->showWithCursors(&cursors);
    // The lower bound is checked as well as the value: after the cut at 30 the box must start from
    // the first point left, not from that of the first opening.
    EXPECT_NEAR(minBox()->minimum(), snapshot().twotheta.front(), 1e-3);
    EXPECT_NEAR(minBox()->value(), snapshot().twotheta.front(), 1e-3);
}

}  // namespace

#include "app/plot/customplotzoom.hpp"
#include "app/shell/plotadapters.hpp"

namespace {

TEST(RangeDialogOnThePlot, CursorsAreDrawnAndRemovedOnTheRealPlot) {
    loadSample();
    FakeHost host;
    CustomPlotZoom plot;
    PlotRangeCursors cursors(&plot);
    RangeDialog dialog(&host);
    dialog.showWithCursors(&cursors);
    ASSERT_NE(plot.leftCursor(), nullptr);
    EXPECT_NEAR(plot.leftCursor()->point1->coords().x(), dialog.minimumValue(), 1e-9);
    EXPECT_NEAR(plot.rightCursor()->point1->coords().x(), dialog.maximumValue(), 1e-9);
    // Emitted by the plot, not the adapter, so the test covers the adapter passing the signal on
    // to the dialog.
    emit plot.leftCursorPositionChanged(30.5);
    EXPECT_DOUBLE_EQ(dialog.minimumValue(), 30.5);
    dialog.reject();
    EXPECT_EQ(plot.leftCursor(), nullptr);
}

}  // namespace
