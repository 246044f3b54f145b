// Pattern preparation through the call interface: background, smoothing,
// Kα2, peak search and its dialog, plot edits and peak files.
#include <cmath>

#include "core/pattern/peak_search.hpp"
#include "core/pattern/peaks.hpp"
#include "fixture.hpp"

namespace {

std::vector<PeakRow> peaks() {
    std::vector<PeakRow> rows(peak_count());
    if (!rows.empty()) get_peaks(rows.data());
    return rows;
}

bool hasPeakNear(const std::vector<PeakRow>& rows, float pos, float tol) {
    for (const auto& r : rows)
        if (std::fabs(r.twotheta - pos) <= tol) return true;
    return false;
}

// Gaussian lines on a flat background of 50 counts, 10..60° in 0.02° steps.
std::string synthetic() {
    std::string s;
    for (int i = 0; i <= 2500; ++i) {
        const float x = 10.0f + 0.02f * i;
        float y = 50.0f;
        for (const auto& [pos, h] : {std::pair{20.0f, 1000.0f}, {30.0f, 500.0f}, {40.0f, 250.0f}, {50.0f, 100.0f}}) {
            const float sg = 0.15f / 2.35482f;
            y += h * std::exp(-(x - pos) * (x - pos) / (2 * sg * sg));
        }
        s += std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    return s;
}

class Preparation : public Bridge {};

}  // namespace

TEST_F(Preparation, RealPatternsGiveTheirKnownLines) {
    startup(1, 0);
    struct Case { const char* file; std::vector<float> lines; };
    // Anatase (101), (004), (200) and zincite (100), (002), (101), (110), with
    // the sample-height shift of these files.
    const Case cases[] = {
        {"TiO2-ZnO-2min.xrdml", {25.28f, 37.80f, 48.05f, 31.77f, 34.42f, 36.25f, 56.60f}},
        {"7059.xrdml", {31.77f, 34.42f, 36.25f, 56.60f}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(open(real(c.file)), 0) << c.file;
        subtract_background();
        run_peak_search();
        const auto rows = peaks();
        for (float line : c.lines) EXPECT_TRUE(hasPeakNear(rows, line + 0.15f, 0.2f)) << c.file << " " << line;
        for (const auto& r : rows) {
            EXPECT_GT(r.fwhm, 0.02f) << r.twotheta;
            EXPECT_LT(r.fwhm, 2.0f) << r.twotheta;
            EXPECT_TRUE(std::isfinite(r.intensity));
        }
    }
}

TEST_F(Preparation, PeakSearchInTheWindow) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("syn.xy", synthetic())), 0);
    log().events.clear();
    run_peak_search();
    const auto rows = peaks();
    ASSERT_EQ(rows.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(rows[k].twotheta, 20.0f + 10.0f * k, 0.011f);
        EXPECT_NEAR(rows[k].fwhm, 0.15f, 0.01f);
    }
    EXPECT_EQ(log().status.back(), "Number of peaks: 4");
    // The count is reported before and after the search; the plot keeps the zoom.
    EXPECT_EQ(joined(log().events),
              "status, peaks, flag 0, reset, curve 0, curve 2, curve 3, rescale, "
              "status, peaks, flag 0, reset, curve 0, curve 2, curve 3, curve 7, rescale");

    // Subtracting: the background curve is no longer drawn; a second call does nothing.
    subtract_background();
    const auto once = datasetmod::current_dataset()->intensity;
    subtract_background();
    EXPECT_EQ(datasetmod::current_dataset()->intensity, once);
    EXPECT_TRUE(datasetmod::current_dataset()->back_subtracted);
    EXPECT_NEAR(auto_twotheta_tolerance(), std::min(0.5, 1.3 * 0.15), 0.02);
}

