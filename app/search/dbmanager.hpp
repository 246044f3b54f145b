// The one process-wide access to the current reference database: its four
// connections, the cancel flag of long searches, and the search-match and
// restraint queries.  Reached through AppState::dbManager().
//
// The members lie in one source per job:
//   dbmanager.cpp     opening and closing the four files, a search's start and end
//   dbcards.cpp       the database's own record, the picker statistics, one card
//   dbrestraints.cpp  the restraint and id queries, the candidate ids
//   dbplans.cpp       SQLite's plans of the statements, the layout of the tables
//   dbscoring.cpp     the search-match runs, the loading and scoring of the cards
// with the helpers the last three share in dbmanager_detail.hpp.
#pragma once

#include "app/search/bestcards.hpp"
#include "app/search/cardtype.hpp"
#include "app/search/filestamps.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/rowdecoding.hpp"
#include "app/search/searchscan.hpp"
#include "app/search/searchsql.hpp"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

/// The full record of one card read by id.
struct CardDetails {
    QString id, name, mineralName, formula, spaceGroup, quality, rir;
    int nrec = 0, nd = 0;
    QList<double> dValues, intensities;
    QString authors, journal, journalVolume, pageStart, pageEnd, color, type;
    int journalYear = 0, z = 0;
    double crystalDensity = 0, volume = 0, density = 0;
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0, mu = 0;
    QList<int> h, k, l;
    bool found = false;
};

using StatisticsList = QList<QPair<QString, int>>;

/// Where the last search or restraint query spent its time (wall clock, ms)
/// and how many cards each step handled; for benchmarks and logs.
struct SearchStepTimes {
    double preselectMs = 0;  // strongest-line scan of top, or the id collection
    double restraintMs = 0;  // statistics and SQL restraints
    double loadMs = 0;       // card statement, rows, decoding and result cards
    double scoreMs = 0;      // the figure of merit of every loaded card (summed over
                             // the scoring threads, divided by their number)
    int scanned = 0;         // rows of top (or of id) looked at
    int candidates = 0;      // ids handed to the card loading
    int loaded = 0;          // card rows read
    int kept = 0;            // cards appended to the results
};

class VelmoDbManager {
public:
    /// The searches score their cards against `observed`, which the owner
    /// keeps and refills between searches (the residual search takes peaks
    /// out of it); it must outlive the manager.
    explicit VelmoDbManager(const ObservedPeakSet& observed);
    ~VelmoDbManager();
    VelmoDbManager(const VelmoDbManager&) = delete;
    VelmoDbManager& operator=(const VelmoDbManager&) = delete;

    bool openDatabases(const QString& basePath);
    void closeDatabases();
    bool isOpen() const;
    void readDatabaseInfo(const QString& connection, int& cardCount, QString& contentType) const;

    QString mainConnection() const { return main_; }
    QString infoConnection() const { return info_; }
    QString statConnection() const { return stat_; }
    QString searchConnection() const { return search_; }

    void requestCancel() { cancel_ = true; }
    bool isCancelRequested() const { return cancel_; }

    /// Set when a statement of the last search, restraint query or card
    /// load failed: the result then is not a true "nothing found".
    bool hasQueryError() const { return !queryError_.isEmpty(); }
    QString queryError() const { return queryError_; }
    /// The steps of the last makeQueryStrongest, makeQueryWithoutStrongest
    /// or makeQueryRestraints.
    const SearchStepTimes& lastStepTimes() const { return times_; }

    /// Threads that score the cards of a search: 0 (the default) one per
    /// core, 1 the caller's thread alone.  The results do not depend on it.
    void setScoringThreads(int n) { scoringThreads_ = n; }
    /// Rows of table top per range of the threaded strongest-line scan; a
    /// table of fewer than two ranges is scanned on the caller's thread.
    void setStrongestRangeRows(int n) { strongestRangeRows_ = std::max(n, 1); }
    /// Makes the card scorer of each scoring thread in place of the
    /// search's own CardScorer (empty, the default: the search's own); a
    /// benchmark compares another scoring through it, which must give the
    /// same results.
    void setCardScorerFactory(CardScorerFactory factory) { scorerFactory_ = std::move(factory); }

