// The comparison and the card page follow the result row shown selected
// after every road that changes the result list under a selection.
#include "tests/app/shell/gui/window_fixture.hpp"

#include "app/results/dbresultswidget.hpp"
#include "app/results/paginationmodel.hpp"
#include "app/results/peakcomparewidget.hpp"
#include "app/results/quantwidget.hpp"
#include "app/search_dialogs/restraintsdialog.hpp"

#include <QDockWidget>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>

#include <functional>

namespace testwindow {
namespace {

class ResultSelection : public WindowTest {
protected:
    DbResultsWidget* results() const { return ui->resultsWidget; }
    QItemSelectionModel* selection() const { return results()->table()->selectionModel(); }

    // The id of the row the table shows selected: the current row when it
    // is selected, else the first selected row; empty when none is.
    QString selectedId() const {
        const QAbstractItemModel* shown = results()->table()->model();
        const QModelIndex current = selection()->currentIndex();
        int row = -1;
        if (current.isValid() && selection()->isRowSelected(current.row(), QModelIndex()))
            row = current.row();
        else if (!selection()->selectedRows().isEmpty())
            row = selection()->selectedRows().front().row();
        return row < 0 ? QString() : shown->index(row, DbResultsWidget::ColId).data().toString();
    }

    // The result card the comparison shows beside the accepted phases: its
    // columns follow those of the observed peaks and of every phase.
    QString comparedId() const {
        const QAbstractItemModel* m = ui->peakCompareWidget->model();
        const int first = 2 + 2 * int(ui->peakCompareWidget->phases().size());
        if (m->columnCount() < first + 2) return QString();
        const QString header = m->headerData(first, Qt::Horizontal).toString();
        return header.mid(4, header.size() - 5);  // "2θ [" id "]"
    }

    bool isPhase(const QString& id) const {
        for (const CardType& c : ui->quantWidget->phases())
            if (c.id() == id) return true;
        return false;
    }

    void selectShownRow(int row) {
        selection()->setCurrentIndex(results()->table()->model()->index(row, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    void typeFilter(const QString& text) {
        QLineEdit* edit = results()->filterEdit();
        edit->selectAll();
        edit->del();
        for (const QChar c : text) edit->insert(c);
        emit edit->textEdited(edit->text());
    }
};

// After a delete, an accept (with and without the residual search), a
// recalculation, a typed filter, a page change, a sort and a merge the
// comparison shows the card of the row the table shows selected and none
// when no row is; the card page shows the selected card.
TEST_F(ResultSelection, TheComparisonAndTheCardPageFollowTheSelectedRow) {
    useSampleDatabase();
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();

    auto shownId = [&](int row) { return results()->table()->model()->index(row, DbResultsWidget::ColId).data().toString(); };
    auto del = [&] { ui->actionDelete->trigger(); };
    struct Road {
        const char* name;
        int rowsPerPage;
        QList<int> selected;  // shown rows selected before the road, the last one current
        std::function<void()> take;
        bool selects;  // whether a row stays selected
    };
    const Road roads[] = {
        {"delete the first row", 500, {0}, del, true},
        {"delete a middle row", 500, {2}, del, true},
        {"delete two rows", 500, {1, 2}, del, true},
        {"delete every row", 500, {0, 1, 2, 3}, del, false},
        {"accept without the residual search", 500, {1}, [&] {
             QSettings().setValue("SearchOptions/residualSearching", false);
             ui->actionAccept_Selected_Entries->trigger();
             QSettings().remove("SearchOptions/residualSearching");
         }, false},
        {"accept with the residual search", 500, {0}, [&] { ui->actionAccept_Selected_Entries->trigger(); }, false},
        {"recalculate the figures of merit", 500, {1}, [&] { ui->actionRecalculate_FOM->trigger(); }, false},
        {"a filter that hides the selected row", 500, {0}, [&] { typeFilter(shownId(1)); }, false},
        {"a filter that keeps the selected row", 500, {1}, [&] { typeFilter(shownId(1)); }, true},
        {"the next page", 2, {1}, [&] { results()->pagingModel()->nextPage(); }, false},
        {"back to the first page", 2, {}, [&] {
             results()->pagingModel()->nextPage();
             selectShownRow(0);
             results()->pagingModel()->firstPage();
         }, false},
        {"fewer rows per page", 500, {3}, [&] { results()->rowsPerPageSpinBox()->setValue(2); }, false},
        {"a header click", 2, {0}, [&] { results()->onHeaderSectionClicked(DbResultsWidget::ColFom); }, false},
        {"cards merged in, then the same again", 500, {}, [&] {
             window->restraints()->compositionEdit->setText("Zn");
             emit window->restraints()->loadAndMergeCardsRequested();
             selectShownRow(0);
             emit window->restraints()->loadAndMergeCardsRequested();
         }, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        typeFilter(QString());
        results()->rowsPerPageSpinBox()->setValue(500);
        ui->actionSearch_Match->trigger();
        ASSERT_GE(results()->allCards().size(), 4);
        results()->rowsPerPageSpinBox()->setValue(road.rowsPerPage);
        for (int row : road.selected) {
            selection()->setCurrentIndex(results()->table()->model()->index(row, 0),
                                         (row == road.selected.front() ? QItemSelectionModel::ClearAndSelect
                                                                       : QItemSelectionModel::Select) |
                                             QItemSelectionModel::Rows);
        }
        road.take();
        const QString id = selectedId();
        EXPECT_EQ(!id.isEmpty(), road.selects) << id.toStdString();
        EXPECT_EQ(comparedId().toStdString(), id.toStdString());
        // Without a selected row the page shows no card of the results, as
        // the comparison shows none: an accepted phase, or nothing.
        const QString page = ui->dockWidgetCard->windowTitle();
        if (!id.isEmpty()) {
            EXPECT_EQ(page.toStdString(), id.toStdString());
        } else {
            EXPECT_TRUE(page == "Card" || isPhase(page)) << page.toStdString();
        }
    }
}

}  // namespace
}  // namespace testwindow
