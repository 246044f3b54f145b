#include "app/search/dbmanager.hpp"

#include "app/search/mappedreads.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/dbfiles/recovery.hpp"
#include "core/pattern/figure_of_merit.hpp"
#include "app/search/patterncore.hpp"
#include "app/search/rowdecoding.hpp"
#include "app/search/scopedtimer.hpp"
#include "app/search/searchlog.hpp"
#include "app/search/searchscan.hpp"
#include "app/search/searchsql.hpp"
#include "app/dbfiles/sqlitecheck.hpp"
#include "core/numerics/vector_state.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <string>
#include <vector>

namespace {
// The fewest candidates sought through the index on worker threads.
constexpr qsizetype kFewestSoughtCandidates = 1024;
// The shortest "in" list whose plan is asked for; longer ones are asked for
// in lengths of it times a power of four.
constexpr int kShortestPlannedList = 4096;
// Ranges of table top whose scan lasts longer than that plan is made.
constexpr size_t kRangesOutlastingAPlan = 16;

// Up to 256 MiB of a file mapped.
QString mappedReads() { return QStringLiteral("PRAGMA mmap_size=268435456"); }

QStringList splitIds(const QString& text) { return text.split(',', Qt::SkipEmptyParts); }

QString sqlText(const QSqlQuery& q) { return q.lastError().text(); }

using StepClock = std::chrono::steady_clock;
double msSince(StepClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(StepClock::now() - t0).count();
}
}  // namespace

int intersectIdLists(const QStringList& a, const QStringList& b, QStringList& out) {
    const QSet<QString> inB(b.begin(), b.end());
    for (const QString& id : a)
        if (inB.contains(id)) out.append(id);
    return int(out.size());
}

// ---------------------------------------------------------------- CANDIDATE IDS

namespace {

// The value of an id of 1 to 18 digits and nothing else, read digit by
// digit (the value toLongLong gives); false for any other text.
bool plainDigits(const QString& id, qint64& v) {
    if (id.isEmpty() || id.size() > 18) return false;
    v = 0;
    for (QChar c : id) {
        if (c < u'0' || c > u'9') return false;
        v = 10 * v + (c.unicode() - u'0');
    }
    return true;
}

// The whole number whose text (as QString::number writes it) `id` is;
// false for any other text.
bool numberOfText(const QString& id, qint64& v) {
    if (plainDigits(id, v)) return id.size() == 1 || id[0] != u'0';
    bool ok = false;
    v = id.toLongLong(&ok);
    return ok && QString::number(v) == id;
}

}  // namespace

void CandidateIds::appendValue(const QVariant& id) {
    if (id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int) append(qint64(id.toLongLong()));
    else append(id.toString());
}

void CandidateIds::toText() {
    if (asText_) return;
    asText_ = true;
    texts_.reserve(qsizetype(numbers_.size()));
    for (qint64 id : numbers_) texts_.append(QString::number(id));
    numbers_ = {};
}

// A number stands for its text: it is one of `set` when its text is, so
// only the texts that are a number's own count.
void CandidateIds::keepListedIn(const QStringList& set) {
    if (asText_) {
        QStringList kept;
        intersectIdLists(texts_, set, kept);
        texts_ = std::move(kept);
        return;
    }
    std::vector<qint64> listed;
    listed.reserve(size_t(set.size()));
    qint64 v = 0;
    for (const QString& id : set)
        if (numberOfText(id, v)) listed.push_back(v);
    std::sort(listed.begin(), listed.end());
    std::erase_if(numbers_, [&](qint64 id) { return !std::binary_search(listed.begin(), listed.end(), id); });
}

