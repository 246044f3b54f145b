/*
 * Drives the core through its entry points as a front end would, and checks the values returned,
 * the callbacks recorded in order and the text of the listing. Tests typically call startup(nogui,
 * autoMode) to select the window, console or automatic mode, open a pattern, clear the log, make
 * one call and compare joined(log().events). Patterns, peaks and phases are state shared by the
 * whole core, which the Bridge fixture resets before a test; references to the current dataset
 * therefore see what later calls change.
 */
#include <gtest/gtest.h>

#include "core/connect/bond_table.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "bridge/bridge.hpp"
#include "bridge/chooser.hpp"
#include "bridge/style.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/pattern/geometry.hpp"
#include "core/pattern/peaks.hpp"
#include "core/formats/cif_structure.hpp"
#include "core/formats/structure_files.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/textedit.hpp"
#include "core/util/units.hpp"
#include "fixture.hpp"
#include "recorder.hpp"



// Both sides of the call interface read these records by memory position, so a field moved or
// resized on one side would silently shift the values after it. The reserved real at 12, for
// example, leaves room for three four-byte flags before it.
TEST(CallInterface, RecordLayouts) {
    EXPECT_EQ(offsetof(BackgroundDialogRecord, coefficients), 8u);
    EXPECT_EQ(offsetof(BackgroundDialogRecord, range_min), 24u);
    EXPECT_EQ(offsetof(PeakSearchDialogRecord, sensitivity), 40u);
    EXPECT_EQ(offsetof(PeakSearchDialogRecord, append), 52u);
    EXPECT_EQ(offsetof(RunFlags, reserved_real), 12u);
}

TEST_F(Bridge, ConsoleStartupLoadsWithDefaultWavelengthAndNoCallbacks) {
    const std::string file = writeFile("plain.xy", columns(11));
    EXPECT_EQ(startup(1, 0, file), 0);
    EXPECT_EQ(bridge::gui_mode(), 0);
    ASSERT_EQ(datasetmod::dataset_size(), 1);
    const auto& p = *datasetmod::current_dataset();
    EXPECT_EQ(p.nwave, 1);
    EXPECT_EQ(p.wavelength[0], 1.54056f);
    EXPECT_EQ(p.step, 1.0f);
    // The file's highest count is 250; an open that replaces the pattern scales the intensities so
    // that the maximum becomes 1000.
    EXPECT_FLOAT_EQ(*std::max_element(p.intensity.begin(), p.intensity.end()), 1000.0f);
    EXPECT_TRUE(log().events.empty()) << joined(log().events);
    // Errors still reach the listing and the status, without a box.
    EXPECT_EQ(open((tmpdir() / "nothing.xy").string()), 1);
    EXPECT_TRUE(log().events.empty()) << joined(log().events);
    // The failed open leaves one framed block in the listing, although no callback was made.
    EXPECT_EQ(framedBlocks(), 1);
}

TEST_F(Bridge, OpenInTheWindowAsksRadiationAndRedraws) {
    EXPECT_EQ(startup(0, 0), 0);
    log().events.clear();
    log().radiation = VELMO_WAVEDIALOG_NEUTRON;
    log().nwave = 2;
    // The second wavelength and its ratio are set because nwave is now 2; the first pair keeps the
    // recorder's defaults, 1.54056 and 1.
    log().waves[1] = 1.5444f;
    log().ratios[1] = 0.5f;
    ASSERT_EQ(open(writeFile("n.xy", columns(11))), 0);
    // The wavelength question comes before the redraw, so the pattern already has its radiation
    // when it is drawn.
    EXPECT_EQ(joined(log().events), "wave, flag 1, reset, curve 0, rescale");
    const auto& p = *datasetmod::current_dataset();
    EXPECT_EQ(p.radtype, elements::kNeutron);
    EXPECT_EQ(p.nwave, 2);
    EXPECT_EQ(p.wave_ratio[1], 0.5f);
    ASSERT_EQ(log().curves.size(), 1u);
    EXPECT_EQ(log().curves[0].name, "n.xy");
    EXPECT_EQ(log().curves[0].x.size(), 11u);

    // A file with its own wavelength does not ask.
    log().events.clear();
    ASSERT_EQ(open(real("7059.xrdml")), 0);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, rescale");
}

