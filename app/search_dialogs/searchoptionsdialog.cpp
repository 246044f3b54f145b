/*
 * Builds the dialog that edits the search options and keeps them in QSettings under
 * "SearchOptions". The constructor creates the widgets with their defaults, ties each slider to
 * the spin box of the same value, loads the stored settings and then applies the Auto state. From
 * then on the spin boxes hold the values that are loaded and saved, and the sliders only mirror
 * them in hundredths. OK writes everything back before the dialog is accepted; Cancel and Restore
 * Defaults write nothing.
 */
#include "app/search_dialogs/searchoptionsdialog.hpp"

#include "app/search/patterncore.hpp"
#include "app/widgets/prompts.hpp"
#include "app/dbfiles/settingcheck.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

// Used when saving an unusable number and when restoring defaults. setupUi puts the same number
// into the field as text, so change both together.
constexpr int kDefaultMaxEntries = 3000;

// The tolerance shown while Auto is ticked, taken from the pattern core. Without a core it is 0.5,
// the upper end of the tolerance spin box; that box also cuts anything larger to 0.5.
double automaticTolerance() {
    PatternCore* core = patternCore();
    return core ? core->autoTwoThetaTolerance() : 0.5;
}

// The range goes in before the value because setValue clamps to the range in force at that moment.
QSlider* slider(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// Two decimals and a step of 0.01 make one step of the box equal one step of its slider.
QDoubleSpinBox* spin(QWidget* parent, const char* name, double lo, double hi, double value) {
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setDecimals(2);
    s->setSingleStep(0.01);
    s->setValue(value);
    return s;
}

// Left without text here; retranslateUi fills it in.
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

// One weight of the figure of merit on its row of the grid: its label, a
// slider in hundredths and the spin box of the same weight, named
// label<name>, slider<name> and spin<name>.
void weightRow(QGridLayout* grid, QWidget* parent, int row, const char* name, int percent, QLabel*& l, QSlider*& s,
               QDoubleSpinBox*& box) {
    // A QByteArray lets + join the prefix and the name, so "Fom" gives labelFom, sliderFom and
    // spinFom. The new widgets go back through the reference parameters into the form's pointers.
    // Slider and box start in step: percent 35 sets them to 35 and 0.35.
    const QByteArray n(name);
    l = label(parent, ("label" + n).constData());
    s = slider(parent, ("slider" + n).constData(), 0, 100, percent);
    box = spin(parent, ("spin" + n).constData(), 0, 1, percent / 100.0);
    grid->addWidget(l, row, 0);
    grid->addWidget(s, row, 1);
    grid->addWidget(box, row, 2);
}

// Starts ticked, the default of all four switches; an unticked state comes only from loadSettings
// or the user.
QCheckBox* check(QWidget* parent, const char* name) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(name);
    c->setChecked(true);
    return c;
}

}  // namespace

