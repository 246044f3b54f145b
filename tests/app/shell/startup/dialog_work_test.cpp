// The processing dialogs in the window started as main starts it: the peak
// table and the report follow every dialog step, an accepted dialog that
// changed the work is unsaved work, and the Recent menu comes back whole
// after a dialog.
#include "tests/app/shell/startup/window_session.hpp"
#include "tests/app/results/report_row.hpp"
#include "app/results/reportwidget.hpp"
#include "app/search/appstate.hpp"
#include "app/shell/backgrounddialog.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "app/shell/peaksearchdialog.hpp"
#include "app/shell/rangedialog.hpp"
#include "app/shell/smoothingdialog.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/widgets/prompts.hpp"
#include "bridge/velmo_core.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

// Starts the program through runProgram and, inside its callback, triggers the window's actions
// and works the widgets of its dialogs. After a step, corePeaks and currentWork read the core's
// data, and expectWindowShowsCorePeaks and differences hold it against the window or an earlier
// snapshot. The steps of a test build on one another, so their order matters. A failed ASSERT
// inside a callback leaves only that callback, which is why each test also checks the ran flag and
// the exit code after it.
const QString kPattern = VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml";
const QString kOtherPattern = VELMO_SOURCE_DIR "/samples/patterns/NiO_0p3035-Bi2O3_0p3016-Li2CO3_0p3997--2min.xrdml";

// The inherited members steer and record the prompts: a test sets saveAs before an action that
// asks for a file to save to, clears asked before a step whose questions it counts, and sets
// answer before a question it wants answered in another way.
class DialogWork : public startup_test::WindowSession {
protected:
    // A copy of `source` in the home folder under `name`.
    QString copyAs(const QString& source, const QString& name) const {
        const QString copy = home.filePath(name);
        // QFile::copy does not overwrite an existing file, so an earlier copy goes first; removing
        // a file that is not there does no harm.
        QFile::remove(copy);
        QFile::copy(source, copy);
        return copy;
    }
};

// Dereferences theMainWindow, so it may be called only while the window exists, inside the
// callback and after the null check there.
Ui_MainWindow& form() { return *theMainWindow->form(); }

// Finds the dialog by its type among all descendants of the window, whether it is visible or not.
// The result is null if no dialog of that type has been made yet, so the action that opens it
// comes first.
template <class Dialog>
Dialog* dialog() {
    return theMainWindow->findChild<Dialog*>();
}

// Looks a widget up by object name below `parent`. A missing widget or one of another type is
// recorded as a failure and still returned as null. Passing a page instead of the whole dialog
// limits the search to that page.
template <class Box>
Box* box(QWidget* parent, const char* name) {
    Box* b = parent->findChild<Box*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// OK as a user presses it: the dialogs close only while OK has the focus.
void pressOk(QDialog* d) {
    // A widget gets the keyboard focus only in the active window, so the dialog is activated
    // before the button takes the focus, and the click comes last.
    QApplication::setActiveWindow(d);
    QPushButton* ok = d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    ok->setFocus(Qt::MouseFocusReason);
    ok->click();
    EXPECT_FALSE(d->isVisible()) << "OK closes " << d->windowTitle().toStdString();
}

// Needs no focus, unlike OK, and expects nothing of the dialog's visibility: tests go on to press
// OK or Cancel after it.
void pressApply(QDialog* d) { d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Apply)->click(); }

// get_peaks is given no capacity, so the buffer is sized from peak_count just before, with nothing
// in between that could change the list. A negative count is clamped to 0, since the cast would
// make it a huge size, and an empty list skips the call.
std::vector<PeakRow> corePeaks() {
    std::vector<PeakRow> rows(static_cast<std::size_t>(std::max(peak_count(), 0)));
    if (!rows.empty()) get_peaks(rows.data());
    return rows;
}

