// One page of a long list at a time: page moves, page-size changes and
// changes of the source below.
#include "app/results/paginationmodel.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace {

// Each row's text is its own source row number, so the first and last texts on a page tell which
// slice of the source it shows. The source is declared before the paging model, so it is destroyed
// after the model that points to it.
struct Pages {
    explicit Pages(int rows, int pageSize = 500) : paging(pageSize) {
        for (int i = 0; i < rows; ++i) source.appendRow(new QStandardItem(QString::number(i)));
        paging.setSourceModel(&source);
    }
    // Row texts start at 0, so -1 can only mean an empty page.
    int firstShown() const { return paging.rowCount() ? paging.index(0, 0).data().toInt() : -1; }
    int lastShown() const { return paging.rowCount() ? paging.index(paging.rowCount() - 1, 0).data().toInt() : -1; }
    QStandardItemModel source;
    PaginationModel paging;
};

TEST(Pagination, ThreePagesOf1201RowsAndTheMovesBetweenThem) {
    // 1201 rows at 500 a page make two full pages and a third of 201, source rows 1000 to 1200.
    Pages p(1201);
    EXPECT_EQ(p.paging.pageCount(), 3);
    EXPECT_EQ(p.paging.currentPage(), 0);
    EXPECT_EQ(p.paging.rowCount(), 500);
    EXPECT_FALSE(p.paging.canGoBack());
    EXPECT_TRUE(p.paging.canGoForward());

    QSignalSpy page(&p.paging, &PaginationModel::currentPageChanged);
    QSignalSpy back(&p.paging, &PaginationModel::canGoBackChanged);
    p.paging.nextPage();
    EXPECT_EQ(p.firstShown(), 500);
    EXPECT_EQ(p.paging.rowCount(), 500);
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back.takeFirst()[0].toBool());

    // Created after the first move, so it counts only the step onto the last page, where going
    // forward stops being possible.
    QSignalSpy forward(&p.paging, &PaginationModel::canGoForwardChanged);
    p.paging.lastPage();
    EXPECT_EQ(p.paging.currentPage(), 2);
    EXPECT_EQ(p.paging.rowCount(), 201);
    EXPECT_EQ(p.firstShown(), 1000);
    EXPECT_EQ(p.lastShown(), 1200);
    ASSERT_EQ(forward.size(), 1);
    EXPECT_FALSE(forward.takeFirst()[0].toBool());

    page.clear();
    p.paging.nextPage();  // on the last page nothing changes
    EXPECT_EQ(page.size(), 0);
    EXPECT_EQ(p.paging.currentPage(), 2);

    p.paging.previousPage();
    EXPECT_EQ(p.firstShown(), 500);
    p.paging.firstPage();
    EXPECT_EQ(p.firstShown(), 0);
    p.paging.setCurrentPage(7);  // beyond the end: the last page
    EXPECT_EQ(p.paging.currentPage(), 2);
    EXPECT_EQ(p.paging.rowCount(), 201);
}

TEST(Pagination, PageSizeChangeKeepsThePageNumber) {
    Pages p(1201);
    p.paging.setCurrentPage(2);
    QSignalSpy page(&p.paging, &PaginationModel::currentPageChanged);
    QSignalSpy count(&p.paging, &PaginationModel::pageCountChanged);
    // The page number is kept, not the rows: page 2 began at row 1000 with 500 a page and begins
    // at 2 * 100 = 200 now.
    p.paging.setPageSize(100);
    EXPECT_EQ(p.paging.currentPage(), 2);
    EXPECT_EQ(p.firstShown(), 200);
    EXPECT_EQ(p.lastShown(), 299);
    // The signal comes once although the number is still 2, so a listener must not take it to mean
    // a new number.
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0][0].toInt(), 2);
    ASSERT_EQ(count.size(), 1);
    // 1201 / 100 rounded up: twelve full pages and one of a single row.
    EXPECT_EQ(count[0][0].toInt(), 13);

    page.clear();
    // The setter ignores sizes below 1 and keeps the old one, whereas the constructor raises 0 to
    // 1.
    p.paging.setPageSize(0);
    p.paging.setPageSize(-5);
    EXPECT_EQ(p.paging.pageSize(), 100);
    EXPECT_EQ(page.size(), 0);

    PaginationModel tiny(0);
    EXPECT_EQ(tiny.pageSize(), 1);
    EXPECT_EQ(tiny.pageCount(), 0);  // no source
}

TEST(Pagination, FollowsRowsThatDisappearAndComeBack) {
    // A text filter below the pages, as in the result table.
    Pages p(0);
    for (int i = 0; i < 1201; ++i) p.source.appendRow(new QStandardItem(QString::number(i)));
    QSortFilterProxyModel filter;
    filter.setSourceModel(&p.source);
    p.paging.setSourceModel(&filter);
    p.paging.lastPage();
    ASSERT_EQ(p.paging.currentPage(), 2);

    QSignalSpy back(&p.paging, &PaginationModel::canGoBackChanged);
    // No row text contains this, so the filter drops every row; page -1 then stands for no page,
    // as distinct from page 0.
    filter.setFilterFixedString("no such row");
    EXPECT_EQ(p.paging.currentPage(), -1);
    EXPECT_EQ(p.paging.pageCount(), 0);
    EXPECT_FALSE(p.paging.canGoBack());
    EXPECT_FALSE(p.paging.canGoForward());
    EXPECT_EQ(p.paging.rowCount(), 0);
    EXPECT_FALSE(back.isEmpty());

    filter.setFilterFixedString("");
    // Coming back from no page starts at the first page; the page 2 shown before the filter is not
    // restored.
    EXPECT_EQ(p.paging.currentPage(), 0);
    EXPECT_EQ(p.paging.rowCount(), 500);

    // removing rows so that the current page is gone: the new last page
    p.paging.lastPage();
    // Takes away source rows 600 to 1200 and leaves 600, which is one page of 500 and one of 100.
    p.source.removeRows(600, 601);
    EXPECT_EQ(p.paging.pageCount(), 2);
    EXPECT_EQ(p.paging.currentPage(), 1);
    EXPECT_EQ(p.firstShown(), 500);
    EXPECT_EQ(p.lastShown(), 599);
}

TEST(Pagination, LastPageOfAnEmptySource) {
    Pages one(0, 1);
    QSignalSpy page(&one.paging, &PaginationModel::currentPageChanged);
    // With one row a page, (0 - 1) / 1 is -1, which is no move from having no page, so no signal
    // is sent.
    one.paging.lastPage();
    EXPECT_EQ(page.size(), 0);

    Pages many(0, 10);
    many.source.appendRow(new QStandardItem("x"));
    many.source.removeRow(0);  // emptied: no page
    ASSERT_EQ(many.paging.currentPage(), -1);
    many.paging.lastPage();  // (0 - 1) / 10 truncates to page 0
    EXPECT_EQ(many.paging.currentPage(), 0);
    EXPECT_EQ(many.paging.rowCount(), 0);
}

}  // namespace
