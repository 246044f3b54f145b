#include "app/search/searchscan.hpp"

#include "app/search/bestcards.hpp"
#include "app/search/cacheprobe.hpp"
#include "app/search/coldreads.hpp"
#include "app/search/scatteredreads.hpp"
#include "app/search/rowdecoding.hpp"
#include "app/search/searchsql.hpp"
#include "core/numerics/vector_state.hpp"
#include "core/numerics/angles.hpp"
#include "core/numerics/two_theta_lanes.hpp"
#include "core/util/work_threads.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

// ---------------------------------------------------------------- ROW LOOP

bool RowScan::beforeRow(int row) {
    if (!progress_) return true;
    const int percent = total_ < 1 ? 0 : int(float(row + 1) * 100.0f / float(total_));
    if (percent == lastPercent_) return true;
    progress_(row + 1, total_);
    lastPercent_ = percent;
    return isSqliteConnectionOpen(connection_);  // the caller's events may close it
}

bool RowScan::afterRow(int row) {
    if (progress_ || (row + 1) % kRowsPerEventTurn != 0) return true;
    processPendingEvents();
    // Closed meanwhile: the pass ends, as a query of the SQL layer would.
    return isSqliteConnectionOpen(connection_);
}

// ---------------------------------------------------------------- SCORING

namespace {

// λ / 2d (the sine twoThetaOfSine takes the arcsine of) of a line at
// `twoTheta` degrees, 0 < twoTheta < 180.
double sineAt(double twoTheta) { return numutil::sine_theta_of_2theta(twoTheta); }

}  // namespace

CardScorer::CardScorer(const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                       const fommod::PatternView& pattern)
    : lambda_(builder.wavelength()), minFom_(builder.minFom()), w1_(builder.weight2thetaD()),
      w2_(builder.weightIntensity()), w3_(builder.weightPhases()), delta_(builder.delta2theta()),
      observed_(observed), pattern_(pattern),
      scorer_(observed.twoTheta.constData(), observed.workingIntensities.constData(),
              int(observed.twoTheta.size()), pattern, w1_, w2_, w3_, delta_) {
    // The scorer drops every line outside its window.  A line beyond the
    // window by more than `margin` degrees has a 2θ that rounds outside it
    // too (the conversion errs by far less, single precision by 2e-5° at
    // most), so it need not be converted at all.
    const double margin = 0.01;
    const double low = double(scorer_.window_low()) - margin, high = double(scorer_.window_high()) + margin;
    sLow_ = low > 0 && low < 180 ? sineAt(low) : -std::numeric_limits<double>::infinity();
    sHigh_ = high > 0 && high < 180 ? sineAt(high) : std::numeric_limits<double>::infinity();
    if (!(sLow_ < sHigh_)) {
        sLow_ = -std::numeric_limits<double>::infinity();
        sHigh_ = std::numeric_limits<double>::infinity();
    }
}

bool CardScorer::score(const std::vector<double>& d, const std::vector<double>& in, CardScore& out) {
    // The lines that have a 2θ, each with its own intensity: room for every
    // line, the kept ones stored in place, then cut back to them.
    const size_t n = std::min(d.size(), in.size());
    sines_.resize(n);
    inten_.resize(n);
    size_t kept = 0;
    bool reachable = false;  // some line has a 2θ
    auto take = [&](double s, size_t k) {
        if (!(s >= -1.0 && s <= 1.0)) return;
        reachable = true;
        if (s < sLow_ || s > sHigh_) return;
        sines_[kept] = s;
        inten_[kept] = in[k];
        ++kept;
    };
    // Two lines' sines in one division, each lane rounded as sineThetaOfD
    // rounds its own.
    using Pair = double __attribute__((vector_size(16)));
    const Pair lambda = {lambda_, lambda_};
    size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        Pair two;
        std::memcpy(&two, d.data() + k, sizeof two);
        const Pair s = lambda / (2.0 * two);
        take(s[0], k);
        take(s[1], k + 1);
    }
    for (; k < n; ++k) take(sineThetaOfD(d[k], lambda_), k);
    inten_.resize(kept);
    if (!reachable) return false;
    // The scorer works in single precision: the 2θ of the lines as floats,
    // each the float of its double 2θ.
    twoThetaF_.resize(kept);
    numutil::float_two_theta_of_sines(sines_.data(), twoThetaF_.data(), kept);
    const auto start = std::chrono::steady_clock::now();
    out = {};
    scorer_.score(twoThetaF_.data(), inten_.data(), int(kept), out.fom, out.peakPos, out.intensity, out.scale);
    scoreMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return true;
}

void CardScorer::fill(const std::vector<double>& d, const std::vector<double>& in, const CardScore& s,
                      CardType& card) const {
    card.setDValues(QList<double>(d.begin(), d.end()), lambda_);
    card.setIntensities(QList<double>(in.begin(), in.end()));
    card.setFom(s.fom);
    card.setFomPeakPos(s.peakPos);
    card.setFomIntensity(s.intensity);
    card.setScale(s.scale);
}

std::unique_ptr<CardScorer> makeCardScorer(const CardScorerFactory& factory, const DbQueryBuilder& builder,
                                           const ObservedPeakSet& observed, const fommod::PatternView& pattern) {
    if (factory) return factory(builder, observed, pattern);
    return std::make_unique<CardScorer>(builder, observed, pattern);
}

