/*
 * Steers the core's peak search from a few spin boxes, with one record, settings, as the state
 * that widgets and core share. An edit goes from a box to its handler, which drops it when the
 * record already holds that value and otherwise stores it and calls runOperation. The core gets
 * the record by pointer, and the handler then shows the field that depends on the edit. That write
 * can emit a signal of its own, and the comparison with the record is what ends the loop.
 * showForCurrentPattern also takes the copy that reject goes back to.
 */
#include "app/shell/peaksearchdialog.hpp"

#include "app/shell/dialoghost.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

// Holds plain pointers to the dialog's widgets, usable only after setupUi. Qt's parent-child tree
// owns the widgets, so deleting this object frees none of them.
class Ui_PeakSearchDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox_3 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* appendLabel = nullptr;
    QCheckBox* appendCheckBox = nullptr;
    QLabel* minLabel = nullptr;
    QDoubleSpinBox* minSpinBox = nullptr;
    QLabel* maxLabel = nullptr;
    QDoubleSpinBox* maxSpinBox = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* intensityLabel = nullptr;
    QSlider* intensitySlider = nullptr;
    QDoubleSpinBox* intensitySpinBox = nullptr;
    QLabel* sensitivityLabel = nullptr;
    QSlider* sensitivitySlider = nullptr;
    QSpinBox* sensitivitySpinBox = nullptr;
    QLabel* numPeaksLabel = nullptr;
    QSpinBox* numPeaksSpinBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* d) {
        if (d->objectName().isEmpty()) d->setObjectName("PeakSearchDialog");
        d->resize(551, 296);
        verticalLayout = new QVBoxLayout(d);

        groupBox_3 = new QGroupBox(d);
        groupBox_3->setObjectName("groupBox_3");
        gridLayout = new QGridLayout(groupBox_3);
        appendLabel = new QLabel(groupBox_3);
        appendLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
        gridLayout->addWidget(appendLabel, 0, 0);
        appendCheckBox = new QCheckBox(groupBox_3);
        appendCheckBox->setObjectName("appendCheckBox");
        gridLayout->addWidget(appendCheckBox, 0, 1);
        minLabel = new QLabel(groupBox_3);
        minLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        gridLayout->addWidget(minLabel, 1, 0);
        minSpinBox = new QDoubleSpinBox(groupBox_3);
        minSpinBox->setObjectName("minSpinBox");
        gridLayout->addWidget(minSpinBox, 1, 1);
        maxLabel = new QLabel(groupBox_3);
        maxLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        gridLayout->addWidget(maxLabel, 1, 2);
        maxSpinBox = new QDoubleSpinBox(groupBox_3);
        maxSpinBox->setObjectName("maxSpinBox");
        gridLayout->addWidget(maxSpinBox, 1, 3);
        verticalLayout->addWidget(groupBox_3);

        groupBox_2 = new QGroupBox(d);
        groupBox_2->setObjectName("groupBox_2");
        formLayout = new QFormLayout(groupBox_2);
        intensityLabel = new QLabel(groupBox_2);
        auto* intensityRow = new QHBoxLayout();
        intensitySlider = new QSlider(Qt::Horizontal, groupBox_2);
        intensitySlider->setObjectName("intensitySlider");
        // The slider counts hundredths of a percent, so its 10000 steps span the spin box's 0 to
        // 100: position 250 stands for 2.50 %.
        intensitySlider->setRange(0, 10000);
        intensitySlider->setSingleStep(1);
        intensitySpinBox = new QDoubleSpinBox(groupBox_2);
        intensitySpinBox->setObjectName("intensitySpinBox");
        intensitySpinBox->setRange(0, 100);
        intensitySpinBox->setSingleStep(0.1);
        intensityRow->addWidget(intensitySlider, 3);
        intensityRow->addWidget(intensitySpinBox, 1);
        formLayout->addRow(intensityLabel, intensityRow);
        sensitivityLabel = new QLabel(groupBox_2);
        auto* sensitivityRow = new QHBoxLayout();
        sensitivitySlider = new QSlider(Qt::Horizontal, groupBox_2);
        sensitivitySlider->setObjectName("sensitivitySlider");
        sensitivitySlider->setRange(0, 100);
        sensitivitySpinBox = new QSpinBox(groupBox_2);
        sensitivitySpinBox->setObjectName("sensitivitySpinBox");
        sensitivitySpinBox->setRange(0, 100);
        sensitivityRow->addWidget(sensitivitySlider, 3);
        sensitivityRow->addWidget(sensitivitySpinBox, 1);
        formLayout->addRow(sensitivityLabel, sensitivityRow);
        numPeaksLabel = new QLabel(groupBox_2);
        auto* numPeaksRow = new QHBoxLayout();
        numPeaksSpinBox = new QSpinBox(groupBox_2);
        numPeaksSpinBox->setObjectName("numPeaksSpinBox");
        numPeaksRow->addWidget(numPeaksSpinBox);
        numPeaksRow->addStretch();
        formLayout->addRow(numPeaksLabel, numPeaksRow);
        verticalLayout->addWidget(groupBox_2);

        buttonBox = addOkCancelDefaultsBox(d, verticalLayout);

        QWidget::setTabOrder(appendCheckBox, minSpinBox);
        QWidget::setTabOrder(minSpinBox, maxSpinBox);
        QWidget::setTabOrder(maxSpinBox, intensitySlider);
        QWidget::setTabOrder(intensitySlider, intensitySpinBox);
        QWidget::setTabOrder(intensitySpinBox, sensitivitySlider);
        QWidget::setTabOrder(sensitivitySlider, sensitivitySpinBox);
        QWidget::setTabOrder(sensitivitySpinBox, numPeaksSpinBox);
        // Has to follow the creation of the widgets, because retranslateUi writes through the
        // label and group box pointers set above.
        retranslateUi(d);
    }

    void retranslateUi(QDialog* d) {
        auto tr = [](const char* s) { return QCoreApplication::translate("PeakSearchDialog", s); };
        d->setWindowTitle(tr("Peak Search Conditions"));
        groupBox_3->setTitle(tr("Interval"));
        appendLabel->setText(tr("Append new peaks:"));
        minLabel->setText(tr("<html><head/><body><p>Min (°2θ):</p></body></html>"));
        maxLabel->setText(tr("<html><head/><body><p>Max (°2θ):</p></body></html>"));
        groupBox_2->setTitle(tr("Settings"));
        intensityLabel->setText(tr("Intensity threshold (%):"));
        sensitivityLabel->setText(tr("Sensitivity:"));
        numPeaksLabel->setText(tr("Number of peaks:"));
    }
};