TEST_F(Preparation, BackgroundDialog) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("bg.xy", synthetic())), 0);
    BackgroundDialogRecord rec{};
    log().events.clear();
    background_dialog_apply(&rec, 0);
    EXPECT_EQ(rec.type, 0);
    EXPECT_EQ(rec.automatic, 1);
    EXPECT_EQ(rec.coefficients, 6);  // filled before the automatic choice
    EXPECT_EQ(rec.iterations, 5);
    EXPECT_EQ(rec.half_window, 50);
    EXPECT_DOUBLE_EQ(rec.range_min, 10.0);
    EXPECT_NEAR(rec.range_max, 60.0, 1e-4);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, curve 2, curve 3, rescale");
    background_dialog_apply(&rec, 1);
    const int chosen = datasetmod::current_dataset()->background_settings.ncoef;
    EXPECT_EQ(rec.coefficients, chosen);
    rec.type = 1;
    rec.automatic = 0;
    rec.coefficients = 3;
    background_dialog_apply(&rec, 2);
    EXPECT_EQ(datasetmod::current_dataset()->background_settings.type, 1);
    EXPECT_NEAR(datasetmod::current_dataset()->background[100], 50.0f, 5.0f);
    // Filtering a range touches only that stretch of the curve.
    const auto before = datasetmod::current_dataset()->background;
    rec.range_min = 25.0;
    rec.range_max = 35.0;
    rec.iterations = 3;
    rec.half_window = 5;
    background_dialog_apply(&rec, 3);
    const auto& after = datasetmod::current_dataset()->background;
    EXPECT_EQ(after[100], before[100]);
    log().events.clear();
    background_dialog_apply(&rec, 4);
    EXPECT_TRUE(log().events.empty());
    // Type 6: no background to subtract, nothing changes.
    rec.type = 6;
    background_dialog_apply(&rec, 1);
    subtract_background();
    EXPECT_FALSE(datasetmod::current_dataset()->back_subtracted);
}

TEST_F(Preparation, SmoothingPreviewCancelCommit) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("sm.xy", synthetic())), 0);
    const auto original = datasetmod::current_dataset()->intensity;
    smoothing_settings rec{};
    log().events.clear();
    smooth_pattern(0, &rec);
    EXPECT_EQ(rec.sg_points, 4);
    EXPECT_EQ(rec.order, 5);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, curve 8, rescale");
    rec.method = VELMO_SMOOTHING_ADJACENT_AVERAGING;
    rec.mean_points = 3;
    smooth_pattern(1, &rec);
    EXPECT_EQ(datasetmod::current_dataset()->smoothing.method, datasetmod::kSmoothRunningMean);
    const smoothing_settings opened{VELMO_SMOOTHING_SAVITZKY_GOLAY, 4, 4, 5};
    rec = opened;
    log().events.clear();
    smooth_pattern(3, &rec);  // cancel: the settings of the opening, preview hidden
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, rescale");
    EXPECT_EQ(datasetmod::current_dataset()->intensity, original);
    smooth_pattern(4, &rec);
    EXPECT_NE(datasetmod::current_dataset()->intensity, original);
    EXPECT_TRUE(datasetmod::current_dataset()->smoothed.empty());
}

TEST_F(Preparation, KalphaTwoStripping) {
    startup(1, 0);
    std::string s;
    for (int i = 0; i <= 1000; ++i) s += std::to_string(35.0 + 0.01 * i) + " " + (i == 500 ? "1000" : "0") + "\n";
    ASSERT_EQ(open(writeFile("ka.xy", s)), 0);
    auto& p = *datasetmod::current_dataset();
    p.intensity.assign(p.intensity.size(), 0.0f);
    p.intensity[500] = 1000.0f;
    strip_kalpha2();
    EXPECT_TRUE(p.kalpha2_stripped);
    EXPECT_EQ(p.intensity[500], 1000.0f);
    float lost = 0.0f;
    for (int i = 501; i <= 520; ++i) lost -= p.intensity[i];
    EXPECT_NEAR(lost, 1000.0f * (0.15276647f + 0.2686876f + 0.1101731f), 0.5f);
    // 40.10° takes 0.8 of the first two components and 0.2 of the third.
    EXPECT_NEAR(p.intensity[510], -(0.8f * 152.8f + 0.8f * 268.7f + 0.2f * 110.2f), 5.0f);
    // A second strip is refused: the pattern is not changed twice.
    const auto once = p.intensity;
    strip_kalpha2();
    EXPECT_EQ(p.intensity, once);
}