// ---------------------------------------------------------------- CARD ROWS

namespace {

// The columns of the card statement (searchsql::cards) read by the search;
// the row number only in the row-range statements.
enum CardColumn { cId, cName, cMineral, cFormula, cSpaceGroup, cQuality, cRir, cNrec, cDValues, cIntensities, cN, cRow };

// Where each column lies in a statement of every column and in one of the
// line lists only (searchsql::cardLinesInRowRange), -1 where it is absent.
constexpr int everyColumn[] = {cId, cName, cMineral, cFormula, cSpaceGroup, cQuality,
                               cRir, cNrec, cDValues, cIntensities, cN, cRow};
constexpr int lineColumns[] = {0, -1, -1, -1, -1, -1, -1, -1, 1, 2, -1, 3};

// The columns copied of each card row for the worker threads: the texts,
// then the two line lists.
constexpr int copiedColumns[] = {cId, cName, cMineral, cFormula, cSpaceGroup, cQuality, cRir, cDValues, cIntensities};
constexpr int nCopied = int(std::size(copiedColumns));

// A card row read in place on its statement, whose columns lie at
// `columns` (everyColumn or lineColumns).
class LiveCardRow {
public:
    LiveCardRow(const SqliteRows& rows, const int* columns) : rows_(rows), columns_(columns) {}
    void lineLists(std::vector<double>& d, std::vector<double>& in) const {
        rowdecode::numberColumns(rows_, columns_[cDValues], d, columns_[cIntensities], in);
    }
    QString text(CardColumn c) const { return rows_.value(columns_[c]).toString(); }
    bool integer(CardColumn c, qint64& value) const { return rows_.integer(columns_[c], value); }

private:
    const SqliteRows& rows_;
    const int* columns_;
};

// A card row copied out of its statement (copiedColumns), read as in place.
class CopiedCardRow {
public:
    explicit CopiedCardRow(const rowdecode::ColumnCopy* columns) : columns_(columns) {}
    void lineLists(std::vector<double>& d, std::vector<double>& in) const {
        rowdecode::numberColumns(columns_[index(cDValues)], d, columns_[index(cIntensities)], in);
    }
    QString text(CardColumn c) const { return columns_[index(c)].toString(); }

private:
    static int index(CardColumn c) { return int(std::find(copiedColumns, copiedColumns + nCopied, c) - copiedColumns); }
    const rowdecode::ColumnCopy* columns_;
};

// Scores one card row, however it is read; the card is built only when
// `build` and its figure of merit reaches the bar.  d and in are work lists
// of the thread.
template <typename Row>
void scoreCardRow(const Row& row, CardScorer& scorer, bool build, double bar, ScoredCard& result,
                  std::vector<double>& d, std::vector<double>& in) {
    result = {};
    row.lineLists(d, in);
    CardScore score;
    if (!scorer.score(d, in, score) || !scorer.isKept(score)) return;
    result.kept = true;
    result.fom = score.fom;
    if (!build || score.fom < bar) return;
    result.card = std::make_unique<CardType>();
    CardType& card = *result.card;
    scorer.fill(d, in, score, card);
    card.setId(row.text(cId));
    card.setName(row.text(cName));
    card.setMineral(row.text(cMineral));
    card.setFormula(row.text(cFormula));
    card.setSpaceGroup(row.text(cSpaceGroup));
    card.setQuality(row.text(cQuality));
    card.setRir(row.text(cRir));
}

}  // namespace

// ---------------------------------------------------------------- PARALLEL SCORING

namespace {
constexpr int batchRows = 256;
}  // namespace

struct ParallelScoring::Batch {
    struct Row {
        rowdecode::ColumnCopy columns[nCopied];
    };
    std::vector<Row> rows = std::vector<Row>(batchRows);
    std::vector<ScoredCard> results = std::vector<ScoredCard>(batchRows);
    int used = 0;
    bool done = false;
};

struct ParallelScoring::Shared {
    Shared(const DbQueryBuilder& b, const ObservedPeakSet& o, const fommod::PatternView& p,
           const CardScorerFactory& make)
        : builder(b), observed(o), pattern(p), makeScorer(make), mainScorer(makeCardScorer(make, b, o, p)) {}
    const DbQueryBuilder& builder;
    const ObservedPeakSet& observed;
    fommod::PatternView pattern;
    CardScorerFactory makeScorer;
    std::unique_ptr<CardScorer> mainScorer;  // without workers

    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<Batch*> queue;      // waiting for a worker
    std::deque<Batch*> inFlight;   // submitted, in row order
    std::vector<std::unique_ptr<Batch>> owned;
    std::vector<Batch*> spare;
    Batch* filling = nullptr;
    bool stop = false;
    // Cards below the bar are not built; it only rises, so an older value
    // read by a worker builds too many, never too few.
    std::atomic<double> bar{-std::numeric_limits<double>::infinity()};
    double scoreMs = 0;
    std::vector<std::thread> threads;
};

ParallelScoring::ParallelScoring(const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                                 const fommod::PatternView& pattern, int workers, const CardScorerFactory& makeScorer)
    : shared_(std::make_unique<Shared>(builder, observed, pattern, makeScorer)), workers_(std::max(workers, 0)) {}

