// A print that shows how far it has come: a dialog with the page being
// printed and Cancel comes up once the print has taken a while.  Every
// print of the window (the report, a table, the card page, the plot, the
// phases) goes this way, and the status line says what it printed.
#pragma once

#include "app/results/reportwidget.hpp"

#include <QString>

class QPagedPaintDevice;
class QPainter;
class QWidget;

/// Prints the `pageCount` pages `draw` draws on `device`, its progress in a
/// dialog over `parent` ("Printing the <what>: page N of M"), whose Cancel
/// stops it after the page being printed.
PrintResult printShowingProgress(QPagedPaintDevice* device, int pageCount,
                                 const std::function<void(QPainter&, int)>& draw, const QString& what,
                                 QWidget* parent);

/// Prints `report` on `device`, its progress in a dialog over `parent`
/// (whose Cancel stops it after the page being printed).
ReportWidget::PrintResult printReportShowingProgress(const ReportWidget& report, QPagedPaintDevice* device,
                                                     QWidget* parent);

/// The line the status bar shows of a print: the pages printed, or where a
/// Cancel stopped it, or that it failed; with the pages sent for a print to
/// a printer, or whether `file` (its name, empty for a printer) was written.
QString reportPrintLine(const ReportWidget::PrintResult& result, const QString& file);

/// The same for a print of `title` ("Peak List") of `rows` rows, or of no
/// rows (a picture, a page of text) when `rows` is negative.
QString printLine(const PrintResult& result, const QString& title, const QString& file, qsizetype rows = -1);

/// How long a print runs before its progress shows: 500 ms (0 shows it
/// after the first page).
void setPrintProgressDelay(int milliseconds);
