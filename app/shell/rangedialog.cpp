/*
 * Lets the user pick a 2θ interval with two spin boxes or two plot cursors and passes it to the
 * core, which cuts or restores the pattern. Both inputs meet in setMinimum and setMaximum: a
 * dragged cursor sets its box, and the box's valueChanged signal updates the stored limit.
 * showWithCursors must run first, since Apply, OK and Cancel reach the core only while open_ is
 * set. OK and Cancel each clear that flag, send their event, emit patternChanged and then take the
 * cursors away.
 */
#include "app/shell/rangedialog.hpp"

#include "app/shell/dialoghost.hpp"
#include "bridge/velmo_core.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The widgets belong to their Qt parents, so these pointers own nothing and are null until setupUi
// has run.
class Ui_RangeDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QDoubleSpinBox* minSpinBox = nullptr;
    QLabel* label_2 = nullptr;
    QDoubleSpinBox* maxSpinBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    static QDoubleSpinBox* box(QWidget* parent, const char* name) {
        auto* b = new QDoubleSpinBox(parent);
        b->setObjectName(name);
        b->setDecimals(3);
        // Only a starting range: showWithCursors narrows it to that of the pattern.
        b->setRange(0, 180);
        b->setSingleStep(0.01);
        b->setKeyboardTracking(true);
        return b;
    }

    void setupUi(QDialog* d) {
        if (d->objectName().isEmpty()) d->setObjectName("RangeDialog");
        d->resize(446, 125);
        verticalLayout = new QVBoxLayout(d);
        groupBox = new QGroupBox(d);
        groupBox->setObjectName("groupBox");
        horizontalLayout = new QHBoxLayout(groupBox);
        label = new QLabel(groupBox);
        label->setObjectName("label");
        label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        horizontalLayout->addWidget(label);
        minSpinBox = box(groupBox, "minSpinBox");
        horizontalLayout->addWidget(minSpinBox);
        label_2 = new QLabel(groupBox);
        label_2->setObjectName("label_2");
        label_2->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        horizontalLayout->addWidget(label_2);
        maxSpinBox = box(groupBox, "maxSpinBox");
        horizontalLayout->addWidget(maxSpinBox);
        verticalLayout->addWidget(groupBox);
        buttonBox = new QDialogButtonBox(d);
        // connectSlotsByName below finds on_buttonBox_clicked through this name; with another name
        // Apply would do nothing.
        buttonBox->setObjectName("buttonBox");
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
        verticalLayout->addWidget(buttonBox);
        retranslateUi(d);
        QMetaObject::connectSlotsByName(d);
    }

    void retranslateUi(QDialog* d) {
        auto tr = [](const char* s) { return QCoreApplication::translate("RangeDialog", s); };
        d->setWindowTitle(tr("Range"));
        groupBox->setTitle(tr("Set Range"));
        label->setText(tr("<html><head/><body><p>Min (°2θ):</p></body></html>"));
        label_2->setText(tr("<html><head/><body><p>Max (°2θ):</p></body></html>"));
    }
};

RangeDialog::RangeDialog(QWidget* mainWindow) : QDialog(mainWindow), ui(new Ui_RangeDialog) {
    ui->setupUi(this);  // connects on_buttonBox_clicked by name
    connect(ui->minSpinBox, &QDoubleSpinBox::valueChanged, this, &RangeDialog::setMinimum);
    connect(ui->maxSpinBox, &QDoubleSpinBox::valueChanged, this, &RangeDialog::setMaximum);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &RangeDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &RangeDialog::reject);
    // Enter in a box must not click OK or Apply.
    makeNoButtonDefault(ui->buttonBox);
}

// Defined here because unique_ptr needs the complete Ui_RangeDialog to delete it, and the header
// only declares that class.
RangeDialog::~RangeDialog() = default;

void RangeDialog::moveCursors(double left, double right) {
    if (plot) plot->setCursors(left, right);
}

