// The peak-search dialog: search interval, intensity threshold,
// sensitivity and number of peaks, each change applied to the core's peak
// list at once; OK keeps the list, Cancel puts back the list of the opening.
#pragma once

#include "bridge/velmo_core.h"

#include <QDialog>

#include <memory>

class QAbstractButton;
class Ui_PeakSearchDialog;

class PeakSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit PeakSearchDialog(QWidget* mainWindow = nullptr);
    ~PeakSearchDialog() override;

    /// Fills the dialog from the core (running a search when there is no
    /// candidate list yet); called before the dialog is shown.
    void showForCurrentPattern();
    void showSettings(const PeakSearchDialogRecord& record);

    /// The conditions of the last search, for the report.
    const PeakSearchDialogRecord& conditions() const { return settings; }

signals:
    /// The core's current peak list was replaced: the peak table reloads.
    void peakListChanged();

public slots:
    void onNumPeaksSpinBoxValueChanged();
    void onButtonBoxClicked(QAbstractButton* button);
    void onIntensitySpinBoxValueChanged(double arg1);
    void onMinSpinBoxValueChanged(double arg1);
    void onMaxSpinBoxValueChanged(double arg1);
    void onSensitivitySpinBoxValueChanged(int arg1);
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runOperation(int32_t event);  // VELMO_PEAKSEARCH_*

    QWidget* mainWindow = nullptr;
    std::unique_ptr<Ui_PeakSearchDialog> ui;
    PeakSearchDialogRecord settings{};
    PeakSearchDialogRecord savedSettings{};
    bool open_ = false;
};
