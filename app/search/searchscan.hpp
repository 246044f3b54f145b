// The long row loops of a search: one loop that tests the cancel flag,
// keeps the event loop turning and ends when the database is closed
// meanwhile, and the scoring of one card row by the figure of merit.
#pragma once

#include "app/search/cardtype.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "core/pattern/figure_of_merit.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/rowdecoding.hpp"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// Progress of a long query: (done, total).
using SearchProgress = std::function<void(int, int)>;

/// One pass over the rows of a statement.  Before each row the cancel flag
/// is tested; the event loop turns every 500 rows, or, with a progress
/// callback, the callback runs at each new whole percent (it processes the
/// events itself).  The pass ends at the last row, at a cancel or when the
/// connection was closed by the event processing.
class RowScan {
public:
    RowScan(const bool& cancel, const QString& connection) : cancel_(cancel), connection_(connection) {}
    void setProgress(const SearchProgress& progress, int total) {
        progress_ = progress;
        total_ = total;
    }

    /// onRow(row) for every row handed; onCancel(row) once when the flag
    /// stops the pass before `row`.  Rows: SqliteRows or QSqlQuery.
    template <typename Rows, typename OnRow, typename OnCancel>
    void run(Rows& rows, OnRow&& onRow, OnCancel&& onCancel) {
        for (int row = 0; rows.next(); ++row) {
            if (cancel_) {
                onCancel(row);
                return;
            }
            if (!beforeRow(row)) return;
            onRow(row);
            if (!afterRow(row)) return;
        }
    }

    /// The same for rows passed over many at a time: take(most) passes over
    /// up to `most` rows and says how many (0: no more), never beyond the
    /// next row after which the loop above turns the events.
    template <typename Take, typename OnCancel>
    void runTaking(Take&& take, OnCancel&& onCancel) {
        for (int row = 0;;) {
            if (cancel_) {
                onCancel(row);
                return;
            }
            if (!beforeRow(row)) return;
            const int taken = take(progress_ ? 1 : kRowsPerEventTurn - row % kRowsPerEventTurn);
            if (taken == 0) return;
            row += taken;
            if (!afterRow(row - 1)) return;
        }
    }

private:
    static constexpr int kRowsPerEventTurn = 500;  // without progress
    bool beforeRow(int row);
    bool afterRow(int row);

    const bool& cancel_;
    QString connection_;
    SearchProgress progress_;
    int total_ = 0;
    int lastPercent_ = -1;
};

/// The figure of merit of one card with its parts.
struct CardScore {
    double fom = 0, peakPos = 0, intensity = 0, scale = 0;
};

/// Scores card rows against the observed peaks of the current pattern
/// with the search's weights, tolerance and minimum, through a
/// fommod::PatternScorer made once.  One per thread: it keeps work lists
/// between rows.  A benchmark may derive another scoring to compare
/// (CardScorerFactory); it must give the same results.
class CardScorer {
public:
    CardScorer(const DbQueryBuilder& builder, const ObservedPeakSet& observed, const fommod::PatternView& pattern);
    virtual ~CardScorer() = default;
    CardScorer(const CardScorer&) = delete;
    CardScorer& operator=(const CardScorer&) = delete;

    /// The figure of merit of lines d with intensities in; false when no
    /// line has a 2θ (the card is dropped unscored).
    virtual bool score(const std::vector<double>& d, const std::vector<double>& in, CardScore& out);
    bool isKept(const CardScore& s) const { return s.fom > minFom_; }
    /// Stores the lines and the score in the card; d and in as last scored.
    virtual void fill(const std::vector<double>& d, const std::vector<double>& in, const CardScore& s,
                      CardType& card) const;
    /// Time spent in the figure of merit so far (ms).
    double scoreMs() const { return scoreMs_; }

protected:
    double lambda_, minFom_, w1_, w2_, w3_, delta_;
    const ObservedPeakSet& observed_;
    fommod::PatternView pattern_;
    fommod::PatternScorer scorer_;
    // λ / 2d below sLow_ or above sHigh_: the line lies well outside the
    // scored window, so it is not converted.
    double sLow_, sHigh_;
    std::vector<double> sines_, inten_;  // λ / 2d and intensity of each line scored
    std::vector<float> twoThetaF_;       // their 2θ, single precision
    double scoreMs_ = 0;
};

/// Makes the scorer of one scoring thread; empty: a CardScorer.
using CardScorerFactory = std::function<std::unique_ptr<CardScorer>(
    const DbQueryBuilder& builder, const ObservedPeakSet& observed, const fommod::PatternView& pattern)>;
