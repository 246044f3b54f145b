// The peak table follows the core's list, sends edits to the core and
// deletes exactly the selected peaks.
#include "app/shell/peaklistwidget.hpp"

#include "dialog_core.hpp"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>

using namespace dialogtest;

namespace {

// The plot as the main window wires it: deleting the marked peaks goes to
// the core through the table's deletion entry.
class FakePlot : public PeakListPlot {
public:
    QList<int> marked;
    int curveSize = -1;
    void markSelectedPeaks(const QList<int>& rows) override { marked = rows; }
    void deleteSelectedPeaks() override {
        PeakListWidget::deleteCorePeaks(marked);
        marked.clear();
    }
    void setPeaksData(const QList<double>& x, const QList<double>&, double) override { curveSize = x.size(); }
    void removePeaksGraph() override { curveSize = 0; }
};

class PeakListWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadSample();
        run_peak_search();
        ASSERT_GT(peak_count(), 12);
        table.setPlot(&plot);
        table.refresh();
    }
    // Shown and active, so that an editor takes the keyboard focus.
    void showActiveTable() {
        table.show();
        QApplication::setActiveWindow(&table);
        table.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    }
    float cell(int row, int column) { return table.tableModel()->index(row, column).data(Qt::DisplayRole).toFloat(); }
    void selectSourceRows(const QList<int>& rows) {
        auto* view = table.tableView();
        auto* proxy = static_cast<QSortFilterProxyModel*>(view->model());
        view->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(proxy->mapFromSource(table.tableModel()->index(r, 0)),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    FakePlot plot;
    PeakListWidget table;
};

TEST_F(PeakListWidgetTest, ReloadCopiesTheCoreListInOrder) {
    const auto rows = corePeaks();
    ASSERT_EQ(table.tableModel()->rowCount(), static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        EXPECT_EQ(cell(i, 0), rows[i].twotheta);
        EXPECT_EQ(cell(i, 1), rows[i].d);
        EXPECT_EQ(cell(i, 2), rows[i].intensity);
        EXPECT_EQ(cell(i, 3), rows[i].fwhm);
    }
    EXPECT_TRUE(table.tableModel()->index(0, 0).flags().testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(table.tableModel()->index(0, 1).flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(table.tableModel()->index(0, 2).flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(table.tableModel()->index(0, 3).flags().testFlag(Qt::ItemIsEditable));
}

// A reload in one pass: a longer list, then a shorter one, replace the rows
// whole, the view shows them by ascending 2θ, and the rows stay editable.
TEST_F(PeakListWidgetTest, AReloadReplacesEveryRowAndTheViewSortsThem) {
    auto* proxy = static_cast<QSortFilterProxyModel*>(table.tableView()->model());
    for (const int n : {3000, 5}) {
        std::vector<PeakRow> rows;
        for (int i = 0; i < n; ++i) {
            const float tth = 10.0f + 0.02f * float((i * 7919) % n);  // not in order
            rows.push_back({tth, 1.0f / tth, float(i % 100), 0.1f});
        }
        set_peaks_from_rows(rows.data(), int32_t(rows.size()));
        table.refresh();
        const auto core = corePeaks();
        ASSERT_EQ(table.tableModel()->rowCount(), static_cast<int>(core.size())) << n;
        ASSERT_EQ(proxy->rowCount(), static_cast<int>(core.size())) << n;
        for (int i = 0; i < static_cast<int>(core.size()); ++i) {
            EXPECT_EQ(cell(i, 0), core[i].twotheta) << n << " row " << i;
            EXPECT_EQ(cell(i, 3), core[i].fwhm) << n << " row " << i;
            EXPECT_TRUE(table.tableModel()->index(i, 1).flags().testFlag(Qt::ItemIsEditable));
            if (i > 0) {
                EXPECT_LE(proxy->index(i - 1, 0).data().toFloat(), proxy->index(i, 0).data().toFloat()) << n << " row " << i;
            }
        }
    }
    // Edits are still taken after a reload.
    const float target = cell(1, 0) + 0.001f;
    table.tableModel()->setData(table.tableModel()->index(1, 0), QVariant::fromValue(target), Qt::DisplayRole);
    EXPECT_NEAR(corePeaks()[1].twotheta, target, 1e-4);
}

TEST_F(PeakListWidgetTest, EditedPositionGoesToTheCoreAndTheRowFollowsIt) {
    const auto before = corePeaks();
    // Move the first peak past the third: the core re-sorts, the table too.
    const float target = (before[2].twotheta + before[3].twotheta) / 2;
    table.tableModel()->setData(table.tableModel()->index(0, 0), QVariant::fromValue(target), Qt::DisplayRole);
    const auto after = corePeaks();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_FLOAT_EQ(after[2].twotheta, target);
    EXPECT_NE(after[2].d, before[0].d) << "the core computed d for the new position";
    for (int i = 0; i < static_cast<int>(after.size()); ++i) {
        EXPECT_EQ(cell(i, 0), after[i].twotheta) << i;
        EXPECT_EQ(cell(i, 1), after[i].d) << i;
    }
    EXPECT_EQ(plot.curveSize, peak_count());
}

TEST_F(PeakListWidgetTest, AddedPeakIsInsertedWhenItsPositionIsTyped) {
    const int n = peak_count();
    table.addPeak();
    EXPECT_EQ(table.tableModel()->rowCount(), n + 1);
    EXPECT_EQ(peak_count(), n) << "nothing reaches the core before a value is typed";
    table.tableModel()->setData(table.tableModel()->index(n, 0), QVariant::fromValue(25.5f), Qt::DisplayRole);
    ASSERT_EQ(peak_count(), n + 1);
    const auto rows = corePeaks();
    for (int i = 0; i <= n; ++i) EXPECT_EQ(cell(i, 0), rows[i].twotheta) << i;
}

// The table takes only what a pattern reader takes: a 2θ above 0 and below
// 180°, a d-spacing that is a positive number some 2θ below 180° reaches.
// Anything else leaves the core's list and the row as they were, and the
// user is told why, once the editor has closed.
TEST_F(PeakListWidgetTest, PositionsNoPeakHasAreRefusedAndSaid) {
    PromptRecorder prompts;
    struct Case {
        int column;
        float value;
        const char* says;
    };
    const Case cases[] = {
        {0, 0.0f, "The 2θ 0° is not a peak's"},         {0, -5.0f, "The 2θ -5° is not a peak's"},
        {0, 200.0f, "The 2θ 200° is not a peak's"},     {0, 180.0f, "The 2θ 180° is not a peak's"},
        {1, 0.0f, "The d-spacing 0 Å is not a peak's"},
        {1, -17.66f, "The d-spacing -17.66 Å is not a peak's"},
        {1, 0.5f, "No 2θ below 180° reaches the d-spacing 0.5 Å"},
    };
    const auto before = corePeaks();
    const int n = static_cast<int>(before.size());
    table.addPeak();
    for (const Case& c : cases) {
        for (const int row : {3, n}) {  // a peak, and the new row
            prompts.asked.clear();
            table.tableModel()->setData(table.tableModel()->index(row, c.column), QVariant::fromValue(c.value),
                                        Qt::DisplayRole);
            EXPECT_EQ(corePeaks(), before) << c.says << " row " << row;
            EXPECT_TRUE(prompts.asked.empty()) << "no box inside the editor's commit";
            QCoreApplication::processEvents();
            ASSERT_EQ(prompts.asked.size(), 1u) << c.says;
            EXPECT_EQ(prompts.asked[0].title, "Peak List");
            EXPECT_TRUE(prompts.asked[0].text.startsWith(QString::fromUtf8(c.says))) << prompts.asked[0].text.toStdString();
            EXPECT_TRUE(prompts.asked[0].text.endsWith(row == n ? "No peak was added." : "The peak was left as it was."))
                << prompts.asked[0].text.toStdString();
            if (row == n) {
                EXPECT_FALSE(table.tableModel()->index(row, c.column).data().isValid()) << "the new row stays empty";
            } else {
                EXPECT_EQ(cell(row, 0), before[3].twotheta) << c.says;
                EXPECT_EQ(cell(row, 1), before[3].d) << c.says;
            }
        }
    }
    // A d-spacing typed into a new row places the peak at its 2θ.
    prompts.asked.clear();
    table.tableModel()->setData(table.tableModel()->index(n, 1), QVariant::fromValue(2.5f), Qt::DisplayRole);
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.asked.empty());
    ASSERT_EQ(peak_count(), n + 1);
    bool found = false;
    for (const PeakRow& p : corePeaks()) {
        if (p.d != 2.5f) continue;
        found = true;
        EXPECT_GT(p.twotheta, 35.8f);
        EXPECT_LT(p.twotheta, 36.0f);  // λ 1.5406 Å
    }
    EXPECT_TRUE(found);
}

// What is typed into the 2θ or d editor and is no number a peak has is
// refused once, in the words of the other refusals, quoting the text as
// typed; the row and the core's list stay as they were.
TEST_F(PeakListWidgetTest, TypedTextsThatAreNoPositionAreRefusedAsTyped) {
    PromptRecorder prompts;
    showActiveTable();
    QTableView* view = table.tableView();
    auto* proxy = static_cast<QSortFilterProxyModel*>(view->model());
    struct Case {
        int column;
        const char* typed;
        const char* says;
    };
    const Case cases[] = {
        {0, "abc", "\"abc\" is not a 2θ"},
        {0, "", "No 2θ was typed"},
        {0, "nan", "\"nan\" is not a 2θ"},
        {0, "inf", "\"inf\" is not a 2θ"},
        {0, "1e300", "The 2θ 1e300° is not a peak's"},
        {1, "1e300", "No 2θ above 0° reaches the d-spacing 1e300 Å"},
        {1, "0.5", "No 2θ below 180° reaches the d-spacing 0.5 Å"},
        {1, "-1e300", "The d-spacing -1e300 Å is not a peak's"},
        {1, "-2.5", "The d-spacing -2.5 Å is not a peak's"},
        {1, "pear", "\"pear\" is not a d-spacing"},
    };
    const auto before = corePeaks();
    for (const Case& c : cases) {
        prompts.asked.clear();
        const QModelIndex index = proxy->mapFromSource(table.tableModel()->index(3, c.column));
        view->setCurrentIndex(index);
        view->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << c.typed;
        editor->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(prompts.asked.size(), 1u) << c.typed;
        EXPECT_EQ(prompts.asked[0].title, "Peak List");
        EXPECT_TRUE(prompts.asked[0].text.startsWith(QString::fromUtf8(c.says))) << prompts.asked[0].text.toStdString();
        EXPECT_TRUE(prompts.asked[0].text.endsWith("The peak was left as it was.")) << c.typed;
        EXPECT_EQ(corePeaks(), before) << c.typed;
        EXPECT_EQ(cell(3, 0), before[3].twotheta) << c.typed;
        EXPECT_EQ(cell(3, 1), before[3].d) << c.typed;
        EXPECT_EQ(QApplication::focusWidget(), view) << "the editor closed";
    }
}

// A row added and left without a position goes: with Escape silently, with
// Tab after one refusal (not one for the 2θ and another for the d).
TEST_F(PeakListWidgetTest, AnAddedRowLeftEmptyGoesWithOneWordAtMost) {
    PromptRecorder prompts;
    showActiveTable();
    const int n = table.tableModel()->rowCount();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Tab}) {
        prompts.asked.clear();
        table.addPeak();
        ASSERT_EQ(table.tableModel()->rowCount(), n + 1);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, key);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(table.tableModel()->rowCount(), n) << "no blank row stays";
        EXPECT_EQ(peak_count(), n);
        if (key == Qt::Key_Escape) {
            EXPECT_TRUE(prompts.asked.empty());
        } else {
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.asked[0].text.startsWith("No 2θ was typed")) << prompts.asked[0].text.toStdString();
            EXPECT_TRUE(prompts.asked[0].text.endsWith("No peak was added."));
        }
    }
    // A position typed into the added row makes the peak, and the editor
    // shown again on a cell and left unchanged changes nothing.
    table.addPeak();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("25.5");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(peak_count(), n + 1);
    const auto placed = corePeaks();
    QTableView* view = table.tableView();
    const QModelIndex d = view->model()->index(0, 1);
    view->setCurrentIndex(d);
    view->edit(d);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(corePeaks(), placed);
    EXPECT_TRUE(prompts.asked.size() == 1u);
}