TEST_F(Bridge, FailedOpenKeepsThePatternAndReportsOnce) {
    startup(0, 0);
    ASSERT_EQ(open(real("7059.xy")), 0);
    // An empty peak marks the list of the old pattern; it must still be there after the failed
    // open.
    peakutil::current_peak_list().push_back(peakutil::PEAK_TYPE{});
    log().events.clear();
    EXPECT_EQ(open(real("BT86_.UXD")), 1);
    EXPECT_EQ(joined(log().events), "box ERROR 7");
    // The box names the file and why it is not read.
    EXPECT_EQ(log().box_texts[0], "Error reading file: \n" + real("BT86_.UXD") +
                                      "\nThe scan is given as _2THETACOUNTS (2theta and intensity pairs); this reader "
                                      "reads the counts of a _COUNTS block only");
    EXPECT_EQ(framedBlocks(), 1);
    EXPECT_EQ(datasetmod::dataset_npoints(*datasetmod::current_dataset()), 1428);
    EXPECT_EQ(peakutil::current_peak_list().size(), 1u);

    // A file that cannot be opened, at any length of its path: the box
    // names it once and gives the system's reason whole.
    for (const auto& [path, reason] :
         {std::pair{"/no/such/" + std::string(300, 'a') + "/x.xy", "No such file or directory"},
          std::pair{"/no/such/" + std::string(40000, 'a') + ".xy", "File name too long"}}) {
        log().events.clear();
        log().box_texts.clear();
        EXPECT_EQ(open(path), 1);
        EXPECT_EQ(joined(log().events), "box ERROR 7");
        ASSERT_EQ(log().box_texts.size(), 1u);
        const std::string& said = log().box_texts[0];
        EXPECT_NE(said.find(std::string("\n Message: ") + reason), std::string::npos) << said.substr(0, 400);
        // rfind with position 0 can match at the start only, so this tests how the text begins.
        EXPECT_EQ(said.rfind("Cannot open ", 0), 0u);
        EXPECT_NE(said.find(path), std::string::npos);
        // The first and the last occurrence are at the same place, so the path stands in the text
        // exactly once.
        EXPECT_EQ(said.find(path), said.rfind(path));
    }

    // In the automatic mode no box is shown.
    startup(0, 1);
    log().events.clear();
    EXPECT_EQ(open(real("BT86_.UXD")), 1);
    EXPECT_EQ(joined(log().events), "");
}

TEST_F(Bridge, ImportAppendsUnnormalisedAndReplacingClearsPeaks) {
    startup(0, 0);
    const std::string a = writeFile("a.xy", columns(11)), b = writeFile("b.xy", columns(5));
    ASSERT_EQ(open(a), 0);
    ASSERT_EQ(open(b, 1), 0);
    ASSERT_EQ(datasetmod::dataset_size(), 2);
    // Index 5 is the middle of the 11 points, where columns() puts its peak. The first pattern was
    // scaled to 1000 when it was opened, and the import leaves it so.
    EXPECT_FLOAT_EQ(datasetmod::pattern_list()[0].intensity[5], 1000.0f);
    // The appended pattern keeps its counts as read: the middle of 5 points is index 2, still 250.
    EXPECT_EQ(datasetmod::pattern_list()[1].intensity[2], 250.0f);
    ASSERT_EQ(log().curves.size(), 2u);
    EXPECT_EQ(log().curves[1].name, "b.xy");

    peakutil::current_peak_list().push_back(peakutil::PEAK_TYPE{});
    ASSERT_EQ(open(b), 0);
    EXPECT_EQ(datasetmod::dataset_size(), 1);
    EXPECT_EQ(peak_count(), 0);  // the old pattern's peaks are gone with it
}

TEST_F(Bridge, ALoneCountIsSaidWhenThePatternOpens) {
    startup(0, 0);
    log().events.clear();
    // A count that lost the blank before the next one: 16 and 130 read as 16130.
    std::string text = columns(11);
    // Row 2 of columns(11) is "11 11", 2theta 11 with 11 counts; the six characters replaced
    // include the line end, so the number of rows stays 11.
    text.replace(text.find("11 11\n"), 6, "11 16130\n");
    ASSERT_EQ(open(writeFile("lost.xy", text)), 0);
    ASSERT_FALSE(log().box_texts.empty());
    EXPECT_EQ(log().events.front(), "box WARNING 7");
    EXPECT_EQ(log().box_texts.front().rfind("Line 2: the count 16130 of point 2 (2theta 11) stands", 0), 0u)
        << log().box_texts.front();
    // The pattern is read as written.
    ASSERT_EQ(datasetmod::dataset_size(), 1);
    EXPECT_EQ(datasetmod::current_dataset()->twotheta.size(), 11u);
}

