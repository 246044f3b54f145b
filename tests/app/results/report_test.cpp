// The HTML report and the choice of the area to print.
#include "app/results/cardcolor.hpp"
#include "app/results/printdialog.hpp"
#include "app/results/printprogress.hpp"
#include "app/results/reportpages.hpp"
#include "app/results/reportwidget.hpp"
#include "app/text/numbertext.hpp"
#include "tests/app/results/cards.hpp"
#include "tests/app/results/report_shown.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include <QCryptographicHash>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageRanges>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QListWidget>
#include <QMimeData>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTest>

namespace {

using reporttest::ShownTable;
using reporttest::shownPeakTable;

struct Report : ::testing::Test {
    void TearDown() override {
        setPatternReportSource({});
        QSettings().remove("SearchOptions");
    }
    static void pattern(const PatternReportInfo& info) {
        setPatternReportSource([info] { return info; });
    }
    ReportWidget w;
};

TEST_F(Report, NoPatternLoaded) {
    w.buildReport();
    const QString h = w.html();
    EXPECT_TRUE(h.contains("<td style='padding-right:12px'>Filename</td><td><b>-</b></td>"));
    EXPECT_TRUE(h.contains("<td style='padding-right:12px'>File path</td><td><b>-</b></td>"));
    for (const char* absent : {"Data collected", "Data range", "Radiation Wavelength", "Quantitative Analysis"})
        EXPECT_FALSE(h.contains(absent)) << absent;
    EXPECT_TRUE(h.contains("Alpha2 subtracted</td><td><b>No</b>"));
    EXPECT_TRUE(h.contains("Background subtr.</td><td><b>No</b>"));
    EXPECT_TRUE(h.contains("<p><i>No experimental peaks loaded.</i></p>"));
    EXPECT_TRUE(h.contains("Search Results &ndash; 0 shown of 0</h3><p><i>No results.</i></p>"));
    EXPECT_TRUE(h.startsWith("<html><body style='font-family:sans-serif;font-size:9pt'>"));
    EXPECT_TRUE(h.endsWith("</body></html>"));
}

TEST_F(Report, PatternHeaderAndRadiation) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a<b&c.xy");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    PatternReportInfo info;
    info.path = path;
    info.numberOfPoints = 3501;
    info.firstTwoTheta = 10;
    info.lastTwoTheta = 80;
    info.step = 0.02f;
    info.kalpha2Stripped = true;
    info.wavelengths = {1.54056f, 1.54439f, 1.0f};
    pattern(info);
    w.buildReport();
    QString h = w.html();
    EXPECT_TRUE(h.contains("Filename</td><td><b>a&lt;b&amp;c.xy</b>")) << h.toStdString();
    EXPECT_TRUE(h.contains("File path</td><td><b>" + dir.path().toHtmlEscaped() + "</b>"));
    EXPECT_TRUE(h.contains("Data collected</td><td><b>"));
    EXPECT_TRUE(h.contains("Data range</td><td><b>10.000&deg; to 80.000&deg;</b>"));
    EXPECT_TRUE(h.contains("Number of points</td><td><b>3501</b>"));
    EXPECT_TRUE(h.contains("Step size</td><td><b>0.0200</b>"));
    EXPECT_TRUE(h.contains("Alpha2 subtracted</td><td><b>Yes</b>"));
    EXPECT_TRUE(h.contains("Radiation Wavelength</td><td><b>Cu: 1.540560 &Aring;, Cu: 1.544390 &Aring;, "
                           "1.000000 &Aring;</b>"));

    info.radiation = 1;
    info.wavelengths = {1.5f};
    pattern(info);
    w.buildReport();
    EXPECT_TRUE(w.html().contains("Radiation Wavelength</td><td><b>Neutron: 1.500000 &Aring;</b>"));

    struct Anode {
        float wavelength;
        const char* symbol;
    };
    for (const Anode& a : {Anode{2.28975f, "Cr"}, Anode{1.93735f, "Fe"}, Anode{1.79026f, "Co"},
                           Anode{0.7107f, "Mo"}, Anode{0.5594f, "Ag"}, Anode{1.5456f, ""}, Anode{1.0f, ""}})
        EXPECT_EQ(anodeNameForWavelength(a.wavelength), a.symbol) << a.wavelength;
}