// A file that states it has no K-alpha2 is stripped as any copper pattern
// is, and the status line says what the file states; one that states
// nothing of it is stripped without a word.
TEST_F(Preparation, KalphaTwoStrippingSaysWhenTheFileStatesNone) {
    startup(0, 0);
    std::string counts;
    for (int i = 0; i <= 200; ++i)
        counts += std::to_string(int(10 + 1000 * std::exp(-0.5 * std::pow((i - 100) / 4.0, 2)))) + "\n";
    const struct {
        const char* name;
        std::string text;
        bool said;
    } cases[] = {
        {"none.uxd", "_WL1=1.540600\n_WL2=0\n_START=30\n_STEPSIZE=0.02\n_COUNTS\n" + counts, true},
        {"pair.uxd", "_WL1=1.540600\n_WL2=1.544390\n_START=30\n_STEPSIZE=0.02\n_COUNTS\n" + counts, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile(c.name, c.text);
        ASSERT_EQ(open(path), 0);
        log().status.clear();
        strip_kalpha2();
        EXPECT_TRUE(datasetmod::current_dataset()->kalpha2_stripped);
        const std::string note = "K-alpha2 stripped, though " + path + " states that it has no K-alpha2";
        bool said = false;
        for (const std::string& s : log().status) said = said || s.find(note) != std::string::npos;
        EXPECT_EQ(said, c.said) << joined(log().status);
    }
}

TEST_F(Preparation, PeakSearchDialogStateMachine) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("dlg.xy", synthetic())), 0);
    PeakSearchDialogRecord rec{};
    peak_search_dialog_event(VELMO_PEAKSEARCH_OPEN, &rec);  // no peaks yet: a full search first
    EXPECT_EQ(rec.number_of_peaks, 4);
    EXPECT_EQ(rec.max_peaks, 4);
    // The automatic window of the search (7 points for these widths) shown as a sensitivity.
    EXPECT_EQ(peakutil::module_search_params().half_window, 7);
    EXPECT_EQ(rec.sensitivity, 96);
    EXPECT_DOUBLE_EQ(rec.intensity_percent, 1.5);
    EXPECT_NEAR(rec.first_twotheta, 10.0, 1e-4);

    log().events.clear();
    rec.intensity_percent = 30.0;  // keeps 1000 and 500 (250 is 25 %)
    peak_search_dialog_event(VELMO_PEAKSEARCH_THRESHOLD_CHANGED, &rec);
    EXPECT_EQ(rec.number_of_peaks, 2);
    EXPECT_EQ(joined(log().events), "status, flag 0, reset, curve 0, curve 2, curve 3, curve 7, rescale");

    rec.number_of_peaks = 3;
    peak_search_dialog_event(VELMO_PEAKSEARCH_COUNT_CHANGED, &rec);
    EXPECT_EQ(peak_count(), 3);
    EXPECT_NEAR(rec.intensity_percent, 25.0, 1.0);  // weakest kept over the strongest

    // Append: outside the interval the peaks stay, inside the candidates come in.
    rec.append = -1;
    rec.min_twotheta = 45.0;
    rec.max_twotheta = 60.0;
    rec.intensity_percent = 0.0;
    peak_search_dialog_event(VELMO_PEAKSEARCH_INTERVAL_CHANGED, &rec);
    EXPECT_EQ(peak_count(), 4);
    rec.append = 0;

    rec.sensitivity = 100;
    peak_search_dialog_event(VELMO_PEAKSEARCH_SENSITIVITY_CHANGED, &rec);
    EXPECT_EQ(peakutil::module_search_params().half_window, 5);
    EXPECT_TRUE(peakutil::module_search_params().auto_window);

    peak_search_dialog_event(VELMO_PEAKSEARCH_CANCEL, &rec);  // the peaks and parameters of the opening
    EXPECT_EQ(peak_count(), 4);
    EXPECT_FLOAT_EQ(peakutil::module_search_params().intensity_percent, 1.5f);

    peak_search_dialog_event(VELMO_PEAKSEARCH_DEFAULTS, &rec);
    EXPECT_EQ(rec.sensitivity, 87);
    EXPECT_DOUBLE_EQ(rec.intensity_percent, 1.5);
    EXPECT_EQ(rec.number_of_peaks, 4);
}