TEST_F(Bridge, RefreshFollowsDisplayStates) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("r.xy", columns(11))), 0);
    auto& p = *datasetmod::current_dataset();
    p.background.assign(11, 5.0f);
    // Background, anchor points, calculated curve and peaks are all filled in, so a curve absent
    // from the events below was left out by the display state and not for want of data.
    p.anchor_points = {{10.0f, 5.0f}, {20.0f, 5.0f}};
    p.calc.assign(11, 1.0f);
    PeakRow rows[2] = {{15.4f, 0, 0, 0.1f}, {15.5f, 0, 0, 0.2f}};
    set_peaks_from_rows(rows, 2);
    bool shown = true;
    // The source supplies three phases with 2, 0 and 1 reflections. The empty one gives no ticks
    // event, hence "ticks 2, ticks 1" below.
    bridge::set_phase_source({nullptr, [&] { shown = true; }, [&] { return shown; },
                              [] { return std::vector<bridge::PhaseTicks>{{{20, 21}, {1, 1}, {0, 1}, {0, 0}}, {}, {{30}, {2}, {0}, {0}}}; }});

    log().events.clear();
    // The peak view: no calculated or difference curve.
    bridge::refresh_gui(bridge::kPlotPeaks, true, bridge::PlotFlag::KeepXRange);
    // KeepXRange turns the leading flag into 0; the calls below that do not pass it record "flag
    // 1".
    EXPECT_EQ(joined(log().events), "flag 0, reset, curve 0, curve 2, curve 3, curve 7, ticks 2, ticks 1, rescale");
    // A peak's marker sits on the pattern point nearest to it; halfway takes the higher one.
    const auto& peaks = log().curves.back();
    // The points lie at 10, 11, 12 and so on: 15.4 goes to index 5 (2theta 15) and 15.5 to index 6
    // (2theta 16). Higher means the higher angle here, since index 6 has the lower count of the
    // two.
    EXPECT_EQ(peaks.y[0], p.intensity[5]);
    EXPECT_EQ(peaks.y[1], p.intensity[6]);

    log().events.clear();
    bridge::refresh_gui(bridge::kPlotPattern);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, curve 1, curve 2, curve 4, ticks 2, ticks 1, rescale");

    // A subtracted background is not drawn, nor its points; hidden phases give no rows.
    p.back_subtracted = true;
    shown = false;
    log().events.clear();
    // No plot mode is passed, so the phases stay hidden as set; the pattern view of the call
    // before stays in use, as curves 1 and 4 show.
    bridge::refresh_gui(std::nullopt);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, curve 1, curve 4, rescale");
    // Names are the last component after either separator.
    p.file_name = "C:\\data\\scan.xrdml";
    log().events.clear();
    bridge::refresh_gui(std::nullopt);
    EXPECT_EQ(log().curves[0].name, "scan.xrdml");
}

TEST_F(Bridge, RangeCutApplyOkAndCancel) {
    startup(0, 0);
    ASSERT_EQ(open(writeFile("range.xy", columns(71))), 0);  // 10..80
    // The peaks are placed so that the cuts below tell them apart: one under the first interval,
    // one inside it and one above it.
    PeakRow rows[3] = {{15, 0, 0, 0.2f}, {30, 0, 0, 0.2f}, {70, 0, 0, 0.2f}};
    set_peaks_from_rows(rows, 3);
    double lo = 0, hi = 0;
    // Event 0 opens the dialog and fills both limits from the pattern's own range.
    range_dialog_event(0, &lo, &hi);
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 80.0);
    log().events.clear();
    lo = 20;
    hi = 60;
    range_dialog_event(1, &lo, &hi);
    // Event 1 applies the cut with both ends included: 20 to 60 in steps of 1 is 41 points. Of the
    // peaks at 15, 30 and 70 just the one at 30 remains.
    EXPECT_EQ(datasetmod::dataset_npoints(*datasetmod::current_dataset()), 41);
    EXPECT_EQ(peak_count(), 1);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, rescale");

    // Cancel brings back the whole pattern, its peaks, and redraws them.
    log().events.clear();
    double l0 = 10, h0 = 80;
    range_dialog_event(3, &l0, &h0);
    EXPECT_EQ(datasetmod::dataset_npoints(*datasetmod::current_dataset()), 71);
    EXPECT_EQ(peak_count(), 3);
    // Leaving the dialog, by cancel here or by OK below, also sends an actions event, which
    // applying did not.
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, rescale, actions 1 1");

    // OK on a narrower interval; a peak on the new first point goes.
    range_dialog_event(0, &lo, &hi);
    lo = 30;
    hi = 60;
    log().events.clear();
    range_dialog_event(2, &lo, &hi);
    EXPECT_EQ(datasetmod::current_dataset()->twotheta_min, 30.0f);
    // The peak at 30 lies exactly on the new lower limit and is dropped, while the point at 30 is
    // kept; 15 and 70 are outside anyway.
    EXPECT_EQ(peak_count(), 0);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, rescale, actions 1 1");
}

