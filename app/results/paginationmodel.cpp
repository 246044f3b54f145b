/*
 * Shows one page of a longer source list by accepting just the source rows from firstRow_ up to,
 * but not including, endRow_. The navigation slots go through movePage, which clamps the page,
 * sets that window, refilters and signals what changed. A change in the source takes another
 * route: takeSnapshot stores the paging state while the old rows still count, and recompute then
 * builds the new window and signals the differences. filterAcceptsRow reads nothing but the
 * window, so the window has to be set before the filter is run again.
 */
#include "app/results/paginationmodel.hpp"

#include <algorithm>

PaginationModel::PaginationModel(int pageSize, QObject* parent)
    : QSortFilterProxyModel(parent), pageSize_(pageSize >= 2 ? pageSize : 1) {}

bool PaginationModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return firstRow_ <= sourceRow && sourceRow < endRow_;
}

int PaginationModel::sourceRows() const { return sourceModel() ? sourceModel()->rowCount() : 0; }

int PaginationModel::pageCount() const {
    if (!sourceModel()) return 0;
    // Rounds up, so a part-filled last page counts: 23 rows at 10 a page give 32 / 10 = 3.
    return (sourceRows() + pageSize_ - 1) / pageSize_;
}

// With no rows the count is 0 and the test becomes currentPage_ < -1, which fails even for page
// -1.
bool PaginationModel::canGoForward() const { return sourceModel() && currentPage_ < pageCount() - 1; }

void PaginationModel::setSourceModel(QAbstractItemModel* model) {
    if (model == sourceModel()) return;
    if (QAbstractItemModel* old = sourceModel()) {
        disconnect(old, nullptr, this, nullptr);
        currentPage_ = -1;
    }
    // The base class is attached first, so its own handlers for the source's signals run before
    // recompute refilters.
    QSortFilterProxyModel::setSourceModel(model);
    if (!model) {
        firstRow_ = endRow_ = 0;
        return;
    }
    // These signals come before the source changes, so rowCount() still gives the old number when
    // the snapshot is taken.
    for (auto before : {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsAboutToBeInserted})
        connect(model, before, this, &PaginationModel::takeSnapshot);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &PaginationModel::takeSnapshot);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &PaginationModel::takeSnapshot);
    for (auto after : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        connect(model, after, this, &PaginationModel::recompute);
    connect(model, &QAbstractItemModel::layoutChanged, this, &PaginationModel::recompute);
    connect(model, &QAbstractItemModel::modelReset, this, &PaginationModel::recompute);
    movePage(std::max(currentPage_, 0), false);
}

void PaginationModel::movePage(int page, bool forced) {
    if (!sourceModel()) return;
    const int n = sourceRows();
    int first = 0, end = 0;
    if (n > 0) {
        first = page * pageSize_;
        // A page past the end falls back to the last one: with 23 rows at 10 a page, page 5 would
        // start at 50, so first becomes 23 - 2 - 1 = 20, end 23 and the page 2. nextPage relies on
        // this on the last page, where the result equals currentPage_ and nothing is emitted.
        if (first >= n) first = n - ((n - 1) % pageSize_) - 1;
        end = std::min(first + pageSize_, n);
    }
    firstRow_ = first;
    endRow_ = end;
    const int newPage = n > 0 ? first / pageSize_ : 0;
    if (newPage == currentPage_ && !forced) return;
    const int oldPage = currentPage_;
    // Has to be read before currentPage_ changes, to be compared with the value after the move.
    const bool couldGoForward = canGoForward();
    currentPage_ = newPage;
    invalidateFilter();
    emit currentPageChanged(newPage);
    if ((newPage > 0) != (oldPage > 0)) emit canGoBackChanged(newPage > 0);
    const bool forward = canGoForward();
    if (forward != couldGoForward) emit canGoForwardChanged(forward);
}

void PaginationModel::setCurrentPage(int page) {
    if (sourceModel() && page >= 0 && page != currentPage_) movePage(page, false);
}

void PaginationModel::firstPage() {
    if (sourceModel() && currentPage_ != 0) movePage(0, false);
}

void PaginationModel::previousPage() {
    if (sourceModel() && currentPage_ - 1 >= 0) movePage(currentPage_ - 1, false);
}

void PaginationModel::nextPage() {
    if (sourceModel() && currentPage_ + 1 >= 0) movePage(currentPage_ + 1, false);
}

void PaginationModel::lastPage() {
    if (!sourceModel()) return;
    const int p = (sourceRows() - 1) / pageSize_;
    if (p >= 0 && p != currentPage_) movePage(p, false);
}

void PaginationModel::setPageSize(int rows) {
    if (rows <= 0 || rows == pageSize_) return;
    if (!sourceModel()) {
        pageSize_ = rows;
        return;
    }
    const int oldCount = pageCount(), oldPage = currentPage_;
    const bool oldForward = canGoForward();
    pageSize_ = rows;
    invalidateFilter();
    // Forced, since the page number can stay the same while the window changes: going from 10 to
    // 25 rows on page 0 turns rows 0 to 9 into rows 0 to 24.
    movePage(std::max(currentPage_, 0), true);
    if (pageCount() != oldCount) {
        emit pageCountChanged(pageCount());
        if ((currentPage_ > 0) != (oldPage > 0)) emit canGoBackChanged(currentPage_ > 0);
        if (canGoForward() != oldForward) emit canGoForwardChanged(canGoForward());
    }
}

void PaginationModel::takeSnapshot() {
    savedCount_ = pageCount();
    savedPage_ = currentPage_;
    savedBack_ = currentPage_ > 0;
    savedForward_ = canGoForward();
}

void PaginationModel::recompute() {
    const int n = sourceRows();
    int count = 0;
    if (n == 0) {
        currentPage_ = -1;
        firstRow_ = endRow_ = 0;
    } else {
        count = (n + pageSize_ - 1) / pageSize_;
        int first = 0;
        if (savedPage_ < 0) {
            currentPage_ = 0;
        } else {
            first = savedPage_ * pageSize_;
            // The page number is kept while that page exists, else the last page is taken: on page
            // 2 at 10 a page, going from 21 rows to 20 gives 20 - 9 - 1 = 10, so page 1.
            if (first >= n) first = n - ((n - 1) % pageSize_) - 1;
            currentPage_ = first / pageSize_;
        }
        int end = first + pageSize_;
        if (end > n) {
            currentPage_ = (n - 1) / pageSize_;
            end = n;
        }
        firstRow_ = first;
        endRow_ = end;
    }
    // The fields are settled before the first signal, so a slot that reads the getters sees the
    // new state.
    invalidateFilter();
    if (count != savedCount_) emit pageCountChanged(count);
    if (currentPage_ != savedPage_) emit currentPageChanged(currentPage_);
    if (canGoBack() != savedBack_) emit canGoBackChanged(canGoBack());
    if (canGoForward() != savedForward_) emit canGoForwardChanged(canGoForward());
}