QString CandidateIds::embedded() const {
    if (asText_) return embeddedIdList(texts_);
    std::string out;
    out.reserve(numbers_.size() * 12);
    char digits[24];
    for (qint64 id : numbers_) {
        if (!out.empty()) out += ',';
        out += '\'';
        out.append(digits, numfmt::int_chars(digits, digits + sizeof digits, id));
        out += '\'';
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// ---------------------------------------------------------------- MANAGER

VelmoDbManager::VelmoDbManager(const ObservedPeakSet& observed) : observed_(observed) {}

VelmoDbManager::~VelmoDbManager() { closeDatabases(); }

bool VelmoDbManager::openDatabases(const QString& basePath) {
    // Before the first file is mapped: a file shortened under a map never
    // ends the program.
    mappedreads::guardMaps();
    topLayout_ = TopLayout{};
    recoverDatabaseFiles(basePath);
    // The files in place, or the newest whole set where it stands when it
    // cannot be put in place: never "incomplete" while a whole set stands.
    const QStringList files = databaseFilesToRead(basePath);
    QStringList missing;
    for (const QString& file : files)
        if (!QFileInfo(file).isFile()) missing << file;
    if (!missing.isEmpty()) {
        reportDatabaseError(QStringLiteral("The database %1 is incomplete; missing: %2. Build it again.")
                                .arg(basePath, missing.join(", ")));
        return false;
    }
    if (!openSqliteConnection(main_, files[kMainFile])) return false;
    // The card rows are read through this program's SQLite on the driver's
    // handle: refuse a driver with a library of its own.
    const QString mismatch = sqliteLibraryMismatch(linkedSqliteLibrary(), driverSqliteLibrary(main_));
    if (!mismatch.isEmpty()) {
        closeDatabases();
        reportDatabaseError(mismatch);
        return false;
    }
    if (!(openSqliteConnection(info_, files[kInfoFile]) && openSqliteConnection(stat_, files[kStatFile]) &&
          openSqliteConnection(search_, files[kSearchFile])))
        return false;
    // The strongest-line scan reads its (small) file through a memory map
    // instead of a read call per page; the file is only read.
    QSqlQuery(connectionDatabase(search_)).exec(mappedReads());
    // The four files must come from one build.  A database built before
    // files carried an identifier is accepted when none of them has one.
    const PerDatabaseFile<QString> names{main_, info_, stat_, search_};
    const QString mainId = readBuildId(connectionDatabase(main_));
    QStringList strangers;
    for (const DatabaseFile file : {kInfoFile, kStatFile, kSearchFile})
        if (readBuildId(connectionDatabase(names[file])) != mainId) strangers << files[file];
    if (strangers.isEmpty()) return true;
    closeDatabases();
    reportDatabaseError(
        QStringLiteral("The files of the database %1 come from different builds: %2 %3 not belong "
                       "to %4. Build the database again.")
            .arg(basePath, strangers.join(", "), textutil::agreeing(strangers.size(), "does", "do"), files[kMainFile]));
    return false;
}

void VelmoDbManager::closeDatabases() {
    wholeScanPlans_[0] = wholeScanPlans_[1] = WholeScanPlans{};
    topLayout_ = TopLayout{};
    idLookup_ = idIndexName_ = QString();
    closeSqliteConnection(main_);
    closeSqliteConnection(info_);
    closeSqliteConnection(stat_);
    closeSqliteConnection(search_);
}

bool VelmoDbManager::isOpen() const {
    return isSqliteConnectionOpen(main_) && isSqliteConnectionOpen(info_) &&
           isSqliteConnectionOpen(stat_) && isSqliteConnectionOpen(search_);
}

void VelmoDbManager::readDatabaseInfo(const QString& connection, int& cardCount,
                                      QString& contentType) const {
    QSqlQuery q(connectionDatabase(connection));
    if (!q.exec("SELECT ncard, type FROM infodb")) return;
    if (q.next()) {
        cardCount = q.value(0).toInt();
        contentType = q.value(1).toString();
    } else {
        cardCount = 0;
        contentType.clear();
    }
}

void VelmoDbManager::fail(const QString& what, const QString& driverText) {
    qCCritical(lcSearch).noquote() << what << driverText;
    if (queryError_.isEmpty()) queryError_ = what + " " + driverText;
}

void VelmoDbManager::startSearch() {
    cancel_ = false;
    queryError_.clear();
    times_ = {};
    QStringList files;
    for (const QString& connection : {main_, info_, stat_, search_})
        if (isSqliteConnectionOpen(connection)) files << connectionDatabase(connection).databaseName();
    searchFiles_.start(files);
}

void VelmoDbManager::endSearch(QList<CardType>& results, qsizetype kept) {
    const QString changed = searchFiles_.changed();
    if (changed.isEmpty() && !searchFiles_.readPastEnd()) return;
    // What was read of a file that changed meanwhile may come from either
    // file, or from neither: no card of it is shown.
    if (results.size() > kept) results.resize(kept);
    queryError_ = changed.isEmpty()
                      ? QStringLiteral("A database file could not be read whole while the search read it, "
                                       "so the search lists no cards.")
                      : QStringLiteral("The database file %1 changed while the search read it, so the search lists "
                                       "no cards. Search again once nothing is writing the file.")
                            .arg(changed);
    qCCritical(lcSearch).noquote() << "Search stopped:" << queryError_;
}

void VelmoDbManager::makeQueryStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                        const SearchProgress& progress, const ResultCut& cut) {
    startSearch();
    const qsizetype kept = results.size();
    strongestSearch(builder, results, progress, cut);
    endSearch(results, kept);
}

void VelmoDbManager::strongestSearch(const DbQueryBuilder& builder, QList<CardType>& results,
                                     const SearchProgress& progress, const ResultCut& cut) {
    ScopedTimer timer("VelmoDbManager::makeQueryStrongest->makeQueryInfoIdsWithFom");
    auto t0 = StepClock::now();
    // Every search scans the whole table: read in place, not row by row
    // through the SQL layer's cache.
    SqliteRows q(search_, searchsql::strongestLines());
    if (!q.isValid()) {
        fail("Failed to execute strongest query:", q.errorText());
        return;
    }
    const QList<double> obsD = builder.dValues(), obsTol = builder.dTolerances();
    CandidateIds candidates;
    // One pass over the rows of top in row order, stepped here (cancel,
    // events) whether the rows are tested here or on the worker threads.
    auto cancelled = [](int row) { qCInfo(lcSearch) << "Search canceled while scanning strongest table at" << row; };
    auto scanned = [&](const auto& rows) {
        if (!rows.stepFailed()) return true;
        fail("Failed to execute strongest query:", rows.errorText());
        return false;
    };
    const int workers = scoringThreads_ == 0 ? ParallelScoring::defaultWorkers() + 1 : scoringThreads_;
    std::vector<RowSpan> spans;
    if (workers > 1 && scansTopInRowOrder(spans)) {
        const QString path = connectionDatabase(search_).databaseName();
        const bool outlastsAPlan = spans.size() >= kRangesOutlastingAPlan;
        StrongestScan rows(path, obsD, obsTol, std::move(spans), workers);
        // While the workers scan, this thread asks SQLite how it reads a
        // long candidate list (once per open database), which the scoring
        // would ask after the scan.
        if (outlastsAPlan && builder.computeFom()) shortestListSeeksIdIndex(builder.checkDeleted());
        RowScan(cancel_, search_).runTaking(
            [&](int most) {
                const int taken = rows.take(most, candidates);
                times_.scanned += taken;
                return taken;
            },
            cancelled);
        if (!scanned(rows)) return;
    } else {
        QList<double> cardD;
        qint64 id = 0;
        RowScan(cancel_, search_).run(
            q,
            [&](int) {
                ++times_.scanned;
                numutil::clear_upper_vector_state();
                rowdecode::strongestOfRow(q, cardD);
                if (!strongestLinesMatch(obsD, obsTol, cardD)) return;
                if (q.integer(0, id)) candidates.append(id);
                else candidates.append(q.value(0).toString());
            },
            cancelled);
        if (!scanned(q)) return;
    }
    qCInfo(lcSearch) << "Number of strongest matches:" << candidates.size();
    times_.preselectMs = msSince(t0);
    scoreCandidates(builder, candidates, results, progress, cut, "Number of candidates after restraints:");
}

void VelmoDbManager::makeQueryWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                               const SearchProgress& progress, const ResultCut& cut) {
    startSearch();
    const qsizetype kept = results.size();
    searchWithoutStrongest(builder, results, progress, cut);
    endSearch(results, kept);
}