namespace {

// Sets a box without passing through any value cut to its old range; the
// caller runs the handler when the shown value changed.
template <class Box, class T>
bool moveStraight(Box* box, T minimum, T maximum, T value) {
    const T before = box->value();
    {
        const QSignalBlocker block(box);
        box->setRange(minimum, maximum);
        box->setValue(value);
    }
    // Reads the box again instead of comparing with the value passed in, since the box rounds to
    // its decimals and cuts to its range: 10.004 in a box of two decimals that already shows 10.00
    // counts as no change.
    return box->value() != before;
}

}  // namespace

// The connections are made after setupUi, so the ranges set there reach no handler and start no
// operation while settings is still blank.
PeakSearchDialog::PeakSearchDialog(QWidget* mainWindow_)
    : QDialog(mainWindow_), mainWindow(mainWindow_), ui(new Ui_PeakSearchDialog) {
    ui->setupUi(this);
    // Without keyboard tracking a box reports a typed value when it is committed, by Enter or by
    // leaving the box. Otherwise typing 45 would run an operation for 4 and another for 45.
    ui->intensitySpinBox->setKeyboardTracking(false);
    ui->minSpinBox->setKeyboardTracking(false);
    ui->maxSpinBox->setKeyboardTracking(false);
    ui->sensitivitySpinBox->setKeyboardTracking(false);
    ui->numPeaksSpinBox->setKeyboardTracking(false);

    connect(ui->intensitySlider, &QSlider::valueChanged, this,
            [this](int v) { ui->intensitySpinBox->setValue(v * 0.01); });
    connect(ui->intensitySpinBox, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { ui->intensitySlider->setValue(static_cast<int>(v * 100)); });
    connect(ui->intensitySpinBox, &QDoubleSpinBox::valueChanged, this,
            &PeakSearchDialog::onIntensitySpinBoxValueChanged);
    // Slider and box set each other without a loop, because setValue with the current value emits
    // nothing. The handler hangs on the box alone, so a move of either control reaches it once.
    connect(ui->sensitivitySlider, &QSlider::valueChanged, ui->sensitivitySpinBox, &QSpinBox::setValue);
    connect(ui->sensitivitySpinBox, &QSpinBox::valueChanged, ui->sensitivitySlider, &QSlider::setValue);
    connect(ui->sensitivitySpinBox, &QSpinBox::valueChanged, this,
            &PeakSearchDialog::onSensitivitySpinBoxValueChanged);
    // Uses clicked, which setChecked does not emit, so showSettings can tick the box without
    // writing to the record. The flag starts no operation of its own; it goes to the core with the
    // next one. The -1 has its lowest bit set, which is the bit showSettings tests.
    connect(ui->appendCheckBox, &QCheckBox::clicked, this, [this](bool checked) { settings.append = checked ? -1 : 0; });
    connect(ui->numPeaksSpinBox, &QSpinBox::valueChanged, this, &PeakSearchDialog::onNumPeaksSpinBoxValueChanged);
    connect(ui->minSpinBox, &QDoubleSpinBox::valueChanged, this, &PeakSearchDialog::onMinSpinBoxValueChanged);
    connect(ui->maxSpinBox, &QDoubleSpinBox::valueChanged, this, &PeakSearchDialog::onMaxSpinBoxValueChanged);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &PeakSearchDialog::onButtonBoxClicked);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &PeakSearchDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &PeakSearchDialog::reject);
}

