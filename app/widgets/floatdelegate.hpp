// Shows and edits real numbers with a fixed number of decimals; a value
// that is no number shows as "-" (centred when the item's text is "-").
#pragma once

#include <QStyledItemDelegate>

class FloatDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FloatDelegate(QObject* parent = nullptr, int decimals = 2);

    int decimals() const { return decimals_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    qint32 decimals_;
};
