/*
 * Lets the user choose a background function and its settings, and passes each change to the core
 * at once through background_dialog_apply. The dialog works on one current record, settings, and
 * keeps a record per type in typeSettings, so switching types brings back earlier values. Signals
 * from the controls update the record, the core may change it, and showSettings writes it back to
 * the controls. showForCurrentPattern must run before the dialog is used for a pattern: it loads
 * the core's record and keeps a copy, which reject applies again, while accept only closes.
 */
#include "app/shell/backgrounddialog.hpp"

#include "app/shell/dialoghost.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------- forms

class Ui_BackgroundCoefWidget {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QCheckBox* checkBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSlider* coefSlider = nullptr;
    QSpinBox* coefSpinBox = nullptr;

    void setupUi(QWidget* w) {
        if (w->objectName().isEmpty()) w->setObjectName("BackgroundCoefWidget");
        w->resize(436, 125);
        verticalLayout_2 = new QVBoxLayout(w);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        groupBox = new QGroupBox(w);
        groupBox->setObjectName("groupBox");
        verticalLayout_3 = new QVBoxLayout(groupBox);
        verticalLayout_3->setObjectName("verticalLayout_3");
        checkBox = new QCheckBox(groupBox);
        checkBox->setObjectName("checkBox");
        verticalLayout_3->addWidget(checkBox);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        coefSlider = new QSlider(Qt::Horizontal, groupBox);
        coefSlider->setObjectName("coefSlider");
        // The slider and the spin box share the minimum 1; with different limits, the link between
        // them would push one to the other's bound.
        coefSlider->setMinimum(1);
        coefSlider->setPageStep(2);
        horizontalLayout->addWidget(coefSlider);
        coefSpinBox = new QSpinBox(groupBox);
        coefSpinBox->setObjectName("coefSpinBox");
        coefSpinBox->setMinimum(1);
        // A typed number is reported when editing ends, so typing 12 does not first start a
        // computation for 1.
        coefSpinBox->setKeyboardTracking(false);
        horizontalLayout->addWidget(coefSpinBox);
        verticalLayout_3->addLayout(horizontalLayout);
        verticalLayout_2->addWidget(groupBox);
        retranslateUi(w);
    }
    void retranslateUi(QWidget*) {
        groupBox->setTitle(QCoreApplication::translate("BackgroundCoefWidget", "Set number of coefficients"));
        checkBox->setText(QCoreApplication::translate("BackgroundCoefWidget", "Automatic"));
    }
};