void Ui_SearchOptionsDialog::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("SearchOptionsDialog");
    dialog->resize(500, 420);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");

    groupBoxFom = new QGroupBox(dialog);
    groupBoxFom->setObjectName("groupBoxFom");
    gridWeights = new QGridLayout(groupBoxFom);
    gridWeights->setObjectName("gridWeights");
    weightRow(gridWeights, groupBoxFom, 0, "Fom", 35, labelFom, sliderFom, spinFom);
    weightRow(gridWeights, groupBoxFom, 1, "TwothetaD", 50, labelTwothetaD, sliderTwothetaD, spinTwothetaD);
    weightRow(gridWeights, groupBoxFom, 2, "Intensity", 50, labelIntensity, sliderIntensity, spinIntensity);
    labelPhases = label(groupBoxFom, "labelPhases");
    // Created without a parent; addLayout below hands it to the grid. The row is built by hand
    // rather than by weightRow because its slider sits between two labels.
    layoutPhases = new QHBoxLayout;
    layoutPhases->setObjectName("layoutPhases");
    labelSingle = label(groupBoxFom, "labelSingle");
    sliderPhases = slider(groupBoxFom, "sliderPhases", 0, 100, 50);
    labelMultiple = label(groupBoxFom, "labelMultiple");
    layoutPhases->addWidget(labelSingle);
    layoutPhases->addWidget(sliderPhases);
    layoutPhases->addWidget(labelMultiple);
    spinPhases = spin(groupBoxFom, "spinPhases", 0, 1, 0.5);
    gridWeights->addWidget(labelPhases, 3, 0);
    gridWeights->addLayout(layoutPhases, 3, 1);
    gridWeights->addWidget(spinPhases, 3, 2);
    layoutDeltaLabel = new QHBoxLayout;
    layoutDeltaLabel->setObjectName("layoutDeltaLabel");
    labelDelta = label(groupBoxFom, "labelDelta");
    checkAuto = check(groupBoxFom, "checkAuto");
    layoutDeltaLabel->addWidget(labelDelta);
    layoutDeltaLabel->addWidget(checkAuto);
    // Runs from 1, not 0, to match the box's 0.01 to 0.5, so the tolerance can never be set to
    // zero.
    sliderDelta = slider(groupBoxFom, "sliderDelta", 1, 50, 8);
    spinDelta = spin(groupBoxFom, "spinDelta", 0.01, 0.5, 0.08);
    gridWeights->addLayout(layoutDeltaLabel, 4, 0);
    gridWeights->addWidget(sliderDelta, 4, 1);
    gridWeights->addWidget(spinDelta, 4, 2);
    verticalLayout->addWidget(groupBoxFom);

    groupBoxSearch = new QGroupBox(dialog);
    groupBoxSearch->setObjectName("groupBoxSearch");
    layoutSearch = new QVBoxLayout(groupBoxSearch);
    layoutSearch->setObjectName("layoutSearch");
    checkResidual = check(groupBoxSearch, "checkResidual");
    checkStrongest = check(groupBoxSearch, "checkStrongest");
    checkDeleted = check(groupBoxSearch, "checkDeleted");
    layoutSearch->addWidget(checkResidual);
    layoutSearch->addWidget(checkStrongest);
    layoutSearch->addWidget(checkDeleted);
    layoutMaxEntries = new QHBoxLayout;
    layoutMaxEntries->setObjectName("layoutMaxEntries");
    labelMaxEntries = label(groupBoxSearch, "labelMaxEntries");
    lineEditMaxEntries = new QLineEdit(groupBoxSearch);
    lineEditMaxEntries->setObjectName("lineEditMaxEntries");
    lineEditMaxEntries->setText("3000");
    lineEditMaxEntries->setMaximumWidth(80);
    layoutMaxEntries->addWidget(labelMaxEntries);
    layoutMaxEntries->addWidget(lineEditMaxEntries);
    layoutMaxEntries->addStretch();
    layoutSearch->addLayout(layoutMaxEntries);
    verticalLayout->addWidget(groupBoxSearch);

    verticalLayout->addStretch();
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName("buttonBox");
    // Each button reaches the dialog by its role: Ok through accepted, Cancel through rejected,
    // Help through helpRequested. RestoreDefaults has no signal of its own and is picked out in
    // onButtonClicked.
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help |
                                  QDialogButtonBox::RestoreDefaults);
    verticalLayout->addWidget(buttonBox);
    // Must stay last, since it dereferences the labels, boxes and groups created above.
    retranslateUi(dialog);
}

