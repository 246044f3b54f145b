// Refresh of the plot: the core resends every shown curve after a change.
#include <algorithm>
#include <cmath>

#include "bridge/bridge.hpp"
#include "core/pattern/peaks.hpp"
#include "core/util/textutil.hpp"

namespace bridge {

namespace {

// Name of a pattern's observed curve: the file name after the last folder
// separator of either kind, extension kept.
std::string curveName(const std::string& path) {
    // Trailing blanks go first, then everything up to the last separator: "data\set/run1.xy"
    // becomes "run1.xy". A path that ends in a separator gives an empty name.
    const std::string_view s = textutil::trim_right(path);
    const auto cut = s.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? s : s.substr(cut + 1));
}

// Does nothing if the front end has set no curve callback. Several of the arrays passed are locals
// of send_curves_to_plot and are gone when it returns, so a receiver must not keep the pointers.
void plotCurve(const float* x, const float* y, int n, int kind, float wavelength, const char* name = "") {
    if (callbacks().guiPlotCurve) callbacks().guiPlotCurve(x, y, n, kind, 1, wavelength, name);
}

}  // namespace

// One set of states for the whole program: the dialog entries write it, and send_curves_to_plot
// reads it.
DisplayStates& display_states() {
    static DisplayStates states;
    return states;
}

// Applying a mode discards individual choices: all patterns and phases are shown again and the
// smoothing preview is hidden. The unindexed peaks are not in the table and keep their state.
void set_curve_visibility(PlotMode mode) {
    // Also guards the table lookup below, whose index is mode - 1.
    if (mode < kPlotNoBackground || mode > kPlotPattern) return;
    for (auto& p : datasetmod::pattern_list()) p.style.state = 1;
    if (phase_source().show_all) phase_source().show_all();
    DisplayStates& d = display_states();
    d.smoothing.state = 0;
    // Row mode - 1: background, background points, calculated, difference,
    // cumulative, peaks (1 shown, 0 hidden, -1 not applicable).
    static const int table[8][6] = {
        {0, 0, -1, -1, -1, 0},    // kPlotNoBackground
        {-1, -1, -1, -1, -1, 0},  // kPlotDataOnly
        {1, 1, -1, -1, -1, 0},    // kPlotBackground
        {1, 0, 1, 1, 0, 0},       // kPlotProfile
        {1, 1, -1, -1, -1, 1},    // kPlotPeaks
        {1, 0, 1, 1, 0, 1},       // kPlotProfilePeaks
        {1, 0, 1, 1, 0, 0},       // kPlotProfileOther
        {1, 0, 1, 1, 0, 0},       // kPlotPattern
    };
    // The drawing code tests for 1, so 0 and -1 both leave a curve out.
    const int* row = table[mode - 1];
    d.background.state = row[0];
    d.background_points.state = row[1];
    d.calculated.state = row[2];
    d.difference.state = row[3];
    d.cumulative.state = row[4];
    d.peaks.state = row[5];
}

// The mode only serves to set the visibility; without a mode, or without apply_mode, the states
// stay as they are.
void refresh_gui(std::optional<PlotMode> plot_mode, bool apply_mode, PlotFlag plot_flag) {
    if (plot_mode && apply_mode) set_curve_visibility(*plot_mode);
    if (callbacks().guiSetPlotFlag) callbacks().guiSetPlotFlag(int32_t(plot_flag));
    // Each pattern is sent in full, with an inclusive last index. An empty pattern gets -1, which
    // makes a length of 0 and is skipped later.
    std::vector<int> first, last;
    for (const auto& p : datasetmod::pattern_list()) {
        first.push_back(0);
        last.push_back(datasetmod::dataset_npoints(p) - 1);
    }
    send_curves_to_plot(first, last);
}