// The 2θ values of the report's Experimental Peaks table.
QStringList reportPeaks() {
    // Reads the values from the HTML between two headings. If either heading is missing the result
    // is empty: a `to` of -1 ends the loop at once, and a `from` of -1 starts the search at the
    // last character, where no cell fits.
    const QString html = form().reportWidget->html();
    const qsizetype from = html.indexOf("<h3>Experimental Peaks</h3>");
    const qsizetype to = html.indexOf("<h3>Peak Search Conditions</h3>");
    QStringList values;
    const QString cell = "<tr><td align='right'>";
    // The searched text includes the opening of the row, so only the first cell of a row matches
    // and the other columns are passed over.
    for (qsizetype i = html.indexOf(cell, from); i >= 0 && i < to; i = html.indexOf(cell, i + 1)) {
        const qsizetype start = i + cell.size();
        values << html.mid(start, html.indexOf("</td>", start) - start);
    }
    return values;
}

// The value the report shows in its row `label`.
QString reportRow(const QString& label) { return reporttest::reportRow(form().reportWidget->html(), label); }

// The peak table, the search set and the report's peaks are the core's list.
void expectWindowShowsCorePeaks(const std::string& step) {
    const std::vector<PeakRow> core = corePeaks();
    PeakTableModel* table = form().peakListWidget->tableModel();
    // An ASSERT, because the loop below indexes the core's list by table row. It leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(table->rowCount(), int(core.size())) << step;
    QStringList expected;
    for (int i = 0; i < table->rowCount(); ++i) {
        // The table must give back the core's float exactly, while the report is compared as text
        // with four decimals: a peak at 25.5 must read "25.5000" there.
        EXPECT_EQ(table->index(i, 0).data(Qt::DisplayRole).toFloat(), core[size_t(i)].twotheta) << step << " row " << i;
        expected << QString::number(core[size_t(i)].twotheta, 'f', 4);
    }
    // The search set is compared by its size alone, not peak by peak.
    EXPECT_EQ(AppState::observedPeaks().size(), int(core.size())) << step;
    EXPECT_EQ(reportPeaks(), expected) << step;
}

// What a user sees of the work: the pattern with its background and
// flags, the peaks, and the conditions of the peak search.
struct Work {
    // Copies of the core's arrays, so that a snapshot stays as it was while a dialog changes the
    // work.
    std::vector<float> x, y, background;
    uint8_t hasBackground = 0, subtracted = 0, stripped = 0;
    std::vector<PeakRow> peaks;
    PeakSearchDialogRecord conditions{};
};

// Asks for the sizes first, then allocates, then lets the core fill the arrays. Each buffer has at
// least one element during the call, so its pointer is valid even for a count of 0; the vectors
// are cut to the true counts afterwards.
Work currentWork() {
    Work w;
    int32_t np = 0, nb = 0, nw = 0;
    get_dataset_sizes(&np, &nb, &nw);
    w.x.resize(size_t(std::max(np, 1)));
    w.y.resize(w.x.size());
    w.background.resize(size_t(std::max(nb, 1)));
    // The wavelengths, their ratios, the step and the radiation are filled only because the call
    // delivers them; they are not part of the snapshot and play no role in the comparison.
    std::vector<float> wave(size_t(std::max(nw, 1))), ratio(wave.size());
    float step = 0;
    int32_t radiation = 0;
    // Without a pattern the call is skipped: x and y end up empty and the three flags keep their
    // 0.
    if (np > 0)
        get_dataset_arrays(w.x.data(), w.y.data(), w.background.data(), nb, &w.hasBackground, &w.subtracted,
                           &w.stripped, &step, wave.data(), ratio.data(), nw, &radiation);
    w.x.resize(size_t(np));
    w.y.resize(size_t(np));
    w.background.resize(size_t(std::max(nb, 0)));
    w.peaks = corePeaks();
    get_peak_search_conditions(&w.conditions);
    return w;
}

