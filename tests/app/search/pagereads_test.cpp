#include "app/search/btreepages.hpp"
#include "app/search/cacheprobe.hpp"
#include "app/search/coldreads.hpp"
#include "app/search/mapguard.hpp"
#include "app/search/scatteredreads.hpp"
#include "tests/app/search/pagecache.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// A table of `rows` rows of some kilobytes of text each, in pages of
// `pageSize` bytes; `tag` goes into every text.
void makeFile(const std::string& path, int pageSize, int rows, char tag) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string setup = "PRAGMA page_size=" + std::to_string(pageSize) +
                              "; CREATE TABLE t (n INTEGER PRIMARY KEY, v TEXT); BEGIN";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t (v) VALUES (?)", -1, &insert, nullptr), SQLITE_OK);
    for (int i = 0; i < rows; ++i) {
        const std::string text = std::string(1, tag) + std::to_string(i) + std::string(size_t(2000 + i % 5000), 'x');
        sqlite3_bind_text(insert, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

sqlite3* openReadOnly(const std::string& path, const char* layer) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, layer), SQLITE_OK);
    return db;
}

// Every row's text.
std::vector<std::string> readAll(sqlite3* db) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t ORDER BY n", -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), size_t(sqlite3_column_bytes(s, 0)));
    sqlite3_finalize(s);
    return out;
}

}  // namespace

TEST(ScatteredReads, RowsComeThroughTheLayerAsThroughThePlatformsReads) {
    QTemporaryDir dir;
    for (int pageSize : {4096, 65536}) {
        const std::string path = dir.filePath(QString("t%1.sq").arg(pageSize)).toStdString();
        makeFile(path, pageSize, 3000, 'a');
        sqlite3* plain = openReadOnly(path, nullptr);
        const std::vector<std::string> want = readAll(plain);
        EXPECT_FALSE(scatteredreads::start(plain)) << "a handle of the platform's own layer reads as it does";
        sqlite3_close(plain);
        ASSERT_EQ(want.size(), 3000u);

        sqlite3* scattered = openReadOnly(path, scatteredreads::layerName());
        ASSERT_TRUE(scatteredreads::start(scattered));
        EXPECT_EQ(readAll(scattered), want) << pageSize;
        // Read again from SQLite's cache and the file alike.
        EXPECT_EQ(readAll(scattered), want) << pageSize;
        sqlite3_close(scattered);
    }
}

