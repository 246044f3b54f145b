// Two small table helpers of the result views: the numeric cell delegate
// and the any-column text filter.  They stand in for the shared ones of the
// search widgets until those are in place, and live in their own namespace
// so that the two never clash.
#pragma once

#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

namespace results {

/// Numeric cells: the value as a single-precision number in the locale's
/// fixed notation with the given decimals, right-aligned; a value that is
/// not a number shows "-", centred.  Editing (where the view allows it)
/// uses a line edit with a double validator.
class FloatDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FloatDelegate(QObject* parent, int decimals);
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    int decimals() const { return decimals_; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int decimals_;
};

/// Accepts a source row when the display text of any of its columns
/// contains a match of the filter expression; with no match only when the
/// pattern is empty.
class TextFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TextFilterProxyModel(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

}  // namespace results
