#include "app/dbfiles/journal.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr int kHeaderBytes = 28;  // magic, records, checksum seed, page count, sector size, page size

quint32 big32(const QByteArray& b, qsizetype at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | quint8(b[at + i]);
    return v;
}

bool powerOfTwo(quint32 v, quint32 low, quint32 high) { return v >= low && v <= high && (v & (v - 1)) == 0; }

// The page size an SQLite file's header states; 0 when it states none.
quint32 databasePageSize(QFile& db) {
    if (!db.seek(16)) return 0;
    const QByteArray two = db.read(2);
    if (two.size() != 2) return 0;
    const quint32 v = (quint32(quint8(two[0])) << 8) | quint8(two[1]);
    return v == 1 ? 65536 : v;
}

// The pager's checksum of a page record: the seed and every 200th byte
// from the page's end.
quint32 recordChecksum(quint32 seed, const QByteArray& page) {
    quint32 sum = seed;
    for (qsizetype i = page.size() - 200; i > 0; i -= 200) sum += quint8(page[i]);
    return sum;
}

JournalEffect undoes(JournalEffect e, const QString& why) {
    e.kind = JournalEffect::Undoes;
    e.why = why;
    return e;
}

}  // namespace

JournalEffect rollbackJournalEffect(const QString& databasePath) {
    JournalEffect e;
    e.journal = databasePath + "-journal";
    QFile journal(e.journal);
    if (!QFileInfo(e.journal).isFile()) return e;
    if (!journal.open(QIODevice::ReadOnly)) return undoes(e, QStringLiteral("it cannot be read: ") + journal.errorString());
    const qint64 size = journal.size();
    const QByteArray head = journal.read(kHeaderBytes);
    if (head.isEmpty() || head[0] == '\0') return e;
    e.kind = JournalEffect::NothingToUndo;
    if (head.size() < kHeaderBytes || !head.startsWith(QByteArray(reinterpret_cast<const char*>(kJournalMagic), 8)))
        return e;
    e.header = true;

    QFile db(databasePath);
    if (!db.open(QIODevice::ReadOnly)) return undoes(e, QStringLiteral("the file cannot be read"));
    const quint32 pageSize = big32(head, 24);
    if (!powerOfTwo(pageSize, 512, 65536) || !powerOfTwo(big32(head, 20), 32, 65536))
        return undoes(e, QStringLiteral("its header is not one SQLite reads"));
    if (databasePageSize(db) != pageSize)
        return undoes(e, QStringLiteral("it is of pages of %1 bytes, the file of others").arg(pageSize));
    const quint64 pages = quint64(db.size()) / pageSize;
    if (big32(head, 16) != pages || quint64(db.size()) % pageSize != 0)
        return undoes(e, QStringLiteral("it would make the file %1 pages long, not %2").arg(big32(head, 16)).arg(pages));
    // The page SQLite keeps for its locks is never in a journal.
    const quint32 lockPage = 0x40000000u / pageSize + 1;
    const qint64 recordBytes = 4 + qint64(pageSize) + 4;

    qint64 at = 0;
    for (bool first = true;; first = false) {
        if (!journal.seek(at)) break;
        const QByteArray h = journal.read(kHeaderBytes);
        if (h.size() < kHeaderBytes || h.left(8) != head.left(8)) break;
        const quint32 sector = big32(h, 20);
        if (!powerOfTwo(sector, 32, 65536) || big32(h, 24) != pageSize)
            return undoes(e, QStringLiteral("a header in it is not one SQLite reads"));
        quint64 records = big32(h, 8);
        qint64 record = at + sector;
        if (records == 0xffffffffu) {
            if (!first) return undoes(e, QStringLiteral("a header in it is not one SQLite reads"));
            records = quint64(std::max<qint64>(size - record, 0) / recordBytes);
        }
        const quint32 seed = big32(h, 12);
        for (quint64 n = 0; n < records; ++n, record += recordBytes) {
            if (record + recordBytes > size || !journal.seek(record)) return e;  // cut short: the playback ends
            const QByteArray r = journal.read(recordBytes);
            if (r.size() != recordBytes) return e;
            const quint32 page = big32(r, 0);
            const QByteArray original = r.mid(4, pageSize);
            if (page == 0 || page == lockPage || big32(r, 4 + pageSize) != recordChecksum(seed, original)) return e;
            if (page > pages) continue;
            if (!db.seek(qint64(page - 1) * pageSize) || db.read(pageSize) != original)
                return undoes(e, QStringLiteral("page %1 of the file differs from its copy in the journal")
                                     .arg(page));
        }
        // The next header begins at the next sector.
        at = (record + sector - 1) / sector * sector;
        if (at <= 0 || at >= size) break;
    }
    return e;
}

QString unfinishedChangeBeside(const QString& databasePath) {
    // Even a journal that would leave this file as it is writes its pages
    // into another one, and cuts it to this one's length.
    const JournalEffect journal = rollbackJournalEffect(databasePath);
    if (journal.kind == JournalEffect::Undoes || journal.header)
        return QStringLiteral("the journal %1 beside it holds a change that another program began and did not finish "
                              "(%2)")
            .arg(journal.journal, journal.kind == JournalEffect::Undoes
                                      ? journal.why
                                      : QStringLiteral("no page of the file is written yet"));
    // A log of no more than its header holds no page.
    constexpr qint64 kWalHeaderBytes = 32;
    const QFileInfo wal(databasePath + "-wal");
    if (wal.isFile() && wal.size() > kWalHeaderBytes)
        return QStringLiteral("the write-ahead log %1 beside it holds changes that another program wrote and did not "
                              "put into the file")
            .arg(wal.filePath());
    return {};
}

namespace {

// The path as one word of the shell: as it is where it holds only
// characters the shell takes literally, else in single quotes.
QString shellWord(QString path) {
    if (path.startsWith('-')) path.prepend("./");  // no option of the program
    const bool plain = !path.isEmpty() && std::all_of(path.begin(), path.end(), [](QChar c) {
        return c.isLetterOrNumber() || QStringLiteral("/._-+,:@%=").contains(c);
    });
    if (plain) return path;
    QString quoted = path;
    quoted.replace('\'', QStringLiteral("'\\''"));
    return '\'' + quoted + '\'';
}

}  // namespace

QString changeEndingCommand(const QString& databasePath) {
    return QStringLiteral("sqlite3 %1 'SELECT count(*) FROM sqlite_master'").arg(shellWord(databasePath));
}