std::unique_ptr<CardScorer> makeCardScorer(const CardScorerFactory& factory, const DbQueryBuilder& builder,
                                           const ObservedPeakSet& observed, const fommod::PatternView& pattern);

class BestCards;

/// One scored card row handed back to the caller's thread.
struct ScoredCard {
    bool kept = false;
    double fom = 0;
    qint64 row = 0;                  // the card's row number (RangeScoring)
    std::unique_ptr<CardType> card;  // built only when it may still be held (fom at the bar)
    /// The card handed over (an empty one when it was not built).
    CardType take() { return card ? CardType(std::move(*card)) : CardType(); }
};

/// Rows first..last of a table by row number.
struct RowSpan {
    qint64 first = 0, last = -1;
};

/// Row-number ranges of `table` on `connection` that each hold at most
/// rowsPerRange rows, found by seeking the first row at or after each
/// range's end, so that a table of sparse row numbers gives no empty
/// ranges.  False (and no ranges) for more than `most` ranges or a failed
/// statement.
bool seekRowSpans(const QString& connection, const QString& table, qint64 rowsPerRange, int most,
                  std::vector<RowSpan>& spans);

/// How the worker handles of a RangeWorkers read their file: read call by
/// read call (the kernel reading ahead: pages in file order), through
/// SQLite's own map of its first bytes (a small file), or by read calls
/// that fetch each page alone, as it is needed (scatteredreads: pages
/// scattered over the file).
enum class FileReading { Calls, LibraryMap, Scattered };

/// The row-number ranges of one table read side by side: worker threads
/// take the ranges in order, each thread on a read-only handle of its own
/// on the file, and the caller waits for them one after the other, so it
/// sees the rows in the order of one scan of the table.
class RangeWorkers {
public:
    /// Reads rows first..last of range k on `handle`; an error text when a
    /// statement failed.  One reader per thread, made on that thread.
    using Reader = std::function<QString(sqlite3* handle, int k, qint64 first, qint64 last)>;

    RangeWorkers(const QString& path, qint64 firstRow, qint64 lastRow, qint64 rowsPerRange,
                 FileReading reading = FileReading::Calls);
    /// The same over ranges given one by one.
    RangeWorkers(const QString& path, std::vector<RowSpan> spans, FileReading reading = FileReading::Calls);
    ~RangeWorkers();
    RangeWorkers(const RangeWorkers&) = delete;
    RangeWorkers& operator=(const RangeWorkers&) = delete;

    /// Starts the threads (at least one); call once, after the state the
    /// readers use exists.
    void start(int threads, const std::function<Reader()>& makeReader);
    int ranges() const { return nRanges_; }
    qint64 rowsPerRange() const { return rowsPerRange_; }
    /// The number of ranges of rows first..last: 0 for none, -1 for more
    /// than are worth reading this way (a table of sparse row numbers).
    static int rangesFor(qint64 firstRow, qint64 lastRow, qint64 rowsPerRange);
    /// Waits for range k; its error text (empty when it was read whole).
    QString wait(int k);

private:
    void work(const std::function<Reader()>& makeReader);
    /// The handle of one worker thread on the file, read only, set up for
    /// the reading asked; null with `error` when it cannot be opened.
    sqlite3* openHandle(QString& error) const;

    QByteArray path_;
    qint64 firstRow_, lastRow_, rowsPerRange_;
    FileReading reading_;
    std::vector<RowSpan> spans_;  // empty: evenly spaced from firstRow_
    int nRanges_;
    std::vector<QString> errors_;
    std::vector<char> ready_;
    int next_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<std::thread> threads_;
};

/// The order of the row numbers candidateRowNumbers finds: ascending, or
/// as the index holds them (by id, and by row number for one id).
enum class IndexOrder { ByRow, AsFound };

/// Sorts row numbers; with `placeBefore`, the place each sorted one had
/// before (equal ones in the order they had).  Rows nearly in order are
/// moved back one by one; others take one pass over their span where that
/// is not far wider than their number and they are distinct, else a sort.
void sortRowNumbers(std::vector<qint64>& rows, std::vector<int>* placeBefore = nullptr);

/// The row numbers of the card rows whose id is one of `ids` (sorted, no
/// two alike), tested as an "id in (...)" list of whole numbers tests them
/// (an id stored as an integer), found through `indexedSql` ("SELECT id,
/// rowid FROM id INDEXED BY ... WHERE id BETWEEN ? AND ?") on worker
/// threads, each on a handle of its own, into `rows` in the order asked.
/// False with the error text when a statement failed, or (no error) when
/// `cancel` was set meanwhile.
bool candidateRowNumbers(const QString& path, const QString& indexedSql, const std::vector<qint64>& ids,
                         int workers, const bool& cancel, std::vector<qint64>& rows, QString& error,
                         IndexOrder order = IndexOrder::ByRow, FileReading reading = FileReading::Calls);

