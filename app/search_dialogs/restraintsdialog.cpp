// The search restraints dialog: its form, the pickers it opens and the
// getters every search of the main window reads.
#include "app/search_dialogs/restraintsdialog.hpp"

#include "app/search/appstate.hpp"
#include "app/search_dialogs/cellsearchwidget.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search_dialogs/periodictablewidget.hpp"
#include "app/widgets/prompts.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/searchoptions.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The label is shown on the check box and the code is what subfiles() returns. Position in the
// table also decides the group box, so an entry inserted among the first three moves the others.
struct Subfile {
    const char* label;
    const char* code;
};

// The first three form "Main Subfiles", the rest "Additional Subfiles".
constexpr Subfile kSubfiles[20] = {
    {"Inorganic", "I"},        {"Organic", "O"},           {"Mineral", "M"},
    {"Alloy", "A"},            {"Battery material", "BAT"}, {"Cement", "CEM"},
    {"Ceramic", "CER"},        {"Corrosion", "COR"},       {"Coordination Polymer", "CP"},
    {"Detected", "DET"},       {"Educational", "EDU"},     {"Experimental", "EXP"},
    {"Forensic", "FOR"},       {"Ionic Conductor", "ION"}, {"NBS", "NBS"},
    {"Pharmaceutical", "PHR"}, {"Pigment", "PIG"},         {"Polymer", "POL"},
    {"Superconductor", "SCM"}, {"Zeolite", "ZEO"},
};

// A number typed by the user: blanks trimmed, "." as separator whatever the
// locale; false for anything else.
bool readNumber(const QString& text, double& value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Folds blank, unreadable, zero and negative input into the single marker -1, so callers need just
// one test. "5.64" gives 5.64, while "0", "abc" and an empty field give -1.
double positiveOrUnset(const QString& text) {
    double v = 0;
    return (readNumber(text, v) && v > 0) ? v : -1.0;
}

// Splits only at semicolons, so blanks inside a value survive: "P 1 1 2 ; ; P 2 1 1" gives "P 1 1
// 2" and "P 2 1 1". The part between the two semicolons holds a blank, which SkipEmptyParts lets
// through, hence the second emptiness test after trimming. Order and duplicates are kept.
QStringList semicolonList(const QString& text) {
    QStringList out;
    const QString t = text.trimmed();
    if (t.isEmpty()) return out;
    for (const QString& part : t.split(';', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (!p.isEmpty()) out << p;
    }
    return out;
}

QPushButton* button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter pressed in a
    // text field can then click it. For the buttons made here that could start a search or clear a
    // field.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(name);
    return c;
}

const QString kHelpText = QStringLiteral(
    "<b>Composition</b>: Filter by chemical elements present in the structure.<br><br><b>Subfiles</b>: Filter "
    "by subfile category (inorganic, organic, \u2026).<br><br><b>Chemical Name</b>: Filter by chemical or "
    "mineral name.<br><br><b>Entries</b>: Filter by entry ID range.<br><br><b>Symmetries</b>: Filter by space "
    "group or crystal system.<br><br><b>Cell and Properties</b>: Filter by unit cell parameters, density, "
    "volume, \u2026");

}  // namespace

// ------------------------------------------------------------------ FORM

