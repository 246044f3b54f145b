// A table of the window printed: every row once, in order, on as many pages
// as it takes, its header row on each, its cells as the window's table shows
// them; and the line that says what was printed.
#include "app/results/printprogress.hpp"
#include "app/results/tablepages.hpp"
#include "app/widgets/floatdelegate.hpp"
#include "tests/app/results/report_shown.hpp"

#include <gtest/gtest.h>

#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

// A page of A4 at 96 dots per inch, whose texts are kept.
class PageDevice : public reporttest::RecordingDevice {
public:
    int metric(PaintDeviceMetric m) const override {
        if (m == PdmWidth) return 794;
        if (m == PdmHeight) return 1123;
        return RecordingDevice::metric(m);
    }
};

// The texts of page `index`, top to bottom, left to right.
QStringList pageTexts(const TablePages& pages, int index) {
    PageDevice device;
    {
        QPainter painter(&device);
        pages.drawPage(painter, index);
    }
    QList<reporttest::TextRecorder::Item> items = device.engine.items;
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::round(a.at.y()) != std::round(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QStringList texts;
    for (const auto& item : items) texts << item.text;
    return texts;
}

// A peak table as the window holds it: single-precision values widened to
// doubles (0.2f is 0.2000000029802322), a column of text, "-" for none.
struct Table {
    QStandardItemModel model;
    QTableView view;
    explicit Table(int rows) : model(rows, 3) {
        model.setHorizontalHeaderLabels({"2θ", "Intensity", "Note"});
        for (int r = 0; r < rows; ++r) {
            model.setData(model.index(r, 0), double(float(10 + 0.2 * r)));
            model.setData(model.index(r, 1), r % 7 == 0 ? QVariant("-") : QVariant(double(0.2f) * r));
            model.setData(model.index(r, 2), QString("row %1").arg(r + 1));
        }
        view.setModel(&model);
        view.setItemDelegateForColumn(0, new FloatDelegate(&view, 5));
        view.setItemDelegateForColumn(1, new FloatDelegate(&view, 3));
    }
};

TEST(TablePrint, EveryRowIsPrintedOnceAsTheWindowShowsIt) {
    const QFont font("Sans", 9);
    for (const int n : {0, 1, 45, 20000}) {
        SCOPED_TRACE(n);
        Table table(n);
        const PrintedTable printed = shownTable(&table.view, &table.model, "Peak List");
        ASSERT_EQ(printed.rowCount(), n);
        if (n > 0) {
            EXPECT_EQ(printed.rows[0], (QStringList{"10.00000", "-", "row 1"}));
        }
        if (n > 1) {
            EXPECT_EQ(printed.rows[1], (QStringList{"10.20000", "0.200", "row 2"}));
            EXPECT_EQ(printed.rightAligned, (QList<bool>{true, true, false}));  // the numbers' columns
        }

        PageDevice device;
        const TablePages pages(printed, font, &device);
        ASSERT_GE(pages.pageCount(), 1);
        EXPECT_EQ(pages.firstRow(0), 0);
        EXPECT_EQ(pages.endRow(pages.pageCount() - 1), n);
        if (n == 20000) {
            EXPECT_GT(pages.pageCount(), 200);
        }
        QStringList rows;
        for (int i = 0; i < pages.pageCount(); ++i) {
            const QStringList texts = pageTexts(pages, i);
            EXPECT_EQ(texts.count("Peak List"), i == 0 ? 1 : 0) << "page " << i + 1;
            EXPECT_EQ(texts.count("Intensity"), 1) << "page " << i + 1;
            EXPECT_EQ(texts.last(), QString::number(i + 1));
            for (const QString& t : texts)
                if (t.startsWith("row ")) rows << t;
            for (const QString& t : texts) EXPECT_FALSE(t.contains("0000000")) << t.toStdString();
        }
        QStringList expected;
        for (int r = 0; r < n; ++r) expected << QString("row %1").arg(r + 1);
        EXPECT_EQ(rows, expected);
    }
}

// A table wider than the page keeps to the page: its cells are cut, never
// drawn past the edge.
TEST(TablePrint, AWideTableKeepsToThePage) {
    PrintedTable wide;
    wide.headers = {"a", "b"};
    wide.rows = {{QString(500, 'x'), "end"}};
    wide.rightAligned = {false, false};
    PageDevice device;
    const TablePages pages(wide, QFont("Sans", 9), &device);
    const QStringList texts = pageTexts(pages, 0);
    ASSERT_GE(texts.size(), 4);
    EXPECT_TRUE(texts.contains("end"));
    for (const QString& t : texts) EXPECT_LT(t.size(), 500);
}

// The result list's table, whose headers would make it wider than the
// page: the headers break at their blanks and every cell is whole.
TEST(TablePrint, HeadersBreakBeforeAnyCellIsCut) {
    PrintedTable results;
    results.headers = {"QM",       "ID",        "Chemical Name", "Chemical Formula", "Peakpos.",
                       "Intensity", "Scale",    "FOM",           "S-Quant."};
    results.rows = {{"C", "9008877", "Zincite", "O Zn", "0.87269", "0.85877", "0.99517", "0.88609", "7.526"},
                    {"C", "9008523", "Zirconium [Zirconium]", "Zr", "0.49313", "0.69273", "1.05576", "0.56764",
                     "14.151"},
                    {"C", "9009086", "Anatase", "O2 Ti", "0.65885", "0.65789", "0.60724", "0.74571", "5.254"}};
    results.rightAligned = {false, false, false, false, true, true, true, true, true};
    PageDevice device;
    const TablePages pages(results, QFont("Sans", 9), &device);
    const QStringList texts = pageTexts(pages, 0);
    for (const QStringList& row : std::as_const(results.rows))
        for (const QString& cell : row) EXPECT_TRUE(texts.contains(cell)) << cell.toStdString();
    EXPECT_TRUE(texts.contains("Formula")) << texts.join('|').toStdString();  // of "Chemical Formula", broken
    for (const QString& t : texts) EXPECT_FALSE(t.contains(QChar(0x2026))) << texts.join('|').toStdString();
}

// A cell the page cannot hold on one line is broken over lines at its
// blanks, whole; a word no line holds is cut.
TEST(TablePrint, ACellTooWideForThePageIsBrokenOverLines) {
    PrintedTable wide;
    wide.headers = {"Chemical Name", "Formula", "Note"};
    const QString name = "Calcium magnesium iron aluminium silicate hydroxide hydrate";
    wide.rows = {{name, "Ca Mg Fe Al Si O H", QString(60, 'w')}, {"Lime", "Ca O", "short"}};
    wide.rightAligned = {false, false, false};
    PageDevice device;
    const TablePages pages(wide, QFont("Sans", 9), &device);
    const QStringList texts = pageTexts(pages, 0);
    const QString all = texts.join(' ');
    const QStringList words = all.split(' ');
    for (const QString& word : name.split(' ')) EXPECT_TRUE(words.contains(word)) << all.toStdString();
    EXPECT_FALSE(texts.contains(name)) << all.toStdString();  // not on one line
    EXPECT_TRUE(texts.contains("Ca Mg Fe Al Si O H"));
    EXPECT_TRUE(texts.contains("Lime"));
    EXPECT_TRUE(texts.contains("short"));
    EXPECT_EQ(all.count(QChar(0x2026)), 1) << all.toStdString();  // the word of 60 letters alone
}

TEST(TablePrint, TheLineSaysWhatWasPrinted) {
    using O = PrintOutcome;
    EXPECT_EQ(printLine({O::Printed, 1700, 1700, 1700}, "Peak List", "out.pdf", 100000),
              "Peak List printed: 100000 rows on 1700 pages written to out.pdf");
    EXPECT_EQ(printLine({O::Printed, 2, 2, 2}, "Compare", "", 40),
              "Compare printed: 40 rows on 2 pages sent to the printer");
    EXPECT_EQ(printLine({O::Printed, 1, 1, 1}, "Pattern Graphics", "g.pdf"),
              "Pattern Graphics printed: 1 page written to g.pdf");
    EXPECT_EQ(printLine({O::Cancelled, 3, 1700, 3}, "Peak List", "out.pdf", 100000),
              "Printing of the Peak List cancelled after 3 of 1700 pages: nothing was written to out.pdf");
    EXPECT_EQ(printLine({O::Failed, 0, 0, 0}, "Result List", "r.pdf", 5),
              "The Result List could not be printed: nothing was written to r.pdf");
    EXPECT_EQ(printLine({O::Printed, 1, 1, 1}, "Card", ""), "Card printed: 1 page sent to the printer");
    EXPECT_EQ(printLine({O::Cancelled, 3, 1700, 0}, "Peak List", "", 100000),
              "Printing of the Peak List cancelled after 3 of 1700 pages: 0 pages sent to the printer");
    EXPECT_EQ(printLine({O::Failed, 0, 0, 0}, "Card", ""), "The Card could not be printed");
    // One of a kind is counted in the singular.
    EXPECT_EQ(printLine({O::Printed, 1, 1, 1}, "Result List", "r.pdf", 1),
              "Result List printed: 1 row on 1 page written to r.pdf");
    EXPECT_EQ(printLine({O::Printed, 1, 1, 1}, "Compare", "", 0), "Compare printed: 0 rows on 1 page sent to the printer");
    EXPECT_EQ(printLine({O::Cancelled, 1, 2, 1}, "Peak List", "", 60),
              "Printing of the Peak List cancelled after 1 of 2 pages: 1 page sent to the printer");
}

}  // namespace
