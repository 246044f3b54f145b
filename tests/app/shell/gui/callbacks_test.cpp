// The core's callbacks seen from the window: core entries are called directly
// and their effects looked for in the plot, the status bar, the peak table
// and the actions.
#include "tests/app/shell/gui/window_fixture.hpp"

#include <QFileInfo>

#include "app/plot/plotseries.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "bridge/bridge.hpp"

namespace testwindow {
namespace {

class CallbackTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Two phases with reflections and an empty one between them.
        bridge::set_phase_source({nullptr, [this] { phasesShown = true; }, [this] { return phasesShown; }, [] {
                                      return std::vector<bridge::PhaseTicks>{
                                          {{25.3f, 37.8f, 48.0f, 53.9f, 55.1f}, {1, 0, 2, 1, 2}, {0, 0, 0, 0, 1},
                                           {1, 4, 0, 5, 1}},
                                          {},
                                          {{31.8f, 34.4f, 36.3f}, {1, 0, 1}, {0, 0, 0}, {0, 2, 1}}};
                                  }});
    }
    void TearDown() override {
        bridge::set_phase_source({});
        WindowTest::TearDown();
    }

    void open(const QString& path) {
        const QByteArray name = path.toLocal8Bit();
        int32_t error = -1;
        open_pattern_file(name.constData(), int32_t(name.size()), "", 0, 0, &error);
        ASSERT_EQ(error, 0);
    }

    XpdViewWidget* view() const { return window->xpdView(); }

    std::vector<PeakRow> corePeaks() const {
        std::vector<PeakRow> rows(static_cast<size_t>(peak_count()));
        if (!rows.empty()) get_peaks(rows.data());
        return rows;
    }

    bool phasesShown = true;
};

