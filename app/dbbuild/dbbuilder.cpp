/*
 * Builds a database either from a folder of CIF files or from one PDF-2 file, and checks the paths
 * before anything is written. For CIF files the folder is scanned into a list, computeCards()
 * works through the readable entries, and its callback hands each good card to the populator while
 * counting the rest with their reasons. For PDF-2 the reader's signals drive the populator
 * directly. Both ways follow the same order: create the database, store the cards, let the
 * populator finish and go out of scope, and call commitDatabase() only if at least one card came
 * and no failure was reported.
 */
#include "app/dbbuild/dbbuilder.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbbuild/cardworkers.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/cifpopulator.hpp"
#include "app/dbbuild/cifreader.hpp"
#include "app/dbbuild/pdf2populator.hpp"
#include "app/dbbuild/pdf2reader.hpp"
#include "app/search/appstate.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "core/util/textedit.hpp"

#include <QDirIterator>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <vector>

// An empty result means the path can be used. The last part must be a file name, so "/data/" is
// refused because nothing follows the slash. The folder must exist already, as it is not made
// here.
QString checkDatabaseBasePath(const QString& basePath) {
    if (basePath.trimmed().isEmpty()) return QStringLiteral("the database path is empty");
    const QString name = QFileInfo(basePath).fileName();
    if (name.isEmpty() || name == "." || name == "..")
        return QStringLiteral("the database path %1 names no file").arg(basePath);
    // Taking the absolute path first lets a bare name such as "mine" be judged by the current
    // folder.
    if (!QFileInfo(QFileInfo(basePath).absolutePath()).isDir())
        return QStringLiteral("the folder of %1 does not exist").arg(basePath);
    return QString();
}

// The explanation is added only if the reader met foreign records; without them the first sentence
// stands alone.
QString pdf2NoCardText(const QString& path, const Pdf2Reader& reader) {
    QString text = QStringLiteral("the file %1 holds no PDF-2 card").arg(path);
    if (reader.foreignRecords() > 0)
        text += QStringLiteral(": none of its %1 records carries a card number (columns 73-78) and a record "
                               "type (column 80)")
                    .arg(reader.recordsRead());
    return text;
}

// Stands in when a card brings no reason of its own. Status 0 has no case because buildCifFolder()
// asks only about cards that failed.
QString cifStatusText(int status) {
    switch (status) {
        case -1: return QStringLiteral("the structure could not be read");
        case 1: return QStringLiteral("not an inorganic structure");
        case 2: return QStringLiteral("no reflections");
        case 3: return QStringLiteral("no lines or no usable atoms");
        case 4: return QStringLiteral("the cell does not fit the space group");
        default: return QStringLiteral("no card (status %1)").arg(status);
    }
}

namespace {

// The reason of a failed build goes to the caller that asked for it (who
// reports it), else to the log.
bool refuse(QString* error, const QString& why) {
    // Returns false in both cases, so a caller can report and leave in one return statement.
    if (error)
        *error = why;
    else
        qCWarning(lcBuild).noquote() << "Cannot build the database:" << why;
    return false;
}

}  // namespace

// The connections are direct, so the entries are added while scanFolder() runs and the list is
// complete when it returns, without an event loop. Readable and refused entries share one list in
// the order found; an empty refusal marks a file to read.
QList<CifScanEntry> scanCifFolder(const QString& folder, bool recursive) {
    QList<CifScanEntry> entries;
    CifReader reader;
    QObject::connect(&reader, &CifReader::cifFound, &reader, [&](const QString& path) {
        entries.push_back({path, QString()});
    }, Qt::DirectConnection);
    QObject::connect(&reader, &CifReader::skipped, &reader, [&](const QString& path, const QString& why) {
        entries.push_back({path, why});
    }, Qt::DirectConnection);
    reader.scanFolder(folder, recursive);
    return entries;
}

QString slowFileText(const QString& path, int seconds) {
    return QStringLiteral("%1 (computing for %2 s)").arg(path).arg(seconds);
}

