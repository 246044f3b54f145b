#include "app/search/searchscan.hpp"

#include "app/search/bestcards.hpp"
#include "app/search/dbmanager.hpp"
#include "app/search/rowdecoding.hpp"
#include "core/numerics/vector_state.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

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
    if (progress_ || (row + 1) % 500 != 0) return true;
    processPendingEvents();
    // Closed meanwhile: the pass ends, as a query of the SQL layer would.
    return isSqliteConnectionOpen(connection_);
}

// ---------------------------------------------------------------- SCORING

CardScorer::CardScorer(const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                       const fommod::PatternView& pattern)
    : lambda_(builder.wavelength()), minFom_(builder.minFom()), w1_(builder.weight2thetaD()),
      w2_(builder.weightIntensity()), w3_(builder.weightPhases()), delta_(builder.delta2theta()),
      observed_(observed), pattern_(pattern) {}

bool CardScorer::score(const std::vector<double>& d, const std::vector<double>& in, CardScore& out) {
    // The lines that have a 2θ, each with its own intensity.
    tth_.clear();
    inten_.clear();
    double t = 0;
    for (size_t k = 0; k < d.size() && k < in.size(); ++k) {
        if (!dToTwoTheta(d[k], lambda_, t)) continue;
        tth_.push_back(t);
        inten_.push_back(in[k]);
    }
    if (tth_.empty()) return false;
    const auto start = std::chrono::steady_clock::now();
    out = {};
    fommod::compute_figure_of_merit(tth_.data(), inten_.data(), int(tth_.size()), out.fom, w1_, w2_, w3_, delta_,
                                    out.peakPos, out.intensity, out.scale, observed_.twoTheta.constData(),
                                    observed_.workingIntensities.constData(), int(observed_.twoTheta.size()),
                                    pattern_);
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

// ---------------------------------------------------------------- PARALLEL SCORING

namespace {
constexpr int batchRows = 256;
// The columns copied of each card row: the texts, then the two line lists.
constexpr int copiedColumns[] = {0, 1, 2, 3, 4, 5, 6, 8, 9};
constexpr int nCopied = int(std::size(copiedColumns));
}  // namespace

struct ParallelScoring::Batch {
    struct Row {
        rowdecode::ColumnCopy columns[nCopied];
    };
    struct Result {
        bool kept = false;
        double fom = 0;
        CardType card;  // built only when it may still be held
    };
    std::vector<Row> rows = std::vector<Row>(batchRows);
    std::vector<Result> results = std::vector<Result>(batchRows);
    int used = 0;
    bool done = false;
};

struct ParallelScoring::Shared {
    Shared(const DbQueryBuilder& b, const ObservedPeakSet& o, const fommod::PatternView& p)
        : builder(b), observed(o), pattern(p), mainScorer(b, o, p) {}
    const DbQueryBuilder& builder;
    const ObservedPeakSet& observed;
    fommod::PatternView pattern;
    CardScorer mainScorer;  // without workers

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
                                 const fommod::PatternView& pattern, int workers)
    : shared_(std::make_unique<Shared>(builder, observed, pattern)) {
    for (int i = 0; i < workers; ++i) shared_->threads.emplace_back([this] { work(); });
}

ParallelScoring::~ParallelScoring() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    for (std::thread& t : shared_->threads) t.join();
}

int ParallelScoring::defaultWorkers() {
    // The caller's thread steps the rows; the others score.
    const int cores = int(std::thread::hardware_concurrency());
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
    if (s.filling->used == batchRows) submit();
}

void ParallelScoring::submit() {
    Shared& s = *shared_;
    Batch* batch = s.filling;
    s.filling = nullptr;
    if (!batch) return;
    if (s.threads.empty()) {
        run(*batch, s.mainScorer);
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
    CardScorer scorer(s.builder, s.observed, s.pattern);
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
    const double bar = shared_->bar.load(std::memory_order_relaxed);
    for (int i = 0; i < batch.used; ++i) {
        const Batch::Row& row = batch.rows[size_t(i)];
        Batch::Result& result = batch.results[size_t(i)];
        result = {};
        row.columns[7].numbers(d);
        row.columns[8].numbers(in);
        CardScore score;
        if (!scorer.score(d, in, score) || !scorer.isKept(score)) continue;
        result.kept = true;
        result.fom = score.fom;
        if (score.fom < bar) continue;
        CardType& card = result.card;
        scorer.fill(d, in, score, card);
        card.setId(row.columns[0].toString());
        card.setName(row.columns[1].toString());
        card.setMineral(row.columns[2].toString());
        card.setFormula(row.columns[3].toString());
        card.setSpaceGroup(row.columns[4].toString());
        card.setQuality(row.columns[5].toString());
        card.setRir(row.columns[6].toString());
    }
}

void ParallelScoring::mergeInto(BestCards& best, bool all) {
    Shared& s = *shared_;
    if (all) submit();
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
            Batch::Result& r = batch->results[size_t(i)];
            if (r.kept) best.add(r.fom, std::move(r.card));
            r.card = CardType();
        }
        s.bar.store(best.bar(), std::memory_order_relaxed);
        std::lock_guard lock(s.mutex);
        s.spare.push_back(batch);
    }
}