// Redraws from scratch: reset, observed curves, curves derived from the first pattern in the list,
// reflection marks, and the rescale at the end.
void send_curves_to_plot(const std::vector<int>& first, const std::vector<int>& last) {
    const VelmoCallbacks& cb = callbacks();
    if (cb.guiResetPlot) cb.guiResetPlot();
    const DisplayStates& d = display_states();
    auto& list = datasetmod::pattern_list();

    if (!list.empty()) {
        const datasetmod::DATASET_TYPE& cur = list.front();
        const float lambda1 = cur.wavelength.empty() ? 0.0f : cur.wavelength[0];
        const int npts = datasetmod::dataset_npoints(cur);
        // Clamps the active range to the points that exist: with 100 points, first 10 and last 120
        // give 10 to 99, so 90 points.
        const int lo = std::max(cur.first, 0);
        const int hi = std::min(cur.last, npts - 1);
        const int count = std::max(hi - lo + 1, 0);
        // Element k of a derived curve belongs to point lo + k, so these curves share this shifted
        // x pointer.
        const float* xr = cur.twotheta_work.data() + lo;
        // Derived curves hold one value per point of the active range; a
        // shorter array limits what is drawn.
        auto upto = [&](const std::vector<float>& v) { return std::min<int>(count, static_cast<int>(v.size())); };

        // calc holds the pattern without its background, so the curves built from it need both
        // arrays, and the shorter one sets their length.
        const bool haveCalc = !cur.calc.empty() && !cur.background.empty();
        const int ncb = std::min(upto(cur.calc), upto(cur.background));
        std::vector<float> sum, diff;
        if (d.calculated.state == 1 && haveCalc) {
            sum.resize(ncb);
            for (int k = 0; k < ncb; ++k) sum[k] = cur.calc[k] + cur.background[k];
        }
        // The cumulative curve is summed from the difference, so either state requires the
        // difference to be computed.
        const bool diffOn = (d.difference.state == 1 || d.cumulative.state == 1) && haveCalc;
        if (diffOn) {
            diff.resize(ncb);
            for (int k = 0; k < ncb; ++k) diff[k] = cur.intensity[lo + k] - (cur.calc[k] + cur.background[k]);
        }

        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& p = list[i];
            if (p.style.state != 1) continue;
            // A pattern with no entry in first or last is drawn from its start or to its end.
            const int f = i < first.size() ? first[i] : 0;
            const int l = i < last.size() ? last[i] : datasetmod::dataset_npoints(p) - 1;
            const int n = l - f + 1;
            if (n < 1) continue;
            const std::string name = curveName(p.file_name);
            plotCurve(p.twotheta_work.data() + f, p.intensity.data() + f, n, VELMO_CURVE_OBSERVED,
                      p.wavelength.empty() ? 0.0f : p.wavelength[0], name.c_str());
        }
        if (!sum.empty()) plotCurve(xr, sum.data(), ncb, VELMO_CURVE_CALCULATED, lambda1);
        // Once the background has been subtracted, its curve no longer lies under the data and is
        // left out. The anchor points are drawn only along with the curve.
        if (d.background.state == 1 && !cur.background.empty() &&
            cur.background_settings.type != datasetmod::kBackNone && !cur.back_subtracted) {
            plotCurve(xr, cur.background.data(), upto(cur.background), VELMO_CURVE_BACKGROUND, lambda1);
            const int m = datasetmod::dataset_nbackground_points(cur);
            if (d.background_points.state == 1 && m >= 1) {
                std::vector<float> ax(m), ay(m);
                for (int i = 0; i < m; ++i) {
                    ax[i] = cur.anchor_points[i].x;
                    ay[i] = cur.anchor_points[i].y;
                }
                plotCurve(ax.data(), ay.data(), m, VELMO_CURVE_BACKGROUND_POINTS, lambda1);
            }
        }
        if (diffOn) plotCurve(xr, diff.data(), ncb, VELMO_CURVE_DIFFERENCE, lambda1);
        if (d.smoothing.state == 1 && !cur.smoothed.empty())
            plotCurve(xr, cur.smoothed.data(), upto(cur.smoothed), VELMO_CURVE_SMOOTHING, lambda1);
        if (d.cumulative.state == 1 && diffOn && !diff.empty()) {
            // Running sum of the absolute differences, later stretched to the height of the
            // calculated curve. Differences 1, -2, 3 sum to 1, 3, 6; the span is 5, and with a top
            // of 100 the curve is 0, 40, 100.
            std::vector<float> c(diff.size());
            c[0] = std::fabs(diff[0]);
            for (std::size_t k = 1; k < c.size(); ++k) c[k] = c[k - 1] + std::fabs(diff[k]);
            float top = -3.4028235e38f;
            for (float v : sum) top = std::max(top, v);
            const float span = c.back() - c.front();
            // Starts at zero and stays there when the span is zero, which avoids a division by
            // zero.
            std::vector<float> y(c.size(), 0.0f);
            if (span > 0.0f)
                for (std::size_t k = 0; k < c.size(); ++k) y[k] = (c[k] - c[0]) * top / span;
            plotCurve(xr, y.data(), static_cast<int>(y.size()), VELMO_CURVE_CUMULATIVE, lambda1);
        }
        const auto& peaks = peakutil::current_peak_list();
        if (d.peaks.state == 1 && !peaks.empty() && npts > 0) {
            std::vector<float> px, py, ux, uy;
            // The markers sit on the observed curve: their height is looked up in the pattern at
            // the peak's position.
            for (const auto& pk : peaks) {
                px.push_back(pk.twotheta);
                py.push_back(peakutil::pattern_value_at(pk.twotheta, cur.twotheta_work, cur.intensity));
            }
            plotCurve(px.data(), py.data(), static_cast<int>(px.size()), VELMO_CURVE_PEAKS, lambda1);
            if (d.unindexed_peaks.state == 1) {
                // px and py hold one entry per peak in list order, so the same index serves all
                // three.
                for (std::size_t i = 0; i < peaks.size(); ++i)
                    if (peaks[i].unindexed_mark > 0) {
                        ux.push_back(px[i]);
                        uy.push_back(py[i]);
                    }
                if (!ux.empty())
                    plotCurve(ux.data(), uy.data(), static_cast<int>(ux.size()), VELMO_CURVE_UNINDEXED_PEAKS,
                              lambda1);
            }
        }
    }

    const PhaseSource& ps = phase_source();
    // The callables are checked for presence before first_phase_shown is called. The first phase
    // decides for all of them.
    if (ps.first_phase_shown && ps.ticks && ps.first_phase_shown() && cb.guiPlotReflectionMarks) {
        // Marks can be drawn without a pattern; the wavelength is then 0.
        const float lambda1 = list.empty() || list.front().wavelength.empty() ? 0.0f : list.front().wavelength[0];
        for (const auto& row : ps.ticks()) {
            const int r = static_cast<int>(row.twotheta.size());
            if (r < 1) continue;
            cb.guiPlotReflectionMarks(row.twotheta.data(), row.h.data(), row.k.data(), row.l.data(), r, 1, lambda1);
        }
    }
    // Comes last, when all curves and marks have been sent.
    if (cb.guiRescalePlot) cb.guiRescalePlot();
}

}  // namespace bridge