class Ui_BackgroundDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* typeLabel = nullptr;
    QComboBox* typeComboBox = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* pageChebyshev = nullptr;
    BackgroundCoefWidget* chebyshevWidget = nullptr;
    QWidget* pagePolynomial = nullptr;
    BackgroundCoefWidget* polynomialWidget = nullptr;
    QWidget* pageFourier = nullptr;
    BackgroundCoefWidget* fourierWidget = nullptr;
    QWidget* pageCubicSpline = nullptr;
    QWidget* pageBezierSpline = nullptr;
    QWidget* pageFilter = nullptr;
    QGroupBox* filterGroupBox = nullptr;
    QLabel* iterationsLabel = nullptr;
    QSpinBox* iterationsSpinBox = nullptr;
    QLabel* minLabel = nullptr;
    QDoubleSpinBox* minSpinBox = nullptr;
    QLabel* windowLabel = nullptr;
    QSpinBox* windowSizeSpinBox = nullptr;
    QLabel* maxLabel = nullptr;
    QDoubleSpinBox* maxSpinBox = nullptr;
    QPushButton* applyFilterButton = nullptr;
    QPushButton* resetFilterButton = nullptr;
    QWidget* pageNone = nullptr;
    QLabel* noneLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // Makes a page with one coefficient widget at its top, appends it to the stack and returns it;
    // the widget itself comes back through the pointer argument. The order of the calls decides
    // the page index.
    static QWidget* coefPage(QStackedWidget* stack, const char* name, BackgroundCoefWidget** widget,
                             const char* widgetName) {
        auto* page = new QWidget(stack);
        page->setObjectName(name);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        *widget = new BackgroundCoefWidget(page);
        (*widget)->setObjectName(widgetName);
        l->addWidget(*widget);
        l->addStretch();
        stack->addWidget(page);
        return page;
    }

    void setupUi(QDialog* d) {
        if (d->objectName().isEmpty()) d->setObjectName("BackgroundDialog");
        d->resize(462, 251);
        verticalLayout = new QVBoxLayout(d);
        formLayout = new QFormLayout();
        typeLabel = new QLabel(d);
        typeComboBox = new QComboBox(d);
        typeComboBox->setObjectName("typeComboBox");
        // The empty entries must exist before retranslateUi runs, because setItemText only changes
        // entries that are already there.
        for (int i = 0; i < 7; ++i) typeComboBox->addItem(QString());
        formLayout->addRow(typeLabel, typeComboBox);
        verticalLayout->addLayout(formLayout);

        stackedWidget = new QStackedWidget(d);
        stackedWidget->setObjectName("stackedWidget");
        pageChebyshev = coefPage(stackedWidget, "pageChebyshev", &chebyshevWidget, "chebyshevWidget");
        pagePolynomial = coefPage(stackedWidget, "pagePolynomial", &polynomialWidget, "polynomialWidget");
        pageFourier = coefPage(stackedWidget, "pageFourier", &fourierWidget, "fourierWidget");
        // These two pages have no controls but hold positions 3 and 4, so that the filter page is
        // 5 and the last page 6, the same as in the type box.
        pageCubicSpline = new QWidget(stackedWidget);
        pageCubicSpline->setObjectName("pageCubicSpline");
        stackedWidget->addWidget(pageCubicSpline);
        pageBezierSpline = new QWidget(stackedWidget);
        pageBezierSpline->setObjectName("pageBezierSpline");
        stackedWidget->addWidget(pageBezierSpline);

        pageFilter = new QWidget(stackedWidget);
        pageFilter->setObjectName("pageFilter");
        auto* filterLayout = new QVBoxLayout(pageFilter);
        filterLayout->setContentsMargins(0, 0, 0, 0);
        filterGroupBox = new QGroupBox(pageFilter);
        auto* groupLayout = new QVBoxLayout(filterGroupBox);
        auto* columns = new QHBoxLayout();
        auto* left = new QFormLayout();
        auto* right = new QFormLayout();
        iterationsLabel = new QLabel(filterGroupBox);
        iterationsSpinBox = new QSpinBox(filterGroupBox);
        iterationsSpinBox->setObjectName("iterationsSpinBox");
        iterationsSpinBox->setRange(1, 1000);
        minLabel = new QLabel(filterGroupBox);
        minSpinBox = new QDoubleSpinBox(filterGroupBox);
        minSpinBox->setObjectName("minSpinBox");
        windowLabel = new QLabel(filterGroupBox);
        windowSizeSpinBox = new QSpinBox(filterGroupBox);
        windowSizeSpinBox->setObjectName("windowSizeSpinBox");
        windowSizeSpinBox->setRange(1, 1000);
        maxLabel = new QLabel(filterGroupBox);
        maxSpinBox = new QDoubleSpinBox(filterGroupBox);
        maxSpinBox->setObjectName("maxSpinBox");
        left->addRow(iterationsLabel, iterationsSpinBox);
        left->addRow(minLabel, minSpinBox);
        right->addRow(windowLabel, windowSizeSpinBox);
        right->addRow(maxLabel, maxSpinBox);
        columns->addLayout(left);
        columns->addLayout(right);
        groupLayout->addLayout(columns);
        auto* buttons = new QHBoxLayout();
        // Equal springs on both sides keep the two buttons in the middle.
        buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        applyFilterButton = new QPushButton(filterGroupBox);
        applyFilterButton->setObjectName("applyFilterButton");
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a spin box
        // could then press this one.
        applyFilterButton->setAutoDefault(false);
        buttons->addWidget(applyFilterButton);
        resetFilterButton = new QPushButton(filterGroupBox);
        resetFilterButton->setObjectName("resetFilterButton");
        resetFilterButton->setAutoDefault(false);
        buttons->addWidget(resetFilterButton);
        buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        groupLayout->addLayout(buttons);
        filterLayout->addWidget(filterGroupBox);
        stackedWidget->addWidget(pageFilter);

        pageNone = new QWidget(stackedWidget);
        pageNone->setObjectName("pageNone");
        auto* noneLayout = new QVBoxLayout(pageNone);
        noneLabel = new QLabel(pageNone);
        noneLayout->addWidget(noneLabel);
        stackedWidget->addWidget(pageNone);
        verticalLayout->addWidget(stackedWidget);

        buttonBox = addOkCancelDefaultsBox(d, verticalLayout);

        // Makes Tab go across the two columns row by row; by order of creation it would go from
        // the iterations to the minimum before the window size.
        QWidget::setTabOrder(typeComboBox, iterationsSpinBox);
        QWidget::setTabOrder(iterationsSpinBox, windowSizeSpinBox);
        QWidget::setTabOrder(windowSizeSpinBox, minSpinBox);
        QWidget::setTabOrder(minSpinBox, maxSpinBox);
        QWidget::setTabOrder(maxSpinBox, applyFilterButton);
        QWidget::setTabOrder(applyFilterButton, resetFilterButton);
        retranslateUi(d);
        // Runs before the dialog's constructor connects any signal, so this choice does not reach
        // the core.
        typeComboBox->setCurrentIndex(0);
        stackedWidget->setCurrentIndex(0);
    }

    void retranslateUi(QDialog* d) {
        auto tr = [](const char* s) { return QCoreApplication::translate("BackgroundDialog", s); };
        d->setWindowTitle(tr("Background"));
        typeLabel->setText(tr("Function Type:"));
        // The order must match the type constants, since the box index is used as the type. The
        // strings are also the translation keys, so even a trailing space belongs to the key.
        const char* types[] = {"Chebyshev", "Polynomial", "Cosine Fourier Series ", "Cubic Spline",
                               "Bezier Spline", "Filter", "None"};
        for (int i = 0; i < 7; ++i) typeComboBox->setItemText(i, tr(types[i]));
        filterGroupBox->setTitle(tr("Settings"));
        iterationsLabel->setText(tr("No. of iterations: "));
        windowLabel->setText(tr("Window size:"));
        minLabel->setText(tr("<html><head/><body><p>Min (°2θ):</p></body></html>"));
        maxLabel->setText(tr("<html><head/><body><p>Max (°2θ):</p></body></html>"));
        applyFilterButton->setText(tr("Apply"));
        resetFilterButton->setText(tr("Reset"));
        noneLabel->setText(tr("None"));
    }
};

