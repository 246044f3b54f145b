// The program's save-file dialog: the default suffix follows the chosen
// file-type filter, so a name typed without one gets the filter's extension.
#pragma once

#include <QFileDialog>
#include <QString>

class QCheckBox;

class SaveDialog : public QFileDialog {
    Q_OBJECT
public:
    /// checkBoxMode 0: no check box; 1: "Transparent"; other: "Displayed atoms".
    SaveDialog(QWidget* parent, const QString& title, const QString& folder, const QString& fileName,
               const QString& filter, const QString& defaultSuffix, int checkBoxMode = 0);

    /// The chosen path, or an empty text when cancelled.  selectedFilter is
    /// the filter to preselect and, after an accepted dialog, the one chosen.
    /// checkState (may be null): the check-box mode going in, the box's state
    /// (0 unchecked, 2 checked) after an accepted dialog.
    static QString getSaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& fileName, const QString& filter,
                                   const QString& defaultSuffix, QString& selectedFilter,
                                   int* checkState = nullptr);

    QCheckBox* checkBox() const { return checkBox_; }

    /// The first extension pattern of a filter ("PNG (*.png)" gives "png",
    /// "*.xy" gives "xy"), or an empty text when it has none.
    static QString filterSuffix(const QString& filter);

public slots:
    void updateDefaultSuffix();
    void checkChanged(int stato);

private:
    QString defaultSuffix_;
    QCheckBox* checkBox_ = nullptr;
};