void Ui_RestraintsDialog::setupUi(QDialog* dialog) {
    // Creates the widgets without their texts, which retranslateUi supplies at the end. The
    // Composition and Subfiles pages stay empty here; the dialog's constructor fills them right
    // afterwards. Widgets created with a parent belong to it, and this object just keeps pointers
    // to them.
    if (dialog->objectName().isEmpty()) dialog->setObjectName("RestraintsDialog");
    dialog->resize(784, 480);
    verticalLayout = new QVBoxLayout(dialog);
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName("tabWidget");
    verticalLayout->addWidget(tabWidget);

    // The pages are created without a parent; addTab below hands them to the tab widget, which
    // then owns them.
    tabComposition = new QWidget;
    tabComposition->setObjectName("tabComposition");
    tabSubfiles = new QWidget;
    tabSubfiles->setObjectName("tabSubfiles");

    // Properties.
    tabProperties = new QWidget;
    tabProperties->setObjectName("tabProperties");
    auto* props = new QVBoxLayout(tabProperties);
    auto* nameRow = new QHBoxLayout;
    nameLabel_ = new QLabel(tabProperties);
    chemicalNameEdit = lineEdit(tabProperties, "chemicalNameEdit");
    nameRow->addWidget(nameLabel_);
    nameRow->addWidget(chemicalNameEdit);
    props->addLayout(nameRow);
    auto* colorRow = new QHBoxLayout;
    colorLabel_ = new QLabel(tabProperties);
    colorEdit = lineEdit(tabProperties, "colorEdit");
    availableColorsButton = button(tabProperties, "availableColorsButton");
    colorRow->addWidget(colorLabel_);
    colorRow->addWidget(colorEdit);
    colorRow->addWidget(availableColorsButton);
    props->addLayout(colorRow);
    densityBox = new QGroupBox(tabProperties);
    densityBox->setObjectName("densityBox");
    auto* densityRow = new QHBoxLayout(densityBox);
    auto* densityForm = new QFormLayout;
    calculatedLabel_ = new QLabel(densityBox);
    measuredLabel_ = new QLabel(densityBox);
    densityCalculatedEdit = lineEdit(densityBox, "densityCalculatedEdit");
    densityMeasuredEdit = lineEdit(densityBox, "densityMeasuredEdit");
    densityForm->addRow(calculatedLabel_, densityCalculatedEdit);
    densityForm->addRow(measuredLabel_, densityMeasuredEdit);
    densityRow->addLayout(densityForm);
    toleranceLabel_ = new QLabel(densityBox);
    densityToleranceEdit = lineEdit(densityBox, "densityToleranceEdit");
    // The same value that densityTolerance() falls back to, so a cleared or unreadable field
    // behaves like the untouched form. Keep the two in step.
    densityToleranceEdit->setText("0.1");
    densityRow->addWidget(toleranceLabel_);
    densityRow->addWidget(densityToleranceEdit);
    props->addWidget(densityBox);
    props->addStretch();

    // Entries.
    tabEntries = new QWidget;
    tabEntries->setObjectName("tabEntries");
    auto* entries = new QVBoxLayout(tabEntries);
    entriesLabel_ = new QLabel(tabEntries);
    entries->addWidget(entriesLabel_);
    entryIdsEdit = new QPlainTextEdit(tabEntries);
    entryIdsEdit->setObjectName("entryIdsEdit");
    entries->addWidget(entryIdsEdit);
    auto* entriesRow = new QHBoxLayout;
    clearEntryIdsButton = button(tabEntries, "clearEntryIdsButton");
    entriesRow->addWidget(clearEntryIdsButton);
    entriesRow->addStretch();
    entries->addLayout(entriesRow);
    entries->addStretch();

    // Symmetry.
    tabSymmetry = new QWidget;
    tabSymmetry->setObjectName("tabSymmetry");
    auto* sym = new QVBoxLayout(tabSymmetry);
    crystalSystemBox = new QGroupBox(tabSymmetry);
    crystalSystemBox->setObjectName("crystalSystemBox");
    auto* systems = new QGridLayout(crystalSystemBox);
    checkCubic = checkBox(crystalSystemBox, "checkCubic");
    checkHexagonalTrigonal = checkBox(crystalSystemBox, "checkHexagonalTrigonal");
    checkMonoclinic = checkBox(crystalSystemBox, "checkMonoclinic");
    checkOrthorhombic = checkBox(crystalSystemBox, "checkOrthorhombic");
    checkTetragonal = checkBox(crystalSystemBox, "checkTetragonal");
    checkTriclinic = checkBox(crystalSystemBox, "checkTriclinic");
    checkRhombohedral = checkBox(crystalSystemBox, "checkRhombohedral");
    systems->addWidget(checkCubic, 0, 0);
    systems->addWidget(checkHexagonalTrigonal, 0, 1);
    systems->addWidget(checkMonoclinic, 1, 0);
    systems->addWidget(checkOrthorhombic, 1, 1);
    systems->addWidget(checkTetragonal, 2, 0);
    systems->addWidget(checkTriclinic, 2, 1);
    systems->addWidget(checkRhombohedral, 3, 0);
    auto* systemButtons = new QHBoxLayout;
    systemButtons->setSpacing(40);
    systemButtons->setContentsMargins(40, 0, 40, 0);
    clearCrystalSystemButton = button(crystalSystemBox, "clearCrystalSystemButton");
    selectAllCrystalSystemButton = button(crystalSystemBox, "selectAllCrystalSystemButton");
    systemButtons->addWidget(clearCrystalSystemButton);
    systemButtons->addWidget(selectAllCrystalSystemButton);
    // Shares the last row with the seventh check box, which leaves column 1 free there.
    systems->addLayout(systemButtons, 3, 1);
    sym->addWidget(crystalSystemBox);
    sym->addStretch();
    spaceGroupLabel_ = new QLabel(tabSymmetry);
    sym->addWidget(spaceGroupLabel_);
    auto* sgRow = new QHBoxLayout;
    spaceGroupEdit = lineEdit(tabSymmetry, "spaceGroupEdit");
    symbolListButton = button(tabSymmetry, "symbolListButton");
    sgRow->addWidget(spaceGroupEdit);
    sgRow->addWidget(symbolListButton);
    sym->addLayout(sgRow);
    sym->addStretch();
    cellBox = new QGroupBox(tabSymmetry);
    cellBox->setObjectName("cellBox");
    auto* cellLayout = new QVBoxLayout(cellBox);
    cellSearch = new CellSearchWidget(cellBox);
    cellSearch->setObjectName("cellSearch");
    cellLayout->addWidget(cellSearch);
    sym->addWidget(cellBox);
    sym->addStretch();

    // The order of these calls fixes the page indexes 0 to 4 that retranslateUi uses for the
    // titles. Moving a page here means changing the index there too.
    tabWidget->addTab(tabComposition, QString());
    tabWidget->addTab(tabSubfiles, QString());
    tabWidget->addTab(tabProperties, QString());
    tabWidget->addTab(tabEntries, QString());
    tabWidget->addTab(tabSymmetry, QString());
    tabWidget->setCurrentIndex(0);

    auto* buttonLayout = new QHBoxLayout;
    buttonLayout->setObjectName("buttonLayout");
    helpButton = button(dialog, "helpButton");
    loadCardsButton = button(dialog, "loadCardsButton");
    loadMergeButton = button(dialog, "loadMergeButton");
    searchButton = button(dialog, "searchButton");
    cancelRestraintsButton = button(dialog, "cancelRestraintsButton");
    closeButton = button(dialog, "closeButton");
    buttonLayout->addWidget(helpButton);
    buttonLayout->addStretch();
    for (QPushButton* b : {loadCardsButton, loadMergeButton, searchButton, cancelRestraintsButton, closeButton})
        buttonLayout->addWidget(b);
    verticalLayout->addLayout(buttonLayout);
    // Has to come last, because it dereferences the labels, boxes and buttons created above.
    retranslateUi(dialog);
}

