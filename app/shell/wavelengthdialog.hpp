// The radiation and wavelength question asked when a pattern file carries
// no wavelength: an anode from a list or a wavelength typed by the user,
// an optional second wavelength with its ratio.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class Ui_WavelengthsWidget;

/// The anode list with a last entry "User defined".
class WavelengthsComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit WavelengthsComboBox(QWidget* parent = nullptr);

    void fillItems();
    bool isUserDefinedIndex(int index) const { return index == numberOfAnodes; }
    int userDefinedIndex() const { return numberOfAnodes; }
    /// Element symbol of the current anode ("Cu"), empty for "User defined".
    QString anodeSymbol() const;
    /// The leading number of the current text, empty when there is none.
    QString wavelengthText() const;

signals:
    void wavelComboBoxActivated(int index);

private:
    QStringList anodeNames;
    QList<double> anodeWavelengths;
    int numberOfAnodes = 0;
};

class WavelengthsWidget : public QWidget {
    Q_OBJECT
public:
    explicit WavelengthsWidget(QWidget* parent = nullptr);
    ~WavelengthsWidget() override;

    int waveIndex() const;
    void setWaveIndex(int index);
    void setUserWavelength(double value);
    bool isUserDefined() const;
    int numberOfWavelengths() const;
    int radiationIndex() const;
    QString wavelength1Text() const;
    QString wavelength2Text() const;
    QString ratioText() const;
    /// False with the reasons appended to message when the input cannot be used.
    bool validate(QString& message) const;
    void fillSecondWavelength();

    Ui_WavelengthsWidget* form() const { return ui.get(); }

public slots:
    void on_wave2CheckBox_stateChanged(int state);
    void onWaveComboActivated(int index);

private:
    std::unique_ptr<Ui_WavelengthsWidget> ui;
    QStringList secondNames;
    QList<double> secondWavelengths;
};

class WaveDialog : public QDialog {
    Q_OBJECT
public:
    WaveDialog(QWidget* parent, int index);

    void done(int result) override;
    int numberOfWavelengths() const { return widget->numberOfWavelengths(); }
    int radiationIndex() const { return widget->radiationIndex(); }
    double wavelength1() const;
    double wavelength2() const;
    double ratio() const;
    WavelengthsWidget* wavelengthsWidget() const { return widget; }

    /// Runs a dialog modally.  Tests install a runner that answers at once;
    /// an empty one brings exec() back.
    using Runner = std::function<int(WaveDialog&)>;
    static void setRunner(Runner runner);
    int run();

private:
    WavelengthsWidget* widget = nullptr;
};

/// The radiation answer for the core, in its callback's terms: radiation
/// VELMO_WAVEDIALOG_*; waves and ratios hold 2 values each.
/// Returns false when the user rejected the dialog; the answer is then Cu
/// Kα1 alone (the core must never get a wavelength of 0).
bool askRadiation(QWidget* parent, int32_t* radiation, int32_t* numberOfWavelengths, float* waves, float* ratios);
