/*
 * Builds a prompt, a table and OK/Cancel buttons in one column and reports clicks that reach a new
 * row. The caller gives the table its size first, because cells, header labels and the current row
 * need it, then fills it and runs the dialog. Clicks go through onCellClicked, which shares
 * lastRow with setCurrentRow to tell a new row from the one already chosen.
 */
#include "app/widgets/stringlistdialog.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

void Ui_StringListDialog::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("StringListDialog");
    dialog->resize(320, 240);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    label = new QLabel(dialog);
    label->setObjectName("label");
    verticalLayout->addWidget(label);
    tableWidget = new QTableWidget(dialog);
    tableWidget->setObjectName("tableWidget");
    verticalLayout->addWidget(tableWidget);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);
    retranslateUi(dialog);
}

void Ui_StringListDialog::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("StringListDialog", "Dialog"));
    label->setText(QCoreApplication::translate("StringListDialog", "TextLabel"));
}

StringListDialog::StringListDialog(QWidget* parent) : QDialog(parent), ui(new Ui_StringListDialog) {
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QTableWidget* t = ui->tableWidget;
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(22);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setShowGrid(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Without focus the table gets no arrow keys, so the user moves the current row by mouse only.
    t->setFocusPolicy(Qt::NoFocus);
    connect(t, &QTableWidget::cellClicked, this, [this](int row, int) { onCellClicked(row); });
}

// Frees only the struct of pointers; the widgets are children of the dialog and go in the base
// destructor.
StringListDialog::~StringListDialog() { delete ui; }

void StringListDialog::setTableSize(int rows, int columns) {
    ui->tableWidget->setRowCount(rows);
    ui->tableWidget->setColumnCount(columns);
}

// The table owns the new item and deletes the one it replaces in that cell.
void StringListDialog::setItemText(int row, int column, const QString& text) {
    ui->tableWidget->setItem(row, column, new QTableWidgetItem(text));
}

void StringListDialog::setHeaderLabels(const QStringList& labels) {
    ui->tableWidget->setHorizontalHeaderLabels(labels);
}

void StringListDialog::setLabelText(const QString& text) { ui->label->setText(text); }

void StringListDialog::setCurrentRow(int row) {
    // After setCurrentRow(2) a click on row 2 emits nothing, while one on row 0 emits
    // newRowSelected(0).
    lastRow = row;
    ui->tableWidget->setCurrentCell(row, 0);
}

int StringListDialog::currentRow() const { return ui->tableWidget->currentRow(); }

QTableWidget* StringListDialog::table() const { return ui->tableWidget; }

void StringListDialog::onCellClicked(int row) {
    if (row == lastRow) return;
    // Stored before the signal, so that a slot calling setCurrentRow does not have its row
    // overwritten afterwards.
    lastRow = row;
    emit newRowSelected(row);
}
