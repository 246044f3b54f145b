// The choice of what to print: the report, the result list, the peak list,
// the pattern plot, the card, the quantitative analysis or the comparison.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QListWidget;

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    /// Areas in list order; selectedArea() returns one of them.
    enum Area { Report, ResultList, PeakList, PatternGraphics, Card, QuantitativeAnalysis, Compare };

    explicit PrintDialog(QWidget* parent = nullptr);
    /// The current row, 0 (the report) when there is none.
    int selectedArea() const;

    QListWidget* listWidget() const { return list_; }
    QDialogButtonBox* buttonBox() const { return buttons_; }

private:
    QListWidget* list_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