TEST_F(Bridge, ProjectArraysRoundTrip) {
    startup(1, 0);
    ASSERT_EQ(open(real("7059.udf")), 0);
    auto& cur = *datasetmod::current_dataset();
    cur.anchor_points = {{10, 1}};
    cur.background.assign(cur.twotheta.size(), 2.0f);
    cur.kalpha2_stripped = true;
    int32_t np, nb, nw;
    // The sizes are asked first, because the caller provides the arrays that get_dataset_arrays
    // fills.
    get_dataset_sizes(&np, &nb, &nw);
    ASSERT_EQ(np, 1428);
    ASSERT_EQ(nb, 1428);
    ASSERT_EQ(nw, 1);
    std::vector<float> x(np), y(np), b(nb), w(nw), r(nw);
    uint8_t hasBack = 0, sub = 0, ka2 = 0;
    float step = 0;
    int32_t rad = -1;
    get_dataset_arrays(x.data(), y.data(), b.data(), nb, &hasBack, &sub, &ka2, &step, w.data(), r.data(), nw, &rad);
    EXPECT_EQ(hasBack, 1);
    EXPECT_EQ(ka2, 1);
    EXPECT_EQ(rad, 0);
    // A copy and not a reference: cur refers to the current dataset, which the call below
    // replaces, and the comparison needs the old values.
    const datasetmod::DATASET_TYPE before = cur;

    const std::string name = "/tmp/saved.udf";
    int32_t status = -1;
    set_dataset_from_arrays(x.data(), np, y.data(), np, b.data(), nb, hasBack, sub, ka2, step, w.data(), nw, r.data(),
                            nw, rad, name.data(), static_cast<int32_t>(name.size()), &status);
    ASSERT_EQ(status, 0);
    const auto& after = *datasetmod::current_dataset();
    EXPECT_EQ(after.twotheta, before.twotheta);
    EXPECT_EQ(after.intensity, before.intensity);
    EXPECT_EQ(after.background, before.background);
    EXPECT_EQ(after.wavelength, before.wavelength);
    EXPECT_EQ(after.step, before.step);
    EXPECT_TRUE(after.kalpha2_stripped);
    EXPECT_EQ(after.file_name, name);
    // The pattern taken back hands its background out again (it came
    // without anchor points).
    int32_t np2 = 0, nb2 = 0, nw2 = 0;
    get_dataset_sizes(&np2, &nb2, &nw2);
    // The background is reported at full length, one value for a pattern point, although no anchor
    // point came with the arrays.
    EXPECT_EQ(nb2, np);
    std::vector<float> b2(nb);
    hasBack = 0;
    get_dataset_arrays(x.data(), y.data(), b2.data(), nb, &hasBack, &sub, &ka2, &step, w.data(), r.data(), nw, &rad);
    EXPECT_EQ(hasBack, 1);
    EXPECT_EQ(b2, b);

    // Counts that do not agree are refused and nothing changes.
    set_dataset_from_arrays(x.data(), np, y.data(), np - 1, b.data(), nb, 1, 0, 0, step, w.data(), nw, r.data(), nw, 0,
                            name.data(), 4, &status);
    EXPECT_EQ(status, 1);
    // A background of 3 values does not match np points, just as np - 1 intensities above did not
    // match np angles.
    set_dataset_from_arrays(x.data(), np, y.data(), np, b.data(), 3, 1, 0, 0, step, w.data(), nw, r.data(), nw, 0,
                            name.data(), 4, &status);
    EXPECT_EQ(status, 1);
    // The refused calls passed a name length of 4, so the name would now be "/tmp" had either of
    // them been taken in part.
    EXPECT_EQ(datasetmod::current_dataset()->file_name, name);
    EXPECT_EQ(framedBlocks(), 2);
}

TEST_F(Bridge, ReportHeaderAndSearchInput) {
    char buf[512];
    // The start values are ones no report gives, so an output the core does not write would show
    // in the checks.
    int32_t np = -1, rad = -1, nw = -1;
    float first = -1, last = -1, step = -1, w[3], r[3];
    uint8_t sub = 9, ka2 = 9;
    get_report_info(buf, sizeof buf, &np, &first, &last, &step, &sub, &ka2, &rad, &nw, w, r);
    EXPECT_EQ(std::string(buf), "");
    EXPECT_EQ(np, 0);
    EXPECT_EQ(nw, 0);

    startup(1, 0);
    ASSERT_EQ(open(real("PD-01-02-2.UXD")), 0);
    get_report_info(buf, sizeof buf, &np, &first, &last, &step, &sub, &ka2, &rad, &nw, w, r);
    EXPECT_EQ(std::string(buf), real("PD-01-02-2.UXD"));
    EXPECT_EQ(np, 3945);
    EXPECT_EQ(first, 20.0f);
    EXPECT_FLOAT_EQ(step, 0.016455f);
    EXPECT_EQ(nw, 3);
    EXPECT_FLOAT_EQ(r[2], 0.2f);
    char small[8];
    get_report_info(small, sizeof small, &np, &first, &last, &step, &sub, &ka2, &rad, &nw, w, r);
    // The name is cut to the buffer: 8 bytes hold 7 characters and the terminating zero.
    EXPECT_EQ(std::string(small), real("PD-01-02-2.UXD").substr(0, 7));

    // Δd grows with d for one 2θ tolerance.
    auto& p = *datasetmod::current_dataset();
    // The wavelength is fixed here because the expected tolerances below are worked out for it.
    p.wavelength[0] = 1.54056f;
    PeakRow rows[2] = {{0, 2.0f, 10, 0.1f}, {1, 1.0f, 20, 0.2f}};
    set_peaks_from_rows(rows, 2);
    float d[2], dt[2], tt[2], in[2], fw[2];
    double lambda = 0;
    get_search_peaks(d, dt, tt, in, fw, &lambda, 0.1);
    EXPECT_EQ(d[0], 2.0f);
    // The tolerance follows from d and the wavelength, not from the 2theta column. For d = 2, sin
    // θ = 1.54056 / 4 = 0.385 and cot θ = 2.396; half of 0.1° is 0.000873 rad, so Δd = 2 × 2.396 ×
    // 0.000873 = 0.00418. For d = 1, cot θ is 0.828 and Δd 0.00072.
    EXPECT_NEAR(dt[0], 0.00418f, 2e-5f);
    EXPECT_NEAR(dt[1], 0.00072f, 2e-5f);
    EXPECT_FLOAT_EQ(static_cast<float>(lambda), 1.54056f);
    EXPECT_NEAR(auto_twotheta_tolerance(), 0.195, 1e-6);
}