    // Search-match.  `cut` says how the caller ranks and cuts the results
    // afterwards: the search then holds only the cards that can survive it
    // and hands back exactly those (a list that was not empty on entry is
    // never cut).
    void makeQueryStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                            const SearchProgress& progress, const ResultCut& cut = {});
    void makeQueryWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                   const SearchProgress& progress, const ResultCut& cut = {});
    void filterIdsWithRestraints(const DbQueryBuilder& builder, CandidateIds& candidates, int& count);
    void makeQueryInfoIdsWithFom(const QString& ids, const DbQueryBuilder& builder, int count,
                                 QList<CardType>& results, const SearchProgress& progress,
                                 bool loadAll, const ResultCut& cut = {});
    int makeQueryCell(const QList<SqlPart>& statements, QString& ids);
    int makeQuerySymmetry(const SqlPart& statement, QString& ids);
    int queryStatIds(const SqlPart& statement, QString& ids);

    // Restraints alone, picker statistics, one card.
    QList<CardType> makeQueryRestraints(const DbQueryBuilder& builder, const SearchProgress& progress);
    QList<CardType> makeQueryInfoIds(const QString& ids, const DbQueryBuilder& builder, int count,
                                     const SearchProgress& progress);
    StatisticsList colorStatistics();
    StatisticsList spaceGroupStatistics();
    CardDetails loadCard(const QString& id);
    /// Gives the card the Miller indices its stored lines carry, when the
    /// database holds the card with the same d-values and indices for
    /// every line; true when the card has indices afterwards.
    bool addMillerIndices(CardType& card);

private:
    void startSearch();
    /// A search whose files changed under it (SearchFiles) hands back none
    /// of the cards it added after the first `kept`, and says why.
    void endSearch(QList<CardType>& results, qsizetype kept);
    void strongestSearch(const DbQueryBuilder& builder, QList<CardType>& results, const SearchProgress& progress,
                         const ResultCut& cut);
    void searchWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                const SearchProgress& progress, const ResultCut& cut);
    QList<CardType> restraintsQuery(const DbQueryBuilder& builder, const SearchProgress& progress);
    void fail(const QString& what, const QString& driverText);
    bool scoreCandidates(const DbQueryBuilder& builder, CandidateIds& candidates, QList<CardType>& results,
                         const SearchProgress& progress, const ResultCut& cut, const char* restrainedLog);
    void loadCards(const QString& ids, const CandidateIds* candidates, const DbQueryBuilder& builder, int count,
                   QList<CardType>& results, const SearchProgress& progress, bool loadAll, const ResultCut& cut);
    bool scoreLongList(const CandidateIds& candidates, const DbQueryBuilder& builder, const fommod::PatternView& pattern,
                       int count, QList<CardType>& results, const SearchProgress& progress, const ResultCut& cut);
    bool scansWholeTable(int candidates, bool checkDeleted);
    bool shortestListSeeksIdIndex(bool checkDeleted);
    bool scansTopInRowOrder(std::vector<RowSpan>& spans);
    bool findTopLayout(std::vector<RowSpan>& spans);
    bool rowNumberBounds(const QString& connection, const QString& table, qint64& first, qint64& last,
                         QString& error);
    QString idIndexLookup();
    bool seeksThroughIdIndex(const QString& sql);
    QStringList idIndexSeek() const;
    bool cardListPlan(int n, bool checkDeleted, QStringList& steps);
    /// The order the card statement gives its rows in: the table's (a scan
    /// of the whole table) or that of the index of table id (the "in" list
    /// sought through it); Either: one of the two, not known which.
    enum class RowOrder { Table, IdIndex, Either };
    /// What the row ranges of one search read and score with.
    struct RangeSearch {
        const DbQueryBuilder& builder;
        const fommod::PatternView& pattern;
        QString path;  // the main file
        int workers;
    };
    bool scoreRowRanges(const CandidateIds& candidates, const DbQueryBuilder& builder,
                        const fommod::PatternView& pattern, int count, QList<CardType>& results,
                        const SearchProgress& progress, const ResultCut& cut, RowOrder order);
    RowOrder statementOrder(const CandidateIds& candidates, bool checkDeleted);
    bool findCardRows(const QString& path, const std::vector<qint64>& ids, RowOrder order, int workers, int count,
                      CardRows& rows);
    void mergeRanges(RangeScoring& scoring, int count, const SearchProgress& progress, BestCards& best,
                     std::vector<qint64>* rowOfPlace);
    bool eachRange(RangeScoring& scoring, const std::function<bool(RangeScoring::Range&)>& use);
    void buildKeptCards(const RangeSearch& search, const std::vector<qint64>& ids, const std::vector<int>& places,
                        const std::vector<qint64>& rowOfPlace, QList<CardType>& results);
    void scoreRows(SqliteRows& rows, const DbQueryBuilder& builder, const fommod::PatternView& pattern,
                   int count, QList<CardType>& results, const SearchProgress& progress, const ResultCut& cut);
    StatisticsList statistics(const QString& statement);
    bool statisticsRestraints(const DbQueryBuilder& builder, bool joinLog, QStringList& set, bool& given);

    QString main_, info_, stat_, search_;
    bool cancel_ = false;
    int scoringThreads_ = 0;
    int strongestRangeRows_ = 4096;
    CardScorerFactory scorerFactory_;
    // The look-up of candidate ids through an index of table id leading
    // with id (empty: none; null: not looked for yet), and the index's name.
    QString idLookup_, idIndexName_;
    // Per "check deleted": the lengths of "id in (...)" lists known to make
    // SQLite scan the whole card table (the shortest found) and not to (the
    // longest found); 0: none known yet.  shortestSeeks: the shortest list
    // planned is sought through the id index (0 not known, 1 yes, -1 no).
    struct WholeScanPlans {
        int scanFrom = 0, seekThrough = 0;
        int shortestSeeks = 0;
    };
    WholeScanPlans wholeScanPlans_[2];
    // How the strongest-line scan reads table top, found at the first
    // search of the open database (rowsPerRange 0: not yet).
    struct TopLayout {
        int rowsPerRange = 0;
        bool threaded = false;
        std::vector<RowSpan> spans;
    };
    TopLayout topLayout_;
    const ObservedPeakSet& observed_;
    QString queryError_;
    SearchStepTimes times_;
    SearchFiles searchFiles_;  // of the search running or last run
};

