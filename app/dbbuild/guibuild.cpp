#include "app/dbbuild/guibuild.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbbuild/cardworkers.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/cifpopulator.hpp"
#include "app/dbbuild/cifreader.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/pdf2populator.hpp"
#include "app/dbbuild/pdf2reader.hpp"
#include "app/search/appstate.hpp"
#include "app/search/dbcreator.hpp"

#include <QApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <memory>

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
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->show();
    // Let the dialog be drawn before the work starts.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    return dialog;
}

// The wait cursor for as long as the reading runs.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

bool usableBasePath(const QString& basePath) {
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) {
        qCWarning(lcBuild).noquote() << "Cannot build the database:" << why;
        return false;
    }
    return true;
}

}  // namespace

bool runCifBuild(const QString& basePath, const QString& folder, bool recursive, QWidget* parent,
                 bool* cancelled, CifBuildCounts* counts) {
    CifBuildCounts local;
    CifBuildCounts& n = counts ? *counts : local;
    n = CifBuildCounts();
    if (!usableBasePath(basePath)) return false;
    if (!QFileInfo(folder).isDir()) {
        qCWarning(lcBuild).noquote() << "CIF folder not found:" << folder;
        return false;
    }
    if (!haveCifCardFunction()) installCoreCardFunction();
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Cif)) return false;

    bool stop = false;
    bool stored = true;
    {
        CifDbPopulator populator(&creator);
        reserveFileNameIds(populator.cardIds(), folder, recursive);

        const QList<CifScanEntry> entries = scanCifFolder(folder, recursive);
        const int total = int(entries.size());
        const auto dialog =
            showProgressDialog(QObject::tr("Building CIF database, please wait\u2026"), total, parent);
        int files = 0;  // files done, those the scan refused among them
        auto showCounts = [&](const QString& more = QString()) {
            dialog->setValue(std::min(files, total));
            QString text = QObject::tr("%1 cards processed (%2 errors)\u2026").arg(n.ok).arg(n.errors);
            text += "\n" + QObject::tr("%1 of %2 files").arg(files).arg(total);
            if (!more.isEmpty()) text += "\n" + more;
            dialog->setLabelText(text);
        };
        // Cancel is seen whenever the build turns the event loop.
        auto cancelledNow = [&] {
            QCoreApplication::processEvents();
            if (dialog->wasCanceled()) stop = true;
            return stop;
        };
        {
            WaitCursor wait;
            QStringList paths;
            for (const CifScanEntry& entry : entries) {
                if (entry.refusal.isEmpty()) {
                    paths << entry.path;
                } else {
                    // Names the scan cannot hand over count as refused files.
                    ++files;
                    ++n.errors;
                    n.refused << entry.path + ": " + entry.refusal;
                }
            }
            computeCards(
                paths, false,
                [&](int, const QString& path, CardOutcome& card) {
                    ++files;
                    if (card.status == 0) {
                        populator.onCifReady(path, *card.info);
                        ++n.ok;
                        if (!card.reason.isEmpty()) n.notices << path + ": " + card.reason;
                    } else {
                        ++n.errors;
                        n.refused << path + ": " +
                                         (card.reason.isEmpty() ? cifStatusText(card.status) : card.reason);
                    }
                    showCounts();
                    return !cancelledNow() && !populator.failed();
                },
                [&](const QString& path, int seconds) {
                    showCounts(slowFileText(QFileInfo(path).fileName(), seconds));
                    return !cancelledNow();
                });
            populator.onFinished(int(paths.size()));
        }
        dialog->hide();
        if (populator.failed()) {
            qCWarning(lcBuild).noquote() << "The CIF database was not built:" << populator.failure();
            stored = false;
        }
        if (stored && !stop && n.ok == 0) {
            qCWarning(lcBuild).noquote() << "No CIF file of" << folder << "gave a card; the database was not built";
            stored = false;
        }
    }
    if (cancelled) *cancelled = stop;
    // Without a commit the creator removes its temporary files.
    return !stop && stored && creator.commitDatabase(AppState::openedDatabase());
}

prompts::Question cifBuildSummary(const CifBuildCounts& counts) {
    const int files = counts.ok + counts.skipped + counts.errors;
    const int refused = counts.skipped + counts.errors;
    prompts::Question q;
    q.icon = refused > 0 ? QMessageBox::Warning : QMessageBox::Information;
    q.title = QObject::tr("Database Created");
    q.text = QObject::tr("%1 of %2 CIF files gave cards; %3 refused.").arg(counts.ok).arg(files).arg(refused);
    if (!counts.notices.isEmpty())
        q.text += "\n" + QObject::tr("%1 held several crystal structures; the first of each was taken.")
                             .arg(counts.notices.size() == 1 ? QObject::tr("1 file")
                                                             : QObject::tr("%1 files").arg(counts.notices.size()));
    QStringList details;
    if (!counts.refused.isEmpty())
        details << QObject::tr("Refused files:") + "\n" + counts.refused.join('\n');
    if (!counts.notices.isEmpty())
        details << QObject::tr("Files of several crystal structures:") + "\n" + counts.notices.join('\n');
    q.details = details.join("\n\n");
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
        if (cancelled) *cancelled = false;
        return refuse(why);
    }
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Pdf2)) {
        if (error) *error = creator.errorText();
        return false;
    }

    bool stop = false;
    bool read = false;
    int cardsRead = 0;
    QString why;
    {
        Pdf2Reader reader;
        VelmoDbPopulator populator(&creator);
        QObject::connect(&reader, &Pdf2Reader::cardReady, &populator, [&](const Pdf2Card& card) {
            ++cardsRead;
            populator.onCardReady(card);
            if (populator.failed()) reader.stop();
        }, Qt::DirectConnection);
        QObject::connect(&reader, &Pdf2Reader::finished, &populator, &VelmoDbPopulator::onFinished,
                         Qt::DirectConnection);

        const qint64 size = QFileInfo(pdf2File).size();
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
        if (populator.failed()) {
            why = QObject::tr("cards could not be stored: %1").arg(populator.failure());
            read = false;
        }
        if (read && !stop && cardsRead == 0) {
            why = pdf2NoCardText(pdf2File, reader);
            read = false;
        }
    }
    if (cancelled) *cancelled = stop;
    if (stop) return false;
    if (!why.isEmpty()) return refuse(why);
    if (!creator.commitDatabase(AppState::openedDatabase())) return refuse(creator.errorText());
    return true;
}
