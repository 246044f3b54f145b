#include "app/results/printprogress.hpp"

#include "app/results/reportwidget.hpp"

#include <QProgressDialog>

namespace {

int& progressDelay() {
    static int milliseconds = 500;
    return milliseconds;
}

}  // namespace

void setPrintProgressDelay(int milliseconds) { progressDelay() = milliseconds; }

QString printReportShowingProgress(const ReportWidget& report, QPagedPaintDevice* device, QWidget* parent) {
    QProgressDialog progress(ReportWidget::tr("Printing the report..."), ReportWidget::tr("Cancel"), 0, 1, parent);
    progress.setObjectName("printProgress");
    progress.setWindowTitle(ReportWidget::tr("Print"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelay());
    progress.setAutoReset(false);
    progress.setValue(0);
    const ReportWidget::PrintResult result = report.print(device, [&progress](int printed, int pages) {
        if (progress.maximum() != pages) progress.setMaximum(pages);
        progress.setLabelText(ReportWidget::tr("Printing the report: page %1 of %2").arg(printed).arg(pages));
        progress.setValue(printed);
        return !progress.wasCanceled();
    });
    switch (result.outcome) {
    case ReportWidget::PrintOutcome::Printed:
        return ReportWidget::tr("Report printed: %1 pages").arg(result.printed);
    case ReportWidget::PrintOutcome::Cancelled:
        return ReportWidget::tr("Printing cancelled after %1 of %2 pages").arg(result.printed).arg(result.pages);
    case ReportWidget::PrintOutcome::Failed: break;
    }
    return ReportWidget::tr("The report could not be printed");
}
