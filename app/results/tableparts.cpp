/*
 * A cell's text and its alignment rest on the same test, whether its value converts to a float, so
 * a dash is always centred and a number always stands to the right; the row filter looks at the
 * source model's columns one by one and stops at the first match.
 */
#include "app/results/tableparts.hpp"

#include <QDoubleValidator>
#include <QLineEdit>

namespace results {

FloatDelegate::FloatDelegate(QObject* parent, int decimals) : QStyledItemDelegate(parent), decimals_(decimals) {}

// A text that reads as a number counts as one: "12.5" with two decimals shows as 12.50 in a locale
// with a decimal point. An invalid value fails the conversion and gives the dash.
QString FloatDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    bool ok = false;
    const float v = value.toFloat(&ok);
    return ok ? locale.toString(v, 'f', decimals_) : QStringLiteral("-");
}

void FloatDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base call comes first because it fills in the alignment from the model, which would
    // otherwise overwrite the one set below.
    QStyledItemDelegate::initStyleOption(option, index);
    bool ok = false;
    index.data(Qt::DisplayRole).toFloat(&ok);
    option->displayAlignment = (ok ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter;
}

QWidget* FloatDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* edit = new QLineEdit(parent);
    auto* validator = new QDoubleValidator(edit);
    validator->setDecimals(decimals_);
    edit->setValidator(validator);
    return edit;
}

TextFilterProxyModel::TextFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool TextFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QAbstractItemModel* source = sourceModel();
    const QRegularExpression expression = filterRegularExpression();
    if (source) {
        const int columns = source->columnCount(QModelIndex());
        for (int c = 0; c < columns; ++c) {
            const QString text = source->data(source->index(sourceRow, c, sourceParent), Qt::DisplayRole).toString();
            if (text.contains(expression)) return true;
        }
    }
    // An empty pattern already matches in the first column, so this decides only for a source that
    // is absent or has no columns.
    return expression.pattern().isEmpty();
}

}  // namespace results