TEST_F(CallbackTest, OpeningDrawsThePatternItsTickRowsAndFitsTheAxes) {
    view()->xAxis->setRange(30, 31);  // a zoom from before the file was opened
    open(kTiO2ZnO);

    const int n = corePoints();
    ASSERT_GT(n, 0);
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    get_dataset_arrays(x.data(), y.data(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(view()->observedCount(), 1);
    const PlotSeries& obs = view()->observed(0);
    EXPECT_EQ(obs.name(), QFileInfo(kTiO2ZnO).fileName());
    ASSERT_EQ(obs.pointCount(), n);
    EXPECT_DOUBLE_EQ(obs.x().first(), x.front());  // no 2θ correction: the curve's 2θ are the stored ones
    EXPECT_DOUBLE_EQ(obs.y().last(), y.back());
    EXPECT_NEAR(obs.wavelength(), pattern_wavelength(nullptr), 1e-6);
    // nothing derived yet: no background, no peaks
    EXPECT_FALSE(view()->series(PlotSeries::Background).hasGraph());
    EXPECT_FALSE(view()->series(PlotSeries::Peaks).hasGraph());

    // one row per phase with reflections, in phase order, with its indices
    const QList<PhaseTicks> rows = view()->phaseTicks();
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(rows[0].reflections.size(), 5);
    ASSERT_EQ(rows[1].reflections.size(), 3);
    EXPECT_NEAR(rows[1].reflections[2].position, 36.3, 1e-5);
    EXPECT_EQ(rows[1].reflections[2].h, 1);
    EXPECT_EQ(rows[1].reflections[2].l, 1);
    EXPECT_EQ(rows[0].reflections[4].k, 1);
    EXPECT_NEAR(rows[0].wavelength, pattern_wavelength(nullptr), 1e-6);

    // the load asks for a fit of both axes to the data
    EXPECT_TRUE(view()->rescaleOnPlot());
    EXPECT_LE(view()->xAxis->range().lower, x.front() + 1e-3);
    EXPECT_GE(view()->xAxis->range().upper, x.back() - 1e-3);
}

TEST_F(CallbackTest, PeakSearchShowsCountPeaksAndTableAndKeepsTheZoom) {
    open(kTiO2ZnO);
    view()->xAxis->setRange(30, 40);
    run_peak_search();

    const std::vector<PeakRow> peaks = corePeaks();
    ASSERT_GT(peaks.size(), 3u);
    const int n = int(peaks.size());
    EXPECT_EQ(window->statusText(), QString("Number of peaks: %1").arg(n));

    // the peak markers sit at the core's peaks; the background came with the search
    const PlotSeries& marks = view()->series(PlotSeries::Peaks);
    ASSERT_TRUE(marks.hasGraph());
    ASSERT_EQ(marks.pointCount(), n);
    for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(float(marks.x()[i]), peaks[size_t(i)].twotheta) << i;
    EXPECT_TRUE(view()->series(PlotSeries::Background).hasGraph());
    EXPECT_EQ(view()->observedCount(), 1);
    EXPECT_EQ(view()->phaseTicks().size(), 2);

    // a peak refresh keeps the user's x range
    EXPECT_FALSE(view()->rescaleOnPlot());
    EXPECT_DOUBLE_EQ(view()->xAxis->range().lower, 30);
    EXPECT_DOUBLE_EQ(view()->xAxis->range().upper, 40);

    // the peak list was reloaded and handed to the search
    ASSERT_EQ(ui->peakListWidget->tableModel()->rowCount(), n);
    EXPECT_NEAR(ui->peakListWidget->tableModel()->index(n - 1, 0).data().toDouble(), peaks.back().twotheta, 1e-3);
    EXPECT_EQ(AppState::observedPeaks().size(), n);
}

TEST_F(CallbackTest, EveryRefreshStartsFromAnEmptyPlot) {
    open(kTiO2ZnO);
    run_peak_search();
    ASSERT_TRUE(view()->series(PlotSeries::Background).hasGraph());
    ASSERT_TRUE(view()->series(PlotSeries::Peaks).hasGraph());

    // A subtracted background is no longer sent: its old curve must be gone,
    // and the observed curve and tick rows are not drawn twice.
    subtract_background();
    EXPECT_FALSE(view()->series(PlotSeries::Background).hasGraph());
    EXPECT_FALSE(view()->series(PlotSeries::BackgroundPoints).hasGraph());
    EXPECT_TRUE(view()->series(PlotSeries::Peaks).hasGraph());
    EXPECT_EQ(view()->observedCount(), 1);
    EXPECT_EQ(view()->phaseTicks().size(), 2);
    EXPECT_TRUE(view()->rescaleOnPlot());

    // hidden phases and no peaks: the rows and markers drawn before
    // disappear at the next redraw (an Apply of the unchanged range)
    phasesShown = false;
    clear_peaks();
    double lo = 0, hi = 0;
    range_dialog_event(0, &lo, &hi);
    range_dialog_event(1, &lo, &hi);
    EXPECT_TRUE(view()->phaseTicks().isEmpty());
    EXPECT_FALSE(view()->series(PlotSeries::Peaks).hasGraph());
    EXPECT_EQ(view()->observedCount(), 1);
}

TEST_F(CallbackTest, ClosingTheRangeDialogGivesBackThePatternActions) {
    open(kTiO2ZnO);
    window->setEnabledActions(MainWindow::InitAction);
    ASSERT_FALSE(ui->actionPeak_Search->isEnabled());
    ASSERT_FALSE(ui->actionSearch_Match->isEnabled());

    double lo = 0, hi = 0;
    range_dialog_event(0, &lo, &hi);
    ASSERT_LT(lo, hi);
    const int before = corePoints();
    lo += 10;
    range_dialog_event(1, &lo, &hi);  // Apply: redrawn, actions still off
    EXPECT_FALSE(ui->actionPeak_Search->isEnabled());
    ASSERT_LT(corePoints(), before);
    ASSERT_EQ(view()->observedCount(), 1);
    EXPECT_EQ(view()->observed(0).pointCount(), corePoints());
    EXPECT_GE(view()->observed(0).x().first(), lo - 0.05);

    range_dialog_event(2, &lo, &hi);  // OK
    EXPECT_TRUE(ui->actionPeak_Search->isEnabled());
    EXPECT_TRUE(ui->actionSearch_Match->isEnabled());
    EXPECT_TRUE(ui->actionBackground->isEnabled());
}

// The call interface names one group, the pattern's: any other number the
// core sends leaves the window's actions as they are.
TEST_F(CallbackTest, TheCoreSwitchesThePatternGroupOnly) {
    open(kTiO2ZnO);
    window->setEnabledActions(MainWindow::PatternAction);
    for (const int code : {0, 4, 5, 9, 10, 16, -1, 99}) {
        bridge::gui_call_set_enabled_actions(code, true);
        EXPECT_TRUE(ui->actionNew->isEnabled()) << code;
        EXPECT_TRUE(ui->actionPeak_Search->isEnabled()) << code;
        EXPECT_TRUE(ui->actionSearch_Match->isEnabled()) << code;
    }
    window->setEnabledActions(MainWindow::InitAction);
    bridge::gui_call_set_enabled_actions(VELMO_PATTERN_ACTION, true);
    EXPECT_TRUE(ui->actionSearch_Match->isEnabled());
}

}  // namespace
}  // namespace testwindow
