// The background dialog: background type and its settings, previewed in
// the plot at every change; OK keeps the result, Cancel puts back the
// background of the opening.
#pragma once

#include "bridge/velmo_core.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <memory>

class QAbstractButton;
class Ui_BackgroundCoefWidget;
class Ui_BackgroundDialog;

/// Number of coefficients of a function background, or the core's choice.
class BackgroundCoefWidget : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundCoefWidget(QWidget* parent = nullptr);
    ~BackgroundCoefWidget() override;

    bool autoCoef() const { return automatic_; }
    int ncoef() const { return ncoef_; }
    void setAutoCoef(bool on);
    void setMaximumCoefficients(int n);
    void setNcoef(int n);

signals:
    void autoCoefChanged();
    void ncoefChanged();

public slots:
    void onCheckBoxClicked(bool checked);
    void onCoefSpinBoxValueChanged(int arg1);

private:
    std::unique_ptr<Ui_BackgroundCoefWidget> ui;
    int ncoef_ = 0;
    bool automatic_ = false;
};

class BackgroundDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackgroundDialog(QWidget* parent = nullptr);
    ~BackgroundDialog() override;

    /// Reads the current pattern's background settings from the core and
    /// computes its background; called before the dialog is shown.
    void showForCurrentPattern();
    void showSettings(const BackgroundDialogRecord& record);
    void selectRecordType(const BackgroundDialogRecord& record);

    const BackgroundDialogRecord& currentSettings() const { return settings; }

public slots:
    void onTypeComboBoxCurrentIndexChanged(int index);
    void applyAutoChanged();
    void applyNcoefChanged();
    void onApplyFilterButtonClicked();
    void onResetFilterButtonClicked();
    void onButtonBoxClicked(QAbstractButton* button);
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    BackgroundCoefWidget* coefWidget(int type) const;

    std::unique_ptr<Ui_BackgroundDialog> ui;
    std::array<BackgroundDialogRecord, VELMO_BACKGROUND_TYPE_NONE + 1> typeSettings{};  // by VELMO_BACKGROUND_TYPE_*
    BackgroundDialogRecord settings{};
    BackgroundDialogRecord savedSettings{};
    int currentPage = 0;
    bool open_ = false;  // between showForCurrentPattern and closing
};