// Defined here, where Ui_PeakSearchDialog is complete: the unique_ptr cannot delete a type that is
// only forward declared, as it is in the header.
PeakSearchDialog::~PeakSearchDialog() = default;

// Callers store the edited field in settings before the call and must read dependent fields from
// it afterwards, as the core may have rewritten them.
void PeakSearchDialog::runOperation(int32_t event) {
    peak_search_dialog_event(event, &settings);
    emit peakListChanged();
}

// The record passed in is often settings itself, which the handlers called below may change. The
// interval ends are therefore copied first, while later fields are read as the handlers left them.
void PeakSearchDialog::showSettings(const PeakSearchDialogRecord& record) {
    const double lo = record.first_twotheta, hi = record.last_twotheta;
    // Both boxes move before either handler runs, because the minimum's handler compares with the
    // maximum box. Going from a pattern of 5 to 40° to one of 50 to 90°, a minimum of 50 would
    // otherwise meet the old maximum of 40 and be put back.
    const bool minMoved = moveStraight(ui->minSpinBox, lo, hi, lo);
    const bool maxMoved = moveStraight(ui->maxSpinBox, lo, hi, hi);
    if (minMoved) onMinSpinBoxValueChanged(ui->minSpinBox->value());
    if (maxMoved) onMaxSpinBoxValueChanged(ui->maxSpinBox->value());
    // The count shown is cut to max_peaks: 30 peaks with a maximum of 20 show as 20, and if the
    // box moved, the handler passes 20 on to the core. A negative maximum gives the range 0 to 0,
    // so the box shows 0.
    const int wanted = std::min(record.number_of_peaks, record.max_peaks);
    if (moveStraight(ui->numPeaksSpinBox, 0, std::max(record.max_peaks, 0), wanted)) onNumPeaksSpinBoxValueChanged();
    ui->intensitySpinBox->setValue(record.intensity_percent);
    ui->sensitivitySpinBox->setValue(record.sensitivity);
    ui->appendCheckBox->setChecked((record.append & 1) != 0);
}

void PeakSearchDialog::showForCurrentPattern() {
    runOperation(VELMO_PEAKSEARCH_OPEN);
    showSettings(settings);
    // Copied after showSettings, whose handlers may have changed the record, so that Cancel
    // returns to the conditions the user first saw.
    savedSettings = settings;
    makeNoButtonDefault(ui->buttonBox);
    open_ = true;
    if (DialogHost* host = dialogHost(mainWindow)) {
        host->applyPendingMouseAction();
        // The states are saved before setEnabledActions changes them; accept and reject restore
        // them once, guarded by open_.
        host->saveActionStates();
        host->setEnabledActions(DialogHost::DialogOpenAction, true);
    }
}

