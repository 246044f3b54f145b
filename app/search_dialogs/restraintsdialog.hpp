// The modeless "Restraints" dialog of the search: the search restraints,
// the filters on which reference cards a search of the main window may
// return (composition, subfiles, name, colour, density, card ids, crystal
// system, space group, unit cell).  Created once; closing hides it.
//
// These are not the structural restraints of a crystal phase's model
// (core/restraints, core/restraint_model); the class keeps the name of the
// dialog's title.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <array>

class CellSearchWidget;
class DbQueryBuilder;
class PeriodicTableWidget;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

class Ui_RestraintsDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tabComposition = nullptr;
    QWidget* tabSubfiles = nullptr;
    QWidget* tabProperties = nullptr;
    QWidget* tabEntries = nullptr;
    QWidget* tabSymmetry = nullptr;

    QLineEdit* chemicalNameEdit = nullptr;
    QLineEdit* colorEdit = nullptr;
    QPushButton* availableColorsButton = nullptr;
    QGroupBox* densityBox = nullptr;
    QLineEdit* densityCalculatedEdit = nullptr;
    QLineEdit* densityMeasuredEdit = nullptr;
    QLineEdit* densityToleranceEdit = nullptr;

    QPlainTextEdit* entryIdsEdit = nullptr;
    QPushButton* clearEntryIdsButton = nullptr;

    QGroupBox* crystalSystemBox = nullptr;
    QCheckBox* checkCubic = nullptr;
    QCheckBox* checkHexagonalTrigonal = nullptr;
    QCheckBox* checkMonoclinic = nullptr;
    QCheckBox* checkOrthorhombic = nullptr;
    QCheckBox* checkTetragonal = nullptr;
    QCheckBox* checkTriclinic = nullptr;
    QCheckBox* checkRhombohedral = nullptr;
    QPushButton* clearCrystalSystemButton = nullptr;
    QPushButton* selectAllCrystalSystemButton = nullptr;
    QLineEdit* spaceGroupEdit = nullptr;
    QPushButton* symbolListButton = nullptr;
    QGroupBox* cellBox = nullptr;
    CellSearchWidget* cellSearch = nullptr;

    QPushButton* helpButton = nullptr;
    QPushButton* loadCardsButton = nullptr;
    QPushButton* loadMergeButton = nullptr;
    QPushButton* searchButton = nullptr;
    QPushButton* cancelRestraintsButton = nullptr;
    QPushButton* closeButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

private:
    QLabel* nameLabel_ = nullptr;
    QLabel* colorLabel_ = nullptr;
    QLabel* calculatedLabel_ = nullptr;
    QLabel* measuredLabel_ = nullptr;
    QLabel* toleranceLabel_ = nullptr;
    QLabel* entriesLabel_ = nullptr;
    QLabel* spaceGroupLabel_ = nullptr;
};

class RestraintsDialog : public QDialog {
    Q_OBJECT
public:
    explicit RestraintsDialog(QWidget* parent = nullptr);
    ~RestraintsDialog() override;

    void setMergeEnabled(bool enabled);
    void setSearchEnabled(bool enabled);

    /// The composition exactly as typed.
    QString composition() const;
    bool isExactElements() const;
    bool isContainsAny() const;
    /// Codes of the ticked subfiles, in table order.
    QStringList subfiles() const;
    /// Trimmed.
    QString chemicalName() const;
    /// The colour field split at ";".
    QStringList colors() const;
    /// -1 when not a number > 0.
    double calculatedDensity() const;
    double measuredDensity() const;
    /// 0.1 unless a number >= 0.
    double densityTolerance() const;
    /// Split at any white space and commas.
    QStringList entryIds() const;
    QStringList crystalSystems() const;
    /// The space-group field split at ";".
    QStringList spaceGroups() const;
    /// a, b, c, alpha, beta, gamma (-1 when not set), length and angle tolerance.
    std::array<double, 8> cellParameters() const;
    /// True when any restraint a search would apply is set (colours and
    /// densities included).
    bool hasRestraints() const;

    /// "OR", "NOT" or "AND": the operator the next picked element gets.
    QString currentOperator() const;

    PeriodicTableWidget* periodicTable = nullptr;
    QLineEdit* compositionEdit = nullptr;
    QRadioButton* andButton = nullptr;
    QRadioButton* orButton = nullptr;
    QRadioButton* notButton = nullptr;
    QRadioButton* exactElementsButton = nullptr;
    QRadioButton* containsAnyButton = nullptr;
    QPushButton* compositionClearButton = nullptr;
    QSpinBox* minSpeciesSpin = nullptr;
    QSpinBox* maxSpeciesSpin = nullptr;
    QList<QCheckBox*> subfileBoxes;
    QStringList subfileCodes;

    Ui_RestraintsDialog* form() const { return ui; }

signals:
    void loadCardsRequested();
    void loadAndMergeCardsRequested();
    void searchWithRestraintsRequested();
    void cancelAllRestraintsRequested();

public slots:
    void onHelpClicked();
    void onCancelAllRestraintsClicked();
    void onSymbolListClicked();
    void onAvailableColorsClicked();
    void onCompositionSelectionChanged(const QStringList& symbols);
    void onCompositionClearClicked();
    void onSpecialModeToggled(bool checked);
    void onSubfilesClearAll();
    void onSubfilesSelectAll();

private:
    void buildCompositionTab();
    void buildSubfilesTab();
    QList<QCheckBox*> crystalSystemBoxes() const;
    void pickValues(const QString& title, const QString& header, const QList<QPair<QString, int>>& values,
                    QLineEdit* target);

    Ui_RestraintsDialog* ui;
    QStringList selectedSymbols;
};

/// Copies the dialog's restraints into the builder, in the order of the
/// getters, with "check deleted" from the search options.  contentType is
/// the open database's kind ("COD" for CIF-built, "PDF2"): it decides which
/// statistics table the calculated density is compared with.
void applyRestraintsToQuery(DbQueryBuilder& builder, const RestraintsDialog& dialog,
                            const QString& contentType);
/// The same for the database open in AppState.
void applyRestraintsToQuery(DbQueryBuilder& builder, const RestraintsDialog& dialog);

/// Names of the active kinds of restraint, for the report; empty without a dialog.
QStringList restraintsSummary(const RestraintsDialog* dialog);
