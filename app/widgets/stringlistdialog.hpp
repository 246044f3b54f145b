// A modal table of texts under a prompt, from which the user picks one row.
#pragma once

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QTableWidget;
class QVBoxLayout;

class Ui_StringListDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QTableWidget* tableWidget = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class StringListDialog : public QDialog {
    Q_OBJECT
public:
    explicit StringListDialog(QWidget* parent = nullptr);
    ~StringListDialog() override;

    void setTableSize(int rows, int columns);
    /// Row and column from 0.
    void setItemText(int row, int column, const QString& text);
    void setHeaderLabels(const QStringList& labels);
    void setLabelText(const QString& text);
    /// Makes (row, 0) current without emitting newRowSelected; -1 leaves none.
    void setCurrentRow(int row);
    /// The table's current row, -1 when there is none.
    int currentRow() const;

    QTableWidget* table() const;

signals:
    void newRowSelected(int row);

public slots:
    void onCellClicked(int row);

private:
    Ui_StringListDialog* ui;
    int lastRow = -1;
};
