// A print of the report that shows how far it has come: a dialog with the
// page being printed and Cancel comes up once the print has taken a while.
#pragma once

#include "app/results/reportwidget.hpp"

#include <QString>

class QPagedPaintDevice;
class QWidget;

/// Prints `report` on `device`, its progress in a dialog over `parent`
/// (whose Cancel stops it after the page being printed).
ReportWidget::PrintResult printReportShowingProgress(const ReportWidget& report, QPagedPaintDevice* device,
                                                     QWidget* parent);

/// The line the status bar shows of a print: the pages printed, or where a
/// Cancel stopped it, or that it failed; with the pages sent for a print to
/// a printer, or whether `file` (its name, empty for a printer) was written.
QString reportPrintLine(const ReportWidget::PrintResult& result, const QString& file);

/// How long a print runs before its progress shows: 500 ms (0 shows it
/// after the first page).
void setPrintProgressDelay(int milliseconds);
