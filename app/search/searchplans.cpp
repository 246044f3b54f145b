#include "app/search/searchplans.hpp"

#include "app/search/dbmanager_detail.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/search/searchscan.hpp"
#include "app/search/searchsql.hpp"

#include <QSqlQuery>

#include <algorithm>
#include <vector>

using namespace dbmanager_detail;

void SearchPlans::reset(const QString& mainConnection, const QString& searchConnection) {
    *this = SearchPlans{};
    main_ = mainConnection;
    search_ = searchConnection;
}

// A table without row numbers, or one read through an index, is scanned as
// the statement runs.
bool SearchPlans::scansTopInRowOrder(int rowsPerRange, std::vector<RowSpan>& spans) {
    // Found once per open database and per range length.
    if (topLayout_.rowsPerRange != rowsPerRange) {
        topLayout_ = TopLayout{};
        topLayout_.rowsPerRange = rowsPerRange;
        topLayout_.threaded = findTopLayout(rowsPerRange, topLayout_.spans);
        // A table of a few ranges' rows is scanned faster on one thread
        // than threads with handles of their own can be started (its row
        // numbers, the card ids, may lie far apart and give a range per row).
        // Whether it holds that many rows is read from that many, not from
        // a count of the whole table.
        if (topLayout_.threaded) {
            const qint64 fewest = 2 * qint64(rowsPerRange);
            QSqlQuery count(connectionDatabase(search_));
            topLayout_.threaded =
                count.exec(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM top LIMIT %1)").arg(fewest)) &&
                count.next() && count.value(0).toLongLong() >= fewest;
        }
    }
    spans = topLayout_.spans;
    return topLayout_.threaded;
}

namespace {

// The steps of SQLite's plan for `sql` on the connection (the detail column
// of EXPLAIN QUERY PLAN); false when no plan could be made.
bool planSteps(const QString& connection, const QString& sql, QStringList& steps) {
    QSqlQuery q(connectionDatabase(connection));
    if (!q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) return false;
    while (q.next()) steps << q.value(3).toString();
    return true;
}

}  // namespace

bool SearchPlans::findTopLayout(int rowsPerRange, std::vector<RowSpan>& spans) {
    QStringList steps;
    if (!planSteps(search_, searchsql::strongestLines(), steps) || steps != QStringList{"SCAN top"}) return false;
    // Ranges that each hold rows, however sparse the row numbers (the ids of
    // table top are its row numbers).
    return seekRowSpans(search_, "top", rowsPerRange, 65536, spans) && spans.size() >= 2;
}

// Each end in a statement of its own: SQLite reads one end of the table for
// a lone min() or max(), the whole table for both together.
bool rowNumberBounds(const QString& connection, const QString& table, qint64& first, qint64& last,
                                     QString& error) {
    first = 0;
    last = -1;
    QSqlQuery q(connectionDatabase(connection));
    qint64* ends[] = {&first, &last};
    const char* functions[] = {"min", "max"};
    for (int i = 0; i < 2; ++i) {
        if (!q.exec(QStringLiteral("SELECT %1(rowid) FROM %2").arg(functions[i], table))) {
            error = sqlText(q);
            return false;
        }
        if (!q.next() || q.value(0).isNull()) {
            first = 0;
            last = -1;
            return true;
        }
        *ends[i] = q.value(0).toLongLong();
    }
    return true;
}

// A partial index is passed over.
QString SearchPlans::idIndexLookup() {
    if (!idLookup_.isNull()) return idLookup_;
    idLookup_ = QStringLiteral("");
    QSqlQuery list(connectionDatabase(main_));
    if (!list.exec("PRAGMA index_list(\"id\")")) return idLookup_;
    while (list.next()) {
        if (list.value("partial").toInt() != 0) continue;
        QString quoted = list.value("name").toString();
        quoted = '"' + quoted.replace('"', "\"\"") + '"';
        QSqlQuery info(connectionDatabase(main_));
        if (!info.exec("PRAGMA index_info(" + quoted + ")") || !info.next()) continue;
        if (info.value("seqno").toInt() == 0 && info.value("name").toString() == "id") {
            idIndexName_ = list.value("name").toString();
            idLookup_ = "SELECT id, rowid FROM id INDEXED BY " + quoted + " WHERE id BETWEEN ? AND ?";
            break;
        }
    }
    return idLookup_;
}