void Ui_RestraintsDialog::retranslateUi(QDialog* dialog) {
    // Ui_RestraintsDialog is not the dialog itself, so the translation context is named
    // explicitly. It is the dialog's class name, under which its own tr() calls are looked up as
    // well.
    const auto tr = [](const char* s) { return QCoreApplication::translate("RestraintsDialog", s); };
    dialog->setWindowTitle(tr("Restraints"));
    tabWidget->setTabText(0, tr("Composition"));
    tabWidget->setTabText(1, tr("Subfiles"));
    tabWidget->setTabText(2, tr("Properties"));
    tabWidget->setTabText(3, tr("Entries"));
    tabWidget->setTabText(4, tr("Symmetry"));
    nameLabel_->setText(tr("Chemical name (substring match):"));
    chemicalNameEdit->setPlaceholderText(tr("e.g.  nickel, potassium"));
    colorLabel_->setText(tr("Color:"));
    availableColorsButton->setText(tr("Available colors"));
    densityBox->setTitle(tr("Density"));
    calculatedLabel_->setText(tr("Calculated:"));
    measuredLabel_->setText(tr("Measured:"));
    toleranceLabel_->setText(tr("Tolerance:"));
    entriesLabel_->setText(tr("Enter card IDs separated by spaces:"));
    entryIdsEdit->setPlaceholderText(tr("e.g.  1000000 1000017 2000345"));
    clearEntryIdsButton->setText(tr("Clear"));
    crystalSystemBox->setTitle(tr("Crystal system"));
    checkCubic->setText(tr("Cubic"));
    checkHexagonalTrigonal->setText(tr("Hexagonal/trigonal"));
    checkMonoclinic->setText(tr("Monoclinic"));
    checkOrthorhombic->setText(tr("Orthorhombic"));
    checkTetragonal->setText(tr("Tetragonal"));
    checkTriclinic->setText(tr("Triclinic"));
    checkRhombohedral->setText(tr("Rhombohedral"));
    clearCrystalSystemButton->setText(tr("Clear All"));
    selectAllCrystalSystemButton->setText(tr("Select All"));
    spaceGroupLabel_->setText(QCoreApplication::translate("RestraintsDialog", "Space group(s) \u2014 separate with ';':"));
    spaceGroupEdit->setPlaceholderText(tr("e.g.  P 1 1 2 ; P 2 1 1"));
    symbolListButton->setText(tr("Symbol List"));
    cellBox->setTitle(tr("Unit Cell Parameters"));
    helpButton->setText(tr("Help"));
    loadCardsButton->setText(tr("Load Cards"));
    loadMergeButton->setText(tr("Load and Merge Cards"));
    searchButton->setText(tr("Search with Restraints"));
    cancelRestraintsButton->setText(tr("Cancel All Restraints"));
    closeButton->setText(tr("Close"));
}

// ---------------------------------------------------------------- DIALOG