TEST_F(Preparation, PlotEdits) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("edit.xy", synthetic())), 0);
    int32_t status = -1;
    plot_edit_at(VELMO_EDIT_ADD_PEAK, 30.013, 0.0, &status);  // empty list: exactly where clicked
    EXPECT_EQ(status, 0);
    ASSERT_EQ(peak_count(), 1);
    EXPECT_FLOAT_EQ(peaks()[0].twotheta, 30.013f);
    EXPECT_EQ(peakutil::unfiltered_peak_list().size(), 1u);
    // Two points left of a maximum: the peak snaps to it.
    plot_edit_at(VELMO_EDIT_ADD_PEAK, 19.96, 0.0, &status);
    ASSERT_EQ(peak_count(), 2);
    EXPECT_NEAR(peaks()[0].twotheta, 20.0f, 1e-4f);
    EXPECT_NEAR(peaks()[0].fwhm, 0.15f, 0.01f);
    log().events.clear();
    plot_edit_at(VELMO_EDIT_ADD_PEAK, 20.0, 0.0, &status);  // that point already holds a peak
    EXPECT_EQ(peak_count(), 2);
    EXPECT_TRUE(log().events.empty());
    plot_edit_at(7, 29.0, 0.0, &status);
    ASSERT_EQ(peak_count(), 1);
    EXPECT_EQ(joined(log().events), "status, peaks, flag 0, reset, curve 0, curve 2, curve 3, curve 7, rescale");
    const int32_t anchors = get_curve_size(3);
    plot_edit_at(4, 33.33, 55.0, &status);
    EXPECT_EQ(get_curve_size(3), anchors + 1);
    plot_edit_at(5, 33.3, 0.0, &status);
    EXPECT_EQ(get_curve_size(3), anchors);
    // With the peaks shown, moving the background searched the peaks again.
    const int32_t n = get_curve_size(7);
    EXPECT_EQ(n, 4);
    std::vector<float> x(n), y(n);
    float w = 0;
    get_curve_arrays(x.data(), y.data(), &w, 7);
    EXPECT_NEAR(x[0], 20.0f, 1e-4f);
    EXPECT_EQ(w, 1.54056f);
}