void PeakSearchDialog::onMinSpinBoxValueChanged(double v) {
    // The negated test also returns when the difference is not a number.
    if (!(std::fabs(v - settings.min_twotheta) > 0.01)) return;
    if (v > ui->maxSpinBox->value()) {
        // Putting the old value back calls this handler again. With a stored minimum of 10 and a
        // maximum of 40, an entry of 50 is reset to 10, and the nested call finds no difference
        // and returns at the first test.
        ui->minSpinBox->setValue(settings.min_twotheta);
        return;
    }
    settings.min_twotheta = v;
    runOperation(VELMO_PEAKSEARCH_INTERVAL_CHANGED);
    // The count's handler finds this same number in the record and returns, so showing the result
    // does not start a count operation.
    ui->numPeaksSpinBox->setValue(settings.number_of_peaks);
}

void PeakSearchDialog::onMaxSpinBoxValueChanged(double v) {
    if (!(std::fabs(v - settings.max_twotheta) > 0.01)) return;
    if (ui->minSpinBox->value() > ui->maxSpinBox->value()) {
        ui->maxSpinBox->setValue(settings.max_twotheta);
        return;
    }
    settings.max_twotheta = v;
    runOperation(VELMO_PEAKSEARCH_INTERVAL_CHANGED);
    ui->numPeaksSpinBox->setValue(settings.number_of_peaks);
}

void PeakSearchDialog::onIntensitySpinBoxValueChanged(double v) {
    // The box keeps two decimals, so a stored 1.504 comes back as 1.50. That is 0.004 off, under
    // the limit, and the rounding is not taken for an edit.
    if (!(std::fabs(v - settings.intensity_percent) >= 0.01)) return;
    settings.intensity_percent = v;
    runOperation(VELMO_PEAKSEARCH_THRESHOLD_CHANGED);
    ui->numPeaksSpinBox->setValue(settings.number_of_peaks);
}

void PeakSearchDialog::onSensitivitySpinBoxValueChanged(int v) {
    if (v == settings.sensitivity) return;
    settings.sensitivity = v;
    runOperation(VELMO_PEAKSEARCH_SENSITIVITY_CHANGED);
    ui->numPeaksSpinBox->setValue(settings.number_of_peaks);
}

// Works in the opposite direction to the other handlers: the count is given, and the threshold
// read back from the record is shown.
void PeakSearchDialog::onNumPeaksSpinBoxValueChanged() {
    const int n = ui->numPeaksSpinBox->value();
    if (n == settings.number_of_peaks) return;
    settings.number_of_peaks = n;
    runOperation(VELMO_PEAKSEARCH_COUNT_CHANGED);
    ui->intensitySpinBox->setValue(settings.intensity_percent);
}

void PeakSearchDialog::onButtonBoxClicked(QAbstractButton* button) {
    // OK's work is done in accept, when the dialog really closes.
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::ResetRole) {
        runOperation(VELMO_PEAKSEARCH_DEFAULTS);
        // Sets the interval boxes to the ends of the pattern again, along with the other
        // conditions.
        showSettings(settings);
    }
}

void PeakSearchDialog::accept() {
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    // A call that arrives while the focus is elsewhere, in a spin box for instance, leaves the
    // dialog open and open_ set.
    if (!ok || !ok->hasFocus()) return;
    if (open_) {
        open_ = false;
        if (DialogHost* host = dialogHost(mainWindow)) host->restoreActionStates();
    }
    QDialog::accept();
}

void PeakSearchDialog::reject() {
    // Escape and closing the window also end up here. The flag keeps a second call from cancelling
    // again.
    if (open_) {
        open_ = false;
        // The record is restored first so that the handlers run by showSettings compare with the
        // saved values. They may still change it, as the interval boxes go to the pattern's ends,
        // so it is restored once more before the core receives it.
        settings = savedSettings;
        showSettings(settings);
        settings = savedSettings;
        runOperation(VELMO_PEAKSEARCH_CANCEL);
        if (DialogHost* host = dialogHost(mainWindow)) host->restoreActionStates();
    }
    QDialog::reject();
}

void PeakSearchDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated at each showing, because QDialog picks a default among its auto-default buttons
    // when it becomes visible.
    makeNoButtonDefault(ui->buttonBox);
}
