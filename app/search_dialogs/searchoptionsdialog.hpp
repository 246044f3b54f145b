// The "Search Options" dialog: edits the settings group "SearchOptions";
// its static getters (from SearchOptionSettings) read them for every search.
#pragma once

#include "app/search/searchoptions.hpp"

#include <QDialog>

// Only pointers to these classes appear here, so code that reaches a control through form() must
// include that widget's header itself.
class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QVBoxLayout;

// The control pointers start null, so nothing may be read through them until setupUi has run.
class Ui_SearchOptionsDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBoxFom = nullptr;
    QGridLayout* gridWeights = nullptr;
    QLabel* labelFom = nullptr;
    QSlider* sliderFom = nullptr;
    QDoubleSpinBox* spinFom = nullptr;
    QLabel* labelTwothetaD = nullptr;
    QSlider* sliderTwothetaD = nullptr;
    QDoubleSpinBox* spinTwothetaD = nullptr;
    QLabel* labelIntensity = nullptr;
    QSlider* sliderIntensity = nullptr;
    QDoubleSpinBox* spinIntensity = nullptr;
    QHBoxLayout* layoutPhases = nullptr;
    QLabel* labelPhases = nullptr;
    QLabel* labelSingle = nullptr;
    QSlider* sliderPhases = nullptr;
    QLabel* labelMultiple = nullptr;
    QDoubleSpinBox* spinPhases = nullptr;
    QHBoxLayout* layoutDeltaLabel = nullptr;
    QLabel* labelDelta = nullptr;
    QCheckBox* checkAuto = nullptr;
    QSlider* sliderDelta = nullptr;
    QDoubleSpinBox* spinDelta = nullptr;
    QGroupBox* groupBoxSearch = nullptr;
    QVBoxLayout* layoutSearch = nullptr;
    QCheckBox* checkResidual = nullptr;
    QCheckBox* checkStrongest = nullptr;
    QCheckBox* checkDeleted = nullptr;
    QHBoxLayout* layoutMaxEntries = nullptr;
    QLabel* labelMaxEntries = nullptr;
    QLineEdit* lineEditMaxEntries = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

// QDialog stands first among the bases because moc expects the QObject-derived class there;
// putting the settings base in front would break the meta-object code.
class SearchOptionsDialog : public QDialog, public SearchOptionSettings {
    Q_OBJECT
public:
    explicit SearchOptionsDialog(QWidget* parent = nullptr);
    ~SearchOptionsDialog() override;

    Ui_SearchOptionsDialog* form() const { return ui; }

    void loadSettings();
    void saveSettings();

public slots:
    void onAutoToggled(bool checked);
    // The parameter fits the clicked signal of QDialogButtonBox, which hands over the button that
    // was pressed.
    void onButtonClicked(QAbstractButton* button);

private:
    // A QSlider holds whole numbers and a QDoubleSpinBox holds fractions, so a value such as 0.75
    // sent unscaled from box to slider would lose its fraction.
    void linkSliderAndSpinBox(QSlider* slider, QDoubleSpinBox* spin);
    void showHelp();

    // There is no initialiser here, so the constructor must set this before form() or a slot uses
    // it.
    Ui_SearchOptionsDialog* ui;
};