/// The rows of the card table a RangeScoring reads: every row numbered
/// first..last, or only the `listed` row numbers (ascending), each sought
/// by its number, so that the pages of the other rows are never read; with
/// oneByOne, the listed rows in the order they are to be merged in, each
/// sought alone.
struct CardRows {
    qint64 first = 0, last = -1;
    bool seek = false;
    bool oneByOne = false;
    std::vector<qint64> listed;
    FileReading reading = FileReading::Calls;
};

/// How the rows are best read from the disk: listed rows that leave most
/// pages of the table out page by page (FileReading::Scattered), the pages
/// of each range not in the page cache asked of the disk ahead of its
/// rows' reads; any others read call by read call.
FileReading cardRowsReading(const CardRows& rows);

/// Whether the page cache holds the pages of the listed rows of the card
/// table of the main file of the named connection (cacheprobe::rowsCached,
/// judged by four of them): true for no listed rows; false when the file
/// has no table id or is no file on the disk.
bool listedRowsCached(const QString& connection, const CardRows& rows);

/// A whole-table card scan split into row-number ranges (RangeWorkers); the
/// rows whose id is a candidate are scored on the workers, and the caller
/// takes the ranges back in row order, so the outcome is that of one scan.
class RangeScoring {
public:
    /// Which scored rows become cards: those at the bar, or none (only the
    /// figures and row numbers, for a caller that builds the few it keeps
    /// in a second pass over their rows).
    enum class Building { AtBar, None };
    struct Range {
        std::vector<ScoredCard> rows;  // one per candidate row, in row order
        QString error;                 // a failed statement: the scan is not whole
    };
    /// sql: the card statement with "rowid between ? and ?" (columns as
    /// searchsql::cardsInRowRange).  Candidate ids already sorted are read
    /// where they are: they must outlive the scoring.
    RangeScoring(const DbQueryBuilder& builder, const ObservedPeakSet& observed, const fommod::PatternView& pattern,
                 const QString& path, const QString& sql, const std::vector<qint64>& candidateIds, CardRows rows,
                 int workers, CardScorerFactory makeScorer = {}, Building building = Building::AtBar);

    int ranges() const { return workers_.ranges(); }
    /// The rows read, as given.
    const CardRows& rows() const { return rows_; }
    /// Waits for range k (0 ≤ k < ranges()); valid until the next call.
    Range& take(int k);
    /// The figure a card needs to be built; rises as the caller merges.
    void setBar(double bar) { bar_.store(bar, std::memory_order_relaxed); }
    /// Time spent in the figure of merit, summed over the threads (ms).
    double scoreMs() const;

private:
    QString scoreRange(sqlite3* handle, qint64 first, qint64 last, Range& range, CardScorer& scorer);
    QString scoreListed(sqlite3* handle, qint64 first, qint64 last, Range& range, CardScorer& scorer,
                        std::unique_ptr<SqliteRows>& statement);

    const DbQueryBuilder& builder_;
    const ObservedPeakSet& observed_;
    fommod::PatternView pattern_;
    QByteArray sql_;
    std::vector<qint64> sortedIds_;  // the candidates sorted, when they were not
    const std::vector<qint64>& ids_;  // sorted
    CardRows rows_;
    CardScorerFactory makeScorer_;
    Building building_;
    std::vector<Range> done_;
    std::atomic<double> bar_;
    std::size_t pagesAhead_;  // of scattered rows, by each reader
    double scoreMs_ = 0;
    mutable std::mutex mutex_;
    RangeWorkers workers_;  // last: its threads end before the rest goes
};

/// The candidate ids of a search in the order they were found.  While
/// every id was stored as an integer they are kept as numbers, each
/// standing for the text the SQL layer gives it (QString::number); from the
/// first stored otherwise (a text, a real, a null) on, all are kept as
/// those texts, which the restraints' id lists compare as texts and the
/// card statement reads as numbers.
class CandidateIds {
public:
    void append(qint64 id) {
        if (asText_) {
            texts_.append(QString::number(id));
            return;
        }
        ascending_ = ascending_ && (numbers_.empty() || numbers_.back() < id);
        numbers_.push_back(id);
    }
    void append(const QString& id) {
        toText();
        texts_.append(id);
    }
    /// The id the SQL layer gives for a column value.
    void appendValue(const QVariant& id);
    /// Id i of another list.
    void appendFrom(const CandidateIds& other, qsizetype i) {
        if (other.asText_) append(other.texts_[i]);
        else append(other.numbers_[size_t(i)]);
    }
    bool asText() const { return asText_; }
    /// Kept as numbers that ascend, each once (as table top's row order
    /// gives its ids).
    bool ascendingNumbers() const { return !asText_ && ascending_; }
    qsizetype size() const { return asText_ ? texts_.size() : qsizetype(numbers_.size()); }
    bool isEmpty() const { return size() == 0; }
    /// The numbers (asText() false) or the texts (true).
    const std::vector<qint64>& numbers() const { return numbers_; }
    const QStringList& texts() const { return texts_; }
    /// Keeps, in their order, the ids whose text is one of `set`.
    void keepListedIn(const QStringList& set);
    /// The ids quoted and joined as embeddedIdList writes their texts.
    QString embedded() const;

private:
    void toText();
    bool asText_ = false, ascending_ = true;
    std::vector<qint64> numbers_;
    QStringList texts_;
};