void VelmoDbManager::searchWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                            const SearchProgress& progress, const ResultCut& cut) {
    ScopedTimer timer("VelmoDbManager::makeQueryWithoutStrongest");
    if (!searchsql::hasRestraints(builder)) {
        makeQueryInfoIdsWithFom(QString(), builder, 0, results, progress, true, cut);
    } else {
        auto t0 = StepClock::now();
        QSqlQuery q(connectionDatabase(main_));
        q.setForwardOnly(true);
        if (!q.exec(searchsql::allCardIds(builder.checkDeleted()))) {
            fail("Failed to fetch candidate ids:", sqlText(q));
            return;
        }
        CandidateIds ids;
        RowScan(cancel_, main_).run(
            q,
            [&](int) {
                ++times_.scanned;
                ids.appendValue(q.value(0));
            },
            [](int row) { qCInfo(lcSearch) << "Search canceled while fetching candidate ids at" << row; });
        qCInfo(lcSearch) << "makeQueryWithoutStrongest: total candidates =" << ids.size();
        times_.preselectMs = msSince(t0);
        if (!scoreCandidates(builder, ids, results, progress, cut, "makeQueryWithoutStrongest: after restraints ="))
            return;
    }
    qCInfo(lcSearch) << "makeQueryWithoutStrongest: accepted =" << results.size();
}

// The pre-selected candidates through the restraints, then loaded and scored.
bool VelmoDbManager::scoreCandidates(const DbQueryBuilder& builder, CandidateIds& candidates,
                                     QList<CardType>& results, const SearchProgress& progress,
                                     const ResultCut& cut, const char* restrainedLog) {
    const auto t0 = StepClock::now();
    int count = int(candidates.size());
    filterIdsWithRestraints(builder, candidates, count);
    qCInfo(lcSearch) << restrainedLog << count;
    times_.restraintMs = msSince(t0);
    times_.candidates = int(candidates.size());
    if (candidates.isEmpty()) return false;
    loadCards(QString(), &candidates, builder, count, results, progress, false, cut);
    return true;
}

// The statistics restraints (cell, density, symmetry, colour) as one id set;
// given is true when at least one of them was set.
bool VelmoDbManager::statisticsRestraints(const DbQueryBuilder& builder, bool joinLog,
                                          QStringList& set, bool& given) {
    given = false;
    auto add = [&](const QString& ids, const char* label) {
        const QStringList next = splitIds(ids);
        if (!given) {
            set = next;
            given = true;
            return;
        }
        QStringList out;
        intersectIdLists(set, next, out);
        if (joinLog)
            qCInfo(lcSearch).noquote() << label << set.size() << " - " << next.size() << " -> " << out.size();
        set = out;
    };
    QString ids;
    if (!builder.cellQueryList().isEmpty()) {
        makeQueryCell(builder.cellQueryList(), ids);
        add(ids, "Inner join cell: ");
    }
    if (!builder.densityQueryList().isEmpty()) {
        makeQueryCell(builder.densityQueryList(), ids);
        add(ids, "Inner join density: ");
    }
    if (!builder.symmetryQueryText().isEmpty()) {
        makeQuerySymmetry(builder.symmetryQueryText(), ids);
        add(ids, "Inner join: ");
    }
    if (!builder.colorQueryText().isEmpty()) {
        makeQuerySymmetry(builder.colorQueryText(), ids);
        add(ids, "Inner join color: ");
    }
    return given;
}

void VelmoDbManager::filterIdsWithRestraints(const DbQueryBuilder& builder, CandidateIds& candidates,
                                             int& count) {
    if (candidates.isEmpty()) return;
    QStringList set;
    bool given = false;
    statisticsRestraints(builder, false, set, given);
    if (given) {
        if (set.isEmpty()) candidates = {};
        else candidates.keepListedIn(set);
        count = int(candidates.size());
        if (candidates.isEmpty()) return;
    }

    if (searchsql::sqlRestraints(builder).isEmpty()) return;
    const SqlPart statement = searchsql::restraintsOnCandidates(builder, candidates.embedded());
    QSqlQuery q(connectionDatabase(main_));
    q.setForwardOnly(true);
    candidates = {};
    count = 0;
    if (!execPart(q, statement)) {
        // A restraint that cannot be applied must not be dropped: no cards.
        fail("Failed to apply the restraints:", sqlText(q));
        return;
    }
    while (q.next()) candidates.appendValue(q.value(0));
    count = int(candidates.size());
}

void VelmoDbManager::makeQueryInfoIdsWithFom(const QString& ids, const DbQueryBuilder& builder, int count,
                                             QList<CardType>& results, const SearchProgress& progress,
                                             bool loadAll, const ResultCut& cut) {
    loadCards(ids, nullptr, builder, count, results, progress, loadAll, cut);
}

