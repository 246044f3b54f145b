/*
 * Asks the user for a radiation and its wavelengths and turns the answer into the numbers the core
 * takes. askRadiation() runs a WaveDialog around one WavelengthsWidget, which keeps the input as
 * text and has it parsed when the dialog's getters are called. Closing with Ok passes through
 * done(), which validates first and then stores the choice in the settings, where the next dialog
 * finds it. A rejected dialog stores nothing and yields a fixed answer. The fields are written and
 * read with a decimal point whatever the locale.
 */
#include "app/shell/wavelengthdialog.hpp"
#include "app/text/numbertext.hpp"

#include "app/widgets/prompts.hpp"
#include "app/shell/aboutdialog.hpp"
#include "bridge/velmo_core.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Saved choices are found again only under exactly these spellings; changing either key loses what
// users have stored.
const char* const kUserWaveKey = "velmouserwave";
const char* const kWaveIndexKey = "vlemowaveindex";
constexpr float kCuKalpha1 = 1.54059f;

QDoubleValidator* makeValidator(double top, QObject* parent) {
    auto* v = new QDoubleValidator(0.0, top, 8, parent);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    return v;
}

// Only Acceptable counts: an empty field is Intermediate, which is fine while typing but is no
// answer. validate() takes its text by non-const reference, hence the copy.
bool acceptable(const QLineEdit* edit) {
    QString text = edit->text();
    int pos = 0;
    return edit->validator() && edit->validator()->validate(text, pos) == QValidator::Acceptable;
}

QString sixDigits(double v) { return numbertext::significant(v, 6); }

}  // namespace

class Ui_WavelengthsWidget {
public:
    QFormLayout* formLayout = nullptr;
    QLabel* radiationLabel = nullptr;
    QComboBox* radiationComboBox = nullptr;
    QLabel* waveLabel = nullptr;
    QHBoxLayout* waveLayout = nullptr;
    WavelengthsComboBox* waveComboBox = nullptr;
    QLineEdit* wave1LineEdit = nullptr;
    QLabel* wave2CheckLabel = nullptr;
    QCheckBox* wave2CheckBox = nullptr;
    QLabel* wave2Label = nullptr;
    QLineEdit* wave2LineEdit = nullptr;
    QLabel* ratioLabel = nullptr;
    QLineEdit* ratioLineEdit = nullptr;

    void setupUi(QWidget* w) {
        if (w->objectName().isEmpty()) w->setObjectName("WavelengthsWidget");
        formLayout = new QFormLayout(w);
        radiationLabel = new QLabel(w);
        radiationComboBox = new QComboBox(w);
        radiationComboBox->setObjectName("radiationComboBox");
        // These empty entries must exist before retranslateUi() names them by position. Their
        // order has to match kRadiationAnswers.
        for (int i = 0; i < 3; ++i) radiationComboBox->addItem(QString());
        formLayout->addRow(radiationLabel, radiationComboBox);
        waveLabel = new QLabel(w);
        waveLayout = new QHBoxLayout();
        waveComboBox = new WavelengthsComboBox(w);
        waveComboBox->setObjectName("waveComboBox");
        wave1LineEdit = new QLineEdit(w);
        wave1LineEdit->setObjectName("wave1LineEdit");
        waveLayout->addWidget(waveComboBox);
        waveLayout->addWidget(wave1LineEdit);
        formLayout->addRow(waveLabel, waveLayout);
        wave2CheckLabel = new QLabel(w);
        wave2CheckBox = new QCheckBox(w);
        wave2CheckBox->setObjectName("wave2CheckBox");
        formLayout->addRow(wave2CheckLabel, wave2CheckBox);
        wave2Label = new QLabel(w);
        wave2LineEdit = new QLineEdit(w);
        wave2LineEdit->setObjectName("wave2LineEdit");
        formLayout->addRow(wave2Label, wave2LineEdit);
        ratioLabel = new QLabel(w);
        ratioLineEdit = new QLineEdit(w);
        ratioLineEdit->setObjectName("ratioLineEdit");
        formLayout->addRow(ratioLabel, ratioLineEdit);
        retranslateUi(w);
        // Connects on_wave2CheckBox_stateChanged() through the check box's object name, so it must
        // run after the widgets are created and named. Renaming either side breaks the link
        // without a compile error.
        QMetaObject::connectSlotsByName(w);
    }

