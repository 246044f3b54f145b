// The decoding of the cards' two line lists (d-values and intensities), as
// the search reads them for every card row, timed on the rows of a real
// database held in memory.
//
//   bench/rowdecode/bench_rowdecode DATABASE.sq [ROWS] [ROUNDS]
//
// Reads the first ROWS (default 50 000) rows of table id, then decodes all
// of them ROUNDS (default 9) times with vectors of 32 bytes, 16 and none,
// and prints the median time per round and per item for each.  Every value
// is checked, bit for bit, against the item-by-item reading
// (decodeNumberList); the program exits non-zero on a difference.
#include "app/search/rowdecoding.hpp"
#include "bench/benchtime.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_rowdecode DATABASE.sq [ROWS] [ROUNDS]\n");
        return 2;
    }
    const int rows = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT dvalue, intensita FROM id ORDER BY n LIMIT ?", -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_bind_int(st, 1, rows);
    std::vector<std::string> d, in;
    auto text = [st](int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return p ? std::string(p, size_t(sqlite3_column_bytes(st, c))) : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        d.push_back(text(0));
        in.push_back(text(1));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    // With every width of vectors: the check, every value as the
    // item-by-item reading gives it, then the time.
    std::vector<double> outD, outIn;
    std::size_t differ = 0;
    auto same = [&differ](const std::vector<double>& got, const std::string& list) {
        const QList<double> want = decodeNumberList(QByteArray(list.data(), qsizetype(list.size())));
        if (got.size() != size_t(want.size()) ||
            (!got.empty() && std::memcmp(got.data(), want.constData(), got.size() * sizeof(double)) != 0))
            ++differ;
    };
    for (const int bytes : {32, 16, 0}) {
        rowdecode::limitVectorBytes(bytes);
        std::size_t items = 0;
        for (size_t r = 0; r < d.size(); ++r) {
            rowdecode::numberBytes(d[r].data(), int(d[r].size()), outD, in[r].data(), int(in[r].size()), outIn);
            same(outD, d[r]);
            same(outIn, in[r]);
            items += outD.size() + outIn.size();
        }
        std::vector<double> ms;
        double sum = 0;
        for (int k = 0; k < rounds; ++k) {
            const auto t0 = benchutil::Clock::now();
            for (size_t r = 0; r < d.size(); ++r) {
                rowdecode::numberBytes(d[r].data(), int(d[r].size()), outD, in[r].data(), int(in[r].size()), outIn);
                sum += outD.empty() ? 0 : outD.back();
            }
            ms.push_back(benchutil::msSince(t0));
        }
        const double median = benchutil::median(ms), least = *std::min_element(ms.begin(), ms.end());
        std::printf(
            "vectors of %2d bytes: %zu rows, %zu items: %s ms per round (median of %d; least %s), %s ns per "
            "item (sum %g)\n",
            bytes, d.size(), items, benchutil::num(median, 2).c_str(), rounds, benchutil::num(least, 2).c_str(),
            benchutil::num(median * 1e6 / double(items), 3).c_str(), sum);
    }
    if (differ) std::printf("%zu lists differ from the item-by-item reading\n", differ);
    return differ ? 1 : 0;
}