// Has to run before the first card gets its id, and with the same folder and depth as the scan, or
// a running number could be given out that a later file name carries.
void reserveFileNameIds(CardIdAssigner& ids, const QString& folder, bool recursive) {
    QDirIterator names(folder, {"*.cif"}, QDir::Files,
                       recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (names.hasNext())
        if (const auto id = CardIdAssigner::nameNumber(names.next())) ids.reserve(*id);
}

// `error` is filled only for Failed and stays empty for Cancelled. The counts are reset at the
// start and keep what was reached when the build ends early.
CifBuildResult buildCifFolder(const QString& basePath, const QString& folder, bool recursive, bool inorganicOnly,
                              const CifBuildWatch& watch, CifBuildCounts& n, QString& error,
                              CardWarnings passWarnings) {
    n = CifBuildCounts();
    error.clear();
    auto fail = [&](const QString& why) {
        error = why;
        return CifBuildResult::Failed;
    };
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) return fail(why);
    if (!QFileInfo(folder).isDir()) return fail(QStringLiteral("CIF folder not found: %1").arg(folder));
    if (!haveCifCardFunction()) return fail(QStringLiteral("no card computation in this build"));
    // Lives outside the block below because the populator keeps a pointer to it, and because the
    // populator with its queries must be gone before commitDatabase() is called.
    VelmoDbCreator creator;
    bool stopped = false;
    int files = 0;
    {
        const QList<CifScanEntry> entries = scanCifFolder(folder, recursive);
        QStringList paths;
        std::vector<qsizetype> entryOf;  // the scan entry of each path
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].refusal.isEmpty()) {
                paths << entries[i].path;
                entryOf.push_back(i);
            }
        // The database and its writer are made while the card workers
        // start (the first card waits for both).
        std::optional<CifDbPopulator> populator;
        // If the database cannot be made, the populator stays empty; that is how the failure is
        // recognised after computeCards().
        auto prepare = [&] {
            if (!creator.createDatabase(basePath, VelmoDbCreator::Cif)) return false;
            populator.emplace(&creator);
            reserveFileNameIds(populator->cardIds(), folder, recursive);
            return true;
        };

        CifBuildStep step;
        // Counts refused entries too, since step.done moves on for them as well.
        step.total = int(entries.size());
        // Once the watcher has said no, `stopped` stays set. Leaving out slowSeconds puts it back
        // to 0, so an earlier slow-file notice does not stick to the next step.
        auto tell = [&](const QString& path, int slowSeconds = 0) {
            step.path = path;
            step.slowSeconds = slowSeconds;
            if (watch && !watch(n, step)) stopped = true;
            return !stopped;
        };
        // An empty path announces the total before any work and gives the watcher a first chance
        // to stop.
        tell(QString());

        // Entries the scan cannot hand over (dangling links, names that do
        // not survive the file-name encoding) count as errors with a reason,
        // in their place among the files.
        qsizetype nextEntry = 0;
        // Goes on from nextEntry, so each refused entry is counted once. Take a (good), b
        // (refused), c (good): entryOf is {0, 2}. Card a sets nextEntry to 1; card c first calls
        // refuseUpTo(2), which reports b as the second step, and is then itself the third.
        auto refuseUpTo = [&](qsizetype end) {
            for (; nextEntry < end && !stopped; ++nextEntry) {
                const CifScanEntry& e = entries[nextEntry];
                if (e.refusal.isEmpty()) continue;
                ++step.done;
                ++n.errors;
                n.refused << e.path + ": " + e.refusal;
                tell(e.path);
            }
            return !stopped;
        };
        // Refused entries ahead of the first readable file are reported before the computing
        // starts; with no readable file that is the whole list.
        if (!stopped && refuseUpTo(paths.isEmpty() ? entries.size() : entryOf.front()))
            computeCards(
                paths, inorganicOnly,
                [&](int index, const QString& path, CardOutcome& card) {
                    // Relies on cards arriving in the order of `paths`. If c came before a in the
                    // example above, nextEntry would fall back to 1 and b would be counted twice.
                    if (!refuseUpTo(entryOf[std::size_t(index)])) return false;
                    nextEntry = entryOf[std::size_t(index)] + 1;
                    ++step.done;
                    QStringList warnings = card.warnings;
                    if (card.status == 0) {
                        populator->onCifReady(path, *card.info);
                        ++n.ok;
                        // A reason on a good card is a notice; it is taken out of the warnings so
                        // that it is not reported twice.
                        if (!card.reason.isEmpty()) {
                            n.notices << path + ": " + card.reason;
                            warnings.removeAll(card.reason);
                        }
                    } else {
                        // Status 1 is an expected skip only when inorganic structures alone were
                        // asked for; otherwise it is an error. The file is listed in n.refused
                        // either way.
                        if (inorganicOnly && card.status == 1)
                            ++n.skipped;
                        else
                            ++n.errors;
                        n.refused << path + ": " + (card.reason.isEmpty() ? cifStatusText(card.status) : card.reason);
                    }
                    if (!warnings.isEmpty()) n.warnings.push_back({path, warnings});
                    // False ends the pass, either because the watcher stopped it or because a card
                    // could not be stored.
                    return tell(path) && !populator->failed();
                },
                [&](const QString& path, int seconds) { return tell(path, seconds); }, passWarnings, prepare);
        // Cancelling is asked about first, since a stop before the database was made also leaves
        // the populator empty and would look like a failure.
        if (stopped) return CifBuildResult::Cancelled;
        if (!populator) return fail(creator.errorText());
        // Reports the refused entries behind the last readable file, which no card callback
        // reaches. The watcher can stop the build here too, hence the second test of `stopped`.
        if (!populator->failed()) refuseUpTo(entries.size());
        n.renumbered = populator->cardIds().renumbered();
        if (stopped) return CifBuildResult::Cancelled;
        // Comes after the last card because it closes the set; its own writing can fail, so
        // failed() is asked again afterwards.
        populator->onFinished(int(paths.size()));
        if (populator->failed()) return fail("cards could not be stored: " + populator->failure());
        // Kept outside the block for the message below, because `step` ends with it. Refused
        // entries are included: three dangling links give "none of the 3", not "no CIF files".
        files = step.done;
    }
    // An empty result would replace a database with nothing.
    if (n.ok == 0)
        return fail(files == 0 ? QStringLiteral("no CIF files in %1").arg(folder)
                               : QStringLiteral("none of the %1 CIF files in %2 gave a card").arg(files).arg(folder));
    if (!creator.commitDatabase(AppState::openedDatabase())) return fail(creator.errorText());
    return CifBuildResult::Built;
}