// Then the statement gives the rows in that index's order (by id, and by
// row number for one id), which the look-up's rows sought one by one keep.
bool SearchPlans::seeksThroughIdIndex(const QString& sql) {
    if (idIndexLookup().isEmpty()) return false;
    QStringList steps;
    return planSteps(main_, sql, steps) && steps == idIndexSeek();
}

QStringList SearchPlans::idIndexSeek() const { return {"SEARCH id USING INDEX " + idIndexName_ + " (id=?)"}; }

namespace {
// The plan of the card statement that reads the whole table in row order.
QStringList wholeTableScan() { return {QStringLiteral("SCAN id")}; }
}  // namespace

// The steps of SQLite's plan of the card statement for a list of n ids.
bool SearchPlans::cardListPlan(int n, bool checkDeleted, QStringList& steps) {
    QString list;
    list.reserve(4 * n);
    for (int i = 0; i < n; ++i) list += i == 0 ? QStringLiteral("'0'") : QStringLiteral(",'0'");
    return planSteps(main_, searchsql::cards(list, checkDeleted), steps);
}

// Whether SQLite seeks the shortest planned list through the index of
// table id.  Then every longer list is sought the same way or read by a
// scan of the whole table (see scansWholeTable), and rows that lie in id
// order come in the same order from both.  A plan that scans is kept for
// scansWholeTable.
bool SearchPlans::shortestListSeeksIdIndex(bool checkDeleted) {
    WholeScanPlans& known = wholeScanPlans_[checkDeleted ? 1 : 0];
    if (known.shortestSeeks == 0) {
        QStringList steps;
        const bool planned = !idIndexLookup().isEmpty() && cardListPlan(kShortestPlannedList, checkDeleted, steps);
        known.shortestSeeks = planned && steps == idIndexSeek() ? 1 : -1;
        if (!planned) return false;
        if (steps == wholeTableScan()) {
            if (known.scanFrom == 0 || known.scanFrom > kShortestPlannedList) known.scanFrom = kShortestPlannedList;
        } else {
            known.seekThrough = std::max(known.seekThrough, kShortestPlannedList);
        }
    }
    return known.shortestSeeks > 0;
}

// Whether SQLite runs the card statement for this many candidates as a scan
// of the whole table in row order (it does so for long "in" lists, whatever
// the ids): then the same rows in the same order come from row ranges read
// side by side.  Known from the plan of the longest list of 4096 times a
// power of four that the candidates reach (a longer list is planned the
// same way or as a scan): a plan costs as much as the parse of its list,
// so only that one is made, and what it showed is kept for later searches.
bool SearchPlans::scansWholeTable(int candidates, bool checkDeleted) {
    WholeScanPlans& known = wholeScanPlans_[checkDeleted ? 1 : 0];
    int n = 0;
    for (int length = kShortestPlannedList; length <= candidates; length *= 4) n = length;
    if (n == 0) return false;
    if (known.scanFrom > 0 && n >= known.scanFrom) return true;
    if (n <= known.seekThrough) return false;
    QStringList steps;
    if (!cardListPlan(n, checkDeleted, steps)) return false;
    const bool scans = steps == wholeTableScan();
    if (scans) known.scanFrom = n;
    else known.seekThrough = n;
    return scans;
}

// The order in which the card statement of these candidates gives its
// rows, by its plan: Either when that is neither a scan nor a seek through
// the index of table id.
RowOrder SearchPlans::statementOrder(const CandidateIds& candidates, bool checkDeleted) {
    if (scansWholeTable(int(candidates.size()), checkDeleted)) return RowOrder::Table;
    QStringList steps;
    if (!planSteps(main_, searchsql::cards(candidates.embedded(), checkDeleted), steps)) return RowOrder::Either;
    if (steps == wholeTableScan()) return RowOrder::Table;
    return !idIndexLookup().isEmpty() && steps == idIndexSeek() ? RowOrder::IdIndex : RowOrder::Either;
}