RestraintsDialog::RestraintsDialog(QWidget* parent) : QDialog(parent), ui(new Ui_RestraintsDialog) {
    // setupUi comes first because the two build methods fill pages it creates and the connections
    // below use its buttons.
    ui->setupUi(this);
    buildCompositionTab();
    buildSubfilesTab();
    // Merging and searching start out disabled; the owner of the dialog turns them on through
    // setMergeEnabled and setSearchEnabled.
    ui->loadMergeButton->setEnabled(false);
    ui->searchButton->setEnabled(false);

    connect(ui->helpButton, &QPushButton::clicked, this, &RestraintsDialog::onHelpClicked);
    // The load, merge and search buttons are connected signal to signal. The dialog does none of
    // that work itself and only passes the request on to whoever listens.
    connect(ui->loadCardsButton, &QPushButton::clicked, this, &RestraintsDialog::loadCardsRequested);
    connect(ui->loadMergeButton, &QPushButton::clicked, this, &RestraintsDialog::loadAndMergeCardsRequested);
    connect(ui->searchButton, &QPushButton::clicked, this, &RestraintsDialog::searchWithRestraintsRequested);
    connect(ui->cancelRestraintsButton, &QPushButton::clicked, this, &RestraintsDialog::onCancelAllRestraintsClicked);
    // reject() hides the dialog without touching the fields, so the restraints can still be read
    // through the getters while the object exists.
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->availableColorsButton, &QPushButton::clicked, this, &RestraintsDialog::onAvailableColorsClicked);
    connect(ui->symbolListButton, &QPushButton::clicked, this, &RestraintsDialog::onSymbolListClicked);
    connect(ui->clearEntryIdsButton, &QPushButton::clicked, ui->entryIdsEdit, &QPlainTextEdit::clear);
    connect(ui->clearCrystalSystemButton, &QPushButton::clicked, this, [this] {
        for (QCheckBox* c : crystalSystemBoxes()) c->setChecked(false);
    });
    connect(ui->selectAllCrystalSystemButton, &QPushButton::clicked, this, [this] {
        for (QCheckBox* c : crystalSystemBoxes()) c->setChecked(true);
    });
}

// Frees just the struct of pointers. The widgets are children of the dialog and are destroyed by
// the QObject base class afterwards.
RestraintsDialog::~RestraintsDialog() { delete ui; }

void RestraintsDialog::buildCompositionTab() {
    QWidget* tab = ui->tabComposition;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    // Mode 1 is multiple selection. It is also the mode in which the table builds its period and
    // group buttons, which start hidden, hence the next call.
    periodicTable = new PeriodicTableWidget(1, tab);
    periodicTable->setHeaderButtonsVisible(true);
    layout->addWidget(periodicTable);

    compositionEdit = new QLineEdit(tab);
    compositionEdit->setObjectName("compositionEdit");
    compositionEdit->setPlaceholderText(tr("e.g.  Sc AND Ti OR Pm OR Sm"));
    layout->addWidget(compositionEdit);

    auto* operators = new QGroupBox(tr("Operator"), tab);
    auto* row = new QHBoxLayout(operators);
    andButton = new QRadioButton(tr("And"), operators);
    orButton = new QRadioButton(tr("Or"), operators);
    notButton = new QRadioButton(tr("Not"), operators);
    exactElementsButton = new QRadioButton(tr("Exact elements"), operators);
    containsAnyButton = new QRadioButton(tr("Contains any"), operators);
    // Radio buttons with the same parent exclude one another, so the three operators and the two
    // special modes form one choice of five.
    for (QRadioButton* b : {andButton, orButton, notButton, exactElementsButton, containsAnyButton})
        row->addWidget(b);
    row->addStretch();
    andButton->setChecked(true);
    layout->addWidget(operators);

    auto* bottom = new QHBoxLayout;
    compositionClearButton = new QPushButton(tr("Clear"), tab);
    compositionClearButton->setAutoDefault(false);
    compositionClearButton->setFixedWidth(80);
    bottom->addWidget(compositionClearButton);
    bottom->addStretch();
    // The special text replaces the number at the minimum of the range, so a spin box at 0 reads
    // "any" and real limits run from 1 to 99.
    const auto species = [tab] {
        auto* s = new QSpinBox(tab);
        s->setRange(0, 99);
        s->setValue(0);
        s->setSpecialValueText(tr("any"));
        s->setFixedWidth(60);
        return s;
    };
    minSpeciesSpin = species();
    maxSpeciesSpin = species();
    bottom->addWidget(new QLabel(tr("Min species:"), tab));
    bottom->addWidget(minSpeciesSpin);
    bottom->addSpacing(12);
    bottom->addWidget(new QLabel(tr("Max species:"), tab));
    bottom->addWidget(maxSpeciesSpin);
    layout->addLayout(bottom);

    // Connected only after the initial state is set, so no slot runs while the page is still being
    // built.
    connect(periodicTable, &PeriodicTableWidget::selectionChanged, this,
            &RestraintsDialog::onCompositionSelectionChanged);
    connect(compositionClearButton, &QPushButton::clicked, this, &RestraintsDialog::onCompositionClearClicked);
    // Both special modes report to the same slot. Moving from one straight to the other calls it
    // twice, once for the button that goes off and once for the one that comes on.
    connect(exactElementsButton, &QRadioButton::toggled, this, &RestraintsDialog::onSpecialModeToggled);
    connect(containsAnyButton, &QRadioButton::toggled, this, &RestraintsDialog::onSpecialModeToggled);
}