ParallelScoring::~ParallelScoring() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    for (std::thread& t : shared_->threads) t.join();
}

int ParallelScoring::defaultWorkers() {
    // The caller's thread steps the rows; the others score.  The
    // processors the process may use, as the peak search counts them.
    const int cores = int(workthreads::processors());
    return cores > 2 ? std::min(cores - 1, 15) : 0;
}

void ParallelScoring::addRow(const SqliteRows& row) {
    Shared& s = *shared_;
    if (!s.filling) {
        std::lock_guard lock(s.mutex);
        if (s.spare.empty()) {
            s.owned.push_back(std::make_unique<Batch>());
            s.spare.push_back(s.owned.back().get());
        }
        s.filling = s.spare.back();
        s.spare.pop_back();
        s.filling->used = 0;
        s.filling->done = false;
    }
    Batch::Row& r = s.filling->rows[size_t(s.filling->used++)];
    for (int i = 0; i < nCopied; ++i) r.columns[i].copyFrom(row, copiedColumns[i]);
    if (s.filling->used == batchRows) submit(false);
}

void ParallelScoring::submit(bool last) {
    Shared& s = *shared_;
    Batch* batch = s.filling;
    s.filling = nullptr;
    if (!batch) return;
    // The workers start with the first full batch that has more rows
    // behind it: a search of a few hundred cards is scored here, without
    // starting threads for it.
    if (s.threads.empty() && workers_ > 0 && !last) {
        for (int i = 0; i < workers_; ++i) s.threads.emplace_back([this] { work(); });
    }
    if (s.threads.empty()) {
        run(*batch, *s.mainScorer);
        batch->done = true;
        s.inFlight.push_back(batch);
        return;
    }
    {
        std::lock_guard lock(s.mutex);
        s.queue.push_back(batch);
        s.inFlight.push_back(batch);
    }
    s.wake.notify_one();
}

void ParallelScoring::work() {
    Shared& s = *shared_;
    const std::unique_ptr<CardScorer> owned = makeCardScorer(s.makeScorer, s.builder, s.observed, s.pattern);
    CardScorer& scorer = *owned;
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock lock(s.mutex);
            s.wake.wait(lock, [&] { return s.stop || !s.queue.empty(); });
            if (s.queue.empty()) break;
            batch = s.queue.front();
            s.queue.pop_front();
        }
        const double before = scorer.scoreMs();
        run(*batch, scorer);
        {
            std::lock_guard lock(s.mutex);
            batch->done = true;
            s.scoreMs += scorer.scoreMs() - before;
        }
        s.finished.notify_all();
    }
}

void ParallelScoring::run(Batch& batch, CardScorer& scorer) {
    numutil::clear_upper_vector_state();
    std::vector<double> d, in;
    // The bar as it stands at each row, so that fewer cards are built in vain.
    for (int i = 0; i < batch.used; ++i)
        scoreCardRow(CopiedCardRow(batch.rows[size_t(i)].columns), scorer, true,
                     shared_->bar.load(std::memory_order_relaxed), batch.results[size_t(i)], d, in);
}

void ParallelScoring::mergeInto(BestCards& best, bool all) {
    Shared& s = *shared_;
    if (all) submit(true);
    // Bounded: a reader far ahead of the workers waits for the oldest batch.
    const size_t ahead = 4 * std::max<size_t>(s.threads.size(), 1);
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock lock(s.mutex);
            if (s.inFlight.empty()) break;
            Batch* front = s.inFlight.front();
            if (!front->done) {
                if (!all && s.inFlight.size() < ahead) break;
                s.finished.wait(lock, [&] { return front->done; });
            }
            batch = front;
            s.inFlight.pop_front();
        }
        for (int i = 0; i < batch->used; ++i) {
            ScoredCard& r = batch->results[size_t(i)];
            if (r.kept) best.add(r.fom, r.take());
            r.card.reset();
        }
        s.bar.store(best.bar(), std::memory_order_relaxed);
        std::lock_guard lock(s.mutex);
        s.spare.push_back(batch);
    }
}

double ParallelScoring::scoreMs() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->scoreMs + shared_->mainScorer->scoreMs();
}

// ---------------------------------------------------------------- ROW RANGES

namespace {
// Beyond this many ranges the table's row numbers are too sparse for it.
constexpr qint64 mostRanges = qint64(1) << 16;
}  // namespace

int RangeWorkers::rangesFor(qint64 firstRow, qint64 lastRow, qint64 rowsPerRange) {
    if (lastRow < firstRow) return 0;
    rowsPerRange = std::max<qint64>(rowsPerRange, 1);
    // The span without overflow: row numbers may be anywhere in 64 bits.
    const quint64 span = quint64(lastRow) - quint64(firstRow);
    const quint64 n = span / quint64(rowsPerRange) + 1;
    return n > quint64(mostRanges) ? -1 : int(n);
}

RangeWorkers::RangeWorkers(const QString& path, qint64 firstRow, qint64 lastRow, qint64 rowsPerRange,
                           FileReading reading)
    : path_(path.toUtf8()), firstRow_(firstRow), lastRow_(lastRow), rowsPerRange_(std::max<qint64>(rowsPerRange, 1)),
      reading_(reading), nRanges_(std::max(rangesFor(firstRow, lastRow, rowsPerRange), 0)),
      errors_(size_t(nRanges_)), ready_(size_t(nRanges_), 0) {}