// Value for value, the first difference named.
std::string differences(const Work& a, const Work& b) {
    // Returns an empty text for equal vectors. The size check comes first and keeps v[i] within
    // bounds. For {1, 2, 3} and {1, 5, 3} the result is "value 1: 2.000000 against 5.000000". The
    // comparison is exact but the text has six decimals, so two values that differ by less can
    // print alike.
    auto firstDiff = [](const std::vector<float>& u, const std::vector<float>& v) -> std::string {
        if (u.size() != v.size()) return std::to_string(u.size()) + " values against " + std::to_string(v.size());
        for (size_t i = 0; i < u.size(); ++i)
            if (u[i] != v[i]) return "value " + std::to_string(i) + ": " + std::to_string(u[i]) + " against " +
                                     std::to_string(v[i]);
        return {};
    };
    // Gathers at most one note for each aspect, so a failure shows everything that changed and not
    // just the first array. An empty result means no difference among the values compared.
    std::string out;
    if (auto d = firstDiff(a.x, b.x); !d.empty()) out += " 2θ " + d;
    if (auto d = firstDiff(a.y, b.y); !d.empty()) out += " intensity " + d;
    if (auto d = firstDiff(a.background, b.background); !d.empty()) out += " background " + d;
    if (a.hasBackground != b.hasBackground || a.subtracted != b.subtracted || a.stripped != b.stripped)
        out += " flags";
    if (a.peaks.size() != b.peaks.size()) out += " peak count";
    // Bounded by both lists, so peaks are still compared when the counts differ, and the loop
    // stops at the first peak that differs.
    for (size_t i = 0; i < a.peaks.size() && i < b.peaks.size(); ++i)
        if (a.peaks[i].twotheta != b.peaks[i].twotheta || a.peaks[i].intensity != b.peaks[i].intensity ||
            a.peaks[i].fwhm != b.peaks[i].fwhm || a.peaks[i].d != b.peaks[i].d) {
            out += " peak " + std::to_string(i);
            break;
        }
    // Compares the five settings of the search. The record's first_twotheta and last_twotheta are
    // left out; a change of the pattern's ends shows in the 2θ values above.
    const PeakSearchDialogRecord &p = a.conditions, &q = b.conditions;
    if (p.min_twotheta != q.min_twotheta || p.max_twotheta != q.max_twotheta ||
        p.intensity_percent != q.intensity_percent || p.sensitivity != q.sensitivity ||
        p.max_peaks != q.max_peaks)
        out += " peak-search conditions";
    return out;
}