TEST_F(PeakListWidgetTest, DeletesExactlyTheSelectedPeaks) {
    const auto before = corePeaks();
    table.addPeak();  // an empty row that the core does not hold
    const int emptyRow = table.tableModel()->rowCount() - 1;
    selectSourceRows({1, 4, 9, emptyRow});
    EXPECT_EQ(plot.marked, (QList<int>{1, 4, 9})) << "rows beyond the core's list are not marked";
    table.deletePeaks();

    std::vector<PeakRow> expected;
    for (int i = 0; i < static_cast<int>(before.size()); ++i)
        if (i != 1 && i != 4 && i != 9) expected.push_back(before[i]);
    EXPECT_EQ(corePeaks(), expected);
    ASSERT_EQ(table.tableModel()->rowCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) EXPECT_EQ(cell(i, 0), expected[i].twotheta);
}

TEST_F(PeakListWidgetTest, CoreDeletionTakesOnlyRowsTheListHolds) {
    const auto before = corePeaks();
    const int n = peak_count();
    EXPECT_EQ(PeakListWidget::deleteCorePeaks({n, n + 3, -1, 0, 0}), 1);
    EXPECT_EQ(peak_count(), n - 1);
    EXPECT_EQ(corePeaks().front(), before[1]);
}

TEST_F(PeakListWidgetTest, ClearSelectionClearsThePlotMarks) {
    selectSourceRows({2, 3});
    EXPECT_EQ(plot.marked.size(), 2);
    table.clearSelectionAction()->trigger();
    EXPECT_TRUE(plot.marked.isEmpty());
}

}  // namespace