RangeWorkers::RangeWorkers(const QString& path, std::vector<RowSpan> spans, FileReading reading)
    : path_(path.toUtf8()), firstRow_(0), lastRow_(-1), rowsPerRange_(1), reading_(reading),
      spans_(std::move(spans)), nRanges_(int(spans_.size())), errors_(size_t(nRanges_)), ready_(size_t(nRanges_), 0) {}

bool seekRowSpans(const QString& connection, const QString& table, qint64 rowsPerRange, int most,
                  std::vector<RowSpan>& spans) {
    spans.clear();
    rowsPerRange = std::max<qint64>(rowsPerRange, 1);
    QSqlQuery q(connectionDatabase(connection));
    q.setForwardOnly(true);
    if (!q.prepare("SELECT rowid FROM " + table + " WHERE rowid >= ? ORDER BY rowid LIMIT 1")) return false;
    QSqlQuery last(connectionDatabase(connection));
    if (!last.exec("SELECT max(rowid) FROM " + table) || !last.next() || last.value(0).isNull()) return true;
    const qint64 lastRow = last.value(0).toLongLong();
    qint64 from = std::numeric_limits<qint64>::min();
    for (;;) {
        q.bindValue(0, from);
        if (!q.exec()) {
            spans.clear();
            return false;
        }
        if (!q.next()) break;
        const qint64 first = q.value(0).toLongLong();
        q.finish();
        if (int(spans.size()) >= most) {
            spans.clear();
            return false;
        }
        // Without overflow: the range that reaches the last row ends there.
        const bool final = quint64(lastRow) - quint64(first) < quint64(rowsPerRange);
        spans.push_back({first, final ? lastRow : first + rowsPerRange - 1});
        if (final) break;
        from = first + rowsPerRange;
    }
    return true;
}

RangeWorkers::~RangeWorkers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    for (std::thread& t : threads_) t.join();
}

void RangeWorkers::start(int threads, const std::function<Reader()>& makeReader) {
    for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this, makeReader] { work(makeReader); });
}

sqlite3* RangeWorkers::openHandle(QString& error) const {
    const bool scattered = reading_ == FileReading::Scattered;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path_.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                        scattered ? scatteredreads::layerName() : nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : "cannot open the file");
        sqlite3_close(handle);
        return nullptr;
    }
    // The search file is small: read through a map, as the search
    // connection reads it.
    if (reading_ == FileReading::LibraryMap)
        sqlite3_exec(handle, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    if (scattered) scatteredreads::start(handle);
    // Read call by read call the rows are read once, in order: a page cache
    // of 1 MiB holds the tree's path and the pages in hand (16 of a main
    // file's 64 KiB pages; with fewer, pages of rows still to come were
    // read again).
    if (reading_ != FileReading::LibraryMap)
        sqlite3_exec(handle, "PRAGMA cache_size=-1024", nullptr, nullptr, nullptr);
    // One read transaction for all the ranges of this thread: without it
    // every statement run (a row sought by its number) takes and drops the
    // file lock and checks the file again.
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    return handle;
}

void RangeWorkers::work(const std::function<Reader()>& makeReader) {
    QString openError;
    sqlite3* handle = openHandle(openError);
    // The reader may keep statements on the handle between its ranges: it
    // goes before the handle is closed.
    std::optional<Reader> read(makeReader());
    for (;;) {
        int k = 0;
        {
            std::lock_guard lock(mutex_);
            if (stop_ || next_ >= nRanges_) break;
            k = next_++;
        }
        // In 64 bits without overflow: the last range ends at lastRow.
        qint64 first = qint64(quint64(firstRow_) + quint64(k) * quint64(rowsPerRange_));
        qint64 last = quint64(lastRow_) - quint64(first) < quint64(rowsPerRange_) ? lastRow_
                                                                                    : first + rowsPerRange_ - 1;
        if (!spans_.empty()) {
            first = spans_[size_t(k)].first;
            last = spans_[size_t(k)].last;
        }
        numutil::clear_upper_vector_state();
        QString error = handle ? (*read)(handle, k, first, last) : openError;
        {
            std::lock_guard lock(mutex_);
            errors_[size_t(k)] = std::move(error);
            ready_[size_t(k)] = 1;
        }
        finished_.notify_all();
    }
    read.reset();
    sqlite3_close(handle);
}

QString RangeWorkers::wait(int k) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return ready_[size_t(k)] != 0; });
    return errors_[size_t(k)];
}

// ---------------------------------------------------------------- RANGE SCORING

