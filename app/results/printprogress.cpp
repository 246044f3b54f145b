#include "app/results/printprogress.hpp"

#include <QPagedPaintDevice>
#include <QProgressDialog>

#include <algorithm>

namespace {

int& progressDelay() {
    static int milliseconds = 500;
    return milliseconds;
}

}  // namespace

void setPrintProgressDelay(int milliseconds) { progressDelay() = milliseconds; }

PrintResult printShowingProgress(QPagedPaintDevice* device, int pageCount,
                                 const std::function<void(QPainter&, int)>& draw, const QString& what, QWidget* parent,
                                 const PainterMaker& painterFor) {
    QProgressDialog progress(ReportWidget::tr("Printing the %1...").arg(what), ReportWidget::tr("Cancel"), 0,
                             std::max(pageCount, 1), parent);
    progress.setObjectName("printProgress");
    progress.setWindowTitle(ReportWidget::tr("Print"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelay());
    progress.setAutoReset(false);
    progress.setValue(0);
    return printPaged(
        device, pageCount, draw,
        [&](int printed, int pages) {
            if (progress.maximum() != pages) progress.setMaximum(std::max(pages, 1));
            progress.setLabelText(ReportWidget::tr("Printing the %1: page %2 of %3").arg(what).arg(printed).arg(pages));
            progress.setValue(printed);
            return !progress.wasCanceled();
        },
        painterFor);
}

ReportWidget::PrintResult printReportShowingProgress(const ReportWidget& report, QPagedPaintDevice* device,
                                                     QWidget* parent) {
    if (!device) return {};
    const std::unique_ptr<ReportPages> pages = report.preparedPages(device);
    return printShowingProgress(
        device, pages->pageCount(), [&pages](QPainter& painter, int index) { pages->drawPage(painter, index); },
        ReportWidget::tr("report"), parent);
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

QString printLine(const PrintResult& result, const QString& title, const QString& file, qsizetype rows) {
    const bool toFile = !file.isEmpty();
    const QString pages =
        result.printed == 1 ? ReportWidget::tr("1 page") : ReportWidget::tr("%1 pages").arg(result.printed);
    const QString what = rows < 0 ? pages : ReportWidget::tr("%1 rows on %2").arg(rows).arg(pages);
    switch (result.outcome) {
    case PrintOutcome::Printed:
        return toFile ? ReportWidget::tr("%1 printed: %2 written to %3").arg(title, what, file)
                      : ReportWidget::tr("%1 printed: %2 sent to the printer").arg(title, what);
    case PrintOutcome::Cancelled: {
        const QString where = ReportWidget::tr("Printing of the %1 cancelled after %2 of %3 pages")
                                  .arg(title)
                                  .arg(result.printed)
                                  .arg(result.pages);
        return toFile ? ReportWidget::tr("%1: nothing was written to %2").arg(where, file)
                      : ReportWidget::tr("%1: %2 pages sent to the printer").arg(where).arg(result.sent);
    }
    case PrintOutcome::Failed: break;
    }
    return toFile ? ReportWidget::tr("The %1 could not be printed: nothing was written to %2").arg(title, file)
                  : ReportWidget::tr("The %1 could not be printed").arg(title);
}
