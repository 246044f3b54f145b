// Asks, before a plot image is written, for its scale and whether its
// background is to be transparent (PNG only).
#pragma once

#include <QDialog>
#include <QString>

namespace Ui { struct ImgSettingsDialog; }

class ImgSettingsDialog : public QDialog {
    Q_OBJECT
public:
    /// format: the chosen file's suffix; transparency only for PNG (any case).
    ImgSettingsDialog(QWidget* parent, const QString& format);
    ~ImgSettingsDialog() override;
    double scale() const;
    bool isTransparent() const;
private:
    Ui::ImgSettingsDialog* ui;
};

/// The path with the suffix of the selected name filter ("PNG (*.png)")
/// appended when it has none; unchanged otherwise or without a filter.
QString imagePathWithSuffix(const QString& path, const QString& selectedFilter);