namespace {
// Rows of the table per range of a whole-table read; listed rows per range
// of a read by row numbers: at most listedRows, and few enough that every
// worker has a range.
constexpr qint64 rangeRows = 2048;
constexpr qint64 listedRows = 512;

qint64 listedPerRange(size_t listed, int workers) {
    const qint64 w = std::max(workers, 1);
    return std::clamp<qint64>((qint64(listed) + w - 1) / w, 64, listedRows);
}

// Grows the heap of this thread's allocations at once by about what the
// cards of `rows` rows take.  The C library grows a thread's heap by what
// each allocation lacks, every step a change of the process's memory map,
// and those changes queue behind one another and behind the other threads'
// page faults; a heap once grown and freed is reused without such a step.
void growThreadHeap(qint64 rows) {
    // Blocks below the size the library maps on their own; a card's line
    // lists and texts take up to some 16 KiB.
    constexpr qint64 block = 96 * 1024, cardBytes = 16 * 1024, fewest = 8, most = 96;
    const qint64 blocks = std::clamp<qint64>(rows * cardBytes / block, fewest, most);
    std::vector<void*> taken;
    taken.reserve(size_t(blocks));
    for (qint64 i = 0; i < blocks; ++i) taken.push_back(std::malloc(size_t(block)));
    for (void* p : taken) std::free(p);
}

// Candidate ids per range of the look-up through the index: enough ranges
// for every worker, each reading the index between its first and last id,
// or id by id (farApart).
qint64 idsPerLookup(size_t ids, int workers) {
    return std::clamp<qint64>(qint64(ids) / (2 * std::max(workers, 1)), 256, 8192);
}
}  // namespace

// A page holds some ten rows: fewer than one row in 8 leaves most pages
// out (one in 24 leaves some two pages in three), which the disk reads
// sooner fetched alone, asked ahead of the reads, than read ahead of.
// Denser rows are read with the pages the kernel reads ahead.
FileReading cardRowsReading(const CardRows& rows) {
    if (!rows.seek || rows.listed.empty()) return FileReading::Calls;
    const auto [low, high] = std::minmax_element(rows.listed.begin(), rows.listed.end());
    const quint64 span = quint64(*high) - quint64(*low) + 1;
    return quint64(rows.listed.size()) * 8 >= span ? FileReading::Calls : FileReading::Scattered;
}

namespace {
// A span of ids this many times their number is read id by id.
constexpr quint64 kIdsApartPerSought = 8;

// Ids far apart beside their number: the index between the first and the
// last holds mostly other cards' entries (in a table of ids nearly
// consecutive), which a look-up of each id alone leaves unread.
bool farApart(qint64 firstId, qint64 lastId, qint64 count) {
    // Without overflow: ids may be anywhere in 64 bits.
    return quint64(lastId) - quint64(firstId) > quint64(count) * kIdsApartPerSought;
}

// The index's entries of each id of [from, to) sought alone through the
// look-up (its two bounds the id), in the index's order as a read between
// the first and the last gives them.
QString seekEach(SqliteRows& entries, std::vector<qint64>::const_iterator from,
                 std::vector<qint64>::const_iterator to, std::vector<qint64>& out) {
    qint64 id = 0, row = 0;
    for (auto at = from; at != to; ++at) {
        const qint64 bounds[2] = {*at, *at};
        if (!entries.rebind(bounds, 2)) return entries.errorText();
        while (entries.next())
            if (entries.integer(0, id) && id == *at && entries.integer(1, row)) out.push_back(row);
        if (entries.stepFailed()) return entries.errorText();
    }
    return QString();
}
}  // namespace

bool candidateRowNumbers(const QString& path, const QString& indexedSql, const std::vector<qint64>& ids,
                         int workers, const bool& cancel, std::vector<qint64>& rows, QString& error,
                         IndexOrder order, FileReading reading) {
    rows.clear();
    error.clear();
    if (ids.empty()) return true;
    const QByteArray sql = indexedSql.toUtf8();
    std::vector<std::vector<qint64>> found;
    {
        // Ranges of positions in `ids`: each reads the index between its
        // first and its last id, which no other range's ids lie between.
        RangeWorkers lookups(path, 0, qint64(ids.size()) - 1, idsPerLookup(ids.size(), workers), reading);
        found.resize(size_t(lookups.ranges()));
        lookups.start(workers, [&] {
            return RangeWorkers::Reader([&](sqlite3* handle, int k, qint64 first, qint64 last) {
                SqliteRows entries(handle, sql.constData(), ids[size_t(first)], ids[size_t(last)]);
                if (!entries.isValid()) return entries.errorText();
                const auto from = ids.begin() + first, to = ids.begin() + last + 1;
                std::vector<qint64>& out = found[size_t(k)];
                if (farApart(*from, *(to - 1), last - first + 1)) return seekEach(entries, from, to, out);
                // The index gives the ids in ascending order: the candidates
                // are walked alongside (sought again should one come back).
                auto at = from;
                qint64 id = 0, previous = std::numeric_limits<qint64>::min();
                while (entries.next()) {
                    if (!entries.integer(0, id)) continue;
                    at = id < previous ? std::lower_bound(from, to, id) : at;
                    previous = id;
                    while (at != to && *at < id) ++at;
                    qint64 row = 0;
                    if (at != to && *at == id && entries.integer(1, row)) out.push_back(row);
                }
                return entries.stepFailed() ? entries.errorText() : QString();
            });
        });
        for (int k = 0; k < lookups.ranges(); ++k) {
            error = lookups.wait(k);
            if (!error.isEmpty() || cancel) return false;
        }
    }
    size_t total = 0;
    for (const std::vector<qint64>& f : found) total += f.size();
    rows.reserve(total);
    // Each range holds its ids' entries in the index's order, and the
    // ranges follow one another in it.
    for (const std::vector<qint64>& f : found) rows.insert(rows.end(), f.begin(), f.end());
    if (order == IndexOrder::ByRow && !std::is_sorted(rows.begin(), rows.end())) sortRowNumbers(rows);
    return true;
}

