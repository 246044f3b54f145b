/*
 * Runs the CIF and PDF-2 database builds behind a progress dialog and turns the counts of a CIF
 * build into its closing message box. Both builds run on the calling thread and keep the window
 * alive by processing events from progress callbacks, where a pressed Cancel is also noticed. The
 * CIF path hands the whole job to buildCifFolder and steers it through the watch callback. The
 * PDF-2 path wires reader, populator and creator together itself and commits only after reading
 * has ended without a cancel or an error.
 */
#include "app/dbbuild/guibuild.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/pdf2populator.hpp"
#include "app/dbbuild/pdf2reader.hpp"
#include "app/search/appstate.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/widgets/unittext.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The progress dialog of a build: shown at once, window-modal but not run
// modally, so the build goes on while it is drawn and its Cancel button is
// seen whenever the build processes its pending events.
std::unique_ptr<QProgressDialog> showProgressDialog(const QString& label, int maximum, QWidget* parent) {
    auto dialog = std::make_unique<QProgressDialog>(label, QObject::tr("Cancel"), 0, maximum, parent);
    dialog->setWindowTitle(QObject::tr("Creating Database"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(350);
    // At the maximum, auto-reset would reset the bar and auto-close would hide the dialog,
    // although the build may still have its files to put in place. With both off, the callers
    // decide when it goes.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->show();
    // Let the dialog be drawn before the work starts.
    QEventLoop loop;
    // The nested loop runs for about 20 ms, long enough to handle the pending show and paint
    // events, and then the timer ends it.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    return dialog;
}

// The wait cursor for as long as the reading runs.
class WaitCursor {
public:
    // Override cursors form a stack, so each push here needs exactly one pop. Copying is deleted
    // because a copy would pop a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

bool runCifBuild(const QString& basePath, const QString& folder, bool recursive, QWidget* parent,
                 bool* cancelled, CifBuildCounts* counts, QString* error) {
    if (error) error->clear();
    CifBuildCounts local;
    // A card function that is already installed is kept; the core one is only the fallback.
    if (!haveCifCardFunction()) installCoreCardFunction();
    // Stays null until the first call of the watch. Further down, a null dialog therefore means
    // that the build failed before it reached its files.
    std::unique_ptr<QProgressDialog> dialog;
    std::optional<WaitCursor> wait;
    // Runs inside buildCifFolder at every step. Its return value is the only way a cancel reaches
    // the build: false stops it.
    auto watch = [&](const CifBuildCounts& n, const CifBuildStep& step) {
        if (!dialog) {
            // The database is there and the folder scanned: the files are counted.
            dialog = showProgressDialog(QObject::tr("Building CIF database, please wait\u2026"), step.total, parent);
            wait.emplace();
            return true;
        }
        dialog->setValue(std::min(step.done, step.total));
        QString text = QObject::tr("%1 cards processed (%2 errors)\u2026").arg(n.ok).arg(n.errors);
        text += "\n" + QObject::tr("%1 of %2 files").arg(step.done).arg(step.total);
        if (step.slowSeconds > 0) text += "\n" + slowFileText(QFileInfo(step.path).fileName(), step.slowSeconds);
        dialog->setLabelText(text);
        // Cancel is seen whenever the build turns the event loop.
        QCoreApplication::processEvents();
        // The flag is read after the events have been processed, so a click handled just now stops
        // the build at this step and not one step later.
        return !dialog->wasCanceled();
    };
    QString why;
    const CifBuildResult result =
        buildCifFolder(basePath, folder, recursive, false, watch, counts ? *counts : local, why, CardWarnings::Keep);
    // The normal cursor comes back before the caller opens any message box.
    wait.reset();
    if (dialog) dialog->hide();
    if (result == CifBuildResult::Failed) {
        // Only Failed fills the error text. After a cancel it stays empty, and the caller tells
        // the two apart by *cancelled.
        qCWarning(lcBuild).noquote() << "Cannot build the database:" << why;
        if (error) *error = why;
    }
    // Left as it was when the build did not get as far as its files.
    if (cancelled && dialog) *cancelled = result == CifBuildResult::Cancelled;
    return result == CifBuildResult::Built;
}

prompts::Question cifBuildSummary(const CifBuildCounts& counts) {
    // With 90 ok, 4 skipped and 6 errors the text reads "90 of 100 CIF files gave cards; 10
    // refused", and the icon becomes a warning.
    const int files = counts.ok + counts.skipped + counts.errors;
    const int refused = counts.skipped + counts.errors;
    auto fileCount = [](qsizetype k) { return k == 1 ? QObject::tr("1 file") : QObject::tr("%1 files").arg(k); };
    prompts::Question q;
    q.icon = refused > 0 ? QMessageBox::Warning : QMessageBox::Information;
    q.title = QObject::tr("Database Created");
    q.text = QObject::tr("%1 of %2 CIF files gave cards; %3 refused.").arg(counts.ok).arg(files).arg(refused);
    if (!counts.notices.isEmpty())
        q.text += "\n" + QObject::tr("%1 held several crystal structures; the first of each was taken.")
                             .arg(fileCount(counts.notices.size()));

    // Each file's warnings, under the file; those of a refused file go
    // under its reason.
    QHash<QString, QStringList> warningsOf;
    // Appending merges the lines when a path occurs more than once in the list.
    for (const CifFileWarnings& w : counts.warnings) warningsOf[w.path] += w.lines;
    // take() removes the path from the hash, so warnings shown under a refused file cannot turn up
    // again among the files that gave cards.
    auto withWarnings = [&](const QString& path, QString entry) {
        for (const QString& line : warningsOf.take(path)) entry += "\n    " + line;
        return entry;
    };
    QStringList refusedLines;
    for (const QString& line : counts.refused) {
        // "path: reason", where the path may hold ": " itself.
        QString entry = line;
        // Tries each ": " in turn until the text before it is a path with warnings. For "/a/b:
        // c.cif: no cell" the first try is "/a/b", the second "/a/b: c.cif". A line with no match
        // is kept without warnings.
        for (qsizetype at = line.indexOf(": "); at >= 0; at = line.indexOf(": ", at + 1))
            if (warningsOf.contains(line.left(at))) {
                entry = withWarnings(line.left(at), line);
                break;
            }
        refusedLines << entry;
    }
    // Must come after the refused files have taken their warnings, because whatever is left in the
    // hash is counted as belonging to files that gave cards. Walking the list and not the hash
    // keeps the build order.
    QStringList warned;
    for (const CifFileWarnings& w : counts.warnings)
        if (warningsOf.contains(w.path)) warned << withWarnings(w.path, w.path);
    if (!warned.isEmpty())
        q.text += "\n" + QObject::tr("%1 gave cards with warnings.").arg(fileCount(warned.size()));
    if (!counts.renumbered.isEmpty())
        q.text += "\n" + QObject::tr("%1 got running card numbers (no COD number, or one an earlier file has).")
                             .arg(fileCount(counts.renumbered.size()));

    QStringList details;
    if (!refusedLines.isEmpty()) details << QObject::tr("Refused files:") + "\n" + refusedLines.join('\n');
    if (!warned.isEmpty()) details << QObject::tr("Warnings about files that gave cards:") + "\n" + warned.join('\n');
    if (!counts.notices.isEmpty())
        details << QObject::tr("Files of several crystal structures:") + "\n" + counts.notices.join('\n');
    if (!counts.renumbered.isEmpty())
        details << QObject::tr("Files given running card numbers:") + "\n" + counts.renumbered.join('\n');
    // Empty sections were never added, so the join leaves no stray blank lines, and empty details
    // also suppress the hint below.
    q.details = windowUnits(details.join("\n\n"));
    if (!q.details.isEmpty()) q.text += "\n" + QObject::tr("The details name each file and the reason.");
    q.buttons = QMessageBox::Ok;
    q.defaultButton = QMessageBox::Ok;
    return q;
}

bool runPdf2Build(const QString& basePath, const QString& pdf2File, QWidget* parent, bool* cancelled,
                  QString* error) {
    if (error) error->clear();
    // The reason goes to the log, and to the caller that asked for it.
    auto refuse = [&](const QString& why) {
        qCWarning(lcBuild).noquote() << "Cannot build the database:" << why;
        if (error) *error = why;
        return false;
    };
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) return refuse(why);
    if (!QFileInfo(pdf2File).isFile()) {
        qCWarning(lcBuild).noquote() << "Pdf2Reader: cannot open" << pdf2File;
        if (error) *error = QObject::tr("cannot open the PDF-2 file %1").arg(pdf2File);
        return false;
    }
    // Plainly not a card-image file: refused before any file is written.
    if (const QString why = Pdf2Reader::notCardImageReason(pdf2File); !why.isEmpty()) {
        // This refusal reports "not cancelled" explicitly, while the earlier ones leave *cancelled
        // untouched.
        if (cancelled) *cancelled = false;
        return refuse(why);
    }
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Pdf2)) {
        if (error) *error = creator.errorText();
        return false;
    }

    // Set by the user's Cancel alone. A storage failure also calls reader.stop() but leaves this
    // false, so it is still reported as an error.
    bool stop = false;
    bool read = false;
    int cardsRead = 0;
    QString why;
    {
        Pdf2Reader reader;
        VelmoDbPopulator populator(&creator);
        // The connections are direct, so each slot runs inside the reader's emit: a card is passed
        // on before the reader continues, and a failed store asks the reader to stop at once.
        QObject::connect(&reader, &Pdf2Reader::cardReady, &populator, [&](const Pdf2Card& card) {
            ++cardsRead;
            populator.onCardReady(card);
            if (populator.failed()) reader.stop();
        }, Qt::DirectConnection);
        QObject::connect(&reader, &Pdf2Reader::finished, &populator, &VelmoDbPopulator::onFinished,
                         Qt::DirectConnection);

        const qint64 size = QFileInfo(pdf2File).size();
        // The bar counts units of 80 bytes, the same unit the progress slot uses: 8,000,000 bytes
        // give a maximum of 100,000. The clamp keeps huge files within int, and a maximum of 0
        // makes Qt show a busy bar.
        const int records = size < 1 ? 0 : int(qMin<qint64>(size / 80, INT_MAX));
        const auto dialog = showProgressDialog(QObject::tr("Building database, please wait\u2026"), records, parent);
        QObject::connect(&reader, &Pdf2Reader::progress, &reader, [&](int cards, qint64 bytesRead, qint64) {
            dialog->setValue(int(qMin<qint64>(bytesRead / 80, records)));
            dialog->setLabelText(QObject::tr("%1 cards processed\u2026").arg(cards));
            QCoreApplication::processEvents();
            if (dialog->wasCanceled() && !stop) {
                stop = true;
                reader.stop();
            }
        }, Qt::DirectConnection);
        {
            WaitCursor wait;
            read = reader.readFile(pdf2File);
        }
        dialog->hide();
        if (!read && !stop) why = QObject::tr("the PDF-2 file %1 could not be read").arg(pdf2File);
        // Checked after the read result so that the storage failure replaces the general "could
        // not be read" text when it was the failure that stopped the reader.
        if (populator.failed()) {
            why = QObject::tr("cards could not be stored: %1").arg(populator.failure());
            read = false;
        }
        // A file can be read to its end and still yield nothing. The reader is asked for the
        // reason here, while it is still in scope.
        if (read && !stop && cardsRead == 0) {
            why = pdf2NoCardText(pdf2File, reader);
            read = false;
        }
    }
    if (cancelled) *cancelled = stop;
    // A cancel returns before any error is logged or set and before the commit, so the old
    // database stays.
    if (stop) return false;
    if (!why.isEmpty()) return refuse(why);
    if (!creator.commitDatabase(AppState::openedDatabase())) return refuse(creator.errorText());
    return true;
}
