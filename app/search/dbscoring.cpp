// CardSearch: the search-match runs, and the loading and scoring of
// their cards (on this thread or in row ranges on worker threads).
#include "app/search/cardsearch.hpp"

#include "app/search/coldreads.hpp"
#include "app/search/dbmanager_detail.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "core/pattern/figure_of_merit.hpp"
#include "app/search/rowdecoding.hpp"
#include "app/search/scopedtimer.hpp"
#include "app/search/searchlog.hpp"
#include "app/search/searchscan.hpp"
#include "app/search/searchsql.hpp"
#include "core/numerics/vector_state.hpp"

#include <QSqlQuery>

#include <algorithm>
#include <vector>

using namespace dbmanager_detail;

namespace {
// The fewest candidates sought through the index on worker threads.
constexpr qsizetype kFewestSoughtCandidates = 1024;
// Ranges of table top whose scan lasts longer than that plan is made.
constexpr size_t kRangesOutlastingAPlan = 16;
// Candidates per card a cut keeps up to which every candidate is built as
// it is scored (see scoreRowRanges).
constexpr size_t kBuiltAtOncePerKept = 3;

// The worker threads that look up and score a list of candidates: four,
// and one more for every 4096 candidates, up to every processor's.  The
// rows of a short list, spread over more threads, take longer in all to
// read and score (each thread starts, opens its handle and reads the
// table's upper pages) than they save on the clock.
int listWorkers(size_t candidates) {
    constexpr size_t fewest = 4, perWorker = 4096;
    const size_t most = size_t(ParallelScoring::defaultWorkers() + 1);
    return int(std::min(most, fewest + candidates / perWorker));
}
}  // namespace

void CardSearch::makeQueryStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                        const SearchProgress& progress, const ResultCut& cut) {
    startSearch();
    const qsizetype kept = results.size();
    strongestSearch(builder, results, progress, cut);
    endSearch(results, kept);
}

