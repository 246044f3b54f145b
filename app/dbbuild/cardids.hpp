// Card ids of a CIF build.  A file's id is its COD number: the whole name
// before its extension when that is a decimal number (1000041.cif), else
// the value of "_cod_database_code" in the file when it is a whole number
// (the card computation names one that is not), else the trailing number
// of the name before its extension (NaCl_halite_9008678.cif,
// 1.5GPa_5000035.cif).  A number above 2^31 - 1 is no card id: the file
// gets a running number, and the build's details say why.  Of a file with several data blocks the
// code of the block that gave the card comes first; the file name's number
// serves only when it is the code of no other block of the file.  A file
// with no such number, or whose number was already given to an earlier
// file, gets a running number above every id handed out or reserved so far
// (the lowest free number once the integer range is used up); each such
// choice is kept for the build's details and logged at debug level.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class CardIdAssigner {
public:
    /// The COD number of a file, when it has one; of a file of several
    /// data blocks (`blockCount` above 1), the number of block `block`
    /// (1-based) alone.
    static std::optional<int> codNumber(const QString& filePath, int block = 0, int blockCount = 0);
    /// The number its file name carries, without reading the file.
    static std::optional<int> nameNumber(const QString& filePath);

    /// Keeps running numbers above `id` (a pre-scan reserves the ids that
    /// later file names carry).
    void reserve(int id);
    /// The unique id of the next card, from data block `block` of
    /// `blockCount` of its file (see codNumber).
    int assign(const QString& filePath, int block = 0, int blockCount = 0);
    /// Every file given a running number, in build order, as "path: why,
    /// card N".
    const QStringList& renumbered() const { return renumbered_; }

private:
    QSet<int> used_;
    QStringList renumbered_;
    qint64 highest_ = 0;
    int lowestFree_ = 1;  // where the search for a free id below the highest resumes
};