#include "app/plot/xpdviewwidget.hpp"
#include "app/shell/plotadapters.hpp"

namespace {

// The table on the real pattern view, wired as the main window wires it.
TEST(PeakListWidgetOnThePlot, DeletionThroughThePlotRemovesTheSelectedPeaks) {
    loadSample();
    run_peak_search();
    XpdViewWidget view;
    ViewPeakListPlot plot(&view);
    QObject::connect(&view, &XpdViewWidget::deleteSelectedPeaksSignal, &view,
                     [](QList<int> rows) { PeakListWidget::deleteCorePeaks(rows); });
    PeakListWidget table;
    table.setPlot(&plot);
    table.refresh();
    table.updatePlotPeaks();
    const auto before = corePeaks();
    table.addPeak();  // an empty row the core does not hold, selected by addPeak
    auto* view_ = table.tableView();
    auto* proxy = static_cast<QSortFilterProxyModel*>(view_->model());
    for (int r : {0, 5})
        view_->selectionModel()->select(proxy->mapFromSource(table.tableModel()->index(r, 0)),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.deletePeaks();
    std::vector<PeakRow> expected(before);
    expected.erase(expected.begin() + 5);
    expected.erase(expected.begin());
    EXPECT_EQ(corePeaks(), expected);
    EXPECT_EQ(table.tableModel()->rowCount(), static_cast<int>(expected.size()));
}

}  // namespace