namespace {

// The text the core makes for an export of the kind, and its status.
std::string exported(int32_t kind, int32_t& status, const std::string& name = "out.xy") {
    int64_t size = -1;
    status = -1;
    // Two steps: the export makes the text and reports its size, then take_file_text copies it
    // into a buffer of that size.
    export_pattern(kind, name.data(), static_cast<int32_t>(name.size()), &size, &status);
    // A failing export may leave the size at -1, which would turn into a huge length if it were
    // converted without the lower bound of 0.
    std::string text(static_cast<std::size_t>(std::max<int64_t>(size, 0)), '\0');
    take_file_text(text.data(), size);
    return text;
}

}  // namespace

TEST_F(Bridge, ExportRowsAndFailures) {
    startup(0, 0);
    int32_t status = -1;
    EXPECT_EQ(exported(17, status), "");
    EXPECT_EQ(status, 1);  // nothing loaded yet
    ASSERT_EQ(open(writeFile("e.xy", "10 1234.5\n11 617.25\n")), 0);
    auto& p = *datasetmod::current_dataset();
    // The intensities are set by hand, so the expected rows do not depend on the scaling done when
    // the file was opened.
    p.intensity = {1000.0f, 500.0f};
    EXPECT_EQ(exported(17, status),
              "#      2theta    yoss\n       10.000000  1.000000000E+03\n       11.000000  5.000000000E+02\n");
    EXPECT_EQ(status, 0);

    p.calc = {1100.25f, 0.0f};
    p.background = {100.0f, 100.0f};
    p.intensity[0] = 1234.5f;
    p.anchor_points = {{10.0f, 100.0f}};
    // The calculated column includes the background: 1100.25 + 100 = 1200.25. The difference is
    // observed minus that sum, 1234.5 - 1200.25 = 34.25. The first 134 characters are the header
    // and the first row.
    EXPECT_EQ(exported(17, status).substr(0, 134),
              "#      2theta    yoss     ycalc    yback    ydiff\n         10.000  1.234500000E+03  1.200250000E+03"
              "  1.000000000E+02  3.425000000E+01\n");
    EXPECT_EQ(exported(19, status),
              "#      2theta    yback\n       10.000000  1.000000000E+02\n       11.000000  1.000000000E+02\n");
    // The pdCIF block is named after the file, whatever its length or its
    // blanks: the name is never cut.
    const std::string longName = "/x/" + std::string(300, 'n') + " .cif";
    // The blank before the extension becomes an underscore, since a pdCIF block name ends at a
    // blank.
    EXPECT_EQ(exported(16, status, longName).rfind("data_" + std::string(300, 'n') + "_\n", 0), 0u);

    log().events.clear();
    // The background values are still in the array, but with the type set to none the export of
    // them is refused and a box says so.
    p.background_settings.type = datasetmod::kBackNone;
    EXPECT_EQ(exported(19, status), "");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(joined(log().events), "box ERROR 7");
    EXPECT_EQ(exported(18, status), "");
    // An empty text is not a failure by itself: the status tells the two cases apart, 0 here
    // against 1 above.
    EXPECT_EQ(status, 0);
}

