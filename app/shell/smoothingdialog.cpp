/*
 * Builds the smoothing dialog and keeps its controls, its settings and the core's preview in step.
 * Ui_SmoothingDialog creates the widgets and connects the slots by name; showForCurrentPattern
 * then reads the settings from the core and fills the controls. After that a change in a box goes
 * through its slot into settings and on to smooth_pattern, together with a code for what happened.
 * accept commits, reject sends back the settings saved at the opening, and open_ lets only one of
 * them end an opening.
 */
#include "app/shell/smoothingdialog.hpp"

#include "app/shell/dialoghost.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

class Ui_SmoothingDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* methodLabel = nullptr;
    QComboBox* methodComboBox = nullptr;
    QLabel* pointsLabel = nullptr;
    QSlider* pointsSlider = nullptr;
    QSpinBox* pointsSpinBox = nullptr;
    QLabel* polynomialLabel = nullptr;
    QSlider* polynomialSlider = nullptr;
    QSpinBox* polynomialSpinBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* d) {
        if (d->objectName().isEmpty()) d->setObjectName("SmoothingDialog");
        d->resize(477, 159);
        verticalLayout = new QVBoxLayout(d);
        formLayout = new QFormLayout();
        methodLabel = new QLabel(d);
        methodComboBox = new QComboBox(d);
        methodComboBox->setObjectName("methodComboBox");
        methodComboBox->addItem(QString());
        methodComboBox->addItem(QString());
        formLayout->addRow(methodLabel, methodComboBox);
        pointsLabel = new QLabel(d);
        auto* pointsRow = new QHBoxLayout();
        pointsSlider = new QSlider(Qt::Horizontal, d);
        pointsSlider->setObjectName("pointsSlider");
        pointsSlider->setRange(2, 50);
        pointsSpinBox = new QSpinBox(d);
        pointsSpinBox->setObjectName("pointsSpinBox");
        pointsSpinBox->setRange(2, 50);
        pointsRow->addWidget(pointsSlider);
        pointsRow->addWidget(pointsSpinBox);
        formLayout->addRow(pointsLabel, pointsRow);
        polynomialLabel = new QLabel(d);
        polynomialLabel->setObjectName("polynomialLabel");
        auto* polynomialRow = new QHBoxLayout();
        polynomialSlider = new QSlider(Qt::Horizontal, d);
        polynomialSlider->setObjectName("polynomialSlider");
        polynomialSlider->setRange(1, 10);
        polynomialSpinBox = new QSpinBox(d);
        polynomialSpinBox->setObjectName("polynomialSpinBox");
        polynomialSpinBox->setRange(1, 10);
        polynomialRow->addWidget(polynomialSlider);
        polynomialRow->addWidget(polynomialSpinBox);
        formLayout->addRow(polynomialLabel, polynomialRow);
        verticalLayout->addLayout(formLayout);
        buttonBox = new QDialogButtonBox(d);
        buttonBox->setObjectName("buttonBox");
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        verticalLayout->addWidget(buttonBox);
        retranslateUi(d);
        // Comes last: it finds the child widgets by object name and connects them to the
        // on_<object>_<signal> slots, so the index and range changes made above run no slot.
        QMetaObject::connectSlotsByName(d);
    }

    void retranslateUi(QDialog* d) {
        auto tr = [](const char* s) { return QCoreApplication::translate("SmoothingDialog", s); };
        d->setWindowTitle(tr("Smoothing"));
        methodLabel->setText(tr("Method: "));
        methodComboBox->setItemText(0, tr("Savitzky-Golay"));
        methodComboBox->setItemText(1, tr("Adjacent-Averaging"));
        pointsLabel->setText(tr("Points of Window: "));
        polynomialLabel->setText(tr("Polynomial Order:"));
    }
};

SmoothingDialog::SmoothingDialog(QWidget* mainWindow_)
    : QDialog(mainWindow_), mainWindow(mainWindow_), ui(new Ui_SmoothingDialog) {
    ui->setupUi(this);  // connects the on_<object>_<signal> slots by name
    // Without keyboard tracking a number is reported when its entry is finished; otherwise typing
    // 25 would first recalculate the preview for 2.
    ui->pointsSpinBox->setKeyboardTracking(false);
    ui->polynomialSpinBox->setKeyboardTracking(false);
    connect(ui->pointsSlider, &QSlider::valueChanged, ui->pointsSpinBox, &QSpinBox::setValue);
    connect(ui->pointsSpinBox, &QSpinBox::valueChanged, ui->pointsSlider, &QSlider::setValue);
    connect(ui->polynomialSlider, &QSlider::valueChanged, ui->polynomialSpinBox, &QSpinBox::setValue);
    connect(ui->polynomialSpinBox, &QSpinBox::valueChanged, ui->polynomialSlider, &QSlider::setValue);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SmoothingDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &SmoothingDialog::reject);
    // Enter in a box must not click OK (which would replace the intensities
    // while the dialog stays open).
    makeNoButtonDefault(ui->buttonBox);
}

SmoothingDialog::~SmoothingDialog() = default;