// --------------------------------------------------- BackgroundCoefWidget

BackgroundCoefWidget::BackgroundCoefWidget(QWidget* parent) : QWidget(parent), ui(new Ui_BackgroundCoefWidget) {
    ui->setupUi(this);
    // The two controls drive each other, and the loop ends because setValue with an unchanged
    // value sends no signal. Moving the slider from 4 to 7 sets the box to 7; the box sets the
    // slider to 7 again, which is silent, and then reports the new number.
    connect(ui->coefSlider, &QSlider::valueChanged, ui->coefSpinBox, &QSpinBox::setValue);
    connect(ui->coefSpinBox, &QSpinBox::valueChanged, ui->coefSlider, &QSlider::setValue);
    connect(ui->checkBox, &QCheckBox::clicked, this, &BackgroundCoefWidget::onCheckBoxClicked);
    connect(ui->coefSpinBox, &QSpinBox::valueChanged, this, &BackgroundCoefWidget::onCoefSpinBoxValueChanged);
}

BackgroundCoefWidget::~BackgroundCoefWidget() = default;

// Reached only through a click by the user. The state is stored before the signal goes out,
// because the dialog's handler reads it back from this widget.
void BackgroundCoefWidget::onCheckBoxClicked(bool checked) {
    ui->coefSlider->setEnabled(!checked);
    ui->coefSpinBox->setEnabled(!checked);
    automatic_ = checked;
    emit autoCoefChanged();
}

// Runs for changes made by the program as well as by the user, so ncoefChanged can be an echo of
// setNcoef; applyNcoefChanged sorts those out.
void BackgroundCoefWidget::onCoefSpinBoxValueChanged(int arg1) {
    ncoef_ = arg1;
    emit ncoefChanged();
}

void BackgroundCoefWidget::setAutoCoef(bool on) {
    automatic_ = on;
    ui->checkBox->setChecked(on);  // toggled, not clicked: no signal of ours
    ui->coefSlider->setEnabled(!on);
    ui->coefSpinBox->setEnabled(!on);
}

void BackgroundCoefWidget::setMaximumCoefficients(int n) {
    ui->coefSlider->setMaximum(n);
    ui->coefSpinBox->setMaximum(n);
}