    void retranslateUi(QWidget*) {
        auto tr = [](const char* s) { return QCoreApplication::translate("WavelengthsWidget", s); };
        radiationLabel->setText(tr("Radiation:"));
        radiationComboBox->setItemText(0, tr("X-ray"));
        radiationComboBox->setItemText(1, tr("Synchrotron"));
        radiationComboBox->setItemText(2, tr("Neutron"));
        waveLabel->setText(tr("Wavelength:"));
        wave2CheckLabel->setText(tr("Use second wavelength:"));
        wave2Label->setText(tr("Wavelenght 2:"));
        ratioLabel->setText(tr("Ratio:"));
    }
};

// ------------------------------------------------------ WavelengthsComboBox

WavelengthsComboBox::WavelengthsComboBox(QWidget* parent) : QComboBox(parent) {
    anodeNames = {"Cu-Ka1", "Cr-Ka1", "Fe-Ka1", "Co-Ka1", "Mo-Ka1"};
    anodeWavelengths = {1.54059, 2.28973, 1.93604, 1.789, 0.70932};
    fillItems();
    setEditable(true);
    setValidator(makeValidator(5.0, this));
    // activated reports a choice by the user, not a call of setCurrentIndex(); setWaveIndex()
    // therefore shows or hides the wavelength field itself.
    connect(this, &QComboBox::activated, this, &WavelengthsComboBox::wavelComboBoxActivated);
}

void WavelengthsComboBox::fillItems() {
    clear();
    // The count doubles as the index of "User defined": five anodes take 0 to 4, the entry added
    // after them takes 5.
    numberOfAnodes = static_cast<int>(anodeNames.size());
    for (int i = 0; i < numberOfAnodes; ++i)
        addItem(QStringLiteral("%1 (%2)")  // six digits, zeros after them up to seven characters: "1.78900"
                    .arg(numbertext::significant(anodeWavelengths[i], 6).leftJustified(7, u'0'), anodeNames[i]),
                anodeNames[i]);
    addItem(tr("User defined"));
}

// Works on the item data, since the visible text starts with the number. "Cu-Ka1" gives "Cu";
// "User defined" carries no data and gives an empty string.
QString WavelengthsComboBox::anodeSymbol() const {
    const QString name = itemData(currentIndex()).toString();
    if (name.isEmpty() || !name[0].isLetter()) return QString();
    return name.size() > 1 && name[1].isLetter() ? name.left(2) : name.left(1);
}

// "1.54059 (Cu-Ka1)" gives "1.54059", while "User defined" has no leading number. The box is
// editable, so the current text can also be something the user typed.
QString WavelengthsComboBox::wavelengthText() const {
    static const QRegularExpression leading(QStringLiteral("^\\s*[0-9.]+"));
    const QRegularExpressionMatch m = leading.match(currentText());
    return m.hasMatch() ? m.captured(0) : QString();
}

// -------------------------------------------------------- WavelengthsWidget

WavelengthsWidget::WavelengthsWidget(QWidget* parent) : QWidget(parent), ui(new Ui_WavelengthsWidget) {
    // The two lists run in parallel, entry i with entry i. A new anode in the combo box needs an
    // entry here too, or it gets no second wavelength.
    secondNames = {"Cu-Ka2", "Cr-Ka2", "Fe-Ka2", "Co-Ka2", "Mo-Ka2"};
    secondWavelengths = {1.54443, 2.29365, 1.93997, 1.79283, 0.71361};
    ui->setupUi(this);  // connects on_wave2CheckBox_stateChanged by name
    ui->wave1LineEdit->setValidator(makeValidator(5.0, this));
    ui->wave2LineEdit->setValidator(makeValidator(5.0, this));
    ui->ratioLineEdit->setValidator(makeValidator(1.0, this));
    ui->wave2CheckBox->setChecked(false);
    // The box starts unchecked, so setChecked(false) emits no signal and the slot does not run;
    // the fields have to be disabled here.
    ui->wave2LineEdit->setEnabled(false);
    ui->ratioLineEdit->setEnabled(false);
    connect(ui->waveComboBox, &WavelengthsComboBox::wavelComboBoxActivated, this,
            &WavelengthsWidget::onWaveComboActivated);
}