void CardSearch::strongestSearch(const DbQueryBuilder& builder, QList<CardType>& results,
                                     const SearchProgress& progress, const ResultCut& cut) {
    ScopedTimer timer("CardSearch::makeQueryStrongest->makeQueryInfoIdsWithFom");
    auto t0 = StepClock::now();
    // Every search scans the whole table: read in place, not row by row
    // through the SQL layer's cache.
    SqliteRows q(db_.search_, searchsql::strongestLines());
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
    const int workers = db_.scoringThreads() == 0 ? ParallelScoring::defaultWorkers() + 1 : db_.scoringThreads();
    std::vector<RowSpan> spans;
    if (workers > 1 && db_.plans().scansTopInRowOrder(db_.strongestRangeRows(), spans)) {
        const QString path = connectionDatabase(db_.search_).databaseName();
        const bool outlastsAPlan = spans.size() >= kRangesOutlastingAPlan;
        StrongestScan rows(path, obsD, obsTol, std::move(spans), workers);
        // While the workers scan, this thread asks SQLite how it reads a
        // long candidate list (once per open database), which the scoring
        // would ask after the scan.
        if (outlastsAPlan && builder.computeFom()) db_.plans().shortestListSeeksIdIndex(builder.checkDeleted());
        RowScan(cancel_, db_.search_).runTaking(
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
        RowScan(cancel_, db_.search_).run(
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

void CardSearch::makeQueryWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                               const SearchProgress& progress, const ResultCut& cut) {
    startSearch();
    const qsizetype kept = results.size();
    searchWithoutStrongest(builder, results, progress, cut);
    endSearch(results, kept);
}

void CardSearch::searchWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                            const SearchProgress& progress, const ResultCut& cut) {
    ScopedTimer timer("CardSearch::makeQueryWithoutStrongest");
    if (!searchsql::hasRestraints(builder)) {
        makeQueryInfoIdsWithFom(QString(), builder, 0, results, progress, true, cut);
    } else {
        auto t0 = StepClock::now();
        QSqlQuery q(connectionDatabase(db_.main_));
        q.setForwardOnly(true);
        if (!q.exec(searchsql::allCardIds(builder.checkDeleted()))) {
            fail("Failed to fetch candidate ids:", sqlText(q));
            return;
        }
        CandidateIds ids;
        RowScan(cancel_, db_.main_).run(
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
bool CardSearch::scoreCandidates(const DbQueryBuilder& builder, CandidateIds& candidates,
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

void CardSearch::makeQueryInfoIdsWithFom(const QString& ids, const DbQueryBuilder& builder, int count,
                                             QList<CardType>& results, const SearchProgress& progress,
                                             bool loadAll, const ResultCut& cut) {
    loadCards(ids, nullptr, builder, count, results, progress, loadAll, cut);
}

// The card loading of a search: the cards of the embedded id list `ids`, or
// of `candidates` when given (a long list is then read in row ranges on the
// worker threads, and the statement with the list written out is made only
// when it is not).
void CardSearch::loadCards(const QString& ids, const CandidateIds* candidates, const DbQueryBuilder& builder,
                               int count, QList<CardType>& results, const SearchProgress& progress, bool loadAll,
                               const ResultCut& cut) {
    if ((candidates ? candidates->isEmpty() : ids.isEmpty()) && !loadAll) return;
    ScopedTimer timer("CardSearch::makeQueryInfoIdsWithFom");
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
        if (count < 1) count = countQueryRows(db_.main_, {sql, {}});
    }

    fommod::PatternView pattern;
    const bool score = builder.computeFom();
    if (score) {
        if (!pattern_ || peaks_.twoTheta.isEmpty()) {
            fail("Cannot score the cards:", "no observed pattern or peaks");
            qCInfo(lcSearch) << "End queryIds";
            return;
        }
        pattern = *pattern_;
    }

    // Row ranges read side by side on worker threads give the rows the
    // statement gives, in its order, when it scans the whole table or
    // seeks the candidates through the index of table id.
    const bool ranges = score && candidates && db_.scoringThreads() != 1;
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
    if (ranges && candidates->size() >= kFewestSoughtCandidates && db_.plans().seeksThroughIdIndex(sql)) {
        scoreRowRanges(*candidates, builder, pattern, count, results, progress, cut, RowOrder::IdIndex);
        return rangesScored();
    }
    // Read in place: only the kept cards' texts are converted, and the line
    // lists are parsed from the stored bytes.
    SqliteRows q(db_.main_, sql);
    if (!q.isValid()) {
        fail("Failed to load the cards:", q.errorText());
    } else if (score) {
        scoreRows(q, builder, pattern, count, results, progress, cut);
    } else {
        RowScan scan(cancel_, db_.main_);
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
bool CardSearch::scoreLongList(const CandidateIds& candidates, const DbQueryBuilder& builder,
                                   const fommod::PatternView& pattern, int count, QList<CardType>& results,
                                   const SearchProgress& progress, const ResultCut& cut) {
    const int n = int(candidates.size());
    if (n >= kShortestPlannedList && db_.plans().shortestListSeeksIdIndex(builder.checkDeleted()) &&
        scoreRowRanges(candidates, builder, pattern, count, results, progress, cut, RowOrder::Either))
        return true;
    if (!db_.plans().scansWholeTable(n, builder.checkDeleted())) return false;
    scoreRowRanges(candidates, builder, pattern, count, results, progress, cut, RowOrder::Table);
    return true;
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
bool CardSearch::findCardRows(const QString& path, const std::vector<qint64>& ids, RowOrder order, int workers,
                                  int count, CardRows& rows) {
    QString error;
    const QString lookup = db_.plans().idIndexLookup();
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
    if (rowNumberBounds(db_.main_, "id", rows.first, rows.last, error)) return true;
    fail("Failed to load the cards:", error);
    return false;
}

// The scored rows of every range merged into `best` in the statement's
// order, with the cancel test and the progress of the row loop; the row
// number of each card added goes to rowOfPlace when it is given.
void CardSearch::mergeRanges(RangeScoring& scoring, int count, const SearchProgress& progress, BestCards& best,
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
                if (!isSqliteConnectionOpen(db_.main_)) return false;  // by the caller's event processing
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
bool CardSearch::eachRange(RangeScoring& scoring, const std::function<bool(RangeScoring::Range&)>& use) {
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
void CardSearch::buildKeptCards(const RangeSearch& search, const std::vector<qint64>& ids,
                                    const std::vector<int>& places, const std::vector<qint64>& rowOfPlace,
                                    QList<CardType>& results) {
    CardRows kept;
    kept.seek = true;
    for (int place : places) kept.listed.push_back(rowOfPlace[size_t(place)]);
    std::sort(kept.listed.begin(), kept.listed.end());
    std::vector<std::unique_ptr<CardType>> built(places.size());
    {
        RangeScoring scoring(search.builder, peaks_, search.pattern, search.path,
                             searchsql::cardsInRowRange(search.builder.checkDeleted()), ids, kept,
                             search.workers, db_.cardScorerFactory());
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
bool CardSearch::scoreRowRanges(const CandidateIds& candidates, const DbQueryBuilder& builder,
                                    const fommod::PatternView& pattern, int count, QList<CardType>& results,
                                    const SearchProgress& progress, const ResultCut& cut, RowOrder order) {
    const SearchStepTimes before = times_;
    // The candidates as numbers, sorted, each once: those kept when they
    // are so already.
    std::vector<qint64> sortedIds;
    if (!candidates.ascendingNumbers()) sortedIds = candidateIdNumbers(candidates);
    const std::vector<qint64>& ids = candidates.ascendingNumbers() ? candidates.numbers() : sortedIds;
    RangeSearch search{builder, pattern, connectionDatabase(db_.main_).databaseName(),
                       db_.scoringThreads() == 0 ? listWorkers(ids.size()) : db_.scoringThreads()};
    CardRows rows;
    if (!findCardRows(search.path, ids, order, search.workers, count, rows)) return true;
    // Scattered rows the page cache does not hold are read, and the kept
    // ones read again, by coldreads::kColdReaders threads, each asking further ahead.
    if (db_.scoringThreads() == 0 && rows.reading == FileReading::Scattered && !listedRowsCached(db_.main_, rows))
        search.workers = std::min(search.workers, coldreads::kColdReaders);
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
    // another thread).  Candidates few beside the cards the cut keeps are
    // built at once: most of them stay, and building them costs less than
    // reading the kept rows a second time.
    const bool fewBesideCut = ids.size() <= kBuiltAtOncePerKept * size_t(std::max(cut.maxEntries, 0));
    const RangeScoring::Building building = best.cuts() && !fewBesideCut ? RangeScoring::Building::None
                                                                         : RangeScoring::Building::AtBar;
    std::vector<qint64> rowOfPlace;  // the row number of each card added to `best`
    std::vector<int> inIndex;        // the place in the index's order of each card added
    {
        RangeScoring scoring(builder, peaks_, pattern, search.path,
                             searchsql::cardsInRowRange(builder.checkDeleted()), ids, std::move(rows), search.workers,
                             db_.cardScorerFactory(), building);
        mergeRanges(scoring, count, progress, best, best.cuts() ? &rowOfPlace : nullptr);
        if (!indexPlace.empty()) inIndex = indexPlaces(scoring.rows().listed, indexPlace, rowOfPlace);
        times_.scoreMs += scoring.scoreMs() / std::max(search.workers, 1);
    }
    times_.kept += best.size();
    if (!best.cuts()) {
        best.takeInto(results);
        return true;
    }
    // Where the order shows, the statement's plan says which it is: read by
    // a scan, the rows came as here; sought through the index, in its order.
    const RowOrder statement = inIndex.empty() || cancel_ || best.sameUnder(inIndex)
                                   ? RowOrder::Table
                                   : db_.plans().statementOrder(candidates, builder.checkDeleted());
    if (statement == RowOrder::Either) {
        times_ = before;  // the statement reads them again
        return false;
    }
    const std::vector<int>* inOrder = statement == RowOrder::IdIndex ? &inIndex : nullptr;
    if (building == RangeScoring::Building::AtBar) best.takeInto(results, inOrder);
    else buildKeptCards(search, ids, best.takePlaces(inOrder), rowOfPlace, results);
    return true;
}

// The card rows scored on the worker threads while this thread steps the
// statement; the kept ones go through the caller's cut.
void CardSearch::scoreRows(SqliteRows& q, const DbQueryBuilder& builder, const fommod::PatternView& pattern,
                               int count, QList<CardType>& results, const SearchProgress& progress,
                               const ResultCut& cut) {
    const int threads = db_.scoringThreads();
    const int workers = threads == 0 ? ParallelScoring::defaultWorkers() : std::max(threads - 1, 0);
    BestCards best(results.isEmpty() ? cut : ResultCut{});
    {
        ParallelScoring scoring(builder, peaks_, pattern, workers,
                                db_.cardScorerFactory());
        RowScan scan(cancel_, db_.main_);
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

QList<CardType> CardSearch::makeQueryInfoIds(const QString& ids, const DbQueryBuilder& builder, int count,
                                                 const SearchProgress& progress) {
    QList<CardType> cards;
    makeQueryInfoIdsWithFom(ids, builder, count, cards, progress, false);
    return cards;
}