TEST_F(DialogWork, ThePeakTableAndTheReportFollowEveryDialogStep) {
    bool ran = false;
    const int code = runProgram({startup_test::copyInto(home, kPattern)}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        form().actionPeak_Search->trigger();
        const int found = peak_count();
        // Enough peaks are needed for the thresholds and cuts below to have something to drop and
        // something to keep.
        ASSERT_GT(found, 20);
        expectWindowShowsCorePeaks("peak search");

        // A higher threshold keeps fewer peaks: the table and the report
        // drop the weak ones at once, not only when the dialog closes.
        form().actionPeak_Search_Conditions->trigger();
        auto* peaks = dialog<PeakSearchDialog>();
        ASSERT_NE(peaks, nullptr);
        // The new value takes effect while the dialog is still open: the count on the next line is
        // read before OK is pressed.
        box<QDoubleSpinBox>(peaks, "intensitySpinBox")->setValue(5.0);
        const int kept = peak_count();
        ASSERT_LT(kept, found);
        EXPECT_EQ(theMainWindow->statusText(), QStringLiteral("Number of peaks: %1").arg(kept));
        expectWindowShowsCorePeaks("threshold 5 %");
        EXPECT_EQ(reportRow("Intensity threshold"), "5.00 %");
        // A limit below the number of peaks found must be met exactly: with 18 kept, a limit of 15
        // leaves 15.
        box<QSpinBox>(peaks, "numPeaksSpinBox")->setValue(kept - 3);
        EXPECT_EQ(peak_count(), kept - 3);
        expectWindowShowsCorePeaks("three peaks fewer");
        pressOk(peaks);
        expectWindowShowsCorePeaks("peak search conditions, OK");

        // Cancel puts back the list of the opening, and the table with it.
        const int before = peak_count();
        form().actionPeak_Search_Conditions->trigger();
        // The pointer from the first visit is used again, so this relies on the window keeping the
        // dialog object after OK and opening the same one.
        box<QDoubleSpinBox>(peaks, "intensitySpinBox")->setValue(20.0);
        ASSERT_LT(peak_count(), before);
        expectWindowShowsCorePeaks("threshold 20 %");
        peaks->reject();
        EXPECT_EQ(peak_count(), before);
        expectWindowShowsCorePeaks("peak search conditions, Cancel");

        // A narrower range drops the peaks outside it with Apply.
        form().actionRange->trigger();
        auto* range = dialog<RangeDialog>();
        ASSERT_NE(range, nullptr);
        const std::vector<PeakRow> all = corePeaks();
        auto* minimum = box<QDoubleSpinBox>(range, "minSpinBox");
        // Halfway between the third and the fourth peak, so exactly three fall below the new
        // minimum. With peaks at 20, 25, 30 and 40 the minimum is 35 and the first three go. This
        // needs the list in rising 2θ and at least four peaks.
        minimum->setValue((all[2].twotheta + all[3].twotheta) / 2);
        pressApply(range);
        EXPECT_EQ(peak_count(), int(all.size()) - 3);
        expectWindowShowsCorePeaks("range, Apply");
        pressOk(range);
        expectWindowShowsCorePeaks("range, OK");

        // Background and smoothing are accepted with the values they open with, and the stripping
        // has no dialog; the table and the report must agree with the core after each of them.
        form().actionBackground->trigger();
        pressOk(dialog<BackgroundDialog>());
        expectWindowShowsCorePeaks("background, OK");
        form().actionSmoothing->trigger();
        pressOk(dialog<SmoothingDialog>());
        expectWindowShowsCorePeaks("smoothing, OK");
        form().actionK_alpha2_Stripping->trigger();
        expectWindowShowsCorePeaks("K-alpha2 stripping");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

TEST_F(DialogWork, AnAcceptedDialogThatChangedTheWorkLeavesItUnsaved) {
    // One visit of a dialog, and whether it leaves unsaved work.
    struct Step {
        const char* name;
        std::function<void()> run;
        bool unsaved;
    };
    // Returns the visit as a closure to be run later from the table of steps. The arguments are
    // captured by value because they are gone by the time the step runs; the makers below do the
    // same.
    auto threshold = [](double percent, bool ok) {
        return [percent, ok] {
            form().actionPeak_Search_Conditions->trigger();
            auto* d = dialog<PeakSearchDialog>();
            box<QDoubleSpinBox>(d, "intensitySpinBox")->setValue(percent);
            ok ? pressOk(d) : d->reject();
        };
    };
    auto coefficients = [](int n, bool ok) {
        return [n, ok] {
            form().actionBackground->trigger();
            auto* d = dialog<BackgroundDialog>();
            box<QComboBox>(d, "typeComboBox")->setCurrentIndex(VELMO_BACKGROUND_TYPE_CHEBYSHEV);
            QWidget* chebyshev = box<QWidget>(d, "chebyshevWidget");
            // A click toggles the box, so it is done only when the box is checked. It also sends
            // clicked(), as a user's press does and setChecked would not. The automatic choice is
            // switched off before the number of coefficients is set.
            if (auto* automatic = box<QCheckBox>(chebyshev, "checkBox"); automatic->isChecked()) automatic->click();
            box<QSpinBox>(chebyshev, "coefSpinBox")->setValue(n);
            ok ? pressOk(d) : d->reject();
        };
    };
    auto smoothing = [](bool ok) {
        return [ok] {
            form().actionSmoothing->trigger();
            auto* d = dialog<SmoothingDialog>();
            box<QSpinBox>(d, "pointsSpinBox")->setValue(7);
            ok ? pressOk(d) : d->reject();
        };
    };
    auto narrower = [](bool ok) {
        return [ok] {
            form().actionRange->trigger();
            auto* d = dialog<RangeDialog>();
            auto* minimum = box<QDoubleSpinBox>(d, "minSpinBox");
            // Moves the minimum up from where it stands, so the step still narrows the range after
            // an earlier cut: from 10 to 12, for instance.
            minimum->setValue(minimum->value() + 2.0);
            // Apply cuts the pattern before the dialog closes, so the Cancel variant has to take
            // back a change already made.
            pressApply(d);
            ok ? pressOk(d) : d->reject();
        };
    };
    auto unchanged = [] {
        form().actionPeak_Search_Conditions->trigger();
        pressOk(dialog<PeakSearchDialog>());
    };
    // For each dialog the Cancel variant runs before the OK variant, so it starts from work that
    // dialog has not yet changed for good. Changes made with OK stay in the work for the steps
    // after them.
    const Step steps[] = {
        {"peak search conditions, OK unchanged", unchanged, false},
        {"peak search conditions, Cancel", threshold(5.0, false), false},
        {"peak search conditions, OK", threshold(5.0, true), true},
        {"background of 12 coefficients, Cancel", coefficients(12, false), false},
        {"background of 12 coefficients, OK", coefficients(12, true), true},
        {"smoothing, Cancel", smoothing(false), false},
        {"smoothing, OK", smoothing(true), true},
        {"narrower range, Cancel after Apply", narrower(false), false},
        {"narrower range, OK", narrower(true), true},
    };

    bool ran = false;
    const int code = runProgram({startup_test::copyInto(home, kPattern)}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        form().actionPeak_Search->trigger();
        saveAs = home.filePath("work.vlp");
        form().actionSave_Project->trigger();
        theMainWindow->loadProject(saveAs);
        for (const Step& step : steps) {
            // Each step starts from saved work. This also writes the changes of an accepted step
            // before it, which would otherwise count against the next one.
            form().actionSave_Project->trigger();
            ASSERT_TRUE(theMainWindow->isProjectSaved()) << step.name;
            asked.clear();
            step.run();
            EXPECT_EQ(theMainWindow->isProjectSaved(), !step.unsaved) << step.name;
            // New asks before it drops unsaved work (Cancel keeps it).
            theMainWindow->onActionNewTriggered();
            EXPECT_EQ(askedWithTitle("New"), step.unsaved ? 1 : 0) << step.name;
            // With nothing unsaved, New drops the work without a question, so the project is
            // loaded again for the next step. After an unsaved step the question was cancelled and
            // the work is still there.
            if (!step.unsaved) theMainWindow->loadProject(saveAs);
            ASSERT_GT(peak_count(), 0) << step.name;
        }
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

// Cancel, after any change or none, leaves the pattern, its background and
// flags, the peaks and the search conditions as they were, value for
// value, and the work saved; the status line counts the peaks there are.
TEST_F(DialogWork, CancelLeavesTheWorkAsItWas) {
    // The visit runs open, then change, then Cancel. The openers capture nothing and so fit a
    // plain function pointer; the changes take no argument and look their dialog up themselves.
    struct Visit {
        const char* name;
        std::function<void()> change;  // with the dialog open
        QDialog* (*open)();
    };
    auto background = []() -> QDialog* {
        form().actionBackground->trigger();
        return dialog<BackgroundDialog>();
    };
    auto peakSearch = []() -> QDialog* {
        form().actionPeak_Search_Conditions->trigger();
        return dialog<PeakSearchDialog>();
    };
    auto smoothing = []() -> QDialog* {
        form().actionSmoothing->trigger();
        return dialog<SmoothingDialog>();
    };
    auto range = []() -> QDialog* {
        form().actionRange->trigger();
        return dialog<RangeDialog>();
    };
    const Visit visits[] = {
        {"background, nothing changed", [] {}, background},
        {"background, another type",
         [] {
             box<QComboBox>(dialog<BackgroundDialog>(), "typeComboBox")
                 ->setCurrentIndex(VELMO_BACKGROUND_TYPE_POLYNOMIAL);
         },
         background},
        {"peak search, nothing changed", [] {}, peakSearch},
        {"peak search, threshold 20 %",
         [] { box<QDoubleSpinBox>(dialog<PeakSearchDialog>(), "intensitySpinBox")->setValue(20.0); }, peakSearch},
        {"peak search, sensitivity 40",
         [] { box<QSpinBox>(dialog<PeakSearchDialog>(), "sensitivitySpinBox")->setValue(40); }, peakSearch},
        {"smoothing, nothing changed", [] {}, smoothing},
        {"smoothing, 9 points", [] { box<QSpinBox>(dialog<SmoothingDialog>(), "pointsSpinBox")->setValue(9); },
         smoothing},
        {"range, Apply of a narrower one",
         [] {
             // Apply has already cut the pattern in the core when Cancel comes, so this visit
             // needs the points, the background and the peaks outside the range put back.
             auto* minimum = box<QDoubleSpinBox>(dialog<RangeDialog>(), "minSpinBox");
             minimum->setValue(minimum->value() + 5.0);
             pressApply(dialog<RangeDialog>());
         },
         range},
    };

    bool ran = false;
    const int code = runProgram({startup_test::copyInto(home, kPattern)}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        // The work of the report: a background of the raw pattern, then a
        // smoothed pattern beneath it.
        form().actionPeak_Search->trigger();
        form().actionSmoothing->trigger();
        box<QSpinBox>(dialog<SmoothingDialog>(), "pointsSpinBox")->setValue(6);
        pressOk(dialog<SmoothingDialog>());
        saveAs = home.filePath("work.vlp");
        form().actionSave_Project->trigger();
        ASSERT_TRUE(theMainWindow->isProjectSaved());
        for (const Visit& v : visits) {
            // Taken anew for each visit. Nothing is reloaded between visits, so a trace left by
            // one is reported under its own name and not again under the next.
            const Work before = currentWork();
            ASSERT_FALSE(before.peaks.empty()) << v.name;
            QDialog* d = v.open();
            ASSERT_NE(d, nullptr) << v.name;
            v.change();
            d->reject();
            // The present work comes first: "value 3: 10.000000 against 12.000000" means that it
            // is 10 now and was 12 before the visit.
            EXPECT_EQ(differences(currentWork(), before), "") << v.name;
            EXPECT_TRUE(theMainWindow->isProjectSaved()) << v.name;
            const QString status = theMainWindow->statusText();
            // Another message is allowed here; only a status that states a number of peaks must
            // state the right one.
            if (status.startsWith("Number of peaks: ")) {
                EXPECT_EQ(status, QStringLiteral("Number of peaks: %1").arg(peak_count())) << v.name;
            }
            expectWindowShowsCorePeaks(v.name);
        }
        asked.clear();
        // Comes after all visits because New drops the work when it has nothing to ask about.
        theMainWindow->onActionNewTriggered();
        EXPECT_EQ(askedWithTitle("New"), 0) << "nothing to save after Cancel";
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

// What the window shows of the pattern follows it: the report's search
// range and the peak-search dialog's candidates after a range cut, the
// plot's axes, the status line's peak count after Cancel and Delete Peaks.
// The window title names the file last opened: Save Project As writes the
// project and leaves it alone.
TEST_F(DialogWork, TheShownValuesFollowTheWork) {
    bool ran = false;
    const int code = runProgram({startup_test::copyInto(home, kPattern)}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        form().actionPeak_Search_Conditions->trigger();
        box<QDoubleSpinBox>(dialog<PeakSearchDialog>(), "intensitySpinBox")->setValue(2.0);
        pressOk(dialog<PeakSearchDialog>());

        // Kα2 stripping of a smoothed pattern searches the peaks again: the
        // plot's axes fit the lower pattern, and the report shows the
        // sensitivity of the window that search chose for itself.
        form().actionSmoothing->trigger();
        box<QSpinBox>(dialog<SmoothingDialog>(), "pointsSpinBox")->setValue(20);
        pressOk(dialog<SmoothingDialog>());
        const QString sensitivityBefore = reportRow("Sensitivity");
        form().actionK_alpha2_Stripping->trigger();
        const Work stripped = currentWork();
        // The stripped pattern's own maximum sets the expected top of the intensity axis, within
        // one percent of it; an axis still fitted to a higher pattern would fail.
        const float highest = *std::max_element(stripped.y.begin(), stripped.y.end());
        EXPECT_NEAR(theMainWindow->xpdView()->yAxis->range().upper, highest, 0.01 * highest);
        form().actionPeak_Search_Conditions->trigger();
        const QString sensitivityShown = QString::number(box<QSpinBox>(dialog<PeakSearchDialog>(), "sensitivitySpinBox")->value());
        // The dialog was opened only to read its sensitivity, so it is left with Cancel and the
        // search stays as it was.
        dialog<PeakSearchDialog>()->reject();
        EXPECT_EQ(reportRow("Sensitivity"), sensitivityShown);
        EXPECT_NE(reportRow("Sensitivity"), sensitivityBefore) << "the search after stripping chose another window";

        const std::vector<PeakRow> all = corePeaks();
        ASSERT_GT(all.size(), 10u);

        // A range that cuts peaks off at both ends.
        const double lo = (all[1].twotheta + all[2].twotheta) / 2, hi = (all[all.size() - 3].twotheta +
                                                                          all[all.size() - 2].twotheta) / 2;
        form().actionRange->trigger();
        box<QDoubleSpinBox>(dialog<RangeDialog>(), "minSpinBox")->setValue(lo);
        box<QDoubleSpinBox>(dialog<RangeDialog>(), "maxSpinBox")->setValue(hi);
        // Taken after the limits are entered but before OK, so that it still holds the points the
        // cut removes.
        const Work uncut = currentWork();
        pressOk(dialog<RangeDialog>());
        PeakSearchDialogRecord now{};
        get_peak_search_conditions(&now);
        ASSERT_GE(now.first_twotheta, lo);
        ASSERT_LE(now.last_twotheta, hi);
        EXPECT_EQ(reportRow("Search range"), QStringLiteral("%1&deg; to %2&deg;")
                                                 .arg(now.first_twotheta, 0, 'f', 2)
                                                 .arg(now.last_twotheta, 0, 'f', 2));
        const QCPRange shown = theMainWindow->xpdView()->xAxis->range();
        EXPECT_GE(shown.lower, now.first_twotheta - 0.5) << "the plot shows the cut pattern";
        EXPECT_LE(shown.upper, now.last_twotheta + 0.5);
        // The background keeps its values at the points kept.
        const Work cut = currentWork();
        // Finds where the cut pattern begins in the uncut one, by exact equality, since kept
        // points keep their 2θ. If the first 100 points are gone, offset is 100 and
        // cut.background[0] is held against uncut.background[100].
        const size_t offset = size_t(std::find(uncut.x.begin(), uncut.x.end(), cut.x.front()) - uncut.x.begin());
        ASSERT_EQ(cut.background.size(), cut.x.size());
        // Keeps the comparison below inside the uncut background.
        ASSERT_LE(offset + cut.background.size(), uncut.background.size());
        EXPECT_TRUE(std::equal(cut.background.begin(), cut.background.end(), uncut.background.begin() + long(offset)));

        // The dialog offers no candidate outside the cut pattern, at a
        // lower threshold either.
        form().actionPeak_Search_Conditions->trigger();
        auto* peaks = dialog<PeakSearchDialog>();
        box<QDoubleSpinBox>(peaks, "intensitySpinBox")->setValue(0.5);
        for (const PeakRow& p : corePeaks()) {
            EXPECT_GT(p.twotheta, now.first_twotheta);
            EXPECT_LT(p.twotheta, now.last_twotheta);
        }
        // Counts the four peaks cut off by the range, two at each end. Cancel must bring back this
        // list, not the one found at the threshold of 0.5.
        const int kept = int(all.size()) - 4;
        peaks->reject();
        EXPECT_EQ(peak_count(), kept);
        EXPECT_EQ(theMainWindow->statusText(), QStringLiteral("Number of peaks: %1").arg(kept)) << "after Cancel";

        // Delete Peaks on two rows.
        PeakListWidget* table = form().peakListWidget;
        form().peakDockWidget->raise();
        // selectRow replaces the selection, and the select call then adds the fourth row to it.
        // The two rows are not neighbours, so the deletion must treat them one by one and not as a
        // block.
        table->tableView()->selectRow(0);
        table->tableView()->selectionModel()->select(table->tableView()->model()->index(3, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->deletePeaks();
        EXPECT_EQ(peak_count(), kept - 2);
        EXPECT_EQ(theMainWindow->statusText(), QStringLiteral("Number of peaks: %1").arg(kept - 2))
            << "after Delete Peaks";

        // The title is read just before saving under another name, so the comparison covers Save
        // Project As alone.
        const QString opened = theMainWindow->windowTitle();
        saveAs = home.filePath("renamed.vlp");
        form().actionSave_Project_As->trigger();
        EXPECT_TRUE(QFileInfo::exists(saveAs));
        EXPECT_EQ(theMainWindow->windowTitle(), opened);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

TEST_F(DialogWork, TheRecentMenuComesBackWholeAfterADialog) {
    const QString first = copyAs(kPattern, "first.xrdml");
    bool ran = false;
    const int code = runProgram({first}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        // One dialog is closed with OK and another with Cancel before the menu is looked at, so
        // both ways out must leave it usable.
        form().actionPeak_Search_Conditions->trigger();
        EXPECT_FALSE(form().menuRecent->isEnabled()) << "no file opens while a dialog works on the pattern";
        pressOk(dialog<PeakSearchDialog>());
        form().actionBackground->trigger();
        dialog<BackgroundDialog>()->reject();

        QStringList files = {first};
        for (const char* name : {"second.xrdml", "third.xrdml", "fourth.xrdml"}) {
            // Puts the newest file first, the order the menu must show: fourth, third, second,
            // first. So files[1] below is the third copy and files[3] is the file the program
            // started with.
            files.prepend(copyAs(kOtherPattern, name));
            theMainWindow->importPatterns({files.first()});
        }
        const QList<QAction*> entries = form().menuRecent->actions();
        // The menu may hold more actions than the four files; only the first four are looked at,
        // and this check keeps the indexing within the list.
        ASSERT_GE(entries.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(entries[i]->isVisible()) << i;
            EXPECT_TRUE(entries[i]->isEnabled()) << "entry " << i + 1;
            EXPECT_EQ(entries[i]->data().toString(), QDir::toNativeSeparators(files[i])) << i;
        }

        // An entry whose file is gone says so; one whose file is there opens it.
        QFile::remove(files[1]);
        // Forgets the questions of the imports above, so that only the message about the missing
        // file is counted.
        asked.clear();
        entries[1]->trigger();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front().title, "Error");
        EXPECT_EQ(asked.front().text, QDir::toNativeSeparators(files[1]) + " does not exist.");
        // The pattern shown has unsaved work: asked about, and discarded.
        answer = QMessageBox::Discard;
        asked.clear();
        entries[3]->trigger();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front().title, "Import Diffraction Pattern");
        // The first file is current again only if the import went on after the discard, so this
        // shows more than the question alone.
        EXPECT_EQ(theMainWindow->currentFilePath(), QDir::toNativeSeparators(first));
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

}  // namespace