// Helpers of the queries, public for their own tests.
int intersectIdLists(const QStringList& a, const QStringList& b, QStringList& out);

// The search steps around the manager.
/// Background subtraction and, without peaks, a peak search; the peak count.
int preparePattern();
/// The core's peak list as a set of observed peaks, with the tolerances of
/// the search options: the experimental peaks, whatever a residual search
/// has taken out of AppState::observedPeaks() since.
ObservedPeakSet corePeakSet();
/// Copies the core's peaks into AppState::observedPeaks(); their number.
int passObservedPeaks();
/// A new builder with the observed peaks and the search options.
void fillQueryFromOptions(DbQueryBuilder& builder, const ObservedPeakSet& peaks);

// The search-match of the observed peaks, one sequence for the console and
// the main window: the builder set up here, restraints or a composition
// added by the caller, then buildQueries and runSearchMatch.
/// fillQueryFromOptions, then "check deleted" from the search options.
void fillSearchMatchQuery(DbQueryBuilder& builder, const ObservedPeakSet& peaks);
/// The composition restraint of a search: the formula matched as written,
/// or with exact as the exact element set (mode 1), or with containsAny as
/// any subset of its elements (mode 2).  An empty formula restrains nothing.
void setCompositionRestraint(DbQueryBuilder& builder, const QString& composition, bool exact, bool containsAny);
/// How a search-match pre-selects its candidates.
enum class Preselection {
    FromOptions,  // by their strongest lines when the search options say so, else every card
    Strongest,    // by their strongest lines, whatever the options say
};
/// Runs the built search on the process-wide manager and cuts the kept
/// cards to the search options' maximum number of entries (rankAndCut).
/// A failed or cancelled query leaves its mark in the manager.
QList<CardType> runSearchMatch(const DbQueryBuilder& builder, Preselection preselection,
                               const SearchProgress& progress);
