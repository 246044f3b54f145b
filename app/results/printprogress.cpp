#include "app/results/printprogress.hpp"

#include <QProgressDialog>

namespace {

int& progressDelay() {
    static int milliseconds = 500;
    return milliseconds;
}

}  // namespace

void setPrintProgressDelay(int milliseconds) { progressDelay() = milliseconds; }

ReportWidget::PrintResult printReportShowingProgress(const ReportWidget& report, QPagedPaintDevice* device,
                                                     QWidget* parent) {
    QProgressDialog progress(ReportWidget::tr("Printing the report..."), ReportWidget::tr("Cancel"), 0, 1, parent);
    progress.setObjectName("printProgress");
    progress.setWindowTitle(ReportWidget::tr("Print"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelay());
    progress.setAutoReset(false);
    progress.setValue(0);
    return report.print(device, [&progress](int printed, int pages) {
        if (progress.maximum() != pages) progress.setMaximum(pages);
        progress.setLabelText(ReportWidget::tr("Printing the report: page %1 of %2").arg(printed).arg(pages));
        progress.setValue(printed);
        return !progress.wasCanceled();
    });
}

QString reportPrintLine(const ReportWidget::PrintResult& result, const QString& file) {
    const bool toFile = !file.isEmpty();
    switch (result.outcome) {
    case ReportWidget::PrintOutcome::Printed:
        return toFile ? ReportWidget::tr("Report printed: %1 pages written to %2").arg(result.printed).arg(file)
                      : ReportWidget::tr("Report printed: %1 pages sent to the printer").arg(result.sent);
    case ReportWidget::PrintOutcome::Cancelled: {
        const QString where = ReportWidget::tr("Printing cancelled after %1 of %2 pages").arg(result.printed).arg(result.pages);
        return toFile ? ReportWidget::tr("%1: nothing was written to %2").arg(where, file)
                      : ReportWidget::tr("%1: %2 pages sent to the printer").arg(where).arg(result.sent);
    }
    case ReportWidget::PrintOutcome::Failed: break;
    }
    return toFile ? ReportWidget::tr("The report could not be printed: nothing was written to %1").arg(file)
                  : ReportWidget::tr("The report could not be printed");
}
