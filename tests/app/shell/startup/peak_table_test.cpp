// The peak table of the window started as main starts it: rows deleted in
// the table leave the table and the core's list alike.
#include "tests/app/shell/startup/run_program.hpp"
#include "app/search/appstate.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/widgets/prompts.hpp"
#include "bridge/velmo_core.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>

#include <vector>

namespace {

// Reads the peak positions from the core and from the table model as two float lists, so that one
// expected list can be compared with both. The test takes that list from the core after a peak
// search, deletes two rows through the table's own action and removes the same two entries from
// the list. Core and table must then match it again, in order.
std::vector<float> corePositions() {
    // A negative count is raised to 0 first, since the cast would turn it into a huge size.
    // get_peaks is given no length, so the buffer must already have its full size.
    std::vector<PeakRow> rows(static_cast<std::size_t>(std::max(peak_count(), 0)));
    if (!rows.empty()) get_peaks(rows.data());
    std::vector<float> x;
    for (const PeakRow& r : rows) x.push_back(r.twotheta);
    return x;
}

std::vector<float> tablePositions(const PeakListWidget* table) {
    std::vector<float> x;
    for (int i = 0; i < table->tableModel()->rowCount(); ++i)
        x.push_back(table->tableModel()->index(i, 0).data(Qt::DisplayRole).toFloat());
    return x;
}

TEST(WindowPeakTable, DeletedRowsLeaveTheTableAndTheCoreAlike) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    startup_test::useTemporaryHome(home);
    prompts::setMessageHandler([](const prompts::Question&) { return QMessageBox::Cancel; });
    const QString pattern =
        startup_test::copyInto(home, VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml");
    bool ran = false;
    const int code = startup_test::runProgram({pattern}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        theMainWindow->form()->actionPeak_Search->trigger();
        PeakListWidget* table = theMainWindow->form()->peakListWidget;
        std::vector<float> expected = corePositions();
        // Row 5 must exist and have a row after it, so that a deletion shifting the later rows
        // wrongly shows up.
        ASSERT_GT(expected.size(), 6u);
        ASSERT_EQ(tablePositions(table), expected);

        // Two rows apart, as a user selects them with Ctrl.
        QTableView* view = table->tableView();
        for (int row : {2, 5})
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->deletePeaksAction()->trigger();
        // The higher index goes first: of rows 0 to 6 this leaves 0, 1, 3, 4, 6, while erasing 2
        // first would make index 5 the old row 6.
        expected.erase(expected.begin() + 5);
        expected.erase(expected.begin() + 2);
        EXPECT_EQ(corePositions(), expected);
        EXPECT_EQ(tablePositions(table), expected);
        EXPECT_EQ(AppState::observedPeaks().size(), int(expected.size()));
        EXPECT_FALSE(theMainWindow->isProjectSaved());
    });
    prompts::setMessageHandler({});
    setGuiFrontEnd({});
    // A failed ASSERT in the lambda leaves only the lambda and the program still exits with 0, so
    // this shows just that the checks were reached.
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

}  // namespace