// Stores the number first, because an unchanged box sends no signal to store it. The box may then
// correct it: 40 with a maximum of 36 shows 36, and if that changes the box, ncoef_ becomes 36 and
// ncoefChanged is sent.
void BackgroundCoefWidget::setNcoef(int n) {
    ncoef_ = n;
    ui->coefSpinBox->setValue(n);
}

// ------------------------------------------------------- BackgroundDialog

namespace {

// The types in the order of the type box and of the settings pages.
bool knownType(int type) { return type >= VELMO_BACKGROUND_TYPE_CHEBYSHEV && type <= VELMO_BACKGROUND_TYPE_NONE; }

// The empty braces set the fields not named here to zero, so counts and ranges are 0 until a
// caller or the core fills them.
BackgroundDialogRecord makeRecord(int type, bool automatic) {
    BackgroundDialogRecord r{};
    r.type = type;
    r.automatic = automatic ? 1 : 0;
    return r;
}

// Runs a slow core step with the wait cursor shown.
template <class F>
void withWaitCursor(F&& f) {
    // Override cursors are stacked, so the restore below removes just this one and leaves a cursor
    // set by an outer caller in place.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    f();
    QApplication::restoreOverrideCursor();
}

}  // namespace

// Sets limits and default records before connecting the signals: the type handler reads
// typeSettings, and lowering a maximum could otherwise send a coefficient change to the core.
BackgroundDialog::BackgroundDialog(QWidget* parent) : QDialog(parent), ui(new Ui_BackgroundDialog) {
    ui->setupUi(this);
    ui->chebyshevWidget->setMaximumCoefficients(36);
    ui->polynomialWidget->setMaximumCoefficients(12);
    ui->fourierWidget->setMaximumCoefficients(12);
    // Keyboard tracking off on every box that starts a computation.
    ui->iterationsSpinBox->setKeyboardTracking(false);
    ui->windowSizeSpinBox->setKeyboardTracking(false);
    ui->minSpinBox->setKeyboardTracking(false);
    ui->maxSpinBox->setKeyboardTracking(false);
    // Enter in a box must not click OK: no default button.
    makeNoButtonDefault(ui->buttonBox);

    for (int t : {VELMO_BACKGROUND_TYPE_CHEBYSHEV, VELMO_BACKGROUND_TYPE_POLYNOMIAL, VELMO_BACKGROUND_TYPE_COSINE})
        typeSettings[t] = makeRecord(t, true);
    for (int t : {VELMO_BACKGROUND_TYPE_SPLINE, VELMO_BACKGROUND_TYPE_BEZIER, VELMO_BACKGROUND_TYPE_NONE})
        typeSettings[t] = makeRecord(t, false);
    // The filter's range is left at zero here because it depends on the pattern;
    // showForCurrentPattern fills it in.
    typeSettings[VELMO_BACKGROUND_TYPE_FILTER] = makeRecord(VELMO_BACKGROUND_TYPE_FILTER, false);
    typeSettings[VELMO_BACKGROUND_TYPE_FILTER].coefficients = 6;
    typeSettings[VELMO_BACKGROUND_TYPE_FILTER].iterations = 5;
    typeSettings[VELMO_BACKGROUND_TYPE_FILTER].half_window = 50;
    // Matches the first entry of the type box, which setupUi has left selected.
    settings = typeSettings[VELMO_BACKGROUND_TYPE_CHEBYSHEV];
    savedSettings = settings;

    connect(ui->typeComboBox, &QComboBox::currentIndexChanged, this,
            &BackgroundDialog::onTypeComboBoxCurrentIndexChanged);
    for (BackgroundCoefWidget* w : {ui->chebyshevWidget, ui->polynomialWidget, ui->fourierWidget}) {
        connect(w, &BackgroundCoefWidget::autoCoefChanged, this, &BackgroundDialog::applyAutoChanged);
        connect(w, &BackgroundCoefWidget::ncoefChanged, this, &BackgroundDialog::applyNcoefChanged);
    }
    connect(ui->applyFilterButton, &QPushButton::clicked, this, &BackgroundDialog::onApplyFilterButtonClicked);
    connect(ui->resetFilterButton, &QPushButton::clicked, this, &BackgroundDialog::onResetFilterButtonClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &BackgroundDialog::onButtonBoxClicked);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &BackgroundDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &BackgroundDialog::reject);
}

