// A project as large as the project reader accepts opens in the window
// started as main starts it, with its whole peak table and report.
#include "tests/app/shell/startup/run_program.hpp"
#include "tests/app/results/report_shown.hpp"
#include "app/results/reportwidget.hpp"
#include "app/search/appstate.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "app/shell/projectfile.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/widgets/prompts.hpp"
#include "bridge/velmo_core.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <cmath>

namespace {

// Builds a project in memory, writes it as JSON to a temporary folder and loads it inside the
// running event loop, where the core's list, the table model, the search set and the report must
// agree on the count. The home folder and the prompt answer are set before runProgram, because
// start-up may already need them. Row text is then checked at both ends, in the report's HTML and,
// for the last row, in what its browser shows.
TEST(LargeProject, OpensWithEveryPeakInTheTableAndTheReport) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    startup_test::useTemporaryHome(home);
    prompts::setMessageHandler([](const prompts::Question&) { return QMessageBox::Cancel; });

    // 100 000 peaks, the most a project may hold, in the search set and the
    // peak table.
    constexpr int kPeaks = 100'000;
    ProjectContents contents;
    ObservedPeakSet set;
    set.wavelength = 1.54056;
    set.valid = true;
    QList<ProjectPeak> table;
    for (int i = 0; i < kPeaks; ++i) {
        // Ends at 174.9983 degrees for i = 99 999, below 180, so the sine in the next line stays
        // positive.
        const double tth = 5.0 + 0.0017 * i;
        // Bragg's law: dividing by 360 halves the angle and turns it to radians, so the first peak
        // gives 1.54056 / (2 sin 2.5°), about 17.66.
        const double d = set.wavelength / (2 * std::sin(tth * M_PI / 360));
        set.twoTheta.append(tth);
        set.dValues.append(d);
        set.dTolerances.append(0.001);
        // Cycles from 1 to 1000; i = 99 999 gives 1000, the intensity expected in the last row.
        set.intensities.append(1 + i % 1000);
        set.workingIntensities.append(1 + i % 1000);
        set.fwhm.append(0.05);
        table.append({tth, d, double(1 + i % 1000), 0.05});
    }
    contents.peaks = set;
    contents.peakList = table;
    const QString path = home.filePath("large.vlp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(projectToJson(contents, QDateTime::currentDateTime())).toJson());
    // Flushes the buffered JSON, which loadProject must find complete on disk.
    file.close();

    bool ran = false;
    const int code = startup_test::runProgram({}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        theMainWindow->loadProject(path);
        ASSERT_EQ(theMainWindow->projectFilePath(), QDir::toNativeSeparators(path));
        EXPECT_EQ(peak_count(), kPeaks);
        EXPECT_EQ(theMainWindow->form()->peakListWidget->tableModel()->rowCount(), kPeaks);
        EXPECT_EQ(AppState::observedPeaks().size(), kPeaks);
        ReportWidget* report = theMainWindow->form()->reportWidget;
        const QString html = report->html();
        EXPECT_EQ(html.count("<tr><td align='right'>"), kPeaks);
        EXPECT_TRUE(html.contains("<tr><td align='right'>5.0000</td><td align='right'>1.0</td></tr>"));
        EXPECT_TRUE(html.contains(QStringLiteral("<tr><td align='right'>%1</td><td align='right'>1000.0</td></tr>")
                                      .arg(5.0 + 0.0017 * (kPeaks - 1), 0, 'f', 4)));
        // The browser lists them all too, the last one last.
        const reporttest::ShownTable whole = reporttest::shownPeakTable(*report, QRectF(0, 0, 1, 1));
        ASSERT_EQ(whole.objects, 1);
        const qreal rowHeight = (whole.size.height() - 1) / (kPeaks + 1);
        // A band two rows high at the bottom edge, so the last row still falls inside it if the
        // row height is slightly off.
        const reporttest::ShownTable end = reporttest::shownPeakTable(
            *report, QRectF(0, whole.size.height() - 2 * rowHeight, whole.size.width(), 2 * rowHeight));
        const QString last = QString::number(5.0 + 0.0017 * (kPeaks - 1), 'f', 4);
        ASSERT_FALSE(end.rows.isEmpty());
        EXPECT_EQ(end.rows.last(), QStringList({last, "1000.0"}));
    });
    prompts::setMessageHandler({});
    // The installed front end holds the lambda above, whose references to this test's locals end
    // with the test.
    setGuiFrontEnd({});
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

}  // namespace