namespace {

// The method box lists the methods in their order.
bool knownMethod(int method) {
    return method == VELMO_SMOOTHING_SAVITZKY_GOLAY || method == VELMO_SMOOTHING_ADJACENT_AVERAGING;
}

}  // namespace

int SmoothingDialog::pointsOfMethod(int method) const {
    return method == VELMO_SMOOTHING_SAVITZKY_GOLAY       ? settings.sg_points
           : method == VELMO_SMOOTHING_ADJACENT_AVERAGING ? settings.mean_points
                                                         : 10;
}

// Non-const methods get this overload, for reading too. Every method but Savitzky-Golay maps to
// mean_points, so the slot that writes through the reference checks knownMethod first.
int& SmoothingDialog::pointsOfMethod(int method) {
    return method == VELMO_SMOOTHING_SAVITZKY_GOLAY ? settings.sg_points : settings.mean_points;
}

void SmoothingDialog::showForCurrentPattern() {
    smooth_pattern(VELMO_SMOOTH_OPEN, &settings);
    savedSettings = settings;
    // Setting the index that the box already has emits no signal, so the slot is also called
    // directly below to set the minimum and the enabled state.
    ui->methodComboBox->setCurrentIndex(settings.method);
    // The box of the other method may still show its own points.
    on_methodComboBox_currentIndexChanged(ui->methodComboBox->currentIndex());
    // Has to follow the slot, which sets the minimum: under the Savitzky-Golay minimum of 2, an
    // averaging value of 1 would be shown as 2.
    ui->pointsSpinBox->setValue(pointsOfMethod(settings.method));
    ui->polynomialSpinBox->setValue(settings.order);
    open_ = true;
    if (DialogHost* host = dialogHost(mainWindow)) {
        host->saveActionStates();
        host->setEnabledActions(DialogHost::DialogOpenAction, true);
    }
}

void SmoothingDialog::on_methodComboBox_currentIndexChanged(int index) {
    const bool sg = index == VELMO_SMOOTHING_SAVITZKY_GOLAY;
    ui->polynomialLabel->setEnabled(sg);
    ui->polynomialSlider->setEnabled(sg);
    ui->polynomialSpinBox->setEnabled(sg);
    ui->pointsSlider->setMinimum(sg ? 2 : 1);
    ui->pointsSpinBox->setMinimum(sg ? 2 : 1);
    // The first test ends the call made at the opening, when the method is already stored; the
    // second turns away an index such as -1, which a box without a selection reports.
    if (index == settings.method || !knownMethod(index)) return;
    // Stored before the box is set: setValue runs on_pointsSpinBox_valueChanged, which must find
    // the new method's own count and return, instead of writing the value to the old method.
    settings.method = index;
    ui->pointsSpinBox->setValue(pointsOfMethod(index));
    // The order may be at most twice the points. With 2 points and order 5, 4 < 5: the method is
    // kept, but the preview waits until the points or the order fit.
    if (sg && 2 * settings.sg_points < settings.order) return;
    smooth_pattern(VELMO_SMOOTH_CHANGED, &settings);
}

void SmoothingDialog::on_pointsSpinBox_valueChanged(int arg1) {
    if (!knownMethod(settings.method)) return;
    if (arg1 == pointsOfMethod(settings.method)) return;
    pointsOfMethod(settings.method) = arg1;
    if (2 * arg1 >= settings.order) smooth_pattern(VELMO_SMOOTH_CHANGED, &settings);
}

void SmoothingDialog::on_polynomialSpinBox_valueChanged(int arg1) {
    if (arg1 == settings.order) return;
    settings.order = arg1;
    // The order is stored even when it is too high for the points: with 3 points order 6 is still
    // calculated (6 >= 6), while order 7 waits for more points or a lower order.
    if (2 * pointsOfMethod(settings.method) >= arg1) smooth_pattern(VELMO_SMOOTH_ORDER_CHANGED, &settings);
}

void SmoothingDialog::on_buttonBox_clicked(QAbstractButton*) {
    // OK's work is done in accept, when the dialog really closes; Cancel in reject.
}

void SmoothingDialog::accept() {
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    // Only a focused OK button closes the dialog; a call that comes from Enter in a box returns
    // here and leaves the preview open.
    if (!ok || !ok->hasFocus()) return;
    if (open_) {
        open_ = false;
        smooth_pattern(VELMO_SMOOTH_COMMIT, &settings);
        if (DialogHost* host = dialogHost(mainWindow)) host->restoreActionStates();
    }
    QDialog::accept();
}

void SmoothingDialog::reject() {
    if (open_) {
        open_ = false;
        settings = savedSettings;
        smooth_pattern(VELMO_SMOOTH_CANCEL, &settings);
        if (DialogHost* host = dialogHost(mainWindow)) host->restoreActionStates();
    }
    QDialog::reject();
}

void SmoothingDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A QDialogButtonBox makes its first accept button the default when it is shown without one,
    // so the constructor's call has to be repeated on each show.
    makeNoButtonDefault(ui->buttonBox);
}
