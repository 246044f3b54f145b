/*
 * Builds a modal choice out of a list and OK/Cancel buttons; the answer is simply the row number
 * of the list. The caller runs the dialog and, once it is accepted, reads selectedArea().
 */
#include "app/results/printdialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

PrintDialog::PrintDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("PrintDialog");
    setWindowTitle(tr("Print"));
    resize(300, 310);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    auto* label = new QLabel(tr("Select area to print:"), this);
    label->setObjectName("label");
    layout->addWidget(label);
    list_ = new QListWidget(this);
    list_->setObjectName("listWidget");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setVerticalStretch(1);
    list_->setSizePolicy(policy);
    layout->addWidget(list_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons_->setObjectName("buttonBox");
    layout->addWidget(buttons_);

    // The order must match the Area enum, since selectedArea() hands out the bare row: "Card" in
    // row 4 is Area::Card.
    list_->addItems({tr("Report"), tr("Result List"), tr("Peak List"), tr("Pattern Graphics"), tr("Card"),
                     tr("Quantitative Analysis"), tr("Compare")});
    list_->setCurrentRow(0);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// QListWidget gives -1 for no current row, which no Area has; that case falls back to 0.
int PrintDialog::selectedArea() const {
    const int row = list_->currentRow();
    return row >= 0 ? row : 0;
}
