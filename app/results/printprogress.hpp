// A print of the report that shows how far it has come: a dialog with the
// page being printed and Cancel comes up once the print has taken a while.
#pragma once

#include <QString>

class QPagedPaintDevice;
class QWidget;
class ReportWidget;

/// Prints `report` on `device`, its progress in a dialog over `parent`;
/// returns the line the status bar shows of it (the pages printed, or
/// where a Cancel stopped it, or that it failed).
QString printReportShowingProgress(const ReportWidget& report, QPagedPaintDevice* device, QWidget* parent);

/// How long a print runs before its progress shows: 500 ms (0 shows it
/// after the first page).
void setPrintProgressDelay(int milliseconds);