TEST_F(Report, ConditionsAndSearchOptions) {
    PeakSearchDialogRecord record{};  // as the peak-search dialog holds it
    record.min_twotheta = 5;
    record.max_twotheta = 90.125;
    record.intensity_percent = 2.5;
    record.sensitivity = 40;
    record.append = -1;
    const PeakSearchConditions c = peakSearchConditions(record);
    EXPECT_TRUE(c.append);
    w.setPeakSearchConditions(c);
    w.setRestraints(true, {"Composition: Ti & O", "Name: <none>"});
    QSettings().setValue("SearchOptions/minFom", 0.5);
    QSettings().setValue("SearchOptions/delta2thetaAuto", false);
    QSettings().setValue("SearchOptions/delta2theta", 0.3);
    QSettings().setValue("SearchOptions/residualSearching", false);
    // Read, the report is built with them.
    EXPECT_TRUE(w.isOutOfDate());
    const QString h = w.html();
    EXPECT_TRUE(h.contains("Search range</td><td><b>5.00&deg; to 90.13&deg;</b>") ||
                h.contains("Search range</td><td><b>5.00&deg; to 90.12&deg;</b>"));
    EXPECT_TRUE(h.contains("Intensity threshold</td><td><b>2.50 %</b>"));
    EXPECT_TRUE(h.contains("Sensitivity</td><td><b>40</b>"));
    EXPECT_TRUE(h.contains("<tr><td>Min FOM</td><td><b>0.500</b></td></tr>"));
    EXPECT_TRUE(h.contains("<tr><td>Delta 2&#x3B8;</td><td><b>0.3000</b></td></tr>"));
    EXPECT_TRUE(h.contains("<tr><td>Residual Search</td><td><b>No</b></td></tr>"));
    EXPECT_TRUE(h.contains("<tr><td>Max Entries</td><td><b>3000</b></td></tr>"));
    EXPECT_TRUE(h.contains("<tr><td>Restraints</td><td><b>Composition: Ti &amp; O, Name: &lt;none&gt;</b>"));

    w.setRestraints(false, {});
    EXPECT_TRUE(w.html().contains("<tr><td>Restraints</td><td><b>None</b></td></tr>"));
}

TEST_F(Report, ResultRowsAreCutAndEveryTextEscaped) {
    QList<CardType> cards = testcards::ranked(250);
    cards[0].setId("<1>");
    cards[0].setName("A&B");
    cards[0].setMineral("<m>");
    cards[0].setFormula("Ca<2>");
    CardType unscored;
    unscored.setId("77");
    cards[1] = unscored;
    ObservedPeakSet peaks;
    peaks.twoTheta = {25.3, 36.25};
    peaks.workingIntensities = {1000, 412.34};
    w.setSearchResults(peaks, cards, 100);
    const QString h = w.html();
    EXPECT_TRUE(h.contains("<h3>Search Results &ndash; 100 shown of 250</h3>"));
    EXPECT_EQ(h.count("<td bgcolor="), 100);
    EXPECT_TRUE(h.contains(QStringLiteral("<tr><td align='right'>1</td><td bgcolor='%1'>&lt;1&gt;</td>"
                                          "<td>A&amp;B [&lt;m&gt;]</td><td>Ca&lt;2&gt;</td>"
                                          "<td align='right'>1.0000</td><td align='right'>1.0000</td></tr>")
                               .arg(cardColor("<1>").name())));
    EXPECT_TRUE(h.contains(">77</td><td></td><td></td><td align='right'>-</td><td align='right'>-</td>"));
    EXPECT_TRUE(h.contains("<tr><td align='right'>25.3000</td><td align='right'>1000.0</td></tr>"));
    EXPECT_TRUE(h.contains("<tr><td align='right'>36.2500</td><td align='right'>412.3</td></tr>"));
    EXPECT_FALSE(h.contains("<1>"));
}

QList<double> twoThetas(int n) {
    QList<double> twoTheta;
    for (int i = 0; i < n; ++i) twoTheta.append(5.0 + 0.005 * i);
    return twoTheta;
}

