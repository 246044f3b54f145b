// The smoothing dialog: Savitzky-Golay or adjacent averaging, previewed in
// the plot; OK replaces the intensities by the preview, Cancel goes back to
// the settings of the opening.
#pragma once

#include "bridge/velmo_core.h"

#include <QDialog>

#include <memory>

class QAbstractButton;
class Ui_SmoothingDialog;

class SmoothingDialog : public QDialog {
    Q_OBJECT
public:
    explicit SmoothingDialog(QWidget* mainWindow = nullptr);
    ~SmoothingDialog() override;

    /// Reads the pattern's smoothing settings and shows the preview;
    /// called before the dialog is shown.
    void showForCurrentPattern();

    const smoothing_settings& currentSettings() const { return settings; }

public slots:
    void on_methodComboBox_currentIndexChanged(int index);
    void on_pointsSpinBox_valueChanged(int arg1);
    void on_polynomialSpinBox_valueChanged(int arg1);
    void on_buttonBox_clicked(QAbstractButton* button);
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int pointsOfMethod(int method) const;
    int& pointsOfMethod(int method);

    QWidget* mainWindow = nullptr;
    std::unique_ptr<Ui_SmoothingDialog> ui;
    smoothing_settings settings{0, 5, 5, 2};
    smoothing_settings savedSettings{0, 5, 5, 2};
    bool open_ = false;
};