// Defined here because unique_ptr needs the complete Ui_WavelengthsWidget to delete it, and the
// header only declares that class.
WavelengthsWidget::~WavelengthsWidget() = default;

int WavelengthsWidget::waveIndex() const { return ui->waveComboBox->currentIndex(); }

void WavelengthsWidget::setWaveIndex(int index) {
    ui->waveComboBox->setCurrentIndex(index);
    const bool user = isUserDefined();
    ui->wave1LineEdit->setVisible(user);
    if (user) ui->wave1LineEdit->setFocus();
}

// Zero and negative values leave the field as it is; the dialog passes -1 when the stored setting
// is not a number.
void WavelengthsWidget::setUserWavelength(double value) {
    if (value > 0) ui->wave1LineEdit->setText(sixDigits(value));
}

bool WavelengthsWidget::isUserDefined() const { return ui->waveComboBox->isUserDefinedIndex(waveIndex()); }

int WavelengthsWidget::numberOfWavelengths() const { return ui->wave2CheckBox->isChecked() ? 2 : 1; }

int WavelengthsWidget::radiationIndex() const { return ui->radiationComboBox->currentIndex(); }

QString WavelengthsWidget::wavelength1Text() const {
    return isUserDefined() ? ui->wave1LineEdit->text() : ui->waveComboBox->wavelengthText();
}

// Empty while the box is unchecked, even if the disabled field still holds text, so that
// wavelength2() then gives 0.
QString WavelengthsWidget::wavelength2Text() const {
    return ui->wave2CheckBox->isChecked() ? ui->wave2LineEdit->text() : QString();
}

QString WavelengthsWidget::ratioText() const {
    return ui->wave2CheckBox->isChecked() ? ui->ratioLineEdit->text() : QString();
}

// Goes through the fields without stopping at the first failure, so one message can name several.
// The second wavelength and ratio count only while their box is checked. A ratio of 0 passes, a
// wavelength of 0 does not.
bool WavelengthsWidget::validate(QString& message) const {
    bool ok = true;
    // A wavelength of 0 passes the field's 0-to-5 rule but is no radiation.
    const bool wave1 = isUserDefined() ? acceptable(ui->wave1LineEdit) : true;
    if (!wave1 || wavelength1Text().toDouble() <= 0.0) {
        message = tr("Wavelength is not a valid value.");
        ok = false;
    }
    if (!ui->wave2CheckBox->isChecked()) return ok;
    if (!acceptable(ui->wave2LineEdit) || ui->wave2LineEdit->text().toDouble() <= 0.0) {
        message += tr("Wavelength 2 is not a valid value.");
        ok = false;
    }
    if (!acceptable(ui->ratioLineEdit)) {
        message += tr("Ratio is not a valid value.");
        ok = false;
    }
    return ok;
}

void WavelengthsWidget::fillSecondWavelength() {
    if (isUserDefined()) return;
    const QString symbol = ui->waveComboBox->anodeSymbol();
    if (symbol.isEmpty()) return;
    double value = 0;
    // "Cu" is found in "Cu-Ka2" and gives 1.54443. The test is containment and a later hit
    // overwrites an earlier one, so a symbol must occur in one name only.
    for (int i = 0; i < secondNames.size(); ++i)
        if (secondNames[i].contains(symbol, Qt::CaseSensitive)) value = secondWavelengths[i];
    if (value > 0) ui->wave2LineEdit->setText(sixDigits(value));
}

// Unchecking disables the fields but keeps their texts. Checking again refills the second
// wavelength for a listed anode, while a ratio already entered stays and only an empty one becomes
// 0.5.
void WavelengthsWidget::on_wave2CheckBox_stateChanged(int state) {
    const bool on = state == Qt::Checked;
    ui->wave2LineEdit->setEnabled(on);
    ui->ratioLineEdit->setEnabled(on);
    if (!on) return;
    fillSecondWavelength();
    if (ui->ratioLineEdit->text().isEmpty()) ui->ratioLineEdit->setText(sixDigits(0.5));
}

void WavelengthsWidget::onWaveComboActivated(int index) {
    const bool user = ui->waveComboBox->isUserDefinedIndex(index);
    ui->wave1LineEdit->setVisible(user);
    if (user) ui->wave1LineEdit->setFocus();
    // The second wavelength has to follow the anode: going from Cu to Mo replaces 1.54443 with
    // 0.71361.
    if (ui->wave2CheckBox->isChecked()) fillSecondWavelength();
}