void RestraintsDialog::buildSubfilesTab() {
    QWidget* tab = ui->tabSubfiles;
    qDeleteAll(tab->children());
    delete tab->layout();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);

    auto* mainBox = new QGroupBox(tr("Main Subfiles"), tab);
    auto* additionalBox = new QGroupBox(tr("Additional Subfiles"), tab);
    auto* mainGrid = new QGridLayout(mainBox);
    auto* additionalGrid = new QGridLayout(additionalBox);
    for (QGridLayout* g : {mainGrid, additionalGrid}) {
        g->setHorizontalSpacing(20);
        for (int c = 0; c < 3; ++c) g->setColumnStretch(c, 1);
    }
    for (int i = 0; i < 20; ++i) {
        // The first three entries fill one row of the main box and the rest fill the other box
        // three to a row. "Detected" has i = 9, so k = 6 and it starts row 2; "Zeolite" has i =
        // 19, so k = 16 and it lands in row 5, column 1.
        QWidget* box = i < 3 ? mainBox : additionalBox;
        auto* c = new QCheckBox(tr(kSubfiles[i].label), box);
        if (i < 3) {
            mainGrid->addWidget(c, 0, i);
        } else {
            const int k = i - 3;
            additionalGrid->addWidget(c, k / 3, k % 3);
        }
        // The two lists run in parallel: subfiles() takes the code at the index of a checked box,
        // so both must always be appended together.
        subfileBoxes.append(c);
        subfileCodes.append(QString::fromLatin1(kSubfiles[i].code));
    }
    layout->addWidget(mainBox);
    layout->addWidget(additionalBox);

    auto* row = new QHBoxLayout;
    auto* clearAll = new QPushButton(tr("Clear All"), tab);
    auto* selectAll = new QPushButton(tr("Select All"), tab);
    for (QPushButton* b : {clearAll, selectAll}) {
        b->setFixedWidth(100);
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(clearAll, &QPushButton::clicked, this, &RestraintsDialog::onSubfilesClearAll);
    connect(selectAll, &QPushButton::clicked, this, &RestraintsDialog::onSubfilesSelectAll);
}

// Gives the Clear All and Select All handlers one list to walk. A new check box must be added here
// and also in crystalSystems(), which tests the boxes by name.
QList<QCheckBox*> RestraintsDialog::crystalSystemBoxes() const {
    return {ui->checkCubic,      ui->checkHexagonalTrigonal, ui->checkMonoclinic,  ui->checkOrthorhombic,
            ui->checkTetragonal, ui->checkTriclinic,         ui->checkRhombohedral};
}

void RestraintsDialog::setMergeEnabled(bool enabled) { ui->loadMergeButton->setEnabled(enabled); }
void RestraintsDialog::setSearchEnabled(bool enabled) { ui->searchButton->setEnabled(enabled); }

// --------------------------------------------------------------- GETTERS

QString RestraintsDialog::composition() const { return compositionEdit->text(); }
bool RestraintsDialog::isExactElements() const { return exactElementsButton->isChecked(); }
bool RestraintsDialog::isContainsAny() const { return containsAnyButton->isChecked(); }

// Returns the short codes in table order, not the translated labels. With Inorganic and Cement
// checked the result is "I", "CEM"; with nothing checked it is empty, which callers take as no
// restraint.
QStringList RestraintsDialog::subfiles() const {
    QStringList out;
    for (int i = 0; i < subfileBoxes.size(); ++i)
        if (subfileBoxes[i]->isChecked()) out << subfileCodes[i];
    return out;
}

// Trimmed so that a field holding only blanks counts as empty in hasRestraints and in the query.
QString RestraintsDialog::chemicalName() const { return ui->chemicalNameEdit->text().trimmed(); }
QStringList RestraintsDialog::colors() const { return semicolonList(ui->colorEdit->text()); }
// Returns -1 when no usable density was typed, and so does measuredDensity; callers test for > 0.
double RestraintsDialog::calculatedDensity() const { return positiveOrUnset(ui->densityCalculatedEdit->text()); }
double RestraintsDialog::measuredDensity() const { return positiveOrUnset(ui->densityMeasuredEdit->text()); }