namespace {
// Sorts rows that are nearly in order, as the index of ids gives those of
// a table filled mostly in id order: each row out of order is moved back
// to its place, equal rows keeping their order, with their places before
// in placeBefore (given as 0, 1, …).  False, part sorted, once the rows
// moved reach `most`.
bool sortNearlySorted(std::vector<qint64>& rows, std::vector<int>* placeBefore, size_t most) {
    size_t moved = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (!(rows[i] < rows[i - 1])) continue;
        const qint64 row = rows[i];
        const int place = placeBefore ? (*placeBefore)[i] : 0;
        size_t j = i;
        for (; j > 0 && row < rows[j - 1]; --j) {
            rows[j] = rows[j - 1];
            if (placeBefore) (*placeBefore)[j] = (*placeBefore)[j - 1];
        }
        rows[j] = row;
        if (placeBefore) (*placeBefore)[j] = place;
        moved += i - j;
        if (moved >= most) return false;
    }
    return true;
}

// Sorts any row numbers, as sortRowNumbers says.
void sortAnyRowNumbers(std::vector<qint64>& rows, std::vector<int>* placeBefore) {
    const size_t n = rows.size();
    if (placeBefore) placeBefore->resize(n);
    if (n == 0) return;
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    const qint64 first = *low;
    // Without overflow: row numbers may be anywhere in 64 bits.
    const quint64 span = quint64(*high) - quint64(first);
    if (span < 4 * quint64(n) + 1024) {
        std::vector<int> placeOf(size_t(span) + 1, -1);
        bool distinct = true;
        for (size_t i = 0; i < n && distinct; ++i) {
            int& place = placeOf[size_t(quint64(rows[i]) - quint64(first))];
            distinct = place < 0;
            place = int(i);
        }
        if (distinct) {
            size_t k = 0;
            for (size_t v = 0; v < placeOf.size(); ++v) {
                if (placeOf[v] < 0) continue;
                rows[k] = qint64(quint64(first) + v);
                if (placeBefore) (*placeBefore)[k] = placeOf[v];
                ++k;
            }
            return;
        }
    }
    std::vector<std::pair<qint64, int>> placed(n);
    for (size_t i = 0; i < n; ++i) placed[i] = {rows[i], int(i)};
    std::sort(placed.begin(), placed.end());
    for (size_t k = 0; k < n; ++k) {
        rows[k] = placed[k].first;
        if (placeBefore) (*placeBefore)[k] = placed[k].second;
    }
}
}  // namespace

void sortRowNumbers(std::vector<qint64>& rows, std::vector<int>* placeBefore) {
    if (placeBefore) {
        placeBefore->resize(rows.size());
        std::iota(placeBefore->begin(), placeBefore->end(), 0);
    }
    // Rows moved back by as many places as there are rows cost about what
    // one pass of the other ways costs.
    if (sortNearlySorted(rows, placeBefore, rows.size() + 1024)) return;
    if (!placeBefore) return sortAnyRowNumbers(rows, nullptr);
    // The part-sorted rows sorted the other way, each place then read
    // through the places the first moves left: equal rows kept their order
    // in both steps.
    std::vector<int> partPlace;
    sortAnyRowNumbers(rows, &partPlace);
    std::vector<int> original = std::move(*placeBefore);
    placeBefore->resize(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) (*placeBefore)[k] = original[size_t(partPlace[k])];
}

RangeScoring::RangeScoring(const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                           const fommod::PatternView& pattern, const QString& path, const QString& sql,
                           const std::vector<qint64>& candidateIds, CardRows rows, int workers,
                           CardScorerFactory makeScorer, Building building)
    : builder_(builder), observed_(observed), pattern_(pattern), sql_(sql.toUtf8()),
      sortedIds_(std::is_sorted(candidateIds.begin(), candidateIds.end()) ? std::vector<qint64>() : candidateIds),
      ids_(sortedIds_.empty() ? candidateIds : sortedIds_),
      rows_(std::move(rows)), makeScorer_(std::move(makeScorer)), building_(building),
      bar_(-std::numeric_limits<double>::infinity()),
      pagesAhead_(coldreads::pagesAheadPerReader(workers)),
      workers_(path, rows_.seek ? 0 : rows_.first, rows_.seek ? qint64(rows_.listed.size()) - 1 : rows_.last,
               rows_.seek ? listedPerRange(rows_.listed.size(), workers) : rangeRows, rows_.reading) {
    std::sort(sortedIds_.begin(), sortedIds_.end());
    done_.resize(size_t(workers_.ranges()));
    workers_.start(workers, [this] {
        if (building_ == Building::AtBar) growThreadHeap(workers_.rowsPerRange());
        std::shared_ptr<CardScorer> scorer = makeCardScorer(makeScorer_, builder_, observed_, pattern_);
        // The statement of the thread's last listed range, kept for the next.
        auto listed = std::make_shared<std::unique_ptr<SqliteRows>>();
        return RangeWorkers::Reader([this, scorer, listed](sqlite3* handle, int k, qint64 first, qint64 last) {
            const double before = scorer->scoreMs();
            QString error = rows_.seek ? scoreListed(handle, first, last, done_[size_t(k)], *scorer, *listed)
                                       : scoreRange(handle, first, last, done_[size_t(k)], *scorer);
            std::lock_guard lock(mutex_);
            scoreMs_ += scorer->scoreMs() - before;
            return error;
        });
    });
}

