/*
 * Displays and edits numbers in item views with a fixed number of decimals, in the locale's
 * notation. The view calls createEditor(), fills the editor through setEditorData() and hands the
 * typed text back through setModelData(); painting goes through initStyleOption() and
 * displayText(). With 2 decimals 3.14159 shows as "3.14".
 */
#include "app/widgets/floatdelegate.hpp"

#include <QDoubleValidator>
#include <QLineEdit>

FloatDelegate::FloatDelegate(QObject* parent, int decimals) : QStyledItemDelegate(parent), decimals_(decimals) {}

QWidget* FloatDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    // The editor owns the validator, so both go when the view deletes the editor.
    auto* validator = new QDoubleValidator(editor);
    validator->setDecimals(decimals_);
    editor->setValidator(validator);
    return editor;
}

void FloatDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    const float v = index.data(Qt::EditRole).toFloat();
    line->setText(QLocale().toString(v, 'f', decimals_));
}

void FloatDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    bool ok = false;
    // Read with the same default locale that setEditorData() writes with. Text that does not
    // parse, an empty field included, is stored as 0.
    float v = QLocale().toFloat(line->text(), &ok);
    if (!ok) v = 0.0f;
    model->setData(index, QVariant::fromValue(v), Qt::DisplayRole);
}

void FloatDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

QString FloatDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? locale.toString(v, 'f', decimals_) : QStringLiteral("-");
}

void FloatDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Tests the model's own text, not the result of displayText().
    if (index.data(Qt::DisplayRole).toString() == QLatin1String("-"))
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    else
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}
