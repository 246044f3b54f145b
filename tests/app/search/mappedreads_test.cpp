#include "app/search/mappedreads.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <string>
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

TEST(MappedReads, RowsComeThroughTheLayerAsThroughThePlatformsReads) {
    QTemporaryDir dir;
    for (int pageSize : {4096, 65536}) {
        const std::string path = dir.filePath(QString("t%1.sq").arg(pageSize)).toStdString();
        makeFile(path, pageSize, 3000, 'a');
        sqlite3* plain = openReadOnly(path, nullptr);
        const std::vector<std::string> want = readAll(plain);
        EXPECT_FALSE(mappedreads::start(plain)) << "a handle of the platform's own layer reads as it does";
        sqlite3_close(plain);
        ASSERT_EQ(want.size(), 3000u);

        sqlite3* scattered = openReadOnly(path, mappedreads::layerName());
        ASSERT_TRUE(mappedreads::start(scattered));
        EXPECT_EQ(readAll(scattered), want) << pageSize;
        // Read again from SQLite's cache and the file alike.
        EXPECT_EQ(readAll(scattered), want) << pageSize;
        sqlite3_close(scattered);
    }
}

TEST(MappedReads, AFileReplacedUnderItsNameIsReadAsSqliteOpenedIt) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("db.sq").toStdString(), other = dir.filePath("other.sq").toStdString();
    for (const bool firstPageBefore : {true, false}) {
        QFile::remove(QString::fromStdString(path));
        makeFile(path, 65536, 500, 'a');
        makeFile(other, 65536, 500, 'b');
        sqlite3* plain = openReadOnly(path, nullptr);
        const std::vector<std::string> want = readAll(plain);
        sqlite3_close(plain);

        sqlite3* scattered = openReadOnly(path, mappedreads::layerName());
        ASSERT_TRUE(mappedreads::start(scattered));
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
TEST(MappedReads, AFileCutShortUnderTheReaderIsAnErrorNotASignal) {
    mappedreads::guardMaps();
    QTemporaryDir dir;
    const std::string path = dir.filePath("db.sq").toStdString();
    struct Way {
        const char* name;
        const char* layer;
        const char* setup;
    };
    for (const Way& way : {Way{"this layer's reads", mappedreads::layerName(), nullptr},
                           Way{"the library's map", nullptr, "PRAGMA mmap_size=268435456"}}) {
        QFile::remove(QString::fromStdString(path));
        makeFile(path, 4096, 3000, 'a');
        sqlite3* db = openReadOnly(path, way.layer);
        if (way.layer) {
            ASSERT_TRUE(mappedreads::start(db)) << way.name;
        }
        if (way.setup) {
            ASSERT_EQ(sqlite3_exec(db, way.setup, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const unsigned long faultsBefore = mappedreads::faults();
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
        if (way.layer) EXPECT_EQ(mappedreads::faults(), faultsBefore) << way.name;
        else EXPECT_GT(mappedreads::faults(), faultsBefore) << way.name;
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        EXPECT_EQ(sqlite3_close(db), SQLITE_OK) << way.name;
        ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
        EXPECT_EQ(cut.readAll(), left) << way.name << ": the reader changed the file";
    }
}