// nrerror in the loader must not end the program: the core turns it into status 1 and a box with
// its text, and can be called again afterwards.
TEST_F(Bridge, FatalStopBecomesACoreError) {
    bridge::set_chemical_table_loader(
        [](const std::string&, errormod::ERROR_TYPE&) { numutil::nrerror("singular matrix in the loader"); });
    int32_t error = 0;
    startup(0, 0);  // the loader stops: reported, status 1
    // The start-up has already run the failing loader once; clearing the log leaves just the box
    // of the direct call below.
    log().events.clear();
    init_chemical_tables("/x", 2, &error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(joined(log().events), "box ERROR 7");
    EXPECT_EQ(log().box_texts.back(), "nrerror: singular matrix in the loader");

    // The real tables: a wrong folder is refused, the pattern not read, the reason shown.
    bridge::set_chemical_table_loader(nullptr);
    log().events.clear();
    // The startup helper passes "/data" as the table folder, which is the wrong folder meant here;
    // the calls further down pass the real one.
    EXPECT_EQ(startup(0, 0, real("7059.xy")), 1);
    EXPECT_EQ(datasetmod::dataset_size(), 0);
    EXPECT_EQ(joined(log().events), "box ERROR 7");
    const RunFlags flags{1, 0, 0, -1.0f};
    const std::string folder = VELMO_DATA_DIR, file = real("7059.xy");
    int32_t e = 0;
    startup_load(&flags, file.data(), static_cast<int32_t>(file.size()), folder.data(),
                 static_cast<int32_t>(folder.size()), &e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(datasetmod::dataset_size(), 1);
    // Start-up also fills the connectivity tables.
    connect_mod::free_bond_table();
    // The bond table has been freed just before, so the value read below can come from this call
    // alone.
    init_chemical_tables(folder.data(), static_cast<int32_t>(folder.size()), &e);
    EXPECT_EQ(e, 0);
    EXPECT_NEAR(connect_mod::bond_table_value(1, 6, 8), 1.3945f, 1e-4f);
}

TEST_F(Bridge, PeakTableEdits) {
    PeakRow typed{25.0f, 3.56f, 100.0f, 0.0f};
    int32_t status = -1;
    // The arguments after the row are its number, counted from 1, and the edited column: 1 for
    // 2theta, 2 for d. Row 1 of an empty list adds a peak.
    peak_table_edited(&typed, 1, 1, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(peak_count(), 1);
    // A peak typed without a width gets 0.2, and the caller's row is updated to show it.
    EXPECT_EQ(typed.fwhm, 0.2f);
    PeakRow rows[4] = {{10, 1, 0, 0.2f}, {20, 2, 0, 0.2f}, {30, 3, 0, 0.2f}, {40, 4, 0, 0.2f}};
    set_peaks_from_rows(rows, 4);
    PeakRow edit{35.0f, 9.0f, 0, 0};
    peak_table_edited(&edit, 2, 1, &status);  // 20 -> 35 moves the row; d follows
    std::vector<PeakRow> got(peak_count());
    get_peaks(got.data());
    // The list is kept in order of 2theta: after the edit it reads 10, 30, 35, 40, so the moved
    // peak is at index 2.
    EXPECT_EQ(got[2].twotheta, 35.0f);
    EXPECT_FLOAT_EQ(got[2].d, diffgeom::d_from_2theta(35.0f, 1.54056f));
    // The derived d is also written back into the caller's row, so a table can show it without
    // reading the list again.
    EXPECT_EQ(edit.d, got[2].d);
    PeakRow byD{0.0f, 3.0f, 0, 0};
    peak_table_edited(&byD, 1, 2, &status);  // a new d moves the peak to its angle
    // For d = 3, sin θ = 1.54056 / 6 = 0.2568, which gives 2theta = 29.76.
    EXPECT_FLOAT_EQ(byD.twotheta, diffgeom::twotheta_from_d(3.0f, 1.54056f));
    got.resize(peak_count());
    get_peaks(got.data());
    EXPECT_EQ(got[0].d, 3.0f);  // 10 became 29.76, still first
    EXPECT_EQ(got[1].twotheta, 30.0f);
    // A position no peak has changes nothing and says why: 1 a 2θ not above
    // 0 and below 180°, 2 a d-spacing not positive, 3 one no 2θ reaches.
    const std::vector<PeakRow> kept = got;
    struct Refused {
        int32_t row, column;
        float value;
        int32_t status;
    };
    // Row 5 is one past the four peaks, the row where a new peak is typed, so refused input there
    // must not add one. A d of 0.5 is below half the wavelength, 0.77, and would need a sine above
    // 1.
    for (const Refused& r : {Refused{2, 1, 0.0f, 1}, Refused{2, 1, -5.0f, 1}, Refused{2, 1, 200.0f, 1},
                             Refused{2, 2, 0.0f, 2}, Refused{2, 2, -1.0f, 2}, Refused{2, 2, 0.5f, 3},
                             Refused{2, 1, 1e-38f, 1},  // a d-spacing beyond the float range
                             Refused{5, 1, 180.0f, 1}, Refused{5, 2, std::nanf(""), 2}}) {
        // Row 5 has no peak to start from, so the index is held at the last one and its copy is
        // edited instead.
        PeakRow row = got[std::min<std::size_t>(std::size_t(r.row - 1), got.size() - 1)];
        (r.column == 1 ? row.twotheta : row.d) = r.value;
        status = 0;
        peak_table_edited(&row, r.row, r.column, &status);
        EXPECT_EQ(status, r.status) << r.value;
        std::vector<PeakRow> now(peak_count());
        get_peaks(now.data());
        ASSERT_EQ(now.size(), kept.size()) << r.value;
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].twotheta, kept[i].twotheta) << r.value;
        // For an existing peak the refused edit leaves the old angle in the caller's row; a row
        // past the end has no old angle to compare with.
        if (r.row <= int32_t(kept.size())) {
            EXPECT_EQ(row.twotheta, kept[std::size_t(r.row - 1)].twotheta);
        }
    }
    // delete_peaks counts from 0, unlike peak_table_edited. The list is 29.76, 30, 35, 40, so
    // indices 0 and 2 leave 30 and 40.
    const int32_t del[2] = {0, 2};  // 29.76 and 35
    delete_peaks(del, 2);
    got.resize(peak_count());
    get_peaks(got.data());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].twotheta, 30.0f);
    EXPECT_EQ(got[1].twotheta, 40.0f);
    clear_peaks();
    EXPECT_EQ(peak_count(), 0);
    // With no peaks to take widths from, the tolerance falls back to 0.5; two peaks 0.1 and 0.2
    // wide gave 0.195 in the report test.
    EXPECT_EQ(auto_twotheta_tolerance(), 0.5);
}