BackgroundDialog::~BackgroundDialog() = default;

// Returns null for types without a coefficient count, and callers use that as the test for whether
// a type has one.
BackgroundCoefWidget* BackgroundDialog::coefWidget(int type) const {
    switch (type) {
    case VELMO_BACKGROUND_TYPE_CHEBYSHEV: return ui->chebyshevWidget;
    case VELMO_BACKGROUND_TYPE_POLYNOMIAL: return ui->polynomialWidget;
    case VELMO_BACKGROUND_TYPE_COSINE: return ui->fourierWidget;
    default: return nullptr;
    }
}

// The dialog's settings must already equal the record when this is called. setNcoef can send
// ncoefChanged, and applyNcoefChanged ignores it only if it finds the same number in settings or
// automatic switched on. Types with neither coefficients nor filter values change no control.
void BackgroundDialog::showSettings(const BackgroundDialogRecord& record) {
    if (BackgroundCoefWidget* w = coefWidget(record.type)) {
        w->setAutoCoef(record.automatic != 0);
        w->setNcoef(record.coefficients);
    } else if (record.type == VELMO_BACKGROUND_TYPE_FILTER) {
        ui->iterationsSpinBox->setValue(record.iterations);
        ui->windowSizeSpinBox->setValue(record.half_window);
        ui->minSpinBox->setValue(record.range_min);
        ui->maxSpinBox->setValue(record.range_max);
    }
}

// Changing the box runs the type handler, which shows the record and calls the core. If the type
// is already selected the box sends no signal, so the record is shown directly. The old index is
// read first because callers pass settings itself, which the handler overwrites.
void BackgroundDialog::selectRecordType(const BackgroundDialogRecord& record) {
    const int before = ui->typeComboBox->currentIndex();
    ui->typeComboBox->setCurrentIndex(record.type);
    if (before == record.type) showSettings(record);
}

// Prepares the dialog for a pattern without showing the window. The range that the core returns
// with the open request becomes the limits of both range boxes.
void BackgroundDialog::showForCurrentPattern() {
    background_dialog_apply(&settings, VELMO_BACKGROUND_OPEN);
    ui->minSpinBox->setRange(settings.range_min, settings.range_max);
    ui->maxSpinBox->setRange(settings.range_min, settings.range_max);
    // The type change of selectRecordType stores the record under its own
    // type and takes the stored one back; the core's record must win.
    typeSettings[settings.type] = settings;
    selectRecordType(settings);
    // Copied after the selection, since a type change calls the core again and may alter the
    // record; this copy is what reject goes back to.
    savedSettings = settings;
    // Gives the filter record the pattern's range, so that choosing the filter later does not
    // start from the values of another pattern.
    typeSettings[VELMO_BACKGROUND_TYPE_FILTER].range_min = settings.range_min;
    typeSettings[VELMO_BACKGROUND_TYPE_FILTER].range_max = settings.range_max;
    currentPage = settings.type;
    open_ = true;
    if (DialogHost* host = dialogHost(parentWidget())) {
        // The states are saved before they are changed, so that restoreActionStates in accept or
        // reject can bring them back.
        host->saveActionStates();
        host->setEnabledActions(DialogHost::DialogOpenAction, true);
    }
}

void BackgroundDialog::onTypeComboBoxCurrentIndexChanged(int index) {
    // Also catches -1, which the box reports when nothing is selected.
    if (!knownType(index)) return;
    // Only the coefficient types and the filter switch the page. For the others the last page
    // stays in view with its coefficient widget disabled: going from Chebyshev to Cubic Spline
    // greys out the Chebyshev controls, and choosing Chebyshev again enables them.
    if (index <= VELMO_BACKGROUND_TYPE_COSINE || index == VELMO_BACKGROUND_TYPE_FILTER) {
        if (BackgroundCoefWidget* w = coefWidget(index)) w->setEnabled(true);
        ui->stackedWidget->setCurrentIndex(index);
        currentPage = index;
    } else if (BackgroundCoefWidget* w = coefWidget(currentPage)) {
        w->setEnabled(false);
    }
    // The old record is put away under its own type before the new one replaces it, or its edits
    // would be lost. The controls are filled last, because the core may have changed the record.
    if (knownType(settings.type)) typeSettings[settings.type] = settings;
    settings = typeSettings[index];
    background_dialog_apply(&settings, VELMO_BACKGROUND_CHANGED);
    showSettings(settings);
}