/// True when every strongest line of the card (its d-spacings) lies on an
/// observed peak, within that peak's tolerance.
bool strongestLinesMatch(const QList<double>& obsD, const QList<double>& obsTolerance,
                         const QList<double>& cardD);

/// The cut of a search-match: more than maxEntries cards are sorted by
/// figure of merit, best first, and cut to maxEntries; a shorter list stays
/// as delivered.  Cards of equal figure of merit keep their order (the
/// database's), so every front end shows the same cards in the same order.
void rankAndCut(QList<CardType>& cards, int maxEntries);
/// Sorts by figure of merit, best first; equal ones keep their order.
void orderBestFirst(QList<CardType>& cards);

/// The strongest-line scan of table top split into row-number ranges
/// (RangeWorkers), each tested on a worker thread.  Taken in row order:
/// take() passes over rows and hands over the ids of the cards whose
/// strongest lines all lie on observed peaks (strongestLinesMatch).
class StrongestScan {
public:
    StrongestScan(const QString& path, const QList<double>& obsD, const QList<double>& obsTolerance,
                  qint64 firstRow, qint64 lastRow, int workers, qint64 rowsPerRange = 4096);
    /// The same over ranges that together hold every row of the table, in
    /// row order (seekRowSpans).
    StrongestScan(const QString& path, const QList<double>& obsD, const QList<double>& obsTolerance,
                  std::vector<RowSpan> spans, int workers);

    /// Passes over up to `most` rows in row order, the ids of those that
    /// pass appended to `ids`; how many it passed over: fewer only at the
    /// end, or at a range whose statement failed.
    int take(int most, CandidateIds& ids);
    bool stepFailed() const { return !error_.isEmpty(); }
    QString errorText() const { return error_; }

private:
    struct Range {
        int rows = 0;              // rows of the range in the table
        std::vector<int> matched;  // the passing rows, counted in the range
        CandidateIds ids;          // their ids
    };
    QString scanRange(sqlite3* handle, qint64 first, qint64 last, Range& range, QList<double>& cardD) const;
    void start(int workers);

    QList<double> obsD_, obsTolerance_;
    std::vector<Range> done_;
    int k_ = -1, row_ = 0, match_ = 0;  // the range at hand, its next row and next passing row
    QString error_;
    RangeWorkers workers_;  // last: its threads end before the rest goes
};

/// The scoring of card rows spread over worker threads while the caller's
/// thread steps the statement (and keeps the event loop turning): rows are
/// copied out in batches, scored and built on the workers, and merged back
/// in row order, so the outcome is that of one thread.
class ParallelScoring {
public:
    /// workers = 0: everything on the caller's thread.
    ParallelScoring(const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                    const fommod::PatternView& pattern, int workers, const CardScorerFactory& makeScorer = {});
    ~ParallelScoring();
    ParallelScoring(const ParallelScoring&) = delete;
    ParallelScoring& operator=(const ParallelScoring&) = delete;

    /// Copies the current row (columns 0..6 texts, 8 d-values, 9
    /// intensities) into the batch being filled.
    void addRow(const SqliteRows& row);
    /// Merges the batches scored so far into `best`, in row order; with
    /// `all`, first hands over the last batch and waits for every one.
    void mergeInto(BestCards& best, bool all);
    /// Time spent in the figure of merit, summed over the threads (ms).
    double scoreMs() const;
    /// The number of worker threads for the processors the process may
    /// use (its affinity, workthreads::processors).
    static int defaultWorkers();

private:
    struct Batch;
    /// Hands over the batch being filled; `last`: no row follows it.
    void submit(bool last);
    void work();
    void run(Batch& batch, CardScorer& scorer);
    struct Shared;
    std::unique_ptr<Shared> shared_;
    int workers_ = 0;  // started with the first batch that is not the last
};