TEST(ScatteredReads, AFileReplacedUnderItsNameIsReadAsSqliteOpenedIt) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("db.sq").toStdString(), other = dir.filePath("other.sq").toStdString();
    for (const bool firstPageBefore : {true, false}) {
        QFile::remove(QString::fromStdString(path));
        makeFile(path, 65536, 500, 'a');
        makeFile(other, 65536, 500, 'b');
        sqlite3* plain = openReadOnly(path, nullptr);
        const std::vector<std::string> want = readAll(plain);
        sqlite3_close(plain);

        sqlite3* scattered = openReadOnly(path, scatteredreads::layerName());
        ASSERT_TRUE(scatteredreads::start(scattered));
        // Replaced within one read transaction begun on the first page
        // alone, or before any page was read (the layer's descriptor is
        // opened at the first page read after start): the handle goes on
        // with the file it opened, never with another one's pages.
        if (firstPageBefore) {
            ASSERT_EQ(sqlite3_exec(scattered, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        EXPECT_EQ(readAll(scattered), want) << firstPageBefore;
        if (firstPageBefore) sqlite3_exec(scattered, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(scattered);
    }
}

// A file cut short while a handle reads it through this layer or through
// the library's own map: the pages past its new end read as damage (an
// error of the statement), never as a signal that ends the program, and
// the reader leaves the file as the cut left it.
TEST(MapGuard, AFileCutShortUnderTheReaderIsAnErrorNotASignal) {
    mapguard::guardMaps();
    QTemporaryDir dir;
    const std::string path = dir.filePath("db.sq").toStdString();
    struct Way {
        const char* name;
        const char* layer;
        const char* setup;
    };
    for (const Way& way : {Way{"this layer's reads", scatteredreads::layerName(), nullptr},
                           Way{"the library's map", nullptr, "PRAGMA mmap_size=268435456"}}) {
        QFile::remove(QString::fromStdString(path));
        makeFile(path, 4096, 3000, 'a');
        sqlite3* db = openReadOnly(path, way.layer);
        if (way.layer) {
            ASSERT_TRUE(scatteredreads::start(db)) << way.name;
        }
        if (way.setup) {
            ASSERT_EQ(sqlite3_exec(db, way.setup, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const unsigned long faultsBefore = mapguard::faults();
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t ORDER BY n", -1, &s, nullptr), SQLITE_OK);
        int rows = 0, rc = SQLITE_ROW;
        for (; rows < 100 && (rc = sqlite3_step(s)) == SQLITE_ROW; ++rows) {}
        ASSERT_EQ(rc, SQLITE_ROW) << way.name;
        // Cut to its first MiB, which holds the rows read so far.
        ASSERT_EQ(::truncate(path.c_str(), 256 * 4096), 0);
        QFile cut(QString::fromStdString(path));
        ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
        const QByteArray left = cut.readAll();
        cut.close();
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) ++rows;
        EXPECT_NE(rc, SQLITE_DONE) << way.name << ": " << rows << " rows, the table read to its end";
        EXPECT_LT(rows, 3000) << way.name;
        // Only a map reads past the end; the layer's read calls come back short.
        if (way.layer) EXPECT_EQ(mapguard::faults(), faultsBefore) << way.name;
        else EXPECT_GT(mapguard::faults(), faultsBefore) << way.name;
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        EXPECT_EQ(sqlite3_close(db), SQLITE_OK) << way.name;
        ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
        EXPECT_EQ(cut.readAll(), left) << way.name << ": the reader changed the file";
    }
}

namespace {

// Every leaf page of the table b-tree of `path` found by reading each page
// of the file and the row numbers of its cells, by row number.
std::map<long long, unsigned> leavesOfRows(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t pageSize = data[16] == 0 && data[17] == 1 ? 65536 : size_t(data[16]) << 8 | data[17];
    auto varint = [](const unsigned char*& p) {
        unsigned long long v = 0;
        for (int i = 0; i < 9; ++i, ++p) {
            if (i == 8) return (v << 8) | *p++;
            v = (v << 7) | (*p & 0x7fu);
            if (!(*p & 0x80u)) return ++p, v;
        }
        return v;
    };
    std::map<long long, unsigned> leaf;
    // Page 1 is the schema's.
    for (size_t page = 2; page * pageSize <= size_t(bytes.size()); ++page) {
        const unsigned char* p = data + (page - 1) * pageSize;
        if (p[0] != 13) continue;
        const size_t cells = size_t(p[3]) << 8 | p[4];
        for (size_t c = 0; c < cells; ++c) {
            const unsigned char* cell = p + (size_t(p[8 + 2 * c]) << 8 | p[9 + 2 * c]);
            varint(cell);  // the payload's size
            leaf[static_cast<long long>(varint(cell))] = unsigned(page);
        }
    }
    return leaf;
}

unsigned rootOfT(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 't'", -1, &s, nullptr),
              SQLITE_OK);
    const unsigned root = sqlite3_step(s) == SQLITE_ROW ? unsigned(sqlite3_column_int64(s, 0)) : 0;
    sqlite3_finalize(s);
    return root;
}

}  // namespace

// The leaf pages found through the tree's inner pages are those that hold
// the rows, at every depth of tree (small pages: three levels and more),
// with rows spilling onto overflow pages (4 KiB) and with a root alone
// over a level of leaves (64 KiB).
TEST(BtreePages, TheLeafPagesOfRowsAreThePagesThatHoldThem) {
    QTemporaryDir dir;
    for (int pageSize : {512, 4096, 65536}) {
        const std::string path = dir.filePath(QString("t%1.sq").arg(pageSize)).toStdString();
        makeFile(path, pageSize, 3000, 'a');
        const std::map<long long, unsigned> leaf = leavesOfRows(path);
        ASSERT_EQ(leaf.size(), 3000u) << pageSize;
        sqlite3* db = openReadOnly(path, nullptr);
        const unsigned root = rootOfT(db);
        sqlite3_close(db);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        for (const int step : {1, 7, 97, 2999}) {
            std::vector<long long> rows;
            std::vector<unsigned> want;
            for (long long r = 1; r <= 3000; r += step) {
                rows.push_back(r);
                if (want.empty() || want.back() != leaf.at(r)) want.push_back(leaf.at(r));
            }
            EXPECT_EQ(btreepages::leafPages(fd, root, rows.data(), rows.size()), want) << pageSize << " " << step;
        }
        ::close(fd);
    }
}

// A root of an index, past the end of the file or in a file that is
// no database gives no pages (and reads nothing out of bounds); a handle
// asked to read its rows ahead reads them as before, and one of the
// platform's own layer is not asked.
TEST(ScatteredReads, RowsReadAheadOnlyWhereTheFileShowsThem) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("t.sq").toStdString(), junk = dir.filePath("junk.sq").toStdString();
    makeFile(path, 4096, 500, 'a');
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE INDEX tn ON t(n)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'tn'", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const auto indexRoot = unsigned(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    QFile noise(QString::fromStdString(junk));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    QByteArray bytes(4096 * 8, '\x05');
    bytes.replace(0, 16, QByteArray("SQLite format 3", 16));
    noise.write(bytes);
    noise.close();
    const std::vector<long long> rows = {1, 2, 250, 500};
    for (const auto& [file, root] : {std::pair{path, indexRoot}, std::pair{path, 100000u}, std::pair{path, 0u},
                                     std::pair{junk, 2u}, std::pair{junk, 1u}}) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(btreepages::leafPages(fd, root, rows.data(), rows.size()).empty()) << file << " " << root;
        ::close(fd);
    }

    sqlite3* plain = openReadOnly(path, nullptr);
    const std::vector<std::string> want = readAll(plain);
    EXPECT_FALSE(scatteredreads::prefetchRows(plain, rootOfT(plain), rows.data(), rows.size(), true));
    sqlite3_close(plain);
    sqlite3* layered = openReadOnly(path, scatteredreads::layerName());
    ASSERT_TRUE(scatteredreads::start(layered));
    EXPECT_TRUE(scatteredreads::prefetchRows(layered, rootOfT(layered), rows.data(), rows.size(), true));
    EXPECT_EQ(readAll(layered), want);
    sqlite3_close(layered);
}

using pagecache::dropped;
using pagecache::heldPages;

namespace {

// The texts of rows `rows`, each sought alone by its number, in order.
std::vector<std::string> readRows(sqlite3* db, const std::vector<long long>& rows) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE n = ?", -1, &s, nullptr), SQLITE_OK);
    for (const long long r : rows) {
        sqlite3_bind_int64(s, 1, r);
        if (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                             size_t(sqlite3_column_bytes(s, 0)));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return out;
}

}  // namespace

// Whether the cache holds a list of pages, against the cache's answer for
// every page of the file: dropped, a run read up to the file's end, a page
// past it (the file cut short: with pages of 512 B it shares the cache's
// last page with the file's end), the whole file read, in pages of 512 B
// and 64 KiB.  The pages of rows, found through the table's tree: dropped,
// only the last rows' read, all read; no rows; a root that is no table, a
// file that is no database or is not there.
TEST(CacheProbe, ThePageCacheIsAskedWhetherItHoldsPages) {
    QTemporaryDir dir;
    for (const unsigned pageSize : {512u, 65536u}) {
        const std::string path = dir.filePath(QString("c%1.sq").arg(pageSize)).toStdString();
        makeFile(path, int(pageSize), 3000, 'a');
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        if (!dropped(fd, pageSize)) {
            ::close(fd);
            GTEST_SKIP() << "the page cache keeps the files of " << path;
        }
        struct stat file {};
        ASSERT_EQ(fstat(fd, &file), 0);
        const auto n = unsigned(std::size_t(file.st_size) / pageSize);
        std::vector<unsigned> all(n);
        std::iota(all.begin(), all.end(), 1u);
        EXPECT_FALSE(cacheprobe::pagesCached(fd, all, pageSize)) << pageSize;
        sqlite3* plain = openReadOnly(path, nullptr);
        const unsigned root = rootOfT(plain);
        sqlite3_close(plain);
        std::vector<long long> rows(3000);
        std::iota(rows.begin(), rows.end(), 1LL);
        std::vector<long long> lastRows;  // those on the last two pages
        for (const auto& [row, leaf] : leavesOfRows(path))
            if (leaf >= n - 1) lastRows.push_back(row);
        ASSERT_FALSE(lastRows.empty());
        ASSERT_TRUE(dropped(fd, pageSize));
        EXPECT_FALSE(cacheprobe::rowsCached(path.c_str(), root, rows.data(), rows.size())) << pageSize;
        EXPECT_TRUE(cacheprobe::rowsCached(path.c_str(), root, rows.data(), 0)) << pageSize;
        ASSERT_TRUE(dropped(fd, pageSize));  // without the pages those looks read
        std::vector<char> bytes(2 * pageSize);
        ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), off_t(n - 2) * off_t(pageSize)), ssize_t(bytes.size()));
        ASSERT_TRUE(heldPages(fd, pageSize)[n - 1]);
        EXPECT_TRUE(cacheprobe::pagesCached(fd, {n - 1, n}, pageSize)) << pageSize;
        EXPECT_FALSE(cacheprobe::pagesCached(fd, {n - 1, n, n + 1}, pageSize)) << pageSize;
        EXPECT_FALSE(cacheprobe::pagesCached(fd, {1, n}, pageSize)) << pageSize;
        EXPECT_TRUE(cacheprobe::rowsCached(path.c_str(), root, lastRows.data(), lastRows.size())) << pageSize;
        EXPECT_FALSE(cacheprobe::rowsCached(path.c_str(), root, rows.data(), rows.size())) << pageSize;
        QFile whole(QString::fromStdString(path));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        whole.readAll();
        EXPECT_TRUE(cacheprobe::pagesCached(fd, all, pageSize)) << pageSize;
        EXPECT_TRUE(cacheprobe::pagesCached(fd, {n, 1, n / 2}, pageSize)) << pageSize;
        EXPECT_TRUE(cacheprobe::rowsCached(path.c_str(), root, rows.data(), rows.size())) << pageSize;
        EXPECT_FALSE(cacheprobe::rowsCached(path.c_str(), n + 5, rows.data(), rows.size())) << pageSize;
        EXPECT_FALSE(cacheprobe::rowsCached((path + ".none").c_str(), root, rows.data(), rows.size()));
        ::close(fd);
    }
}