ObservedPeakSet peakSet(const QList<double>& twoTheta) {
    ObservedPeakSet peaks;
    for (qsizetype i = 0; i < twoTheta.size(); ++i) {
        peaks.twoTheta.append(twoTheta[i]);
        peaks.workingIntensities.append(1 + double(i % 997));
    }
    return peaks;
}

QList<QStringList> expectedRows(const QList<double>& twoTheta) {
    QList<QStringList> rows{{QStringLiteral("2θ (°)"), QStringLiteral("Intensity")}};
    for (qsizetype i = 0; i < twoTheta.size(); ++i)
        rows.append({numbertext::fixed(twoTheta[i], 4), numbertext::fixed(1 + i % 997, 1)});
    return rows;
}

TEST_F(Report, EveryPeakIsARowOfTheTableWhateverTheirNumber) {
    for (const int n : {3, 100, 101, 1000}) {
        const QList<double> twoTheta = twoThetas(n);
        const QList<QStringList> expected = expectedRows(twoTheta);
        QStringList htmlRows;
        for (qsizetype i = 1; i < expected.size(); ++i)
            htmlRows << QStringLiteral("<tr><td align='right'>%1</td><td align='right'>%2</td></tr>")
                            .arg(expected[i][0], expected[i][1]);
        ReportWidget report;  // a widget of its own per count: a shown table changes in place
        report.setSearchResults(peakSet(twoTheta), {}, 100);
        // The report text holds one table, row for row.
        EXPECT_TRUE(report.html().contains("<h3>Experimental Peaks</h3><table border='1'><tr><th>2&#x3B8; (&deg;)</th>"
                                      "<th>Intensity</th></tr>" +
                                      htmlRows.join(QString()) + "</table><h3>Peak Search Conditions</h3>"))
            << n;
        // The browser draws it as a table: the header row in bold, every
        // peak a row, the numbers to the right.
        const ShownTable shown = shownPeakTable(report);
        EXPECT_EQ(shown.objects, 1) << n;
        EXPECT_EQ(shown.rows, expected) << n;
        EXPECT_TRUE(shown.rightAligned) << n;
        ASSERT_FALSE(shown.bold.isEmpty());
        EXPECT_TRUE(shown.bold[0]);
        EXPECT_EQ(shown.bold.count(true), 1) << n;
    }
}

// The report text of one work at 10, 100, 101 and 1 000 peaks, the peaks
// written as a table of the text, is byte for byte the text of the digests
// below, whatever object the browser draws the peak rows with.
TEST_F(Report, TheReportTextIsTheOneOfBefore) {
    struct Case {
        int peaks;
        const char* sha1;
    };
    for (const Case& c : {Case{10, "a9ceeb687fd6fe452f25ff709738f509937a1f62"},
                          Case{100, "8721d7dec69d7f4aea032fd0f6ff671f9b47e152"},
                          Case{101, "619e36ba35629f08d0d648ff2f31c775719b29d8"},
                          Case{1000, "58cf26a0ccc35841cccb31271ab02e72d3802c60"}}) {
        ReportWidget report;
        report.setPeakSearchConditions(PeakSearchConditions{});
        report.setSearchResults(peakSet(twoThetas(c.peaks)), testcards::ranked(3), 100);
        EXPECT_EQ(QCryptographicHash::hash(report.html().toUtf8(), QCryptographicHash::Sha1).toHex(), c.sha1)
            << c.peaks;
    }
}

