/*
 * Tests a row's cells from column 0 and stops at the first match, which keeps the whole row.
 */
#include "app/widgets/textfilterproxymodel.hpp"

#include <QRegularExpression>

TextFilterProxyModel::TextFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool TextFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QAbstractItemModel* source = sourceModel();
    const QRegularExpression re = filterRegularExpression();
    if (source) {
        const int columns = source->columnCount();
        for (int c = 0; c < columns; ++c) {
            const QString text = source->index(sourceRow, c, sourceParent).data(Qt::DisplayRole).toString();
            if (re.match(text).hasMatch()) return true;
        }
    }
    // An empty pattern keeps even a row without columns; an invalid expression matches nothing and
    // drops every row.
    return re.pattern().isEmpty();
}
