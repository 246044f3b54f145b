/*
 * Wraps printPaged() in a progress dialog and puts its result into words. The pages run one after
 * another in the calling thread: after each, a callback moves the dialog on and reports back
 * whether Cancel was pressed. The report is first laid out for the device and then goes the same
 * way as any other print. The two line functions at the end share one builder, which picks the
 * wording by outcome and by whether a file or a printer was the target.
 */
#include "app/results/printprogress.hpp"

#include <QPagedPaintDevice>
#include <QProgressDialog>

#include <algorithm>

namespace {

// A function-local static, so the delay is one value for the whole program; a change counts from
// the next print, as the dialog reads it when it is made.
int& progressDelay() {
    static int milliseconds = 500;
    return milliseconds;
}

}  // namespace

void setPrintProgressDelay(int milliseconds) { progressDelay() = milliseconds; }

PrintResult printShowingProgress(QPagedPaintDevice* device, int pageCount,
                                 const std::function<void(QPainter&, int)>& draw, const QString& what,
                                 QWidget* parent) {
    QProgressDialog progress(ReportWidget::tr("Printing the %1...").arg(what), ReportWidget::tr("Cancel"), 0,
                             std::max(pageCount, 1), parent);
    progress.setObjectName("printProgress");
    progress.setWindowTitle(ReportWidget::tr("Print"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelay());
    // Reaching the last page must not reset the dialog; it goes when this function returns.
    progress.setAutoReset(false);
    progress.setValue(0);
    return printPaged(
        device, pageCount, draw,
        [&](int printed, int pages) {
            // The dialog starts with all pages, but printPaged() counts just those in the device's
            // page ranges: of 12 pages with 3 to 5 asked for, the maximum drops to 3. It is kept
            // at 1 or more because a range of 0 to 0 would show a busy indicator.
            if (progress.maximum() != pages) progress.setMaximum(std::max(pages, 1));
            progress.setLabelText(ReportWidget::tr("Printing the %1: page %2 of %3").arg(what).arg(printed).arg(pages));
            // For a modal dialog setValue() also processes events, which is what lets a click on
            // Cancel arrive before wasCanceled() is asked.
            progress.setValue(printed);
            return !progress.wasCanceled();
        });
}

ReportWidget::PrintResult printReportShowingProgress(const ReportWidget& report, QPagedPaintDevice* device,
                                                     QWidget* parent) {
    if (!device) return {};
    // The lambda below holds this by reference; that works because the print is over before the
    // function returns.
    const std::unique_ptr<ReportPages> pages = report.preparedPages(device);
    return printShowingProgress(
        device, pages->pageCount(), [&pages](QPainter& painter, int index) { pages->drawPage(painter, index); },
        ReportWidget::tr("report"), parent);
}

namespace {

// "1 page", "12 pages"; "1 row", "0 rows".
QString pagesText(qsizetype n) {
    return n == 1 ? ReportWidget::tr("1 page") : ReportWidget::tr("%1 pages").arg(n);
}
QString rowsText(qsizetype n) { return n == 1 ? ReportWidget::tr("1 row") : ReportWidget::tr("%1 rows").arg(n); }

// The line of a print: `printed` says what was printed of so many pages
// ("Report printed: 12 pages"), `stopped` where a Cancel stopped it
// ("Printing cancelled after 5 of 12 pages"), `thing` names it in a
// failure ("report": "The report could not be printed").
QString printLineOf(const PrintResult& result, const QString& file, const std::function<QString(int)>& printed,
                    const QString& stopped, const QString& thing) {
    // An empty file name stands for a printer, where the pages sent are told instead of a file.
    const bool toFile = !file.isEmpty();
    switch (result.outcome) {
    case PrintOutcome::Printed:
        // Both texts go in with one arg() call, so a "%1" or "%2" inside a file name is not taken
        // for a place to fill.
        return toFile ? ReportWidget::tr("%1 written to %2").arg(printed(result.printed), file)
                      : ReportWidget::tr("%1 sent to the printer").arg(printed(result.sent));
    case PrintOutcome::Cancelled:
        return toFile ? ReportWidget::tr("%1: nothing was written to %2").arg(stopped, file)
                      : ReportWidget::tr("%1: %2 sent to the printer").arg(stopped, pagesText(result.sent));
    case PrintOutcome::Failed: break;
    }
    return toFile ? ReportWidget::tr("The %1 could not be printed: nothing was written to %2").arg(thing, file)
                  : ReportWidget::tr("The %1 could not be printed").arg(thing);
}

}  // namespace

QString reportPrintLine(const ReportWidget::PrintResult& result, const QString& file) {
    return printLineOf(
        result, file, [](int pages) { return ReportWidget::tr("Report printed: %1").arg(pagesText(pages)); },
        ReportWidget::tr("Printing cancelled after %1 of %2").arg(result.printed).arg(pagesText(result.pages)),
        ReportWidget::tr("report"));
}

QString printLine(const PrintResult& result, const QString& title, const QString& file, qsizetype rows) {
    // A negative row count leaves the rows out: "Peak List printed: 3 pages" against "Peak List
    // printed: 40 rows on 3 pages".
    const auto printed = [&title, rows](int n) {
        const QString pages = pagesText(n);
        const QString what = rows < 0 ? pages : ReportWidget::tr("%1 on %2").arg(rowsText(rows), pages);
        return ReportWidget::tr("%1 printed: %2").arg(title, what);
    };
    return printLineOf(result, file, printed,
                       ReportWidget::tr("Printing of the %1 cancelled after %2 of %3")
                           .arg(title, QString::number(result.printed), pagesText(result.pages)),
                       title);
}
