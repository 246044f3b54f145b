// What the window shows of its work: the status line after the peaks are
// loaded, the report printed from the window, the tabs of the dock stack.
#include "tests/app/shell/gui/window_fixture.hpp"

#include "app/results/printdialog.hpp"
#include "app/results/printprogress.hpp"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTabBar>
#include <QTimer>

namespace testwindow {
namespace {

// Loaded peaks are the list the status line counts, as a peak search's
// are; a file the core refuses leaves the count of the list that stays.
TEST_F(WindowTest, LoadedPeaksAreCountedInTheStatusLine) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    const int found = peak_count();
    ASSERT_GT(found, 10);
    ASSERT_EQ(window->statusText(), QStringLiteral("Number of peaks: %1").arg(found));

    loadPeaksFile("ten.dat", "25.30\n27.45\n31.77\n34.42\n36.25\n47.54\n54.32\n56.60\n62.86\n67.96\n");
    ASSERT_EQ(peak_count(), 10);
    EXPECT_EQ(window->statusText(), "Number of peaks: 10");

    // An empty file is refused by the core (its box answered): the ten stay.
    window->setStatusText("Number of peaks: 99");
    loadPeaksFile("empty.dat", "");
    ASSERT_EQ(peak_count(), 10);
    EXPECT_EQ(window->statusText(), "Number of peaks: 10");
}

class PrintedReport : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The area chooser takes the report; the printer writes a PDF here.
        ::prompts::setDialogHandler([this](QDialog& d) {
            if (qobject_cast<PrintDialog*>(&d)) return int(QDialog::Accepted);
            if (auto* dialog = qobject_cast<QPrintDialog*>(&d)) {
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(pdf);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override {
        setPrintProgressDelay(500);
        WindowTest::TearDown();
    }
    QString pdf = tmp.filePath("report.pdf");
};

// Print... of the report says what it printed; a Cancel in its progress
// stops it after the page being printed, the status line says where, and
// the chosen file is left as it was: no part of the print stands under
// its name or beside it.
TEST_F(PrintedReport, APrintSaysItsPagesAndStopsAtCancel) {
    window->importPatterns({kTiO2ZnO});
    QByteArray many;
    for (int i = 0; i < 3000; ++i) many += QByteArray::number(11 + 0.025 * i, 'f', 3) + "\n";
    loadPeaksFile("many.dat", many);
    ASSERT_GT(peak_count(), 2500);

    ui->actionPrint->trigger();
    const QString printed = window->statusText();
    ASSERT_TRUE(printed.startsWith("Report printed: ")) << printed.toStdString();
    EXPECT_TRUE(printed.endsWith(" pages written to report.pdf")) << printed.toStdString();
    const int pages = printed.mid(16).section(' ', 0, 0).toInt();
    EXPECT_GT(pages, 50);
    EXPECT_GT(QFileInfo(pdf).size(), 10'000);
    EXPECT_EQ(QDir(tmp.path()).entryList({"*report*"}, QDir::Files | QDir::Hidden), QStringList{"report.pdf"});

    // The progress shows at once; Cancel is pressed once it is up.  The
    // chosen name holds an older file, which stays.
    setPrintProgressDelay(0);
    {
        QFile older(pdf);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
        older.write("older");
    }
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto* progress = window->findChild<QProgressDialog*>("printProgress"); progress && progress->isVisible())
            progress->cancel();
    });
    press.start(0);
    ui->actionPrint->trigger();
    press.stop();
    const QString cancelled = window->statusText();
    ASSERT_TRUE(cancelled.startsWith("Printing cancelled after ")) << cancelled.toStdString();
    EXPECT_TRUE(cancelled.endsWith(QStringLiteral(" of %1 pages: nothing was written to report.pdf").arg(pages)))
        << cancelled.toStdString();
    EXPECT_LT(cancelled.mid(25).section(' ', 0, 0).toInt(), pages);
    QFile older(pdf);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older");
    EXPECT_EQ(QDir(tmp.path()).entryList({"*report*"}, QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
}

// The stack of docks on the right keeps every tab in sight, the Report's
// last, whatever the card's title: it is not made narrower than its tabs.
TEST_F(WindowTest, EveryDockTabStaysInSight) {
    window->resize(1024, 768);
    ui->dockWidgetCard->setWindowTitle("9008877 9008877 9008877");
    for (const int width : {400, 250, 150}) {
        window->resizeDocks({ui->dockWidgetReport}, {width}, Qt::Horizontal);
        QCoreApplication::processEvents();
        QTabBar* stack = nullptr;
        for (QTabBar* bar : window->findChildren<QTabBar*>())
            if (bar->isVisible() && bar->count() == 5) stack = bar;
        ASSERT_NE(stack, nullptr) << width;
        for (int i = 0; i < stack->count(); ++i) {
            const QRect tab = stack->tabRect(i);
            EXPECT_TRUE(stack->rect().contains(tab)) << width << " " << stack->tabText(i).toStdString();
        }
        EXPECT_EQ(stack->tabText(4), "Report");
    }
}

}  // namespace
}  // namespace testwindow