void Ui_SearchOptionsDialog::retranslateUi(QDialog* dialog) {
    // The context is the dialog's class name, the one tr() uses in the dialog's own methods, so
    // both find their texts in the same place. The two labels made of symbols bypass translation.
    const auto tr = [](const char* s) { return QCoreApplication::translate("SearchOptionsDialog", s); };
    dialog->setWindowTitle(tr("Search Options"));
    groupBoxFom->setTitle(tr("FOM Settings"));
    labelFom->setText(tr("Min. FOM"));
    labelTwothetaD->setText(QString::fromUtf8("2\u03b8/d"));
    labelIntensity->setText(tr("Intensity"));
    labelPhases->setText(tr("Phases"));
    labelSingle->setText(tr("Single"));
    labelMultiple->setText(tr("Multiple"));
    labelDelta->setText(QString::fromUtf8("\u03942\u03b8"));
    checkAuto->setText(tr("Auto"));
    groupBoxSearch->setTitle(tr("Search Settings"));
    checkResidual->setText(tr("Residual Searching"));
    checkStrongest->setText(tr("Check strongest peaks"));
    checkDeleted->setText(tr("Check deleted cards"));
    labelMaxEntries->setText(tr("Max. number of resulting entries:"));
}

SearchOptionsDialog::SearchOptionsDialog(QWidget* parent) : QDialog(parent), ui(new Ui_SearchOptionsDialog) {
    ui->setupUi(this);
    // Whole positive numbers only; anything else would cut every result list.
    ui->lineEditMaxEntries->setValidator(new QIntValidator(1, INT_MAX, ui->lineEditMaxEntries));
    // Linked before loadSettings runs, which sets only the spin boxes and relies on these
    // connections to move the sliders.
    linkSliderAndSpinBox(ui->sliderFom, ui->spinFom);
    linkSliderAndSpinBox(ui->sliderTwothetaD, ui->spinTwothetaD);
    linkSliderAndSpinBox(ui->sliderIntensity, ui->spinIntensity);
    linkSliderAndSpinBox(ui->sliderPhases, ui->spinPhases);
    linkSliderAndSpinBox(ui->sliderDelta, ui->spinDelta);
    connect(ui->checkAuto, &QCheckBox::toggled, this, &SearchOptionsDialog::onAutoToggled);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &SearchOptionsDialog::onButtonClicked);
    // Saves first, so that whoever reacts to the dialog being accepted already finds the new
    // settings stored.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, [this] {
        saveSettings();
        accept();
    });
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->buttonBox, &QDialogButtonBox::helpRequested, this, &SearchOptionsDialog::showHelp);
    loadSettings();
    // Called directly because toggled is not emitted when the box keeps its state: it is created
    // ticked, so a stored "true" would leave the tolerance controls enabled and showing the stored
    // value.
    onAutoToggled(ui->checkAuto->isChecked());
}

// Deletes only the struct of pointers; the widgets have Qt parents and go with the dialog.
SearchOptionsDialog::~SearchOptionsDialog() { delete ui; }

// Keeps the pair equal in both directions, with value = position / 100. The side being updated has
// its signals blocked, so a change does not bounce back; for the same reason another listener on
// the spin box would miss slider moves. Rounding matters: 0.29 * 100 comes out just under 29, and
// plain truncation would put the slider at 28.
void SearchOptionsDialog::linkSliderAndSpinBox(QSlider* slider, QDoubleSpinBox* spin) {
    connect(slider, &QSlider::valueChanged, spin, [spin](int v) {
        const QSignalBlocker block(spin);
        spin->setValue(v / 100.0);
    });
    connect(spin, &QDoubleSpinBox::valueChanged, slider, [slider](double x) {
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround(x * 100.0)));
    });
}

// The fallbacks apply only when a key is absent. Spin boxes clamp what they are given, so a stored
// tolerance of 0.9 shows as 0.5.
void SearchOptionsDialog::loadSettings() {
    QSettings s;
    const auto value = [&](const char* key, const QVariant& fallback) {
        return s.value(QStringLiteral("SearchOptions/") + key, fallback);
    };
    ui->spinFom->setValue(value("minFom", 0.35).toDouble());
    ui->spinTwothetaD->setValue(value("weight2thetaD", 0.5).toDouble());
    ui->spinIntensity->setValue(value("weightIntensity", 0.5).toDouble());
    ui->spinPhases->setValue(value("weightPhases", 0.5).toDouble());
    ui->spinDelta->setValue(value("delta2theta", 0.08).toDouble());
    // The switches as a search reads them: an unusable value shows as its default.
    ui->checkAuto->setChecked(checkedBoolSetting(s, "SearchOptions/delta2thetaAuto", true));
    ui->checkResidual->setChecked(residualSearching());
    ui->checkStrongest->setChecked(checkStrongest());
    ui->checkDeleted->setChecked(checkDeleted());
    // The value a search would use: a stored text that is no positive whole
    // number shows (and is saved again) as the default.
    ui->lineEditMaxEntries->setText(QString::number(maxEntries()));
}

