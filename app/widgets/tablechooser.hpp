// The front end's answer to the core's table chooser: a StringListDialog
// filled with the core's column titles and cells.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

/// Shows rows x columns cells (fetchers take numbers from 1) with `preselect`
/// (from 1, 0 for none) current; returns the chosen row from 1, or 0 when
/// the user cancelled or accepted with no row current.
int chooseFromTable(QWidget* parent, const QString& title, const QString& prompt, int rows, int columns,
                    int preselect, const std::function<QString(int column)>& columnTitle,
                    const std::function<QString(int row, int column)>& cellText);

/// The dialogs' parent (the main window); null gives a top-level dialog.
void setTableChooserParent(QWidget* parent);

/// The callback for VelmoCallbacks::guiChooseFromTable: pulls titles and
/// cells through chooser_column_title and chooser_cell_text.
void guiChooseFromTable(const char* title, const char* prompt, int32_t rows, int32_t columns, int32_t unused,
                        int32_t* row);