// The card loading of a search: the cards of the embedded id list `ids`, or
// of `candidates` when given (a long list is then read in row ranges on the
// worker threads, and the statement with the list written out is made only
// when it is not).
void VelmoDbManager::loadCards(const QString& ids, const CandidateIds* candidates, const DbQueryBuilder& builder,
                               int count, QList<CardType>& results, const SearchProgress& progress, bool loadAll,
                               const ResultCut& cut) {
    if ((candidates ? candidates->isEmpty() : ids.isEmpty()) && !loadAll) return;
    ScopedTimer timer("VelmoDbManager::makeQueryInfoIdsWithFom");
    const auto loadStart = StepClock::now();
    qCInfo(lcSearch) << "Start queryIds";
    if (candidates && count < 1) count = int(candidates->size());
    QString sql;
    // The list written out, as the statement holds it; false when no id of
    // the candidates is a number (nothing to read).
    auto makeStatement = [&] {
        const QString listed = candidates ? candidates->embedded() : ids;
        if (listed.isEmpty() && !loadAll) return false;
        sql = searchsql::cards(listed, builder.checkDeleted());
        return true;
    };
    if (!candidates) {
        makeStatement();
        if (count < 1) count = countQueryRows(main_, {sql, {}});
    }

    fommod::PatternView pattern;
    const ObservedPeakSet& observed = observed_;
    const bool score = builder.computeFom();
    if (score) {
        PatternCore* core = patternCore();
        if (!core || observed.twoTheta.isEmpty()) {
            fail("Cannot score the cards:", "no observed pattern or peaks");
            qCInfo(lcSearch) << "End queryIds";
            return;
        }
        pattern = core->currentPattern();
    }

    // Row ranges read side by side on worker threads give the rows the
    // statement gives, in its order, when it scans the whole table or
    // seeks the candidates through the index of table id.
    const bool ranges = score && candidates && scoringThreads_ != 1;
    auto rangesScored = [&] {
        times_.loadMs += msSince(loadStart) - times_.scoreMs;
        qCInfo(lcSearch) << "End queryIds";
    };
    if (ranges && scoreLongList(*candidates, builder, pattern, count, results, progress, cut)) return rangesScored();
    if (candidates && !makeStatement()) {
        qCInfo(lcSearch) << "End queryIds";
        return;
    }
    // A short list is read faster on this thread than worker threads with
    // handles of their own can be started.
    if (ranges && candidates->size() >= kFewestSoughtCandidates && seeksThroughIdIndex(sql)) {
        scoreRowRanges(*candidates, builder, pattern, count, results, progress, cut, RowOrder::IdIndex);
        return rangesScored();
    }
    // Read in place: only the kept cards' texts are converted, and the line
    // lists are parsed from the stored bytes.
    SqliteRows q(main_, sql);
    if (!q.isValid()) {
        fail("Failed to load the cards:", q.errorText());
    } else if (score) {
        scoreRows(q, builder, pattern, count, results, progress, cut);
    } else {
        RowScan scan(cancel_, main_);
        scan.setProgress(progress, count);
        scan.run(
            q,
            [&](int) {
                ++times_.loaded;
                CardType card;
                card.setId(q.value(0).toString());
                card.setName(q.value(1).toString());
                card.setMineral(q.value(2).toString());
                card.setFormula(q.value(3).toString());
                card.setSpaceGroup(q.value(4).toString());
                card.setQuality(q.value(5).toString());
                card.setRir(q.value(6).toString());
                results.append(card);
                ++times_.kept;
            },
            [&](int row) { qCInfo(lcSearch) << "Search canceled at" << row << "of" << count; });
    }
    if (q.isValid() && q.stepFailed()) fail("Failed to load the cards:", q.errorText());
    times_.loadMs += msSince(loadStart) - times_.scoreMs;
    qCInfo(lcSearch) << "End queryIds";
}

// The candidates scored in row ranges on the worker threads where those
// give the rows as the card statement would, with its plan asked for by the
// list's length alone; false, with nothing done, where only the
// statement's own plan can say.  A long list is sought through the index
// or read by a scan; which of the two is asked only where the rows' order
// would show in the cards handed back.
bool VelmoDbManager::scoreLongList(const CandidateIds& candidates, const DbQueryBuilder& builder,
                                   const fommod::PatternView& pattern, int count, QList<CardType>& results,
                                   const SearchProgress& progress, const ResultCut& cut) {
    const int n = int(candidates.size());
    if (n >= kShortestPlannedList && shortestListSeeksIdIndex(builder.checkDeleted()) &&
        scoreRowRanges(candidates, builder, pattern, count, results, progress, cut, RowOrder::Either))
        return true;
    if (!scansWholeTable(n, builder.checkDeleted())) return false;
    scoreRowRanges(candidates, builder, pattern, count, results, progress, cut, RowOrder::Table);
    return true;
}