TEST_F(Preparation, PeakFilesRoundTrip) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("pf.xy", synthetic())), 0);
    run_peak_search();
    const auto found = peaks();
    // The text of a peak file, as the window writes it.
    auto saved = [](int32_t format, int32_t& status) {
        int64_t size = -1;
        save_peaks(format, &size, &status);
        std::string text(static_cast<std::size_t>(std::max<int64_t>(size, 0)), '\0');
        take_file_text(text.data(), size);
        return text;
    };
    int32_t status = -1;
    const std::string tt = writeFile("peaks.txt", saved(1, status)), dd = writeFile("peaks_d.txt", saved(2, status)),
                      tab = writeFile("peaks.lst", saved(5, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(tt).substr(0, 15), "#2theta values\n");
    EXPECT_NE(readFile(tab).find("                          Peak positions\n"), std::string::npos);
    EXPECT_NE(readFile(tab).find("    1)       20.0000"), std::string::npos);
    for (const auto& [file, kind] : {std::pair{tt, 1}, {dd, 2}}) {
        clear_peaks();
        int32_t result = -1;
        load_peaks(file.data(), static_cast<int32_t>(file.size()), kind, &result);
        EXPECT_EQ(result, 0);
        const auto back = peaks();
        ASSERT_EQ(back.size(), found.size());
        for (std::size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i].twotheta, found[i].twotheta, 1e-4f);
    }
    // A file without a usable value reports and leaves the peaks alone.
    const std::string outside = writeFile("outside.txt", "# header\n5.0\n70.0 1 2\n");
    int32_t result = -1;
    log().events.clear();
    load_peaks(outside.data(), static_cast<int32_t>(outside.size()), 1, &result);
    EXPECT_EQ(result, 2);
    // The box says why no value gave a peak.
    EXPECT_EQ(
        log().box_texts.back().rfind("No valid peaks found!\nPeak positions of " + outside +
                                         ": 2 values of 2 passed over, 2 outside the pattern's 2theta range (10 to",
                                     0),
        0u)
        << log().box_texts.back();
    EXPECT_EQ(peak_count(), static_cast<int32_t>(found.size()));
    // A load that passes over values says how many and why, in one line
    // (the status line), and takes the rest.
    const std::string some = writeFile("some.txt", "0\n-30.25\n20.0\n180\n200\n30.0\n");
    log().status.clear();
    load_peaks(some.data(), static_cast<int32_t>(some.size()), 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(peak_count(), 2);
    ASSERT_FALSE(log().status.empty());
    EXPECT_EQ(log().status.back(), "Peak positions of " + some +
                                       ": 4 values of 6 passed over, 4 with no diffraction angle (a 2theta of 0 or "
                                       "less, or of 180 or more)");
    const std::string blank = writeFile("blank.txt", "20\n\n30\n");
    load_peaks(blank.data(), static_cast<int32_t>(blank.size()), 1, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log().box_texts.back(),
              "Error reading line 2 in " + blank + "\nThe line is blank, and peak positions follow it");
    // Formats without a writer say so instead of pretending to have saved.
    log().events.clear();
    EXPECT_EQ(saved(3, status), "");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(joined(log().events), "box ERROR 7");
}

// Background, smoothing, Kα2 stripping and a search, then the search again
// at another sensitivity: every peak stands once in the list, at whatever
// sensitivity.
TEST_F(Preparation, EveryPeakOnceAtEverySensitivity) {
    startup(1, 0);
    ASSERT_EQ(open(real("TiO2-ZnO-2min.xrdml")), 0);
    BackgroundDialogRecord background{};
    background_dialog_apply(&background, VELMO_BACKGROUND_OPEN);
    smoothing_settings smoothing{};
    smooth_pattern(VELMO_SMOOTH_OPEN, &smoothing);
    smooth_pattern(VELMO_SMOOTH_COMMIT, &smoothing);
    strip_kalpha2();
    run_peak_search();
    PeakSearchDialogRecord record{};
    peak_search_dialog_event(VELMO_PEAKSEARCH_OPEN, &record);
    for (int sensitivity = 0; sensitivity <= 100; ++sensitivity) {
        record.sensitivity = sensitivity;
        peak_search_dialog_event(VELMO_PEAKSEARCH_SENSITIVITY_CHANGED, &record);
        const auto rows = peaks();
        ASSERT_GT(rows.size(), 5u) << sensitivity;
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_GT(rows[i].twotheta, rows[i - 1].twotheta)
                << "sensitivity " << sensitivity << ": " << rows[i].twotheta << " twice (I/FWHM "
                << rows[i - 1].intensity << "/" << rows[i - 1].fwhm << " and " << rows[i].intensity << "/"
                << rows[i].fwhm << ")";
    }
}
