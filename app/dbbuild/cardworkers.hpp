// The card computation of a CIF build spread over worker processes.
//
// The computing core keeps its state per process, so cards are computed in
// parallel by copies of the small worker program (velmo-cardworker, beside
// the application), each fed one file at a time through its standard input
// and answering with the status, the refusal text, the reader's warnings
// and the card record.  Large structures (thousands of atom sites in a file
// far larger than the others) are given out first, each to a worker whose
// card may use more of the cores, so that a few of them do not bound a
// build of many workers.  The results are handed to the caller strictly in
// file order on the caller's thread, so the rows a build writes and their
// order are those of a build in one process.  Without the worker program,
// with a card function other than the core's (tests), or for too few files
// to earn a worker's start, the cards are computed here, one after the
// other.
//
// A worker that dies on a file is replaced by a new one, which takes the
// others and tries that file once more; a file that ends its worker a second
// time (a crash of the core) is handed over with status -1 and a reason.
// A worker ends with the build that started it, also when the build is
// killed in the middle of a card.
#pragma once

#include "app/dbbuild/cifcrystalinfo.hpp"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// The worker program; empty: velmo-cardworker in the application's folder.
void setCardWorkerProgram(const QString& program);
/// The program data folder the workers load their tables from; empty: the
/// worker looks for it beside itself as the program does.
void setCardWorkerDataFolder(const QString& folder);
/// Number of worker processes; 0 (the default) one per processor core but
/// no more than one per 8 files (a worker's start costs a few cards), 1
/// computes every card in this process.  A build never starts more workers
/// than it has files; with one worker or less the cards are computed here.
void setCardWorkerCount(int count);
/// The workers a build of `files` files starts with the present count (1 or
/// less: the cards are computed in this process).
int cardWorkerCount(int files);
/// The worker program a build would start, or an empty text when none is
/// found or the card function is not the core's.
QString cardWorkerProgram();

/// The rows of the atom-site loop of a CIF file, through the CIF lexer (the
/// largest loop when there are several blocks); 0 when it has none or
/// cannot be read.  A build asks it of its largest files, to give out the
/// long cards first.
int cifAtomSiteRows(const QString& path);

/// The environment a worker starts in: `base` with large pages asked for
/// the worker's heap (GLIBC_TUNABLES glibc.malloc.hugetlb=1) unless `base`
/// sets that tunable itself; its other tunables are kept.
QProcessEnvironment cardWorkerEnvironment(const QProcessEnvironment& base);

struct CardOutcome {
    int status = -1;
    // Why no card was made, as readCifCrystalInfo gives it; with a card, its
    // notice (several structures in the file, the first taken), if any.
    QString reason;
    // The reader warnings of the file (readCifCrystalInfo), with a card or without.
    QStringList warnings;
    std::unique_ptr<CifCrystalInfo> info;  // the card when status is 0
};

/// Called in file order, once per file; false stops the computation.
using CardDelivery = std::function<bool(int index, const QString& path, CardOutcome& outcome)>;
/// Called about once a second while the file next in order has been
/// computed for at least two seconds; false stops the computation.
using SlowCardNotice = std::function<bool(const QString& path, int seconds)>;

/// The caller's own setting up (the database the cards go to), run while
/// the workers start, before the first card is delivered; false: nothing is
/// computed.
using CardPreparation = std::function<bool()>;

/// Computes the cards of `paths`, handing each to `deliver` in order; the
/// reader warnings of each file come with it, and also go to standard error
/// unless `pass` keeps them.  `prepare`, when given, runs once first (see
/// CardPreparation); its false makes the result 0.  Returns the number of
/// files delivered.
int computeCards(const QStringList& paths, bool inorganicOnly, const CardDelivery& deliver,
                 const SlowCardNotice& slow = {}, CardWarnings pass = CardWarnings::PassOn,
                 const CardPreparation& prepare = {});
