// Console database builds: a CIF folder or a PDF-2 data file into the four
// files of a reference database.  The new files are written under temporary
// names and replace an existing database of the same base path only when
// the build has stored every card; a failed build leaves the old one as it
// was.
#pragma once

#include "app/dbbuild/cifcrystalinfo.hpp"

#include <QString>
#include <QStringList>

#include <functional>

class CardIdAssigner;

/// The reader warnings of one file of a build, one line each.
struct CifFileWarnings {
    QString path;
    QStringList lines;
};

struct CifBuildCounts {
    int ok = 0;       // files turned into cards and stored
    int skipped = 0;  // not inorganic (inorganic-only builds)
    int errors = 0;   // files that gave no card
    /// Every file that gave no card, as "path: reason".
    QStringList refused;
    /// Every file whose card the user should know more of, as "path:
    /// notice" (several structures in the file, the first taken).
    QStringList notices = {};
    /// The warnings of every file that raised any, cards or not, in build
    /// order; a notice is not repeated among them.
    QList<CifFileWarnings> warnings = {};
    /// Every file given a running card number, as "path: why, card N".
    QStringList renumbered = {};
};

using CifBuildProgress = std::function<void(int ok, int skipped, int errors, const QString& path)>;

/// Where a running CIF build is.  Once before the first file, with `done`
/// 0 and no path (the database has been created and the folder scanned);
/// after every entry of the scan with that entry's path; and, while a file
/// takes longer than two seconds, about once a second with its path and
/// the seconds it has taken so far in `slowSeconds`.
struct CifBuildStep {
    int done = 0;   // entries done, those the scan could not hand over among them
    int total = 0;  // entries of the scan
    QString path;
    int slowSeconds = 0;
};
/// Told of every step with the counts so far; false stops the build (a
/// cancel: nothing is put in place).
using CifBuildWatch = std::function<bool(const CifBuildCounts& counts, const CifBuildStep& step)>;

enum class CifBuildResult { Built, Failed, Cancelled };

/// The CIF build of both the console and the window: checks the base path
/// and the folder, creates the new files, scans the folder, has the cards
/// computed (cardworkers.hpp) and writes their rows in scan order, each
/// entry the scan cannot hand over counted as a refused file in its place,
/// and puts the database in place when at least one file gave a card.
/// Failed: `error` says why and the old database stays as it was.  The
/// counts are written as far as the build got.  The reader warnings of the
/// files are in the counts; `passWarnings` tells whether they go to
/// standard error as well.  Nothing else is logged of the files.
CifBuildResult buildCifFolder(const QString& basePath, const QString& folder, bool recursive, bool inorganicOnly,
                              const CifBuildWatch& watch, CifBuildCounts& counts, QString& error,
                              CardWarnings passWarnings = CardWarnings::PassOn);
using Pdf2BuildProgress = std::function<void(int cardsEmitted, qint64 bytesRead, qint64 totalBytes)>;

/// One entry of a CIF folder scan: a file to read, or a name the scan
/// cannot hand over (refusal says why).
struct CifScanEntry {
    QString path;
    QString refusal;
};
/// The entries of a folder (and its sub-folders when recursive) in the
/// order the build takes them.
QList<CifScanEntry> scanCifFolder(const QString& folder, bool recursive);

/// The progress text of a file whose card has been computed for a while.
QString slowFileText(const QString& path, int seconds);

/// Reserves the card ids that the CIF file names of a folder carry, so that
/// running numbers for files without a COD number stay above them.
void reserveFileNameIds(CardIdAssigner& ids, const QString& folder, bool recursive);

/// Builds a database from the CIF files of `folder` (buildCifFolder),
/// calling `progress` after every file and, while a file takes longer than
/// two seconds, about once a second with its slowFileText.  The reader
/// warnings go to standard error as they come, and the files given running
/// card numbers are named in one log message at the end.  False when the folder
/// does not exist, the database files cannot be created or put in place, no
/// file gave a card, or cards could not be stored; the old database of that
/// base path then stays as it was and `error` (when given) says why.  True
/// otherwise, whatever happened to single files.  Counts are written when
/// given, also on failure.
bool buildCifDatabase(const QString& basePath, const QString& folder, bool recursive, bool inorganicOnly,
                      const CifBuildProgress& progress, CifBuildCounts* counts, QString* error = nullptr);

/// Builds a database from a PDF-2 data file (and codens.dat beside it).
/// A file that is plainly no card-image file (Pdf2Reader::notCardImageReason)
/// is refused before anything is written.
/// False when the file cannot be opened or read, holds no card, the
/// database cannot be created or put in place, or cards could not be
/// stored; the old database then stays and `error` says why.
bool buildPdf2Database(const QString& basePath, const QString& pdf2File, const Pdf2BuildProgress& progress,
                       QString* error = nullptr);

/// Refusal text for an output base path that names no file ("", "dir/"),
/// or an empty text when it can be used.
QString checkDatabaseBasePath(const QString& basePath);

class Pdf2Reader;
/// Why a PDF-2 file that has been read gave no card.
QString pdf2NoCardText(const QString& path, const Pdf2Reader& reader);

/// Reason text of a card computation status.
QString cifStatusText(int status);