// Switching automatic on asks the core and shows the number it leaves in the record. Switching it
// off calls nothing: the current number stays as the starting point until the user changes it.
void BackgroundDialog::applyAutoChanged() {
    auto* w = qobject_cast<BackgroundCoefWidget*>(sender());
    if (!w) return;
    settings.automatic = w->autoCoef() ? 1 : 0;
    if (w->autoCoef()) {
        background_dialog_apply(&settings, VELMO_BACKGROUND_CHANGED);
        w->setNcoef(settings.coefficients);  // ignored by applyNcoefChanged: automatic is on
    }
}

// Ignores the echoes of setNcoef. If a manual record with 8 coefficients is shown while the box
// holds 5, the box reports 8, which equals settings.coefficients, and the core is not called
// again.
void BackgroundDialog::applyNcoefChanged() {
    auto* w = qobject_cast<BackgroundCoefWidget*>(sender());
    if (!w || settings.automatic != 0) return;
    if (w->ncoef() == settings.coefficients) return;
    settings.coefficients = w->ncoef();
    background_dialog_apply(&settings, VELMO_BACKGROUND_CHANGED);
}

void BackgroundDialog::onApplyFilterButtonClicked() {
    settings.iterations = ui->iterationsSpinBox->value();
    settings.half_window = ui->windowSizeSpinBox->value();
    // The maximum must be above the minimum; equal values are refused too. With 10 to 90 stored,
    // an entry of 60 to 20 puts the boxes back to 10 and 90, and the filter still runs with the
    // new iterations and window size.
    if (ui->maxSpinBox->value() > ui->minSpinBox->value()) {
        settings.range_min = ui->minSpinBox->value();
        settings.range_max = ui->maxSpinBox->value();
    } else {
        ui->minSpinBox->setValue(settings.range_min);
        ui->maxSpinBox->setValue(settings.range_max);
    }
    withWaitCursor([&] { background_dialog_apply(&settings, VELMO_BACKGROUND_FILTER_RANGE); });
}

// Reads nothing from the boxes: the record goes out as last stored, marked as a plain change where
// Apply marks a filter range.
void BackgroundDialog::onResetFilterButtonClicked() {
    withWaitCursor([&] { background_dialog_apply(&settings, VELMO_BACKGROUND_CHANGED); });
}

void BackgroundDialog::onButtonBoxClicked(QAbstractButton* button) {
    // OK's work is done in accept, when the dialog really closes.
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::ResetRole) {
        // Replaces only the current record. savedSettings is left alone, so Cancel still returns
        // to the state from before the defaults.
        settings = makeRecord(VELMO_BACKGROUND_TYPE_CHEBYSHEV, true);
        background_dialog_apply(&settings, VELMO_BACKGROUND_CHANGED);
        selectRecordType(settings);
    }
}

void BackgroundDialog::accept() {
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    // An accept that arrives while OK lacks the focus, such as from Enter in a spin box, leaves
    // the dialog open.
    if (!ok || !ok->hasFocus()) return;
    // No call to the core is needed here, as changes were passed on when they were made. Clearing
    // open_ makes the restore run once per opening.
    if (open_) {
        open_ = false;
        if (DialogHost* host = dialogHost(parentWidget())) host->restoreActionStates();
    }
    QDialog::accept();
}

// Escape and closing the window also end up here, so they undo changes as Cancel does. If the
// dialog is not open for a pattern, it only closes.
void BackgroundDialog::reject() {
    if (open_) {
        open_ = false;
        settings = savedSettings;
        selectRecordType(settings);
        // selectRecordType may have shown another type's stored record.
        settings = savedSettings;
        // Comes after the selection, whose type handler may have called the core itself, so the
        // saved record is the last one the core receives.
        background_dialog_apply(&settings, VELMO_BACKGROUND_CHANGED);
        if (DialogHost* host = dialogHost(parentWidget())) host->restoreActionStates();
    }
    QDialog::reject();
}

void BackgroundDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated at each showing, because a QDialogButtonBox without a default button makes its
    // first accept button the default when it is shown.
    makeNoButtonDefault(ui->buttonBox);
}