// However many peaks, the browser's document holds the same blocks: the
// rows are drawn, not laid out cell by cell, and the table draws only the
// rows in sight.
TEST_F(Report, TheShownDocumentDoesNotGrowWithThePeaks) {
    ReportWidget few, many;
    few.setSearchResults(peakSet(twoThetas(10)), testcards::ranked(3), 100);
    many.setSearchResults(peakSet(twoThetas(20'000)), testcards::ranked(3), 100);
    EXPECT_EQ(many.textBrowser()->document()->blockCount(), few.textBrowser()->document()->blockCount());

    const ShownTable whole = shownPeakTable(many, QRectF(0, 0, 1, 1));
    ASSERT_EQ(whole.objects, 1);
    const qreal rowHeight = (whole.size.height() - 1) / 20'001;
    ASSERT_GT(rowHeight, 5);
    // Rows 500 to 509 of the peaks (table rows 501 to 510) in sight.
    const ShownTable seen =
        shownPeakTable(many, QRectF(0, 501 * rowHeight + 1, whole.size.width(), 10 * rowHeight - 2));
    const QList<QStringList> expected = expectedRows(twoThetas(20'000));
    EXPECT_EQ(seen.rows, expected.mid(501, 10));
}

// A copy of the whole report gives the peak table's rows, not the object
// that draws them.
TEST_F(Report, ACopyHoldsThePeakRows) {
    w.setSearchResults(peakSet(twoThetas(300)), testcards::ranked(3), 100);
    QTextBrowser* browser = w.textBrowser();
    browser->selectAll();
    browser->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    const QString text = copied->text();
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    EXPECT_TRUE(text.contains(QStringLiteral("Experimental Peaks\n2θ (°)\tIntensity\n5.0000\t1.0\n5.0050\t2.0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n6.4950\t300.0\nPeak Search Conditions")));
}

// A copy of the whole report holds each part once, as it is shown: the
// text, the peak table's rows, and a line where the pie chart stands (the
// chart is an object of the document as the table is).
TEST_F(Report, ACopyOfTheWholeReportHoldsEachPartOnce) {
    const QList<CardType> cards = testcards::ranked(3);
    w.setSearchResults(peakSet(twoThetas(300)), cards, 100);
    w.setQuantitativeResults(cards.mid(0, 2), {40.0, 60.0});
    QTextBrowser* browser = w.textBrowser();
    browser->selectAll();
    browser->copy();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(text.count(QStringLiteral("2θ (°)\tIntensity\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral("\n5.0000\t1.0\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral("\n6.4950\t300.0\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral("[Pie chart]")), 1);
    const qsizetype chart = text.indexOf("[Pie chart]");
    EXPECT_LT(text.indexOf("Quantitative Analysis"), chart);
    EXPECT_LT(chart, text.lastIndexOf(cards[1].id()));
    EXPECT_EQ(text.count('\t'), 301);  // the peak table's rows, the header's among them
}

// The point of the viewport that stands on data row `row` (from 0) of the
// shown peak table, after the view is scrolled to the table's top.
QPoint pointOnRow(ReportWidget& report, int row) {
    QTextBrowser* browser = report.textBrowser();
    QTextDocument* doc = browser->document();
    int at = -1;
    for (int pos = 0; pos < doc->characterCount() && at < 0; ++pos)
        if (doc->characterAt(pos) == QChar::ObjectReplacementCharacter) at = pos;
    if (at < 0) return {};
    const ShownTable shown = shownPeakTable(report);
    const QRectF block = doc->documentLayout()->blockBoundingRect(doc->findBlock(at));
    browser->verticalScrollBar()->setValue(int(block.top()));
    const qreal rowHeight = (shown.size.height() - 1) / qreal(shown.rows.size());
    const QPointF onRow(block.left() + 10, block.top() + (row + 1.5) * rowHeight);
    return (onRow - QPointF(browser->horizontalScrollBar()->value(), browser->verticalScrollBar()->value())).toPoint();
}

// Rows selected with the mouse in the peak table (a drag, a click with
// Shift) are the rows a copy gives; a selection of the text takes over
// again from a press outside the table.
TEST_F(Report, ASelectionOfRowsCopiesThoseRows) {
    w.resize(500, 600);
    w.show();
    w.setSearchResults(peakSet(twoThetas(300)), {}, 100);
    QCoreApplication::processEvents();
    QWidget* view = w.textBrowser()->viewport();
    const QList<QStringList> expected = expectedRows(twoThetas(300));
    auto rows = [&](int first, int last) {
        QStringList lines;
        for (int r = first; r <= last; ++r) lines << expected[r + 1].join('\t');
        return lines.join('\n');
    };
    auto copied = [&] {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(w.textBrowser(), Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };

    const QPoint fifth = pointOnRow(w, 5), ninth = pointOnRow(w, 9);
    ASSERT_FALSE(fifth.isNull());
    QTest::mousePress(view, Qt::LeftButton, {}, fifth);
    QMouseEvent drag(QEvent::MouseMove, QPointF(ninth), view->mapToGlobal(QPointF(ninth)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, {}, ninth);
    EXPECT_EQ(copied(), rows(5, 9));

    QTest::mouseClick(view, Qt::LeftButton, {}, pointOnRow(w, 2));
    EXPECT_EQ(copied(), rows(2, 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, pointOnRow(w, 12));
    EXPECT_EQ(copied(), rows(2, 12));
    // What is drawn: the selected rows on the highlight, the others not.
    QImage shot(view->size(), QImage::Format_RGB32);
    view->render(&shot);
    const QColor highlight = view->palette().color(QPalette::Highlight);
    auto rowColour = [&](int row) { return shot.pixelColor(pointOnRow(w, row) + QPoint(-8, 0)); };
    EXPECT_EQ(rowColour(7), highlight);
    EXPECT_NE(rowColour(13), highlight);

    // Select All: the whole report again, the table once.
    QTest::keyClick(w.textBrowser(), Qt::Key_A, Qt::ControlModifier);
    const QString all = copied();
    EXPECT_TRUE(all.startsWith("Velmo Phase Identification Results")) << all.left(80).toStdString();
    EXPECT_EQ(all.count(rows(0, 299)), 1);
}

// The peak rows of the printed page `index`, its other texts in `texts`.
QStringList printedRows(const ReportPages& pages, int index, QStringList* texts) {
    reporttest::RecordingDevice device;
    {
        QPainter painter(&device);
        pages.drawPage(painter, index);
    }
    QList<reporttest::TextRecorder::Item> items = device.engine.items;
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::round(a.at.y()) != std::round(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    static const QRegularExpression twoTheta("^\\d+\\.\\d{4}$");
    QStringList rows;
    for (const auto& item : items) {
        if (twoTheta.match(item.text).hasMatch() && item.text.toDouble() >= 5.0) rows << item.text;
        else texts->append(item.text);
    }
    return rows;
}

// The print lays every peak row out once, in order, as many pages as it
// takes, the header row at the top of each; the text before and after
// stands above and below.
TEST_F(Report, ThePrintLaysEveryRowOnItsPages) {
    for (const int n : {101, 1000}) {
        ReportWidget report;
        report.setSearchResults(peakSet(twoThetas(n)), testcards::ranked(3), 100);
        QTemporaryDir dir;
        QPdfWriter pdf(dir.filePath("report.pdf"));
        const ReportWidget::PrintResult result = report.print(&pdf);
        EXPECT_EQ(result.outcome, ReportWidget::PrintOutcome::Printed) << n;
        EXPECT_GT(QFileInfo(dir.filePath("report.pdf")).size(), 1000) << n;

        const std::unique_ptr<ReportPages> pages = report.printPages(&pdf);
        EXPECT_EQ(result.printed, pages->pageCount()) << n;
        EXPECT_EQ(result.pages, pages->pageCount()) << n;
        const QList<ReportPages::TablePiece>& pieces = pages->tablePieces();
        ASSERT_FALSE(pieces.isEmpty());
        EXPECT_EQ(pieces.first().first, 0);
        EXPECT_EQ(pieces.last().end, n);
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].first, pieces[i - 1].end) << n;
            EXPECT_EQ(pieces[i].page, pieces[i - 1].page + 1) << n;
        }
        QStringList printed;
        int conditionsPage = -1;
        for (int i = 0; i < pages->pageCount(); ++i) {
            QStringList texts;
            const QStringList rows = printedRows(*pages, i, &texts);
            printed << rows;
            if (!rows.isEmpty()) {
                EXPECT_EQ(texts.count("Intensity"), 1) << n << " page " << i + 1;
            }
            EXPECT_TRUE(texts.contains(QString::number(i + 1))) << n << " page " << i + 1;
            if (i == 0) {
                EXPECT_TRUE(texts.contains("Experimental Data")) << n;
            }
            if (texts.contains("Search Options")) conditionsPage = i;
        }
        QStringList expected;
        for (double t : twoThetas(n)) expected << numbertext::fixed(t, 4);
        EXPECT_EQ(printed, expected) << n;
        EXPECT_GE(conditionsPage, pieces.last().page) << n;
    }

    // Without peaks the report is text alone, printed as it is laid out.
    ReportWidget none;
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath("none.pdf"));
    const ReportWidget::PrintResult result = none.print(&pdf);
    EXPECT_EQ(result.outcome, ReportWidget::PrintOutcome::Printed);
    const std::unique_ptr<ReportPages> pages = none.printPages(&pdf);
    EXPECT_TRUE(pages->tablePieces().isEmpty());
    ASSERT_EQ(result.printed, pages->pageCount());
    QStringList texts;
    for (int i = 0; i < pages->pageCount(); ++i) EXPECT_TRUE(printedRows(*pages, i, &texts).isEmpty());
    EXPECT_TRUE(texts.contains("No experimental peaks loaded.")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Search Options"));
}

// A print says after each page how far it has come, stops where it is
// told to, and prints only the pages the device asks for.
TEST_F(Report, APrintTellsItsProgressAndStopsWhenAsked) {
    w.setSearchResults(peakSet(twoThetas(1000)), {}, 100);
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QPageRanges ranges;
        int stopAfter;  // 0: never
    };
    QPageRanges second;
    second.addRange(2, 3);
    for (const Case& c : {Case{"whole", {}, 0}, Case{"stopped", {}, 2}, Case{"pages 2-3", second, 0}}) {
        QPdfWriter pdf(dir.filePath(QString("%1.pdf").arg(c.what)));
        pdf.setPageRanges(c.ranges);
        QList<QPair<int, int>> told;
        const ReportWidget::PrintResult result = w.print(&pdf, [&](int printed, int pages) {
            told.append({printed, pages});
            return printed != c.stopAfter;
        });
        const int pages = c.ranges.isEmpty() ? w.printPages(&pdf)->pageCount() : 2;
        const int printed = c.stopAfter ? c.stopAfter : pages;
        if (c.ranges.isEmpty()) {
            ASSERT_GT(pages, 10) << c.what;
        }
        EXPECT_EQ(result.outcome, c.stopAfter ? ReportWidget::PrintOutcome::Cancelled : ReportWidget::PrintOutcome::Printed)
            << c.what;
        EXPECT_EQ(result.printed, printed) << c.what;
        EXPECT_EQ(result.pages, pages) << c.what;
        ASSERT_EQ(told.size(), printed) << c.what;
        for (int i = 0; i < printed; ++i) EXPECT_EQ(told[i], qMakePair(i + 1, pages)) << c.what;
    }
}

// The print from the window shows its progress once it has taken a while;
// Cancel there stops it, and the line the window shows says where.
TEST_F(Report, APrintShowsItsProgressWithCancel) {
    w.setSearchResults(peakSet(twoThetas(1000)), {}, 100);
    QWidget parent;
    parent.show();
    QTemporaryDir dir;
    QPdfWriter whole(dir.filePath("whole.pdf"));
    const ReportWidget::PrintResult printed = printReportShowingProgress(w, &whole, &parent);
    EXPECT_EQ(printed.outcome, ReportWidget::PrintOutcome::Printed);
    EXPECT_EQ(printed.sent, printed.pages);

    setPrintProgressDelay(0);
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto* progress = parent.findChild<QProgressDialog*>("printProgress"); progress && progress->isVisible())
            progress->cancel();
    });
    press.start(0);
    QPdfWriter stopped(dir.filePath("stopped.pdf"));
    const ReportWidget::PrintResult cancelled = printReportShowingProgress(w, &stopped, &parent);
    setPrintProgressDelay(500);
    EXPECT_EQ(cancelled.outcome, ReportWidget::PrintOutcome::Cancelled);
    EXPECT_LT(cancelled.printed, cancelled.pages);
    EXPECT_EQ(cancelled.sent, cancelled.printed);  // a writer keeps what it was given
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("stopped.pdf")));
}

// The status line of a print says where it went: the pages written to a
// file, or sent to a printer, and after a Cancel how many pages a printer
// got and that nothing was written to a file.
TEST(ReportPrintLine, SaysWhatWentWhere) {
    using R = ReportWidget::PrintResult;
    using O = ReportWidget::PrintOutcome;
    struct Case {
        R result;
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {{O::Printed, 12, 12, 12}, "r.pdf", "Report printed: 12 pages written to r.pdf"},
        {{O::Printed, 12, 12, 12}, "", "Report printed: 12 pages sent to the printer"},
        {{O::Cancelled, 5, 12, 5}, "r.pdf", "Printing cancelled after 5 of 12 pages: nothing was written to r.pdf"},
        {{O::Cancelled, 5, 12, 5}, "", "Printing cancelled after 5 of 12 pages: 5 pages sent to the printer"},
        {{O::Cancelled, 5, 12, 0}, "", "Printing cancelled after 5 of 12 pages: 0 pages sent to the printer"},
        {{O::Printed, 1, 1, 1}, "", "Report printed: 1 page sent to the printer"},
        {{O::Cancelled, 1, 2, 1}, "", "Printing cancelled after 1 of 2 pages: 1 page sent to the printer"},
        {{O::Failed, 0, 0, 0}, "r.pdf", "The report could not be printed: nothing was written to r.pdf"},
        {{O::Failed, 0, 0, 0}, "", "The report could not be printed"},
    };
    for (const Case& c : cases) EXPECT_EQ(reportPrintLine(c.result, c.file), c.line);
}

// A new peak list changes the shown table in place and leaves it as a
// fresh build would show it.
TEST_F(Report, APeakChangeRewritesOnlyThePeakTable) {
    QList<double> peaks;
    for (int i = 0; i < 250; ++i) peaks.append(10.0 + 0.1 * i);
    const QList<CardType> cards = testcards::ranked(20);
    w.resize(500, 600);
    w.show();
    w.setSearchResults(peakSet(peaks), cards, 100);
    QCoreApplication::processEvents();
    const QList<QTextFrame*> before = w.textBrowser()->document()->rootFrame()->childFrames();
    ASSERT_EQ(shownPeakTable(w).objects, 1);

    struct Edit {
        const char* what;
        std::function<void(QList<double>&)> change;
    };
    const Edit edits[] = {
        {"one 2θ", [](QList<double>& p) { p[120] += 0.01; }},
        {"a peak moved", [](QList<double>& p) { p.move(10, 150); }},
        {"a peak added", [](QList<double>& p) { p.insert(42, 14.25); }},
        {"a peak added first", [](QList<double>& p) { p.prepend(9.5); }},
        {"a peak added last", [](QList<double>& p) { p.append(160.0); }},
        {"two peaks deleted", [](QList<double>& p) { p.remove(99, 2); }},
        {"the last peak deleted", [](QList<double>& p) { p.removeLast(); }},
        {"a hundred peaks deleted", [](QList<double>& p) { p.remove(100, 100); }},
    };
    for (const Edit& e : edits) {
        e.change(peaks);
        w.setSearchResults(peakSet(peaks), cards, 100);
        QCoreApplication::processEvents();
        ReportWidget fresh;
        fresh.resize(500, 600);
        fresh.show();
        fresh.setSearchResults(peakSet(peaks), cards, 100);
        QCoreApplication::processEvents();
        const ShownTable shown = shownPeakTable(w), built = shownPeakTable(fresh);
        EXPECT_EQ(shown.rows, built.rows) << e.what;
        EXPECT_EQ(shown.rows, expectedRows(peaks)) << e.what;
        EXPECT_EQ(shown.size, built.size) << e.what;
        EXPECT_EQ(w.textBrowser()->toPlainText(), fresh.textBrowser()->toPlainText()) << e.what;
        EXPECT_EQ(w.html(), fresh.html()) << e.what;
        // The tables after the peak table are the ones laid out before.
        EXPECT_EQ(w.textBrowser()->document()->rootFrame()->childFrames().last(), before.last()) << e.what;
        // The table's line is laid out anew: the document is as tall as the
        // fresh one.
        EXPECT_EQ(w.textBrowser()->document()->size().height(), fresh.textBrowser()->document()->size().height())
            << e.what;
    }

    // Every peak deleted, then peaks again: shown whole, as built.
    w.setSearchResults({}, cards, 100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.textBrowser()->toPlainText().contains("No experimental peaks loaded."));
    EXPECT_EQ(shownPeakTable(w).objects, 0);
    w.setSearchResults(peakSet(peaks), cards, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownPeakTable(w).rows, expectedRows(peaks));
}

TEST_F(Report, QuantitativePart) {
    CardType a = testcards::card("<9>", 0.9, "Rutile & co");
    CardType b = testcards::card("9008877", 0.8, "Zinc oxide");
    b.setMineral("Zincite");
    w.setQuantitativeResults({a, b}, {38.4615, 61.5385});
    QString h = w.html();
    ASSERT_TRUE(h.contains("<h3>Quantitative Analysis</h3>"));
    EXPECT_TRUE(h.contains(QStringLiteral("<tr><td bgcolor='%1'>&nbsp;&nbsp;&nbsp;</td><td>&lt;9&gt;</td>"
                                          "<td>Rutile &amp; co</td><td align='right'>38.46%</td></tr>")
                               .arg(cardColor("<9>").name())));
    EXPECT_TRUE(h.contains("<td>Zinc oxide [Zincite]</td><td align='right'>61.54%</td>"));

    // the pie travels inside the document as a PNG
    const QRegularExpression img("<img src='data:image/png;base64,([A-Za-z0-9+/=]+)' width='280' height='280'/>");
    const QRegularExpressionMatch m = img.match(h);
    ASSERT_TRUE(m.hasMatch());
    const QImage pie = QImage::fromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG");
    ASSERT_EQ(pie.size(), QSize(280, 280));
    const QColor drawn = pie.pixelColor(200, 80), slice = cardColor("<9>").toRgb();  // first slice, upper right
    EXPECT_NEAR(drawn.red(), slice.red(), 1);
    EXPECT_NEAR(drawn.green(), slice.green(), 1);
    EXPECT_NEAR(drawn.blue(), slice.blue(), 1);

    // percentages that do not match the phases: "-" for all
    w.setQuantitativeResults({a, b}, {});
    h = w.html();
    EXPECT_EQ(h.count("<td align='right'>-</td></tr>"), 2);
    // an entry that is no number: the percentages cannot be computed, so
    // none is shown and the pie has equal halves
    w.setQuantitativeResults({a, b}, {100.0, std::nan("")});
    h = w.html();
    EXPECT_EQ(h.count("<td align='right'>-</td></tr>"), 2);
    EXPECT_FALSE(h.contains("100.00%"));
    EXPECT_FALSE(h.contains("nan"));
    const QImage halves =
        QImage::fromData(QByteArray::fromBase64(img.match(h).captured(1).toLatin1()), "PNG");
    for (const auto& [x, id] : {std::pair{200, "<9>"}, std::pair{80, "9008877"}}) {
        const QColor shown = halves.pixelColor(x, 140), card = cardColor(id).toRgb();
        EXPECT_NEAR(shown.red(), card.red(), 1) << id;
        EXPECT_NEAR(shown.green(), card.green(), 1) << id;
        EXPECT_NEAR(shown.blue(), card.blue(), 1) << id;
    }

    w.clearQuantitativeResults();
    EXPECT_FALSE(w.html().contains("Quantitative Analysis"));
}

TEST(PrintArea, ReportByDefaultAndDoubleClickAccepts) {
    PrintDialog d;
    ASSERT_EQ(d.listWidget()->count(), 7);
    const QStringList expected{"Report", "Result List", "Peak List", "Pattern Graphics", "Card",
                               "Quantitative Analysis", "Compare"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d.listWidget()->item(i)->text(), expected[i]);
    EXPECT_EQ(d.selectedArea(), 0);
    d.show();
    QListWidget* list = d.listWidget();
    const QRect compare = list->visualItemRect(list->item(6));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, compare.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, compare.center());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.selectedArea(), 6);

    PrintDialog none;
    none.listWidget()->setCurrentRow(-1);
    EXPECT_EQ(none.selectedArea(), 0);
}

}  // namespace