// --------------------------------------------------------------- WaveDialog

namespace {
WaveDialog::Runner& runnerSlot() {
    static WaveDialog::Runner r;
    return r;
}
}  // namespace

void WaveDialog::setRunner(Runner runner) { runnerSlot() = std::move(runner); }

// The runner's number is returned as it is. The checks and the saving in done() take part only if
// the runner closes the dialog through accept() or done().
int WaveDialog::run() { return runnerSlot() ? runnerSlot()(*this) : exec(); }

WaveDialog::WaveDialog(QWidget* parent, int index) : QDialog(parent) {
    setWindowTitle(tr("Set wavelength radiation"));
    auto* layout = new QVBoxLayout(this);
    widget = new WavelengthsWidget(this);
    widget->setObjectName("waveLWidget");
    layout->addWidget(widget);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("buttonBox");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    QSettings settings;
    if (settings.contains(kUserWaveKey)) {
        bool ok = false;
        double v = settings.value(kUserWaveKey).toDouble(&ok);
        widget->setUserWavelength(ok ? v : -1.0);
    }
    // The index passed in is only a fallback for when none has been stored.
    if (settings.contains(kWaveIndexKey)) index = settings.value(kWaveIndexKey).toInt();
    widget->setWaveIndex(index);
}

double WaveDialog::wavelength1() const { return widget->wavelength1Text().toDouble(); }
double WaveDialog::wavelength2() const { return widget->wavelength2Text().toDouble(); }
double WaveDialog::ratio() const { return widget->ratioText().toDouble(); }

// Both accept() and reject() end here. Rejecting skips the checks and leaves the settings
// untouched.
void WaveDialog::done(int result) {
    if (result == QDialog::Accepted) {
        QString message;
        if (!widget->validate(message)) {
            prompts::Question q;
            q.icon = QMessageBox::Warning;
            q.title = tr("Error");
            q.text = message;
            q.buttons = QMessageBox::Cancel;
            q.defaultButton = QMessageBox::Cancel;
            prompts::ask(this, q);
            return;  // the dialog stays open with the input as it is
        }
        QSettings settings;
        // Picking an anode leaves the last typed wavelength stored, ready for the next time "User
        // defined" is chosen.
        if (widget->isUserDefined()) settings.setValue(kUserWaveKey, widget->wavelength1Text().toDouble());
        settings.setValue(kWaveIndexKey, widget->waveIndex());
    }
    QDialog::done(result);
}

// The core's radiation answers in the order of the radiation box.
constexpr int32_t kRadiationAnswers[] = {VELMO_WAVEDIALOG_XRAY, VELMO_WAVEDIALOG_SYNCHROTRON, VELMO_WAVEDIALOG_NEUTRON};

bool askRadiation(QWidget* parent, int32_t* radiation, int32_t* numberOfWavelengths, float* waves, float* ratios) {
    // An override cursor would cover the dialog as well. It is set again at the end, after either
    // answer.
    const bool hadWaitCursor = restoreWaitCursor();
    WaveDialog dialog(parent, 0);
    const bool accepted = dialog.run() == QDialog::Accepted;
    if (accepted) {
        const int index = dialog.radiationIndex();
        *radiation = index >= 0 && index < 3 ? kRadiationAnswers[index] : VELMO_WAVEDIALOG_XRAY;
        *numberOfWavelengths = dialog.numberOfWavelengths();
        // Cu with the second wavelength on gives waves 1.54059 and 1.54443 with ratios 1 and 0.5;
        // with it off, the second wave and ratio are 0 and the count is 1.
        waves[0] = static_cast<float>(dialog.wavelength1());
        waves[1] = static_cast<float>(dialog.wavelength2());
        ratios[0] = 1.0f;
        ratios[1] = static_cast<float>(dialog.ratio());
    } else {
        // Whatever the widgets hold is not an answer: Cu Kα1 alone.
        *radiation = VELMO_WAVEDIALOG_XRAY;
        *numberOfWavelengths = 1;
        waves[0] = kCuKalpha1;
        waves[1] = 0.0f;
        ratios[0] = 1.0f;
        ratios[1] = 0.0f;
    }
    if (hadWaitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    return accepted;
}
