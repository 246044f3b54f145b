// A proxy whose rows pass when the display text of any column contains a
// match of the filter expression (the base class holds the expression and
// its case sensitivity).
#pragma once

#include <QSortFilterProxyModel>

class TextFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TextFilterProxyModel(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