void RangeDialog::showWithCursors(RangeCursors* plot_) {
    plot = plot_;
    if (plot) {
        leftConnection = connect(plot, &RangeCursors::leftCursorPositionChanged, this,
                                 &RangeDialog::lcursorPositionChanged);
        rightConnection = connect(plot, &RangeCursors::rightCursorPositionChanged, this,
                                  &RangeDialog::rcursorPositionChanged);
    }
    range_dialog_event(VELMO_RANGE_OPEN, &minimum, &maximum);
    // Filling the boxes emits valueChanged with values rounded to three decimals. While active is
    // false the setters ignore them, so a limit of 10.00049 from the core stays exact although its
    // box shows 10.000.
    active = false;
    // Both boxes get the full range again, since the setters of an earlier opening may have
    // narrowed them.
    ui->minSpinBox->setRange(minimum, maximum);
    ui->maxSpinBox->setRange(minimum, maximum);
    ui->minSpinBox->setValue(minimum);
    ui->maxSpinBox->setValue(maximum);
    changed = false;
    moveCursors(minimum, maximum);
    active = true;
    // Kept apart from the working limits, which Apply and the boxes change, so that Cancel can
    // name the range of the opening.
    savedMinimum = minimum;
    savedMaximum = maximum;
    open_ = true;
    if (DialogHost* host = dialogHost(parentWidget())) {
        host->saveMouseAction();
        host->setMouseAction(DialogHost::NoZoom);
    }
}

void RangeDialog::setMinimum(double value) {
    if (!active || qFuzzyCompare(value, minimum)) return;
    if (followBoxes) moveCursors(value, maximum);
    // Each limit bounds the other box, so the two cannot cross: with a minimum of 20 the other box
    // accepts nothing below 20.
    ui->maxSpinBox->setMinimum(value);
    minimum = value;
    changed = true;
}

void RangeDialog::setMaximum(double value) {
    if (!active || qFuzzyCompare(value, maximum)) return;
    if (followBoxes) moveCursors(minimum, value);
    ui->minSpinBox->setMaximum(value);
    maximum = value;
    changed = true;
}

void RangeDialog::lcursorPositionChanged(double pos) {
    // setValue calls setMinimum before it returns; with the flag down, that call stores the limit
    // without setting the cursors again during the drag.
    followBoxes = false;
    ui->minSpinBox->setValue(pos);
    followBoxes = true;
}

void RangeDialog::rcursorPositionChanged(double pos) {
    followBoxes = false;
    ui->maxSpinBox->setValue(pos);
    followBoxes = true;
}

void RangeDialog::on_buttonBox_clicked(QAbstractButton* button) {
    // OK's cut is made in accept, when the dialog really closes.
    if (ui->buttonBox->buttonRole(button) != QDialogButtonBox::ApplyRole || !open_) return;
    if (changed) {
        range_dialog_event(VELMO_RANGE_APPLY, &minimum, &maximum);
        changed = false;
        emit patternChanged();
    }
    // Also done when nothing was cut: a dragged cursor may stand at 20.12345 while its box holds
    // 20.123.
    moveCursors(minimum, maximum);
}

void RangeDialog::removeCursors() {
    if (plot) {
        plot->removeCursors();
        disconnect(leftConnection);
        disconnect(rightConnection);
        plot = nullptr;
    }
    // Runs without a plot too, because showWithCursors saves the mouse action in either case.
    if (DialogHost* host = dialogHost(parentWidget())) host->restoreSavedMouseAction();
}

void RangeDialog::accept() {
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    // An accept that arrives while OK lacks the focus leaves the dialog open and the pattern
    // untouched.
    if (!ok || !ok->hasFocus()) return;
    if (open_) {
        // Cleared before the signal goes out, so a slot that closes the dialog again cannot send a
        // second event to the core.
        open_ = false;
        active = false;
        range_dialog_event(VELMO_RANGE_OK, &minimum, &maximum);
        emit patternChanged();
        removeCursors();
    }
    QDialog::accept();
}

// Escape and closing the window also end here through QDialog. If the opening range was 10 to 80
// and Apply cut it to 20 to 60, the core is sent 10 and 80.
void RangeDialog::reject() {
    if (open_) {
        open_ = false;
        active = false;
        range_dialog_event(VELMO_RANGE_CANCEL, &savedMinimum, &savedMaximum);
        emit patternChanged();
        removeCursors();
    }
    QDialog::reject();
}

void RangeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated after the base handler because QDialogButtonBox may make OK the default button when
    // it is shown.
    makeNoButtonDefault(ui->buttonBox);
}