namespace {
// The rows of one range scored on its thread: a row whose id is a
// candidate (the test of "id in (...)" with the ids as integers) is scored
// into `out`.
struct CandidateRows {
    const std::vector<qint64>& ids;  // sorted
    CardScorer& scorer;
    bool building;
    const std::atomic<double>& bar;
    std::vector<ScoredCard>& out;
    std::vector<double> d = {}, in = {};

    void score(const LiveCardRow& card) {
        qint64 id = 0;
        if (!card.integer(cId, id) || !std::binary_search(ids.begin(), ids.end(), id)) return;
        ScoredCard& scored = out.emplace_back();
        scoreCardRow(card, scorer, building, bar.load(std::memory_order_relaxed), scored, d, in);
        card.integer(cRow, scored.row);
    }
};
}  // namespace

QString RangeScoring::scoreRange(sqlite3* handle, qint64 first, qint64 last, Range& range, CardScorer& scorer) {
    const bool building = building_ == Building::AtBar;
    const QByteArray lines = building ? QByteArray() : searchsql::cardLinesInRowRange(builder_.checkDeleted()).toUtf8();
    SqliteRows rows(handle, building ? sql_.constData() : lines.constData(), first, last);
    if (!rows.isValid()) return rows.errorText();
    const LiveCardRow card(rows, building ? everyColumn : lineColumns);
    CandidateRows candidates{ids_, scorer, building, bar_, range.rows};
    while (rows.next()) candidates.score(card);
    return rows.stepFailed() ? rows.errorText() : QString();
}

namespace {
// The root page of table id: 0 when the file has none.
unsigned idTableRoot(sqlite3* handle) {
    sqlite3_stmt* root = nullptr;
    if (sqlite3_prepare_v2(handle, "select rootpage from sqlite_schema where type = 'table' and name = 'id'", -1,
                           &root, nullptr) != SQLITE_OK) {
        sqlite3_finalize(root);
        return 0;
    }
    const sqlite3_int64 page = sqlite3_step(root) == SQLITE_ROW ? sqlite3_column_int64(root, 0) : 0;
    sqlite3_finalize(root);
    return page < 1 || page > 0xffffffffLL ? 0 : unsigned(page);
}

// The pages of the `count` rows numbered from `numbers` on in table id,
// asked of the disk `ahead` ahead of their reads one by one (in any order
// when `unsorted`).
void prefetchListed(sqlite3* handle, const qint64* numbers, int count, bool unsorted, std::size_t ahead) {
    const unsigned root = idTableRoot(handle);
    if (root == 0) return;
    std::vector<long long> rows(numbers, numbers + count);
    const bool inOrder = !unsorted || std::is_sorted(rows.begin(), rows.end());
    if (!inOrder) std::sort(rows.begin(), rows.end());
    scatteredreads::prefetchRows(handle, root, rows.data(), rows.size(), inOrder, ahead);
}
}  // namespace

bool listedRowsCached(const QString& connection, const CardRows& rows) {
    if (!rows.seek || rows.listed.empty()) return true;
    // On the connection's own handle, its schema already read.
    SqliteRows where(connection, QStringLiteral("select (select rootpage from sqlite_schema where type = 'table' and "
                                                "name = 'id'), (select file from pragma_database_list where name = "
                                                "'main')"));
    qint64 root = 0;
    int bytes = 0;
    const char* file = where.isValid() && where.next() && where.integer(0, root) ? where.text(1, bytes) : nullptr;
    if (!file || bytes == 0 || root < 1 || root > 0xffffffffLL) return false;
    const std::string name(file, size_t(bytes));
    static_assert(std::is_same_v<qint64, long long>);
    if (std::is_sorted(rows.listed.begin(), rows.listed.end()))
        return cacheprobe::rowsCached(name.c_str(), unsigned(root), rows.listed.data(), rows.listed.size());
    std::vector<long long> sorted(rows.listed.begin(), rows.listed.end());
    std::sort(sorted.begin(), sorted.end());
    return cacheprobe::rowsCached(name.c_str(), unsigned(root), sorted.data(), sorted.size());
}

// Rows listed[first..last], sought by their numbers in one statement, with
// the same test of the id as a whole-table read; or, listed in the order
// they are merged in, each sought alone.  The statement of the thread's
// last range is run again when it has as many numbers: every range but the
// last has, and preparing a statement of hundreds of values costs as much
// as reading a good part of its rows.
QString RangeScoring::scoreListed(sqlite3* handle, qint64 first, qint64 last, Range& range, CardScorer& scorer,
                                  std::unique_ptr<SqliteRows>& statement) {
    const bool alone = rows_.oneByOne;
    const int count = int(last - first + 1), n = alone ? 1 : count;
    const qint64* numbers = rows_.listed.data() + first;
    const bool building = building_ == Building::AtBar;
    if (!statement || !statement->isValid() || !statement->rebind(numbers, n)) {
        const QByteArray sql = (building ? searchsql::cardsWithRowNumbers(n, builder_.checkDeleted())
                                         : searchsql::cardLinesWithRowNumbers(n, builder_.checkDeleted()))
                                   .toUtf8();
        statement = std::make_unique<SqliteRows>(handle, sql.constData(), numbers, n);
    }
    SqliteRows& rows = *statement;
    if (!rows.isValid()) return rows.errorText();
    if (rows_.reading == FileReading::Scattered) prefetchListed(handle, numbers, count, alone, pagesAhead_);
    const LiveCardRow card(rows, building ? everyColumn : lineColumns);
    range.rows.reserve(size_t(count));
    CandidateRows candidates{ids_, scorer, building, bar_, range.rows};
    for (int i = 0; i < count; i += n) {
        if (i > 0 && !rows.rebind(numbers + i, n)) return rows.errorText();
        while (rows.next()) candidates.score(card);
        if (rows.stepFailed()) return rows.errorText();
    }
    return QString();
}