// Zero is accepted here, unlike in the other number fields, and asks for an exact match. Negative
// or unreadable text gives 0.1.
double RestraintsDialog::densityTolerance() const {
    double v = 0;
    return (readNumber(ui->densityToleranceEdit->text(), v) && v >= 0) ? v : 0.1;
}

QStringList RestraintsDialog::entryIds() const {
    // Ids pasted one per line or from a comma-separated list count one by one.
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    // A run of separators counts as one, so "1000000, 1000017" yields two ids, and SkipEmptyParts
    // drops the empty pieces at the ends. The ids stay strings; nothing here checks that they are
    // numbers.
    return ui->entryIdsEdit->toPlainText().split(separators, Qt::SkipEmptyParts);
}

// Returns fixed English names whatever the language of the interface. Seven boxes stand for eight
// names: the hexagonal/trigonal box adds two, and the rhombohedral box adds the trigonal system in
// its other axes.
QStringList RestraintsDialog::crystalSystems() const {
    QStringList out;
    if (ui->checkCubic->isChecked()) out << "Cubic";
    if (ui->checkHexagonalTrigonal->isChecked()) out << "Hexagonal" << "Trigonal (hexagonal axes)";
    if (ui->checkMonoclinic->isChecked()) out << "Monoclinic";
    if (ui->checkOrthorhombic->isChecked()) out << "Orthorhombic";
    if (ui->checkTetragonal->isChecked()) out << "Tetragonal";
    if (ui->checkTriclinic->isChecked()) out << "Triclinic";
    if (ui->checkRhombohedral->isChecked()) out << "Trigonal (rhombohedral axes)";
    return out;
}

QStringList RestraintsDialog::spaceGroups() const { return semicolonList(ui->spaceGroupEdit->text()); }

// Layout of the result: 0 to 2 are the lengths, 3 to 5 the angles, 6 the length tolerance and 7
// the angle tolerance. Each of the first six is positive or -1 for unset, never 0.
// applyRestraintsToQuery and restraintsSummary rely on these positions.
std::array<double, 8> RestraintsDialog::cellParameters() const {
    const CellSearchWidget* c = ui->cellSearch;
    const QLineEdit* edits[6] = {c->lineEditA(),  c->lineEditB(),  c->lineEditC(),
                                 c->lineEditAl(), c->lineEditBe(), c->lineEditGa()};
    std::array<double, 8> out{};
    for (int i = 0; i < 6; ++i) out[i] = positiveOrUnset(edits[i]->text());
    out[6] = c->doubleSpinLenTol()->value();
    out[7] = c->doubleSpinAngTol()->value();
    return out;
}

// Tells whether the form restricts anything, going by the same getters as the query. A tolerance
// on its own does not count.
bool RestraintsDialog::hasRestraints() const {
    if (!composition().isEmpty()) return true;
    if (!chemicalName().isEmpty()) return true;
    if (!subfiles().isEmpty()) return true;
    if (!crystalSystems().isEmpty()) return true;
    if (!spaceGroups().isEmpty()) return true;
    const auto cell = cellParameters();
    // Looks at the first six values only. The last two are tolerances, which hold a value even
    // when no cell parameter was entered.
    if (std::any_of(cell.begin(), cell.begin() + 6, [](double v) { return v > 0; })) return true;
    if (!entryIds().isEmpty()) return true;
    // A search applies these as well, so they count too.
    if (!colors().isEmpty()) return true;
    // Unset densities are -1, so a plain comparison with 0 is enough.
    return calculatedDensity() > 0 || measuredDensity() > 0;
}

// Falls back to "AND" when one of the special modes is checked, which agrees with the text that
// onSpecialModeToggled writes.
QString RestraintsDialog::currentOperator() const {
    if (orButton->isChecked()) return "OR";
    if (notButton->isChecked()) return "NOT";
    return "AND";
}

// ----------------------------------------------------------------- SLOTS

void RestraintsDialog::onHelpClicked() { prompts::information(this, tr("Help"), kHelpText); }

void RestraintsDialog::onCancelAllRestraintsClicked() {
    onCompositionClearClicked();
    onSubfilesClearAll();
    ui->entryIdsEdit->clear();
    ui->chemicalNameEdit->clear();
    ui->colorEdit->clear();
    emit cancelAllRestraintsRequested();
}

// Opens the picker on the space groups of the database with their counts. Chosen values are added
// to the edit field in the form that spaceGroups() splits again.
void RestraintsDialog::onSymbolListClicked() {
    pickValues(tr("Space Group Symbols"), tr("Space Group"), AppState::dbManager().spaceGroupStatistics(),
               ui->spaceGroupEdit);
}

void RestraintsDialog::onAvailableColorsClicked() {
    pickValues(tr("Available Colors"), tr("Color"), AppState::dbManager().colorStatistics(), ui->colorEdit);
}