TEST_F(Bridge, ChooserStylesAndRequests) {
    // Both names are emptied first, so what is found after the start-up was put there by it.
    bridge::program_name_text().clear();
    structure_files::set_program_text({});
    startup(0, 0);
    // The start-up names the program for the messages and the files written.
    EXPECT_EQ(bridge::program_name_text(), "velmo3");
    EXPECT_EQ(structure_files::program_text(), "velmo3");
    log().chooser_answer = 2;
    const std::string longCell(100, 'c');
    const int row = bridge::choose_from_table("CIF File", "2 crystal structures. Select one of them.", 3, 2, 0,
                                              {"Name", "Cell"}, {{"a", longCell}, {"b", "   "}, {"c", "d"}}, 1);
    EXPECT_EQ(row, 2);
    // Two titles and then 3 × 2 cells, row by row: index 3 is the long cell, cut to the 80
    // characters a cell can hold, and index 5 the cell of blanks, which arrives empty.
    ASSERT_EQ(log().chooser_seen.size(), 8u);
    EXPECT_EQ(log().chooser_seen[0], "Name");
    EXPECT_EQ(log().chooser_seen[3], std::string(80, 'c'));
    EXPECT_EQ(log().chooser_seen[5], "");

    bridge::StyleList styles;
    // An empty list has no style to hand out and gives a default instead of failing.
    EXPECT_EQ(bridge::style_list_next(styles).style[1], 7);  // the default style
    bridge::style_list_alloc(styles, 3);
    for (int i = 0; i < 3; ++i) styles.styles[i].state = i + 1;
    std::string seq;
    for (int i = 0; i < 4; ++i) seq += std::to_string(bridge::style_list_next(styles).state);
    // The list is walked in a circle: after the third style the first comes again.
    EXPECT_EQ(seq, "1231");
    bridge::program_name_version();
    EXPECT_EQ(bridge::program_name_text(), "velmo3");

    bridge::pending_gui_request() = 2;  // posted as the code
    EXPECT_EQ(bridge::poll_gui_request(), nlsq::GuiRequest::StopToo);
    // Polling takes the request away, so one posted stop is acted on once.
    EXPECT_EQ(bridge::poll_gui_request(), nlsq::GuiRequest::None);
    bridge::pending_gui_request() = 4;  // no request
    EXPECT_EQ(bridge::poll_gui_request(), nlsq::GuiRequest::None);
    // A code that is no request is read as None and cleared as well, so it does not stay pending.
    EXPECT_EQ(bridge::pending_gui_request(), 0);
}

TEST_F(Bridge, MessagesInEveryMode) {
    startup(0, 0);
    using errormod::BoxAnswer;
    using errormod::BoxKind;
    log().box_answer = VELMO_ANSWER_CANCEL_NO;
    const std::string longText(300, 'x');
    EXPECT_EQ(bridge::report_error_to_gui("ERROR", longText, BoxKind::OkCancel), BoxAnswer::CancelNo);
    EXPECT_EQ(log().box_texts.back().size(), 300u);
    const std::string copy = listing();
    // The listing wraps long lines, so the characters are counted and not searched for as one run.
    EXPECT_EQ(std::count(copy.begin(), copy.end(), 'x'), 300);  // whole in the listing too
    bridge::auto_mode() = 1;
    log().events.clear();
    // Without a box the answer depends on its kind: a question whose default is No gives None,
    // while an OK/Cancel one counts as accepted.
    EXPECT_EQ(bridge::report_error_to_gui("Q", "?", BoxKind::YesNoDefaultNo), BoxAnswer::None);
    EXPECT_EQ(bridge::report_error_to_gui("Q", "?", BoxKind::OkCancel), BoxAnswer::OkYes);
    EXPECT_TRUE(log().events.empty());
    bridge::auto_mode() = 0;
    bridge::program_name_text() = "velmo3";
    bridge::report_error_to_gui("ERROR", "stop", BoxKind::Fatal);
    // A fatal message adds the line about termination to the listing; the box shows the bare text.
    EXPECT_NE(listing().find("velmo3 will be terminated!!!"), std::string::npos);
    EXPECT_EQ(log().box_texts.back(), "stop");
}

// The characters of the framed blocks of a text, blanks and frames left
// out; every line must be whole UTF-8.
std::string framedCharacters(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t n = textutil::utf8_char_length(std::string_view(line).substr(i));
            EXPECT_GT(n, 0u) << "not UTF-8: " << line;
            // A malformed byte has length 0; stepping on by at least 1 lets the loop reach the end
            // of the line after the failure is noted.
            i += std::max<std::size_t>(n, 1);
        }
        // Skips what is not a text row of a frame: lines that do not begin with "  *" and end in
        // "*", and borders, whose fourth character is a star too.
        if (line.size() < 4 || line.compare(0, 3, "  *") != 0 || line.back() != '*' || line[3] == '*') continue;
        // Takes what lies between the opening "  *" and the closing star: of the 9 characters of "
        // * abc *" the middle 5 remain, and without blanks "abc".
        for (char c : line.substr(3, line.size() - 4))
            if (c != ' ') out += c;
    }
    return out;
}