RangeScoring::Range& RangeScoring::take(int k) {
    if (k > 0) done_[size_t(k - 1)] = {};  // merged: its cards are gone
    Range& range = done_[size_t(k)];
    range.error = workers_.wait(k);
    return range;
}

double RangeScoring::scoreMs() const {
    std::lock_guard lock(mutex_);
    return scoreMs_;
}

// ---------------------------------------------------------------- STRONGEST-LINE SCAN

StrongestScan::StrongestScan(const QString& path, const QList<double>& obsD, const QList<double>& obsTolerance,
                             qint64 firstRow, qint64 lastRow, int workers, qint64 rowsPerRange)
    : obsD_(obsD), obsTolerance_(obsTolerance), workers_(path, firstRow, lastRow, rowsPerRange, FileReading::LibraryMap) {
    start(workers);
}

StrongestScan::StrongestScan(const QString& path, const QList<double>& obsD, const QList<double>& obsTolerance,
                             std::vector<RowSpan> spans, int workers)
    : obsD_(obsD), obsTolerance_(obsTolerance), workers_(path, std::move(spans), FileReading::LibraryMap) {
    start(workers);
}

void StrongestScan::start(int workers) {
    done_.resize(size_t(workers_.ranges()));
    workers_.start(workers, [this] {
        auto cardD = std::make_shared<QList<double>>();
        return RangeWorkers::Reader([this, cardD](sqlite3* handle, int k, qint64 first, qint64 last) {
            return scanRange(handle, first, last, done_[size_t(k)], *cardD);
        });
    });
}

QString StrongestScan::scanRange(sqlite3* handle, qint64 first, qint64 last, Range& range,
                                 QList<double>& cardD) const {
    SqliteRows rows(handle, searchsql::strongestLinesInRowRange(), first, last);
    if (!rows.isValid()) return rows.errorText();
    qint64 id = 0;
    while (rows.next()) {
        numutil::clear_upper_vector_state();
        rowdecode::strongestOfRow(rows, cardD);
        if (strongestLinesMatch(obsD_, obsTolerance_, cardD)) {
            range.matched.push_back(range.rows);
            if (rows.integer(0, id)) range.ids.append(id);
            else range.ids.append(rows.value(0).toString());
        }
        ++range.rows;
    }
    return rows.stepFailed() ? rows.errorText() : QString();
}

int StrongestScan::take(int most, CandidateIds& ids) {
    int taken = 0;
    while (taken < most && error_.isEmpty()) {
        if (k_ < 0 || row_ >= done_[size_t(k_)].rows) {
            if (k_ >= 0) done_[size_t(k_)] = {};
            if (k_ + 1 >= workers_.ranges()) break;
            ++k_;
            row_ = 0;
            match_ = 0;
            error_ = workers_.wait(k_);
            continue;
        }
        const Range& r = done_[size_t(k_)];
        const int end = row_ + std::min(most - taken, r.rows - row_);
        for (; match_ < int(r.matched.size()) && r.matched[size_t(match_)] < end; ++match_)
            ids.appendFrom(r.ids, match_);
        taken += end - row_;
        row_ = end;
    }
    return taken;
}

// ---------------------------------------------------------------- STRONGEST LINES AND RANKING

bool strongestLinesMatch(const QList<double>& obsD, const QList<double>& obsTolerance,
                         const QList<double>& cardD) {
    if (obsD.size() != obsTolerance.size()) return false;
    if (cardD.size() > obsD.size()) return false;
    const int count = int(obsD.size());
    auto within = [&](int i, double b) { return obsTolerance[i] >= std::fabs(b - obsD[i]); };
    for (double b : cardD) {
        int lo = 0, hi = count - 1;
        bool matched = false;
        while (lo <= hi) {  // the observed d-values descend
            const int mid = (lo + hi) / 2;
            if (within(mid, b)) {
                matched = true;
                break;
            }
            if (obsD[mid] < b) hi = mid - 1; else lo = mid + 1;
        }
        for (int i = std::max(lo - 1, 0); !matched && i <= std::min(lo + 1, count - 1); ++i)
            matched = within(i, b);
        if (!matched) return false;
    }
    return true;
}

void orderBestFirst(QList<CardType>& cards) {
    std::stable_sort(cards.begin(), cards.end(),
                     [](const CardType& x, const CardType& y) { return x.fom() > y.fom(); });
}

void rankAndCut(QList<CardType>& cards, int maxEntries) {
    if (cards.size() <= maxEntries) return;
    orderBestFirst(cards);
    cards.resize(std::max(maxEntries, 0));
}