// Compares the new selection with the remembered one to decide whether the text can be extended or
// must be rebuilt. The table reports its whole selection each time, so the difference has to be
// worked out here.
void RestraintsDialog::onCompositionSelectionChanged(const QStringList& symbols) {
    QStringList added;
    for (const QString& s : symbols)
        if (!selectedSymbols.contains(s)) added << s;
    bool removed = false;
    for (const QString& s : selectedSymbols)
        if (!symbols.contains(s)) removed = true;

    const QString op = currentOperator();
    QString text;
    if (removed) {
        // After a removal the expression is rebuilt from the whole selection with the current
        // operator, which discards earlier operators and anything typed by hand. Taking Ti out of
        // "Sc OR Ti AND Fe" with And checked gives "Fe AND Sc", in the table's sorted order.
        // Removing the last symbol empties the field.
        text = symbols.join(" " + op + " ");
    } else {
        text = compositionEdit->text().trimmed();
        // Additions are appended, so typed text and mixed operators survive. With "Sc" in the
        // field, picking Ti under Or gives "Sc OR Ti", and then Fe under And gives "Sc OR Ti AND
        // Fe". An empty field takes its first symbol without an operator.
        for (const QString& s : added) text += (text.isEmpty() ? QString() : " " + op + " ") + s;
    }
    compositionEdit->setText(text);
    // Stored last because the comparisons above still need the previous selection.
    selectedSymbols = symbols;
}

void RestraintsDialog::onCompositionClearClicked() {
    // Emits selectionChanged at once, so onCompositionSelectionChanged runs before the next line.
    // That slot keeps hand-typed text when no symbol was selected, which is why the field is
    // cleared separately afterwards.
    periodicTable->clearSelection();
    compositionEdit->clear();
    selectedSymbols.clear();
    // Checking And also releases a special mode. Its toggled signal then runs
    // onSpecialModeToggled, which leaves the text alone because the button went off.
    andButton->setChecked(true);
    for (QRadioButton* b : {andButton, orButton, notButton}) b->setEnabled(true);
    minSpeciesSpin->setValue(0);
    maxSpeciesSpin->setValue(0);
}

// Reads both buttons instead of trusting the argument, because a switch from one special mode to
// the other also reports the first one going off. The operators must stay disabled in that case.
void RestraintsDialog::onSpecialModeToggled(bool checked) {
    const bool special = exactElementsButton->isChecked() || containsAnyButton->isChecked();
    for (QRadioButton* b : {andButton, orButton, notButton}) b->setEnabled(!special);
    // Only switching a mode on rewrites the text, as a plain list of the picked symbols. Leaving
    // the mode keeps the text, and so does entering it with nothing picked in the table, so a
    // typed expression is not lost.
    if (checked && !selectedSymbols.isEmpty()) compositionEdit->setText(selectedSymbols.join(" AND "));
}

void RestraintsDialog::onSubfilesClearAll() {
    for (QCheckBox* c : std::as_const(subfileBoxes)) c->setChecked(false);
}

void RestraintsDialog::onSubfilesSelectAll() {
    for (QCheckBox* c : std::as_const(subfileBoxes)) c->setChecked(true);
}