// Whether the strongest-line statement reads table top as a whole in row
// order, with enough rows for worker threads: then row-number ranges read
// side by side give the same rows in the same order.  A table without row
// numbers, or one read through an index, is scanned as the statement runs.
bool VelmoDbManager::scansTopInRowOrder(std::vector<RowSpan>& spans) {
    // Found once per open database (its files are only read while open)
    // and per range length.
    if (topLayout_.rowsPerRange != strongestRangeRows_) {
        topLayout_ = TopLayout{};
        topLayout_.rowsPerRange = strongestRangeRows_;
        topLayout_.threaded = findTopLayout(topLayout_.spans);
        // A table of a few ranges' rows is scanned faster on one thread
        // than threads with handles of their own can be started (its row
        // numbers, the card ids, may lie far apart and give a range per row).
        // Whether it holds that many rows is read from that many, not from
        // a count of the whole table.
        if (topLayout_.threaded) {
            const qint64 fewest = 2 * qint64(strongestRangeRows_);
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

bool VelmoDbManager::findTopLayout(std::vector<RowSpan>& spans) {
    QStringList steps;
    if (!planSteps(search_, searchsql::strongestLines(), steps) || steps != QStringList{"SCAN top"}) return false;
    // Ranges that each hold rows, however sparse the row numbers (the ids of
    // table top are its row numbers).
    return seekRowSpans(search_, "top", strongestRangeRows_, 65536, spans) && spans.size() >= 2;
}

// The lowest and highest row number of a table (last < first when it is
// empty).  Each in a statement of its own: SQLite reads one end of the
// table for a lone min() or max(), the whole table for both together.
bool VelmoDbManager::rowNumberBounds(const QString& connection, const QString& table, qint64& first, qint64& last,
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

// The statement that finds the row numbers of candidate ids through an
// index of table id whose first column is id (not a partial one); empty
// when the table has none.
QString VelmoDbManager::idIndexLookup() {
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

// Whether SQLite runs the card statement as one look-up of each id of its
// "in" list, in ascending order, through the index idIndexLookup() uses:
// then it gives the rows in that index's order (by id, and by row number
// for one id), which the look-up's rows sought one by one keep.
bool VelmoDbManager::seeksThroughIdIndex(const QString& sql) {
    if (idIndexLookup().isEmpty()) return false;
    QStringList steps;
    return planSteps(main_, sql, steps) && steps == idIndexSeek();
}

QStringList VelmoDbManager::idIndexSeek() const { return {"SEARCH id USING INDEX " + idIndexName_ + " (id=?)"}; }

namespace {
// The plan of the card statement that reads the whole table in row order.
QStringList wholeTableScan() { return {QStringLiteral("SCAN id")}; }
}  // namespace

// The steps of SQLite's plan of the card statement for a list of n ids.
bool VelmoDbManager::cardListPlan(int n, bool checkDeleted, QStringList& steps) {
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
bool VelmoDbManager::shortestListSeeksIdIndex(bool checkDeleted) {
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
bool VelmoDbManager::scansWholeTable(int candidates, bool checkDeleted) {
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

namespace {

// The candidate ids as the "in" list compares them: whole numbers, sorted,
// each once.  An id kept as text is read as toLongLong reads it trimmed,
// one of plain digits (the usual) digit by digit.
std::vector<qint64> candidateIdNumbers(const CandidateIds& candidates) {
    std::vector<qint64> ids;
    if (!candidates.asText()) ids = candidates.numbers();
    else ids.reserve(size_t(candidates.size()));
    for (const QString& id : candidates.texts()) {
        qint64 v = 0;
        bool ok = plainDigits(id, v);
        if (!ok) v = id.trimmed().toLongLong(&ok);
        if (ok) ids.push_back(v);
    }
    // The pre-selection finds them in row order, which is mostly id order.
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

// The rows the card statement reads: those of the candidates, found through
// the index of table id (in the index's order when the statement goes
// through it or may do so, else in row order), or, without an index, every
// row.
bool VelmoDbManager::findCardRows(const QString& path, const std::vector<qint64>& ids, RowOrder order, int workers,
                                  int count, CardRows& rows) {
    QString error;
    const QString lookup = idIndexLookup();
    if (!lookup.isEmpty()) {
        // Only the candidates' rows are read, found through the index.
        rows.seek = true;
        rows.oneByOne = order == RowOrder::IdIndex;
        // Fewer than a whole-table read's candidates: the index's pages
        // that hold them lie scattered over the file.
        const IndexOrder found = order == RowOrder::Table ? IndexOrder::ByRow : IndexOrder::AsFound;
        const FileReading reading = rows.oneByOne ? FileReading::Scattered : FileReading::Calls;
        if (candidateRowNumbers(path, lookup, ids, workers, cancel_, rows.listed, error, found, reading)) {
            rows.reading = cardRowsReading(rows);
            return true;
        }
        if (!error.isEmpty()) fail("Failed to load the cards:", error);
        else qCInfo(lcSearch) << "Search canceled at" << 0 << "of" << count;
        return false;
    }
    if (rowNumberBounds(main_, "id", rows.first, rows.last, error)) return true;
    fail("Failed to load the cards:", error);
    return false;
}

// The scored rows of every range merged into `best` in the statement's
// order, with the cancel test and the progress of the row loop; the row
// number of each card added goes to rowOfPlace when it is given.
void VelmoDbManager::mergeRanges(RangeScoring& scoring, int count, const SearchProgress& progress, BestCards& best,
                                 std::vector<qint64>* rowOfPlace) {
    int row = 0, lastPercent = -1;
    eachRange(scoring, [&](RangeScoring::Range& range) {
        for (ScoredCard& scored : range.rows) {
            if (cancel_) {
                qCInfo(lcSearch) << "Search canceled at" << row << "of" << count;
                return false;
            }
            const int percent = count < 1 ? 0 : int(float(row + 1) * 100.0f / float(count));
            if (progress && percent != lastPercent) {
                progress(row + 1, count);
                lastPercent = percent;
                if (!isSqliteConnectionOpen(main_)) return false;  // by the caller's event processing
            }
            ++times_.loaded;
            if (scored.kept) {
                best.add(scored.fom, scored.take());
                if (rowOfPlace) rowOfPlace->push_back(scored.row);
            }
            ++row;
        }
        scoring.setBar(best.bar());
        return true;
    });
}

// Hands the ranges of `scoring` to `use` in order while it returns true;
// false, once said why, at a range whose statement failed.
bool VelmoDbManager::eachRange(RangeScoring& scoring, const std::function<bool(RangeScoring::Range&)>& use) {
    for (int k = 0; k < scoring.ranges(); ++k) {
        RangeScoring::Range& range = scoring.take(k);
        if (!range.error.isEmpty()) {
            fail("Failed to load the cards:", range.error);
            return false;
        }
        if (!use(range)) break;
    }
    return true;
}

// The second pass under a cut: the kept cards' rows, scored again (the
// same figures) and built, appended to `results` in the cut's order.
void VelmoDbManager::buildKeptCards(const RangeSearch& search, const std::vector<qint64>& ids,
                                    const std::vector<int>& places, const std::vector<qint64>& rowOfPlace,
                                    QList<CardType>& results) {
    CardRows kept;
    kept.seek = true;
    for (int place : places) kept.listed.push_back(rowOfPlace[size_t(place)]);
    std::sort(kept.listed.begin(), kept.listed.end());
    std::vector<std::unique_ptr<CardType>> built(places.size());
    {
        RangeScoring scoring(search.builder, observed_, search.pattern, search.path,
                             searchsql::cardsInRowRange(search.builder.checkDeleted()), ids, kept,
                             search.workers, scorerFactory_);
        const bool read = eachRange(scoring, [&](RangeScoring::Range& range) {
            for (ScoredCard& scored : range.rows) {
                const auto at = std::lower_bound(kept.listed.begin(), kept.listed.end(), scored.row);
                if (at != kept.listed.end() && *at == scored.row && scored.card)
                    built[size_t(at - kept.listed.begin())] = std::move(scored.card);
            }
            return true;
        });
        if (!read) return;
        times_.scoreMs += scoring.scoreMs() / std::max(search.workers, 1);
    }
    results.reserve(results.size() + qsizetype(places.size()));
    for (int place : places) {
        const qint64 rowNumber = rowOfPlace[size_t(place)];
        const size_t at =
            size_t(std::lower_bound(kept.listed.begin(), kept.listed.end(), rowNumber) - kept.listed.begin());
        if (!built[at]) {
            // Only when another process changed the file between the passes.
            fail("Failed to load the cards:", QStringLiteral("a card row could not be read again"));
            results.clear();
            return;
        }
        results.append(std::move(*built[at]));
    }
}

namespace {

// The place in the index's order of each scored row (rowOfPlace), read from
// the sorted rows (`sorted`, which hold them all) and their places there.
std::vector<int> indexPlaces(const std::vector<qint64>& sorted, const std::vector<int>& indexPlace,
                             const std::vector<qint64>& rowOfPlace) {
    std::vector<int> places(rowOfPlace.size());
    size_t j = 0;
    for (size_t k = 0; k < rowOfPlace.size(); ++k) {
        while (j < sorted.size() && sorted[j] < rowOfPlace[k]) ++j;
        places[k] = j < sorted.size() ? indexPlace[j] : int(sorted.size());
    }
    return places;
}

}  // namespace

// False, with nothing done, only when RowOrder::Either leaves open an order
// that the cards handed back would show.
bool VelmoDbManager::scoreRowRanges(const CandidateIds& candidates, const DbQueryBuilder& builder,
                                    const fommod::PatternView& pattern, int count, QList<CardType>& results,
                                    const SearchProgress& progress, const ResultCut& cut, RowOrder order) {
    const SearchStepTimes before = times_;
    // The candidates as numbers, sorted, each once: those kept when they
    // are so already.
    std::vector<qint64> sortedIds;
    if (!candidates.ascendingNumbers()) sortedIds = candidateIdNumbers(candidates);
    const std::vector<qint64>& ids = candidates.ascendingNumbers() ? candidates.numbers() : sortedIds;
    const RangeSearch search{builder, pattern, connectionDatabase(main_).databaseName(),
                             scoringThreads_ == 0 ? ParallelScoring::defaultWorkers() + 1 : scoringThreads_};
    CardRows rows;
    if (!findCardRows(search.path, ids, order, search.workers, count, rows)) return true;
    BestCards best(results.isEmpty() ? cut : ResultCut{});
    // The rows in the id index's order when that is not row order and the
    // statement may give either: they are read in row order, and the cut
    // asks which order it was only where that changes what it keeps.
    std::vector<int> indexPlace;  // of each row read, in row order
    if (order == RowOrder::Either && !std::is_sorted(rows.listed.begin(), rows.listed.end())) {
        if (!best.cuts()) return false;
        sortRowNumbers(rows.listed, &indexPlace);
    }
    // Under a cut, the first pass keeps only the figures and row numbers
    // and the few cards that stay are read again and built (a card built
    // at once may be dropped by a better one scored a moment later, on
    // another thread).
    const RangeScoring::Building building = best.cuts() ? RangeScoring::Building::None
                                                        : RangeScoring::Building::AtBar;
    std::vector<qint64> rowOfPlace;  // the row number of each card added to `best`
    std::vector<int> inIndex;        // the place in the index's order of each card added
    {
        RangeScoring scoring(builder, observed_, pattern, search.path,
                             searchsql::cardsInRowRange(builder.checkDeleted()), ids, std::move(rows), search.workers,
                             scorerFactory_, building);
        mergeRanges(scoring, count, progress, best, building == RangeScoring::Building::None ? &rowOfPlace : nullptr);
        if (!indexPlace.empty()) inIndex = indexPlaces(scoring.rows().listed, indexPlace, rowOfPlace);
        times_.scoreMs += scoring.scoreMs() / std::max(search.workers, 1);
    }
    times_.kept += best.size();
    if (building == RangeScoring::Building::AtBar) {
        best.takeInto(results);
        return true;
    }
    // Where the order shows, the statement's plan says which it is: read by
    // a scan, the rows came as here; sought through the index, in its order.
    const RowOrder statement = inIndex.empty() || cancel_ || best.sameUnder(inIndex)
                                   ? RowOrder::Table
                                   : statementOrder(candidates, builder.checkDeleted());
    if (statement == RowOrder::Either) {
        times_ = before;  // the statement reads them again
        return false;
    }
    buildKeptCards(search, ids, best.takePlaces(statement == RowOrder::IdIndex ? &inIndex : nullptr),
                   rowOfPlace, results);
    return true;
}

// The order in which the card statement of these candidates gives its
// rows, by its plan: Either when that is neither a scan nor a seek through
// the index of table id.
VelmoDbManager::RowOrder VelmoDbManager::statementOrder(const CandidateIds& candidates, bool checkDeleted) {
    if (scansWholeTable(int(candidates.size()), checkDeleted)) return RowOrder::Table;
    QStringList steps;
    if (!planSteps(main_, searchsql::cards(candidates.embedded(), checkDeleted), steps)) return RowOrder::Either;
    if (steps == wholeTableScan()) return RowOrder::Table;
    return !idIndexLookup().isEmpty() && steps == idIndexSeek() ? RowOrder::IdIndex : RowOrder::Either;
}

// The card rows scored on the worker threads while this thread steps the
// statement; the kept ones go through the caller's cut.
void VelmoDbManager::scoreRows(SqliteRows& q, const DbQueryBuilder& builder, const fommod::PatternView& pattern,
                               int count, QList<CardType>& results, const SearchProgress& progress,
                               const ResultCut& cut) {
    const int workers = scoringThreads_ == 0 ? ParallelScoring::defaultWorkers() : std::max(scoringThreads_ - 1, 0);
    BestCards best(results.isEmpty() ? cut : ResultCut{});
    {
        ParallelScoring scoring(builder, observed_, pattern, workers,
                                scorerFactory_);
        RowScan scan(cancel_, main_);
        scan.setProgress(progress, count);
        scan.run(
            q,
            [&](int row) {
                ++times_.loaded;
                // The SQL layer leaves the wide registers dirty on every row.
                numutil::clear_upper_vector_state();
                scoring.addRow(q);
                if ((row + 1) % 256 == 0) scoring.mergeInto(best, false);
            },
            [&](int row) { qCInfo(lcSearch) << "Search canceled at" << row << "of" << count; });
        scoring.mergeInto(best, true);
        times_.scoreMs += scoring.scoreMs() / std::max(workers, 1);
    }
    times_.kept += best.size();
    best.takeInto(results);
}

int VelmoDbManager::queryStatIds(const SqlPart& statement, QString& ids) {
    ids.clear();
    QSqlQuery q(connectionDatabase(stat_));
    q.setForwardOnly(true);
    if (!execPart(q, statement)) {
        fail("Failed to run a statistics restraint:", sqlText(q));
        return 0;
    }
    int n = 0;
    QStringList parts;
    while (q.next()) {
        parts << q.value(0).toString();
        n += q.value(1).toInt();
    }
    ids = parts.join(',');
    return n;
}

int VelmoDbManager::makeQuerySymmetry(const SqlPart& statement, QString& ids) {
    qCInfo(lcSearch) << "Start query symmetry";
    ids.clear();
    const QString connection = statement.text.contains("from spgrstat") ? info_ : stat_;
    QSqlQuery q(connectionDatabase(connection));
    q.setForwardOnly(true);
    int n = 0;
    if (!execPart(q, statement)) {
        fail("Failed to run a symmetry restraint:", sqlText(q));
    } else {
        QStringList parts;
        while (q.next()) {
            parts << q.value(0).toString();
            n += q.value(1).toInt();
        }
        ids = parts.join(',');
    }
    qCInfo(lcSearch) << "N: " << n;
    qCInfo(lcSearch) << "End query symmetry";
    return n;
}

int VelmoDbManager::makeQueryCell(const QList<SqlPart>& statements, QString& ids) {
    ids.clear();
    int count = 0;
    for (int i = 0; i < statements.size(); ++i) {
        qCInfo(lcSearch) << "Start query cell parameter n. " << i;
        if (i == 0) {
            count = queryStatIds(statements[i], ids);
        } else {
            QString next;
            queryStatIds(statements[i], next);
            const QStringList a = splitIds(ids), b = splitIds(next);
            QStringList out;
            intersectIdLists(a, b, out);
            qCInfo(lcSearch).noquote() << "Inner join: " << a.size() << " - " << b.size() << " -> " << out.size();
            ids = out.join(',');
            count = int(out.size());
        }
        qCInfo(lcSearch) << "N: " << count;
        qCInfo(lcSearch) << "End query cell parameter n. " << i;
    }
    return count;
}

QList<CardType> VelmoDbManager::makeQueryRestraints(const DbQueryBuilder& builder,
                                                    const SearchProgress& progress) {
    startSearch();
    QList<CardType> cards = restraintsQuery(builder, progress);
    endSearch(cards, 0);
    return cards;
}

QList<CardType> VelmoDbManager::restraintsQuery(const DbQueryBuilder& builder, const SearchProgress& progress) {
    auto t0 = StepClock::now();
    QStringList set;
    bool given = false;
    statisticsRestraints(builder, true, set, given);
    SqlPart statement = searchsql::sqlRestraints(builder);
    if (given && set.isEmpty()) return {};
    const QString setList = given ? embeddedIdList(set) : QString();
    if (given && !statement.isEmpty())
        // Through table id, so that cards without element rows still count.
        statement.text += " intersect select id from id where id in (" + setList + ")";
    if (statement.isEmpty()) {
        times_.restraintMs = msSince(t0);
        times_.candidates = given ? int(set.size()) : 0;
        return given ? makeQueryInfoIds(setList, builder, int(set.size()), progress) : QList<CardType>{};
    }

    // The total of the progress is the number of rows of the statement:
    // counted on the ids it gives, not by running it a second time.
    qCInfo(lcSearch) << "Start query for idsString";
    QSqlQuery q(connectionDatabase(main_));
    q.setForwardOnly(true);
    if (!execPart(q, statement)) {
        fail("Failed to run the restraint query:", sqlText(q));
        return {};
    }
    QStringList ids;
    RowScan(cancel_, main_).run(
        q, [&](int) { ids << q.value(0).toString(); },
        [](int) { qCInfo(lcSearch) << "Search canceled while building id list"; });
    qCInfo(lcSearch) << "End query for idsString";
    const int v = int(ids.size());
    qCInfo(lcSearch) << "NCOUNT: " << v;
    times_.restraintMs = msSince(t0);
    times_.candidates = int(ids.size());
    return makeQueryInfoIds(embeddedIdList(ids), builder, v, progress);
}

QList<CardType> VelmoDbManager::makeQueryInfoIds(const QString& ids, const DbQueryBuilder& builder, int count,
                                                 const SearchProgress& progress) {
    QList<CardType> cards;
    makeQueryInfoIdsWithFom(ids, builder, count, cards, progress, false);
    return cards;
}

StatisticsList VelmoDbManager::statistics(const QString& statement) {
    StatisticsList list;
    if (!isSqliteConnectionOpen(stat_)) return list;
    QSqlQuery q(connectionDatabase(stat_));
    q.setForwardOnly(true);
    if (!q.exec(statement)) return list;
    while (q.next()) list.append({q.value(0).toString(), q.value(1).toInt()});
    return list;
}

StatisticsList VelmoDbManager::colorStatistics() {
    return statistics("SELECT val, n FROM stat_color ORDER BY n DESC");
}

StatisticsList VelmoDbManager::spaceGroupStatistics() {
    return statistics("SELECT val, n FROM stat_spgr ORDER BY n DESC");
}

CardDetails VelmoDbManager::loadCard(const QString& id) {
    CardDetails card;
    {
        QSqlQuery q(connectionDatabase(main_));
        if (execPart(q, {"SELECT id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, nd, "
                         "dvalue, intensita FROM id WHERE id = ?",
                         {id}}) &&
            q.next()) {
            card.id = q.value(0).toString();
            card.name = q.value(1).toString().trimmed();
            card.mineralName = q.value(2).toString().trimmed();
            card.formula = q.value(3).toString().trimmed();
            card.spaceGroup = q.value(4).toString().trimmed();
            card.quality = q.value(5).toString().trimmed();
            card.rir = q.value(6).toString().trimmed();
            card.nrec = q.value(7).toInt();
            card.nd = q.value(8).toInt();
            card.dValues = decodeNumberList(q.value(9).toByteArray());
            card.intensities = decodeNumberList(q.value(10).toByteArray());
            card.found = true;
        }
    }
    // Table info lies in the main file of a PDF-2 database and in the
    // information file of a CIF one.
    const QString infoHolder = connectionDatabase(main_).tables().contains("info") ? main_ : info_;
    QSqlQuery q(connectionDatabase(infoHolder));
    if (execPart(q, {"SELECT authors, journal, journal_year, journal_volume, page_start, page_end, color, "
                     "crystal_density, type, volume, density, z, a, b, c, alpha, beta, gamma, \"mu(CuKa)\", "
                     "h, k, l FROM info WHERE id = ?",
                     {id}}) &&
        q.next()) {
        card.authors = q.value(0).toString().trimmed();
        card.journal = q.value(1).toString().trimmed();
        card.journalYear = q.value(2).toInt();
        card.journalVolume = q.value(3).toString().trimmed();
        card.pageStart = q.value(4).toString().trimmed();
        card.pageEnd = q.value(5).toString().trimmed();
        card.color = q.value(6).toString().trimmed();
        card.crystalDensity = q.value(7).toDouble();
        card.type = q.value(8).toString().trimmed();
        card.volume = q.value(9).toDouble();
        card.density = q.value(10).toDouble();
        card.z = q.value(11).toInt();
        card.a = q.value(12).toDouble();
        card.b = q.value(13).toDouble();
        card.c = q.value(14).toDouble();
        card.alpha = q.value(15).toDouble();
        card.beta = q.value(16).toDouble();
        card.gamma = q.value(17).toDouble();
        card.mu = q.value(18).toDouble();
        card.h = decodeIntList(q.value(19).toString());
        card.k = decodeIntList(q.value(20).toString());
        card.l = decodeIntList(q.value(21).toString());
    }
    return card;
}

bool VelmoDbManager::addMillerIndices(CardType& card) {
    if (card.hasMillerIndices()) return true;
    if (!isOpen() || card.id().isEmpty()) return false;
    const CardDetails stored = loadCard(card.id());
    if (!stored.found) return false;
    // Only indices that belong to this card's own lines.
    const QList<double> d = card.dValues();
    const qsizetype n = d.size();
    if (stored.dValues.size() != n || stored.h.size() != n || stored.k.size() != n || stored.l.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (std::abs(stored.dValues[i] - d[i]) > 1e-6 * std::max(1.0, std::abs(d[i]))) return false;
    card.setMillerIndices(stored.h, stored.k, stored.l);
    return card.hasMillerIndices();
}