// The keys must match those loadSettings reads. With Auto ticked, the tolerance stored is the
// automatic one on display, and delta2thetaAuto records that it was automatic.
void SearchOptionsDialog::saveSettings() {
    QSettings s;
    s.beginGroup("SearchOptions");
    s.setValue("minFom", ui->spinFom->value());
    s.setValue("weight2thetaD", ui->spinTwothetaD->value());
    s.setValue("weightIntensity", ui->spinIntensity->value());
    s.setValue("weightPhases", ui->spinPhases->value());
    s.setValue("delta2theta", ui->spinDelta->value());
    s.setValue("delta2thetaAuto", ui->checkAuto->isChecked());
    s.setValue("residualSearching", ui->checkResidual->isChecked());
    s.setValue("checkStrongest", ui->checkStrongest->isChecked());
    s.setValue("checkDeleted", ui->checkDeleted->isChecked());
    bool ok = false;
    // The validator does not stop OK from being pressed on an empty field, so the text is checked
    // again: " 250 " is stored as 250, while an empty text, 0 or a number too large for int
    // becomes 3000.
    const int entries = ui->lineEditMaxEntries->text().trimmed().toInt(&ok);
    s.setValue("maxEntries", (ok && entries > 0) ? QString::number(entries) : QString::number(kDefaultMaxEntries));
    s.endGroup();
}

// Unticking leaves the automatic value in place as the starting point for manual entry. The slider
// follows through its link to the spin box.
void SearchOptionsDialog::onAutoToggled(bool checked) {
    if (checked) ui->spinDelta->setValue(automaticTolerance());
    ui->sliderDelta->setEnabled(!checked);
    ui->spinDelta->setEnabled(!checked);
}

// Runs for every button of the box and lets only Restore Defaults through. The values repeat the
// defaults in setupUi and loadSettings and must stay equal to them. Nothing is stored until OK.
void SearchOptionsDialog::onButtonClicked(QAbstractButton* button) {
    if (ui->buttonBox->buttonRole(button) != QDialogButtonBox::ResetRole) return;
    ui->spinFom->setValue(0.35);
    ui->spinTwothetaD->setValue(0.5);
    ui->spinIntensity->setValue(0.5);
    ui->spinPhases->setValue(0.5);
    for (QCheckBox* c : {ui->checkAuto, ui->checkResidual, ui->checkStrongest, ui->checkDeleted})
        c->setChecked(true);
    ui->lineEditMaxEntries->setText(QString::number(kDefaultMaxEntries));
    // Repeats the work of onAutoToggled, which does not run when Auto was already ticked; this way
    // the tolerance is refreshed in either case.
    ui->spinDelta->setValue(automaticTolerance());
    ui->sliderDelta->setEnabled(false);
    ui->spinDelta->setEnabled(false);
}

// Explains the figure-of-merit group only, so a change to those controls needs its text changed
// too.
void SearchOptionsDialog::showHelp() {
    prompts::information(this, tr("Help"),
                         QString::fromUtf8("Adjust the weights and options used during database search.\n\n"
                                           "Min. FOM: minimum figure of merit threshold.\n"
                                           "2\u03b8/d: relative weight of 2theta/d-spacing matching.\n"
                                           "Intensity: relative weight of intensity matching.\n"
                                           "Phases: bias towards single- or multi-phase solutions.\n"
                                           "\u03942\u03b8: 2theta tolerance (use Auto for automatic selection)."));
}
