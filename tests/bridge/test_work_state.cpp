// The work kept at a processing dialog's opening, and the parts of the work
// a project takes from the core and gives back: what the background is made
// from and the peak-search conditions.
#include <cmath>
#include <vector>

#include "core/pattern/peak_search.hpp"
#include "core/pattern/peaks.hpp"
#include "fixture.hpp"

namespace {

class WorkState : public Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        startup(1, 1);
        ASSERT_EQ(open(real("7059.udf")), 0);
        run_peak_search();
        ASSERT_GT(peak_count(), 3);
        for (int32_t slot : {1, 2, 3, 4}) forget_work_state(slot);
    }
    void TearDown() override {
        for (int32_t slot : {1, 2, 3, 4}) forget_work_state(slot);
        Bridge::TearDown();
    }
    static datasetmod::DATASET_TYPE& pattern() { return *datasetmod::current_dataset(); }
};

// Each change a dialog can make is a change of the work until it is put
// back; restoring gives back the values of the opening, and answers that
// something had changed.
TEST_F(WorkState, AChangeIsSeenUntilTheKeptWorkIsPutBack) {
    struct Case {
        const char* what;
        void (*change)();
    };
    const Case cases[] = {
        {"intensities", [] { pattern().intensity[5] += 10.0f; }},
        {"background", [] { pattern().background.assign(pattern().background.size(), 1.0f); }},
        {"background points", [] { pattern().anchor_points.push_back({200.0f, 1.0f}); }},
        {"flags", [] { pattern().back_subtracted = !pattern().back_subtracted; }},
        {"peak list", [] { peakutil::current_peak_list().pop_back(); }},
        {"search threshold", [] { peakutil::module_search_params().intensity_percent = 7.5f; }},
        {"search window", [] { peakutil::module_search_params().half_window += 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> intensity = pattern().intensity;
        const std::size_t peaks = peakutil::current_peak_list().size();
        const peakutil::peak_search_params params = peakutil::module_search_params();
        keep_work_state(2);
        EXPECT_EQ(work_state_changed(2), 0);
        c.change();
        EXPECT_EQ(work_state_changed(2), 1);
        EXPECT_EQ(restore_work_state(2), 1);
        EXPECT_EQ(work_state_changed(2), 0);
        EXPECT_EQ(pattern().intensity, intensity);
        EXPECT_EQ(peakutil::current_peak_list().size(), peaks);
        EXPECT_EQ(peakutil::module_search_params().intensity_percent, params.intensity_percent);
        EXPECT_EQ(peakutil::module_search_params().half_window, params.half_window);
        EXPECT_EQ(restore_work_state(2), 0);
        forget_work_state(2);
    }
}

// The typical width is estimated anew at every search and every opening of
// the peak-search dialog, and the dialog's candidates are rebuilt then: no
// change of the work a project keeps.  Restoring still puts them back.
TEST_F(WorkState, EstimatesAndCandidatesAreNoChangeOfTheWork) {
    keep_work_state(1);
    peakutil::module_search_params().typical_fwhm *= 2;
    peakutil::unfiltered_peak_list().pop_back();
    EXPECT_EQ(work_state_changed(1), 0);
    EXPECT_EQ(restore_work_state(1), 1);
}

TEST_F(WorkState, SlotsAreApartAndAForgottenOrEmptySlotHoldsNothing) {
    keep_work_state(1);
    pattern().intensity[0] += 1.0f;
    keep_work_state(3);
    EXPECT_EQ(work_state_changed(1), 1);
    EXPECT_EQ(work_state_changed(3), 0);
    EXPECT_EQ(work_state_changed(4), 0);
    EXPECT_EQ(restore_work_state(4), 0);
    forget_work_state(1);
    EXPECT_EQ(work_state_changed(1), 0);
    EXPECT_EQ(restore_work_state(1), 0);

    // The pattern gone: a kept slot counts as changed, restoring does nothing.
    datasetmod::reset_datasets();
    EXPECT_EQ(work_state_changed(3), 1);
    EXPECT_EQ(restore_work_state(3), 0);
}

TEST_F(WorkState, TheBackgroundSourceGoesOutAndComesBack) {
    const std::vector<datasetmod::POINT_TYPE> anchors = pattern().anchor_points;
    ASSERT_FALSE(anchors.empty());
    const int32_t n = background_point_count();
    ASSERT_EQ(n, static_cast<int32_t>(anchors.size()));
    BackgroundDialogRecord settings{};
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    get_background_source(&settings, x.data(), y.data(), n);
    EXPECT_EQ(settings.type, pattern().background_settings.type);
    EXPECT_EQ(x.front(), anchors.front().x);
    EXPECT_EQ(y.back(), anchors.back().y);

    // Taken back on a pattern without them, the curve is not computed anew.
    pattern().anchor_points.clear();
    pattern().background_settings = datasetmod::background_settings{};
    const std::vector<float> curve = pattern().background;
    settings.coefficients = 9;
    int32_t status = -1;
    set_background_source(&settings, x.data(), y.data(), n, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(pattern().anchor_points.size(), anchors.size());
    EXPECT_EQ(pattern().anchor_points[1].x, anchors[1].x);
    EXPECT_EQ(pattern().background_settings.ncoef, 9);
    EXPECT_EQ(pattern().background, curve);
    EXPECT_TRUE(datasetmod::dataset_has_background(pattern()));

    // What no background is made from is refused, and nothing changes.
    struct Bad {
        const char* what;
        int32_t type, coefficients;
        bool falling, nan;
    };
    for (const Bad& b : {Bad{"type", 7, 6, false, false}, Bad{"coefficients", 0, 37, false, false},
                         Bad{"points falling", 0, 6, true, false}, Bad{"a point not a number", 0, 6, false, true}}) {
        SCOPED_TRACE(b.what);
        BackgroundDialogRecord r = settings;
        r.type = b.type;
        r.coefficients = b.coefficients;
        std::vector<float> px = x, py = y;
        if (b.falling) std::swap(px[0], px[1]);
        if (b.nan) py[1] = std::nanf("");
        status = 0;
        set_background_source(&r, px.data(), py.data(), n, &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(pattern().background_settings.ncoef, 9);
        EXPECT_EQ(pattern().anchor_points.size(), anchors.size());
    }
}

TEST_F(WorkState, ThePeakSearchConditionsGoOutAndComeBack) {
    PeakSearchParameters q{};
    get_peak_search_parameters(&q);
    const peakutil::peak_search_params& s = peakutil::module_search_params();
    EXPECT_EQ(q.half_window, s.half_window);
    EXPECT_EQ(q.intensity_percent, s.intensity_percent);
    EXPECT_EQ(q.auto_window & 1, s.auto_window ? 1 : 0);

    q.half_window = 6;
    q.intensity_percent = 4.25f;
    q.min_twotheta = 20.5f;
    q.auto_window = 0;
    int32_t status = -1;
    set_peak_search_parameters(&q, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(s.half_window, 6);
    EXPECT_EQ(s.intensity_percent, 4.25f);
    EXPECT_EQ(s.min_twotheta, 20.5f);
    EXPECT_FALSE(s.auto_window);
    // The report reads them as the dialog would show them.
    PeakSearchDialogRecord shown{};
    get_peak_search_conditions(&shown);
    EXPECT_EQ(shown.sensitivity, 98);
    EXPECT_DOUBLE_EQ(shown.intensity_percent, 4.25);

    for (float threshold : {-1.0f, 100.5f, std::nanf("")}) {
        PeakSearchParameters bad = q;
        bad.intensity_percent = threshold;
        status = 0;
        set_peak_search_parameters(&bad, &status);
        EXPECT_EQ(status, 1) << threshold;
    }
    PeakSearchParameters narrow = q;
    narrow.half_window = 0;
    set_peak_search_parameters(&narrow, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(s.half_window, 6);

    // A core started afresh searches with its own conditions again.
    bridge::reset_core_state();
    const peakutil::peak_search_params fresh;
    EXPECT_EQ(s.half_window, fresh.half_window);
    EXPECT_EQ(s.intensity_percent, fresh.intensity_percent);
    EXPECT_EQ(s.min_twotheta, fresh.min_twotheta);
    EXPECT_TRUE(s.auto_window);
}

// Peaks installed with the conditions they were searched with (a project's)
// get their candidates from a search with that half-window when the
// peak-search dialog opens, not from one derived again; the automatic
// window stays on for the searches after.  Without conditions the window is
// derived as for any search.
TEST_F(WorkState, InstalledPeaksKeepTheWindowTheyWereSearchedWith) {
    PeakSearchParameters q{};
    get_peak_search_parameters(&q);
    ASSERT_TRUE(q.auto_window & 1);
    const int derived = q.half_window;
    std::vector<PeakRow> rows(static_cast<std::size_t>(peak_count()));
    get_peaks(rows.data());
    for (const bool given : {true, false}) {
        clear_peaks();
        set_peaks_from_rows(rows.data(), int32_t(rows.size()));
        PeakSearchParameters chosen = q;
        chosen.half_window = derived + 7;  // a sensitivity the user chose
        int32_t status = -1;
        if (given) set_peak_search_parameters(&chosen, &status);
        else peakutil::module_search_params().half_window = derived + 7;
        PeakSearchDialogRecord opened{};
        peak_search_dialog_event(VELMO_PEAKSEARCH_OPEN, &opened);
        if (given) {
            EXPECT_EQ(peakutil::module_search_params().half_window, derived + 7);
        } else {
            EXPECT_NE(peakutil::module_search_params().half_window, derived + 7) << "derived again";
        }
        EXPECT_TRUE(peakutil::module_search_params().auto_window) << given;
        EXPECT_EQ(peak_count(), int32_t(rows.size())) << "the peaks stay";
        EXPECT_GT(opened.max_peaks, 0);
        peak_search_dialog_event(VELMO_PEAKSEARCH_CANCEL, &opened);
    }
}

}  // namespace