// Rows read from the disk after their pages were asked for, ahead of the
// reads in order or all at once, are the platform's rows, the last ones
// at the file's end, in pages of 512 B to 64 KiB; in order, no more pages
// than the window asked are asked before the first read.
TEST(ScatteredReads, RowsReadFromTheDiskAfterTheirPagesWereAskedAreThePlatformsRows) {
    QTemporaryDir dir;
    for (const unsigned pageSize : {512u, 4096u, 65536u}) {
        const std::string path = dir.filePath(QString("d%1.sq").arg(pageSize)).toStdString();
        makeFile(path, int(pageSize), 3000, 'a');
        std::vector<long long> rows;
        for (long long r = 3000; r > 0; r -= 3) rows.insert(rows.begin(), r);
        sqlite3* plain = openReadOnly(path, nullptr);
        const std::vector<std::string> want = readRows(plain, rows);
        const unsigned root = rootOfT(plain);
        sqlite3_close(plain);
        ASSERT_EQ(want.size(), rows.size());
        const std::map<long long, unsigned> leaf = leavesOfRows(path);
        // In order, some thirty pages ahead or a few; in any order, all.
        for (const auto& [inOrder, ahead] : {std::pair{true, coldreads::kPagesAhead}, std::pair{true, size_t(8)},
                                             std::pair{false, coldreads::kPagesAhead}}) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            if (!dropped(fd, pageSize)) {
                ::close(fd);
                GTEST_SKIP() << "the page cache keeps the files of " << path;
            }
            sqlite3* layered = openReadOnly(path, scatteredreads::layerName());
            ASSERT_TRUE(scatteredreads::start(layered));
            ASSERT_EQ(sqlite3_exec(layered, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            // Without what the opening read ahead of the file's first page.
            ASSERT_TRUE(dropped(fd, pageSize));
            EXPECT_TRUE(scatteredreads::prefetchRows(layered, root, rows.data(), rows.size(), inOrder, ahead));
            if (inOrder && pageSize == 65536) {
                // Time for the disk to bring in whatever was asked.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const std::vector<bool> held = heldPages(fd, pageSize);
                std::vector<unsigned> leaves;
                for (const long long r : rows) leaves.push_back(leaf.at(r));
                leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
                EXPECT_LE(size_t(std::count_if(leaves.begin(), leaves.end(), [&](unsigned p) { return held[p - 1]; })),
                          ahead);
            }
            EXPECT_EQ(readRows(layered, rows), want) << pageSize << " " << inOrder;
            sqlite3_exec(layered, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(layered);
            ::close(fd);
        }
    }
}
