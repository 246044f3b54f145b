// One page of a source model: a run of consecutive source rows of fixed
// length, chosen purely by filtering, so that sorting and text filtering
// below it act on the whole list.
#pragma once

#include <QSortFilterProxyModel>

class PaginationModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    /// A page size below 2 gives 1.
    explicit PaginationModel(int pageSize, QObject* parent = nullptr);

    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    void setSourceModel(QAbstractItemModel* model) override;

    int pageSize() const { return pageSize_; }
    /// 0-based; -1 while the source has no rows.
    int currentPage() const { return currentPage_; }
    int pageCount() const;
    bool canGoBack() const { return currentPage_ > 0; }
    bool canGoForward() const;

public slots:
    /// Rows per page; values of 0 or less are ignored.
    void setPageSize(int rows);
    void setCurrentPage(int page);
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

signals:
    void currentPageChanged(int page);
    void pageCountChanged(int count);
    void canGoBackChanged(bool canGoBack);
    void canGoForwardChanged(bool canGoForward);

private:
    void movePage(int page, bool forced);
    void takeSnapshot();
    void recompute();
    int sourceRows() const;

    int pageSize_ = 1;
    int currentPage_ = -1;
    int firstRow_ = 0;
    int endRow_ = 0;  // one past the last row shown

    // state before a change of the source
    int savedCount_ = 0;
    int savedPage_ = -1;
    bool savedBack_ = false;
    bool savedForward_ = false;
};