// Shows the values with their counts in a modal table and appends the chosen ones to the target
// field. The target changes only if the picker is accepted with at least one row selected.
void RestraintsDialog::pickValues(const QString& title, const QString& header,
                                  const QList<QPair<QString, int>>& values, QLineEdit* target) {
    // The picker lives on the stack and owns its widgets, so the table is gone once this method
    // returns. The chosen texts have to be copied out before that.
    QDialog picker(this);
    picker.setWindowTitle(title);
    picker.resize(380, 500);
    auto* layout = new QVBoxLayout(&picker);
    auto* label = new QLabel(tr("Select one or more values to use as filter:"), &picker);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* table = new QTableWidget(int(values.size()), 2, &picker);
    table->setHorizontalHeaderLabels({header, tr("Count")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    // The first column is read back as the filter value, so the user must not be able to change
    // it.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each click toggles a row, so several values can be picked without holding a modifier key.
    // Selecting whole rows is also what makes selectedRows() below report them.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int r = 0; r < values.size(); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(values[r].first));
        auto* count = new QTableWidgetItem(QString::number(values[r].second));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(r, 1, count);
    }
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    layout->addWidget(buttons);

    if (prompts::run(picker) != QDialog::Accepted) return;
    QModelIndexList rows = table->selectionModel()->selectedRows(0);
    // The selection model does not promise any order, so the rows are sorted to add the values in
    // the order shown.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList picked;
    for (const QModelIndex& i : rows) picked << table->item(i.row(), 0)->text();
    if (picked.isEmpty()) return;
    const QString current = target->text().trimmed();
    const QString joined = picked.join(" ; ");
    // Joined with the separator that semicolonList splits on. "red" in the field with blue and
    // green picked becomes "red ; blue ; green". Values already in the field are not looked for,
    // so picking one again repeats it.
    target->setText(current.isEmpty() ? joined : current + " ; " + joined);
}

// ------------------------------------------------------- INTO THE BUILDER

void applyRestraintsToQuery(DbQueryBuilder& builder, const RestraintsDialog& dialog, const QString& contentType) {
    // This setting comes from the general search options, not from the dialog.
    builder.setCheckDeleted(SearchOptionSettings::checkDeleted());
    // Called even when the composition is empty, unlike the setters below, which are skipped when
    // there is no value. The two mode flags travel with the text, since the text alone does not
    // show which mode is active.
    setCompositionRestraint(builder, dialog.composition(), dialog.isExactElements(), dialog.isContainsAny());
    const QString name = dialog.chemicalName();
    if (!name.isEmpty()) builder.setChemicalName(name);
    const QStringList subfiles = dialog.subfiles();
    if (!subfiles.isEmpty()) builder.setSubfiles(subfiles);
    const QStringList systems = dialog.crystalSystems();
    if (!systems.isEmpty()) builder.setCrystalSystems(systems);
    const QStringList groups = dialog.spaceGroups();
    if (!groups.isEmpty()) builder.setSpaceGroups(groups);
    const auto cell = dialog.cellParameters();
    for (int i = 0; i < 6; ++i) {
        // Unset parameters are -1 and leave their column unrestricted.
        if (cell[i] <= 0) continue;
        // Indexes 0 to 2 are lengths and use cell[6]; 3 to 5 are angles and use cell[7]. A first
        // length of 5.64 with tolerance 0.1 gives the range 5.54 to 5.74 for index 0, and a first
        // angle of 90 with tolerance 1 gives 89 to 91 for index 3.
        const double tol = i < 3 ? cell[6] : cell[7];
        builder.setCellRange(i, cell[i] - tol, cell[i] + tol);
    }
    const QStringList ids = dialog.entryIds();
    if (!ids.isEmpty()) builder.setEntryIds(ids);
    const QStringList colors = dialog.colors();
    if (!colors.isEmpty()) builder.setColors(colors);

    // One tolerance serves both densities. It is absolute: 5.0 with 0.1 searches from 4.9 to 5.1.
    const double t = dialog.densityTolerance();
    const double c = dialog.calculatedDensity();
    const double m = dialog.measuredDensity();
    if (contentType == QLatin1String("COD")) {
        // A CIF-built database computes its density from the structure and
        // keeps it in stat_dens (stat_cdens stays empty); it has no measured
        // one, so a measured value is compared with that density only when
        // no calculated one is given.
        if (c > 0)
            builder.setDensityRange(c - t, c + t);
        else if (m > 0)
            builder.setDensityRange(m - t, m + t);
        // Returns here so that the two independent ranges below are not applied as well.
        return;
    }
    // For other content types the two densities are separate restraints, and when both are given
    // both ranges are set.
    if (c > 0) builder.setCalculatedDensityRange(c - t, c + t);
    if (m > 0) builder.setDensityRange(m - t, m + t);
}

// Looks up the content type of the current database and passes it on. With no database open the
// type is empty, so the densities are handled as for any type other than "COD".
void applyRestraintsToQuery(DbQueryBuilder& builder, const RestraintsDialog& dialog) {
    const QString path = AppState::currentDatabasePath();
    applyRestraintsToQuery(builder, dialog, path.isEmpty() ? QString() : readDatabaseType(path));
}

// Names the kinds of restraint in use, not their values. A null dialog gives an empty list, the
// same as a form without restraints.
QStringList restraintsSummary(const RestraintsDialog* dialog) {
    QStringList out;
    if (!dialog) return out;
    if (!dialog->composition().isEmpty()) out << "Composition";
    if (!dialog->chemicalName().isEmpty()) out << "Chemical name";
    if (!dialog->crystalSystems().isEmpty()) out << "Crystal system";
    if (!dialog->spaceGroups().isEmpty()) out << "Space group";
    if (!dialog->subfiles().isEmpty()) out << "Subfiles";
    if (!dialog->entryIds().isEmpty()) out << "Entry IDs";
    const auto cell = dialog->cellParameters();
    // Accepting 0 here makes no difference from the > 0 test in hasRestraints, because
    // cellParameters() gives either a positive number or -1 for these six.
    if (std::any_of(cell.begin(), cell.begin() + 6, [](double v) { return v >= 0; })) out << "Unit cell";
    // Colours and densities restrict a search as well; the report names them.
    if (!dialog->colors().isEmpty()) out << "Color";
    // Either density adds the same single entry, so the list has no duplicates when both are set.
    if (dialog->calculatedDensity() > 0 || dialog->measuredDensity() > 0) out << "Density";
    return out;
}
