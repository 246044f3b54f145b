/*
 * Fills a StringListDialog through two fetchers, runs it and returns the picked row as a number
 * from 1. guiChooseFromTable wraps the core's text calls as those fetchers and uses the parent
 * last given to setTableChooserParent.
 */
#include "app/widgets/tablechooser.hpp"

#include "app/widgets/prompts.hpp"
#include "app/widgets/stringlistdialog.hpp"
#include "bridge/velmo_core.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace {

// The QPointer turns null when the window is destroyed, so a later dialog gets no parent instead
// of a dangling one.
QPointer<QWidget>& chooserParent() {
    static QPointer<QWidget> p;
    return p;
}

}  // namespace

int chooseFromTable(QWidget* parent, const QString& title, const QString& prompt, int rows, int columns,
                    int preselect, const std::function<QString(int)>& columnTitle,
                    const std::function<QString(int, int)>& cellText) {
    StringListDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTableSize(rows, columns);
    dialog.setCurrentRow(preselect - 1);
    QStringList titles;
    for (int j = 1; j <= columns; ++j) titles << columnTitle(j);
    dialog.setHeaderLabels(titles);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) dialog.setItemText(i - 1, j - 1, cellText(i, j));
    if (prompts::run(dialog) != QDialog::Accepted) return 0;
    // A preselect of 3 made row 2 current and returns as 3 if kept; no current row gives -1 + 1 =
    // 0, as cancelling does.
    return dialog.currentRow() + 1;
}

void setTableChooserParent(QWidget* parent) { chooserParent() = parent; }

void guiChooseFromTable(const char* title, const char* prompt, int32_t rows, int32_t columns, int32_t,
                        int32_t* row) {
    if (!row) return;
    char buffer[81];
    const auto columnTitle = [&](int j) {
        // Emptied first, so a call that writes nothing yields an empty text; the end set at byte
        // 80 bounds the read.
        buffer[0] = '\0';
        chooser_column_title(j, buffer);
        buffer[80] = '\0';
        return QString::fromUtf8(buffer);
    };
    const auto cellText = [&](int i, int j) {
        buffer[0] = '\0';
        chooser_cell_text(i, j, buffer);
        buffer[80] = '\0';
        return QString::fromUtf8(buffer);
    };
    *row = chooseFromTable(chooserParent(), QString::fromUtf8(title ? title : ""),
                           QString::fromUtf8(prompt ? prompt : ""), rows, columns, *row, columnTitle, cellText);
}