// A console error about a file in a long folder of UTF-8 names: standard
// error and the listing both hold the whole name, wrapped between
// characters.
TEST_F(Bridge, ConsoleMessagesAreWholeAndWrappedBetweenCharacters) {
    startup(1, 0);
    std::string folder = (tmpdir() / "données").string();
    for (int k = 0; k < 10; ++k) folder += "/échantillons_d’été_" + std::to_string(k);
    const std::string file = folder + "/Quartz–Calcite mélange.xy";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(open(file), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::string name = file;
    // framedCharacters drops the blanks, so the one in the file name has to go from the expected
    // text too.
    std::erase(name, ' ');
    // Makes sure the path is long enough to need wrapping; a short one would prove nothing about
    // the breaks.
    ASSERT_GT(file.size(), 300u);
    EXPECT_NE(framedCharacters(err).find(name), std::string::npos) << err;
    EXPECT_NE(framedCharacters(listing()).find(name), std::string::npos) << listing();
    // A warning of the core's own reporting path (no box) too.
    ::testing::internal::CaptureStderr();
    bridge::report_error_to_gui("AVERTISSEMENT", "Le fichier " + file + " est vide", errormod::BoxKind::Warning);
    EXPECT_NE(framedCharacters(::testing::internal::GetCapturedStderr()).find(name), std::string::npos);
}

TEST_F(Bridge, StartUpUsesTheCoresOwnPhasesAndItsChooser) {
    // Without a registered source the plot reads the structure model's
    // phases, which the start-up resets to one empty phase.
    crystal_phase::crystal_phases.assign(3, crystal_phase::default_phase());
    startup(0, 0);
    ASSERT_EQ(crystal_phase::phase_array_size(crystal_phase::crystal_phases), 1);
    ASSERT_EQ(open(writeFile("ph.xy", columns(11))), 0);
    auto& refl = crystal_phase::crystal_phases[0].reflections;
    refl.resize(2);
    refl[0].h = 1, refl[0].two_theta[0] = 12.0f;
    refl[1].k = 2, refl[1].two_theta[0] = 15.0f;
    log().events.clear();
    bridge::refresh_gui(bridge::kPlotPattern);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, ticks 2, rescale");
    // Entry 8 of a phase's style is its display state: at 0 its reflections give no ticks event.
    crystal_phase::crystal_phases[0].style[8] = 0;
    log().events.clear();
    bridge::refresh_gui(std::nullopt);
    EXPECT_EQ(joined(log().events), "flag 1, reset, curve 0, rescale");
    bridge::refresh_gui(bridge::kPlotPattern);  // a plot mode shows every phase again
    EXPECT_EQ(crystal_phase::crystal_phases[0].style[8], 1);
    refl.clear();

    // In the window a read that chooses asks the front end's chooser.
    const auto& chooser = cif_frm::default_table_chooser();
    // The start-up has installed this chooser for the structure readers, which know nothing of the
    // window.
    ASSERT_TRUE(chooser);
    log().events.clear();
    chooser("CIF File", "2 crystal structures. Select one of them.", {"Data block name", "Space group"},
            {{"a", "P 1"}, {"b", "F m -3 m"}}, 1);
    // One callback with the title is recorded, so the question went to the front end.
    EXPECT_EQ(joined(log().events), "choose CIF File");

    // Without a window the first structure is taken and the user told so,
    // on standard error and in the listing.
    startup(1, 0);
    log().events.clear();
    ::testing::internal::CaptureStderr();
    const int row = chooser("CIF File", "2 crystal structures. Select one of them.",
                            {"Data block name", "Space group"}, {{"a", "P 1"}, {"b", "F m -3 m"}}, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(row, 1);
    EXPECT_TRUE(log().events.empty());
    // The sentence is put together from the title, the first part of the message and the cells of
    // the row taken.
    const std::string line = "CIF File: 2 crystal structures; structure 1 (a, P 1) is taken.";
    EXPECT_EQ(err, line + "\n");
    EXPECT_NE(listing().find(line), std::string::npos);
}

TEST_F(Bridge, ListingWarningsReachTheUser) {
    // Console: standard error at once.
    startup(1, 0);
    ::testing::internal::CaptureStderr();
    fileutil::listing_warning(" Warning: one");
    // The blank that leads the listing line is dropped and a line end added for standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: one\n");

    // Window: the status line, after the entry's own status texts.
    startup(0, 0);
    ASSERT_EQ(open(writeFile("w.xy", columns(11))), 0);
    auto& p = *datasetmod::current_dataset();
    p.background_settings.type = datasetmod::kBackChebyshev;
    p.background_settings.automatic = false;
    p.background_settings.ncoef = 3;
    p.background_coef.assign(36, 0.0f);
    // A first coefficient of 8 stands for a level of 4, which agrees with the background array
    // filled below.
    p.background_coef[0] = 8.0f;  // the curve of the last fit: 4 everywhere
    p.background.assign(11, 4.0f);
    p.anchor_points = {{12.0f, 5.0f}};
    log().status.clear();
    ::testing::internal::CaptureStderr();
    int32_t status = 0;
    // The new point has the angle of the existing one at 12 and takes its place, so the warning
    // speaks of 1 anchor point and not 2.
    plot_edit_at(VELMO_EDIT_ADD_BACKGROUND_POINT, 12.0, 6.0, &status);  // one anchor point for three coefficients
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(log().status.empty());
    // The last status text is checked because the warning must come after the entry's own, which
    // would otherwise replace it in the status line.
    EXPECT_EQ(log().status.back(),
              "Warning: the background fit with 3 coefficients to 1 anchor points has no solution; the background "
              "is unchanged.");
    // The fit has no solution, so the background of the earlier fit stays as it was.
    EXPECT_EQ(p.background[0], 4.0f);
    EXPECT_NE(listing().find("the background fit with 3 coefficients"), std::string::npos);
}