// The watcher passed on here always returns true, so this form cannot be cancelled. `local` takes
// the counts when the caller wants none, as the log line below needs them.
bool buildCifDatabase(const QString& basePath, const QString& folder, bool recursive, bool inorganicOnly,
                      const CifBuildProgress& progress, CifBuildCounts* counts, QString* error) {
    CifBuildCounts local;
    QString why;
    const CifBuildResult result = buildCifFolder(
        basePath, folder, recursive, inorganicOnly,
        [&](const CifBuildCounts& n, const CifBuildStep& step) {
            // The opening call with the empty path is held back, so the caller hears only of real
            // files.
            if (progress && !step.path.isEmpty())
                progress(n.ok, n.skipped, n.errors,
                         step.slowSeconds > 0 ? slowFileText(step.path, step.slowSeconds) : step.path);
            return true;
        },
        counts ? *counts : local, why);
    // The files given running numbers, each with its number, after a
    // line that says why.
    if (const QStringList& renumbered = (counts ? *counts : local).renumbered; !renumbered.isEmpty())
        qCInfo(lcBuild).noquote() << QStringLiteral("%1 %2 no COD number, or one an earlier file has, and got a "
                                                    "running card number:\n  %3")
                                         .arg(renumbered.size())
                                         .arg(textutil::agreeing(renumbered.size(), "file had", "files had"))
                                         .arg(renumbered.join("\n  "));
    if (error) error->clear();
    if (result == CifBuildResult::Built) return true;
    return refuse(error, why);
}

bool buildPdf2Database(const QString& basePath, const QString& pdf2File, const Pdf2BuildProgress& progress,
                       QString* error) {
    if (error) error->clear();
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) return refuse(error, why);
    if (!QFileInfo(pdf2File).isFile())
        return refuse(error, QStringLiteral("cannot open the PDF-2 file %1").arg(pdf2File));
    // Plainly not a card-image file: refused before any file is written.
    if (const QString why = Pdf2Reader::notCardImageReason(pdf2File); !why.isEmpty()) return refuse(error, why);
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Pdf2)) return refuse(error, creator.errorText());
    int cards = 0;
    QString noCards;
    {
        Pdf2Reader reader;
        VelmoDbPopulator populator(&creator);
        // The direct connection runs this inside readFile(). After a failed store the reader is
        // stopped, as the build is lost anyway.
        QObject::connect(&reader, &Pdf2Reader::cardReady, &populator, [&](const Pdf2Card& card) {
            populator.onCardReady(card);
            ++cards;
            if (populator.failed()) reader.stop();
        }, Qt::DirectConnection);
        QObject::connect(&reader, &Pdf2Reader::finished, &populator, &VelmoDbPopulator::onFinished,
                         Qt::DirectConnection);
        if (progress)
            QObject::connect(&reader, &Pdf2Reader::progress, &reader, progress, Qt::DirectConnection);
        if (!reader.readFile(pdf2File))
            return refuse(error, QStringLiteral("the PDF-2 file %1 could not be read").arg(pdf2File));
        if (populator.failed()) return refuse(error, "cards could not be stored: " + populator.failure());
        // The text is made while the reader still exists but used after the block, once reader and
        // populator are gone.
        if (cards == 0) noCards = pdf2NoCardText(pdf2File, reader);
    }
    if (cards == 0) return refuse(error, noCards);
    if (!creator.commitDatabase(AppState::openedDatabase())) return refuse(error, creator.errorText());
    return true;
}