double ParallelScoring::scoreMs() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->scoreMs + shared_->mainScorer.scoreMs();
}

// ---------------------------------------------------------------- RANGE SCORING

namespace {
constexpr qint64 rangeRows = 2048;
}

RangeScoring::RangeScoring(const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                           const fommod::PatternView& pattern, const QString& path, const QString& sql,
                           std::vector<qint64> candidateIds, qint64 firstRow, qint64 lastRow, int workers)
    : builder_(builder), observed_(observed), pattern_(pattern), path_(path.toUtf8()), sql_(sql.toUtf8()),
      ids_(std::move(candidateIds)), firstRow_(firstRow),
      nRanges_(lastRow < firstRow ? 0 : int((lastRow - firstRow) / rangeRows + 1)), done_(size_t(nRanges_)),
      ready_(size_t(nRanges_), 0), bar_(-std::numeric_limits<double>::infinity()) {
    std::sort(ids_.begin(), ids_.end());
    for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { work(); });
}

RangeScoring::~RangeScoring() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    for (std::thread& t : threads_) t.join();
}

void RangeScoring::work() {
    CardScorer scorer(builder_, observed_, pattern_);
    sqlite3* handle = nullptr;
    const bool opened =
        sqlite3_open_v2(path_.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    for (;;) {
        int k = 0;
        {
            std::lock_guard lock(mutex_);
            if (stop_ || next_ >= nRanges_) break;
            k = next_++;
        }
        const double before = scorer.scoreMs();
        if (opened) {
            scoreRange(handle, k, scorer);
        } else {
            done_[size_t(k)].error = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : "cannot open the card file");
        }
        {
            std::lock_guard lock(mutex_);
            ready_[size_t(k)] = 1;
            scoreMs_ += scorer.scoreMs() - before;
        }
        finished_.notify_all();
    }
    sqlite3_close(handle);
}

void RangeScoring::scoreRange(sqlite3* handle, int k, CardScorer& scorer) {
    numutil::clear_upper_vector_state();
    Range& range = done_[size_t(k)];
    const qint64 first = firstRow_ + k * rangeRows;
    SqliteRows rows(handle, sql_.constData(), first, first + rangeRows - 1);
    if (!rows.isValid()) {
        range.error = rows.errorText();
        return;
    }
    std::vector<double> d, in;
    const double bar = bar_.load(std::memory_order_relaxed);
    while (rows.next()) {
        // The test of "id in (...)" with the ids as integers.
        qint64 id = 0;
        if (!rows.integer(0, id) || !std::binary_search(ids_.begin(), ids_.end(), id)) continue;
        ScoredCard& result = range.rows.emplace_back();
        rowdecode::numberColumn(rows, 8, d);
        rowdecode::numberColumn(rows, 9, in);
        CardScore score;
        if (!scorer.score(d, in, score) || !scorer.isKept(score)) continue;
        result.kept = true;
        result.fom = score.fom;
        if (score.fom < bar) continue;
        CardType& card = result.card;
        scorer.fill(d, in, score, card);
        card.setId(rows.value(0).toString());
        card.setName(rows.value(1).toString());
        card.setMineral(rows.value(2).toString());
        card.setFormula(rows.value(3).toString());
        card.setSpaceGroup(rows.value(4).toString());
        card.setQuality(rows.value(5).toString());
        card.setRir(rows.value(6).toString());
    }
    if (rows.stepFailed()) range.error = rows.errorText();
}

RangeScoring::Range& RangeScoring::take(int k) {
    if (k > 0) done_[size_t(k - 1)] = {};  // merged: its cards are gone
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return ready_[size_t(k)] != 0; });
    return done_[size_t(k)];
}

double RangeScoring::scoreMs() const {
    std::lock_guard lock(mutex_);
    return scoreMs_;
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

void sortByFomAndCut(QList<CardType>& cards, int maxEntries) {
    std::stable_sort(cards.begin(), cards.end(),
                     [](const CardType& x, const CardType& y) { return x.fom() > y.fom(); });
    if (cards.size() > maxEntries) cards.resize(std::max(maxEntries, 0));
}

void rankAndCut(QList<CardType>& cards, int maxEntries) {
    if (cards.size() <= maxEntries) return;
    std::sort(cards.begin(), cards.end(),
              [](const CardType& x, const CardType& y) { return x.fom() > y.fom(); });
    cards.resize(std::max(maxEntries, 0));
}
