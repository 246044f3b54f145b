/*
 * Runs a save dialog whose suffix for bare names follows the selected filter. The static
 * getSaveFileName builds the dialog, preselects a filter, runs it through prompts::run and reads
 * back path, filter and check state. That state passes through one file-level variable written by
 * checkChanged, so it is reset before each run.
 */
#include "app/widgets/savedialog.hpp"

#include "app/widgets/prompts.hpp"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>

namespace {

// The state of the last check box, shared by every save dialog.
qint32 lastCheckState = 0;

}  // namespace

QString SaveDialog::filterSuffix(const QString& filter) {
    // An extension pattern at the very start (when no "(" follows) or right
    // after a "(".
    static const QRegularExpression re(QStringLiteral(R"((?:^\*\.(?!.*\()|\(\*\.)(\w+))"));
    // "PNG (*.png *.jpg)" gives "png"; "(*.tar.gz)" gives "tar", as \w+ stops at the dot; "All
    // (*)" has no match, and updateDefaultSuffix falls back to defaultSuffix_.
    const QRegularExpressionMatch m = re.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

SaveDialog::SaveDialog(QWidget* parent, const QString& title, const QString& folder, const QString& fileName,
                       const QString& filter, const QString& defaultSuffix, int checkBoxMode)
    : QFileDialog(parent, title, folder, filter), defaultSuffix_(defaultSuffix) {
    // Qt's own widget dialog is needed: a native one offers no grid layout to take the check box
    // below.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(title);
    if (!folder.isEmpty()) setDirectory(folder);
    if (!fileName.isEmpty()) {
        if (QFileInfo(fileName).suffix().isEmpty())
            selectFile(fileName + QLatin1Char('.') + defaultSuffix);
        else
            selectFile(fileName);
    }
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptSave);
    setOption(QFileDialog::DontConfirmOverwrite, false);
    setLabelText(QFileDialog::Accept, tr("Save"));

    if (checkBoxMode != 0) {
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            auto* row = new QHBoxLayout;
            checkBox_ = new QCheckBox(checkBoxMode == 1 ? tr("Transparent") : tr("Displayed atoms"), this);
            row->addWidget(checkBox_);
            grid->addLayout(row, grid->rowCount(), 0);
            connect(checkBox_, &QCheckBox::stateChanged, this, &SaveDialog::checkChanged);
        } else {
            qDebug() << "mainLayout is NULL";
        }
    }
    connect(this, &QFileDialog::filterSelected, this, &SaveDialog::updateDefaultSuffix);
    updateDefaultSuffix();
}

void SaveDialog::updateDefaultSuffix() {
    const QString suffix = filterSuffix(selectedNameFilter());
    setDefaultSuffix(suffix.isEmpty() ? defaultSuffix_ : suffix);
    // Read after setDefaultSuffix, so a name typed without a suffix already carries the new one.
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) emit currentChanged(files.first());
}

void SaveDialog::checkChanged(int stato) { lastCheckState = stato; }

QString SaveDialog::getSaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& fileName, const QString& filter, const QString& defaultSuffix,
                                    QString& selectedFilter, int* checkState) {
    const QString name = fileName.isEmpty() ? tr("untitled") : fileName;
    QPointer<SaveDialog> dialog =
        new SaveDialog(parent, title, folder, name, filter, defaultSuffix, checkState ? *checkState : 0);
    if (!selectedFilter.isEmpty()) dialog->selectNameFilter(selectedFilter);
    // Selecting a filter from code does not emit filterSelected, so the suffix is brought up to
    // date by hand.
    dialog->updateDefaultSuffix();
    // An untouched box sends no stateChanged; 0 then matches its unchecked start.
    lastCheckState = 0;

    QString result;
    // The QPointer turns null if the dialog is destroyed while it runs, for instance with its
    // parent.
    if (prompts::run(*dialog) == QDialog::Accepted && dialog) {
        const QStringList files = dialog->selectedFiles();
        if (!files.isEmpty()) result = files.first();
        selectedFilter = dialog->selectedNameFilter();
        // The value changes meaning: mode 1 goes in, 0 or 2 comes out, so the mode must be set
        // again before another call.
        if (checkState) *checkState = lastCheckState;
    }
    delete dialog;
    return result;
}
