/*
 * Lays out a form with six text fields for cell lengths and angles and two tolerance boxes.
 * setupUi creates the widgets and ends with retranslateUi, which sets the label texts and can be
 * run again. Both rely on the same label order: 0 to 2 lengths, 3 to 5 angles, 6 and 7 tolerances.
 */
#include "app/search_dialogs/cellsearchwidget.hpp"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit* lineEdit(QWidget* form, const char* name) {
    auto* e = new QLineEdit(form);
    e->setObjectName(name);
    return e;
}

QDoubleSpinBox* tolerance(QWidget* form, const char* name, double value) {
    auto* s = new QDoubleSpinBox(form);
    s->setObjectName(name);
    // Decimals and range come before the value, because a spin box rounds and clamps a value to
    // the settings in force when it is set.
    s->setDecimals(1);
    s->setSingleStep(0.1);
    s->setRange(0, 100);
    s->setValue(value);
    return s;
}

QString greek(const char* letter) {
    return QStringLiteral("<html><head/><body><p><span style=\" font-family:'Symbol'; font-size:large;\">%1: "
                          "</span></p></body></html>")
        .arg(QLatin1String(letter));
}

}  // namespace

void Ui_CellSearchWidget::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName("CellSearchWidget");
    form->resize(400, 100);
    // Constructed on the form, this layout becomes the form's own; the inner layouts start without
    // a parent and get one through addLayout.
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto* forms = new QHBoxLayout;
    auto* lengths = new QFormLayout;
    auto* angles = new QFormLayout;
    lineEditA = lineEdit(form, "lineEditA");
    lineEditB = lineEdit(form, "lineEditB");
    lineEditC = lineEdit(form, "lineEditC");
    lineEditAl = lineEdit(form, "lineEditAl");
    lineEditBe = lineEdit(form, "lineEditBe");
    lineEditGa = lineEdit(form, "lineEditGa");
    // The order must follow the label indexes, since the loops below pair labels_[i] with
    // edits[i].
    QLineEdit* edits[6] = {lineEditA, lineEditB, lineEditC, lineEditAl, lineEditBe, lineEditGa};
    for (int i = 0; i < 8; ++i) labels_[i] = new QLabel(form);
    for (int i = 0; i < 3; ++i) lengths->addRow(labels_[i], edits[i]);
    for (int i = 3; i < 6; ++i) angles->addRow(labels_[i], edits[i]);
    forms->addLayout(lengths);
    forms->addLayout(angles);
    verticalLayout->addLayout(forms);

    auto* tolerances = new QHBoxLayout;
    doubleSpinLenTol = tolerance(form, "doubleSpinLenTol", 1.5);
    doubleSpinAngTol = tolerance(form, "doubleSpinAngTol", 2.0);
    tolerances->addWidget(labels_[6]);
    tolerances->addWidget(doubleSpinLenTol);
    tolerances->addWidget(labels_[7]);
    tolerances->addWidget(doubleSpinAngTol);
    verticalLayout->addLayout(tolerances);
    // The labels have no text until this call, so it must come after they are created.
    retranslateUi(form);
}

void Ui_CellSearchWidget::retranslateUi(QWidget*) {
    // Context and source text together form the translation key, so even the trailing space in "b:
    // " counts. The Greek letters and their markup are not translated.
    const auto tr = [](const char* s) { return QCoreApplication::translate("CellSearchWidget", s); };
    labels_[0]->setText(tr("a:"));
    labels_[1]->setText(tr("b: "));
    labels_[2]->setText(tr("c: "));
    // The Symbol font shows a, b, g as alpha, beta, gamma.
    labels_[3]->setText(greek("a"));
    labels_[4]->setText(greek("b"));
    labels_[5]->setText(greek("g"));
    labels_[6]->setText(tr("Length tolerance:"));
    labels_[7]->setText(tr("Angle tolerance:"));
}

CellSearchWidget::CellSearchWidget(QWidget* parent) : QWidget(parent), ui(new Ui_CellSearchWidget) {
    ui->setupUi(this);
}

// Frees only the structure of pointers; the widgets are children of this form, and QWidget deletes
// them afterwards.
CellSearchWidget::~CellSearchWidget() { delete ui; }
