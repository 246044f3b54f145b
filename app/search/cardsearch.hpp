// One search of a reference database: the search-match of a set of
// observed peaks and a pattern, or a restraint query, run through the
// connections of a VelmoDbManager.  A search reads only what it is built
// from (the manager's connections, plans and settings, the peaks and the
// pattern) and keeps its own cancel flag, error and step times, so two
// searches of two patterns may stand side by side on one database.  The
// members lie in one source per job:
//   cardsearch.cpp    a search's start and end, its failures
//   dbrestraints.cpp  the restraint and id queries, the candidate ids
//   dbscoring.cpp     the search-match runs, the loading and scoring of the cards
// with the helpers they share in dbmanager_detail.hpp.
#pragma once

#include "app/search/bestcards.hpp"
#include "app/search/cardtype.hpp"
#include "app/search/dbmanager.hpp"
#include "app/search/filestamps.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/rowdecoding.hpp"
#include "app/search/searchscan.hpp"
#include "app/search/searchsql.hpp"
#include "core/pattern/figure_of_merit.hpp"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class CardSearch {
public:
    /// A search through `db` that scores the cards against `peaks` (their
    /// 2θ and working intensities; the owner keeps them and they must
    /// outlive the search) and `pattern` (none: no card can be scored).
    CardSearch(VelmoDbManager& db, const ObservedPeakSet& peaks, std::optional<fommod::PatternView> pattern);
    ~CardSearch();
    CardSearch(const CardSearch&) = delete;
    CardSearch& operator=(const CardSearch&) = delete;

    /// Set when a statement of this search failed: the result then is not
    /// a true "nothing found".
    bool hasQueryError() const { return !queryError_.isEmpty(); }
    QString queryError() const { return queryError_; }
    /// Whether the last run of this search was cancelled.
    bool isCancelled() const { return cancel_; }
    /// The steps of the last makeQueryStrongest, makeQueryWithoutStrongest
    /// or makeQueryRestraints.
    const SearchStepTimes& lastStepTimes() const { return times_; }

    // Search-match.  `cut` says how the caller ranks and cuts the results
    // afterwards: the search then holds only the cards that can survive it
    // and hands back exactly those (a list that was not empty on entry is
    // never cut).
    void makeQueryStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                            const SearchProgress& progress, const ResultCut& cut = {});
    void makeQueryWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                   const SearchProgress& progress, const ResultCut& cut = {});
    // Restraints alone.
    QList<CardType> makeQueryRestraints(const DbQueryBuilder& builder, const SearchProgress& progress);

private:
    void startSearch();
    /// A search whose files changed under it (SearchFiles) hands back none
    /// of the cards it added after the first `kept`, and says why.
    void endSearch(QList<CardType>& results, qsizetype kept);
    void checkFiles(QList<CardType>& results, qsizetype kept);
    void fail(const QString& what, const QString& driverText);

    void strongestSearch(const DbQueryBuilder& builder, QList<CardType>& results, const SearchProgress& progress,
                         const ResultCut& cut);
    void searchWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                const SearchProgress& progress, const ResultCut& cut);
    QList<CardType> restraintsQuery(const DbQueryBuilder& builder, const SearchProgress& progress);
    bool scoreCandidates(const DbQueryBuilder& builder, CandidateIds& candidates, QList<CardType>& results,
                         const SearchProgress& progress, const ResultCut& cut, const char* restrainedLog);
    void filterIdsWithRestraints(const DbQueryBuilder& builder, CandidateIds& candidates, int& count);
    void makeQueryInfoIdsWithFom(const QString& ids, const DbQueryBuilder& builder, int count,
                                 QList<CardType>& results, const SearchProgress& progress, bool loadAll,
                                 const ResultCut& cut = {});
    QList<CardType> makeQueryInfoIds(const QString& ids, const DbQueryBuilder& builder, int count,
                                     const SearchProgress& progress);
    int makeQueryCell(const QList<SqlPart>& statements, QString& ids);
    int makeQuerySymmetry(const SqlPart& statement, QString& ids);
    int queryStatIds(const SqlPart& statement, QString& ids);
    bool statisticsRestraints(const DbQueryBuilder& builder, bool joinLog, QStringList& set, bool& given);

    void loadCards(const QString& ids, const CandidateIds* candidates, const DbQueryBuilder& builder, int count,
                   QList<CardType>& results, const SearchProgress& progress, bool loadAll, const ResultCut& cut);
    bool scoreLongList(const CandidateIds& candidates, const DbQueryBuilder& builder, const fommod::PatternView& pattern,
                       int count, QList<CardType>& results, const SearchProgress& progress, const ResultCut& cut);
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
    bool findCardRows(const QString& path, const std::vector<qint64>& ids, RowOrder order, int workers, int count,
                      CardRows& rows);
    void mergeRanges(RangeScoring& scoring, int count, const SearchProgress& progress, BestCards& best,
                     std::vector<qint64>* rowOfPlace);
    bool eachRange(RangeScoring& scoring, const std::function<bool(RangeScoring::Range&)>& use);
    void buildKeptCards(const RangeSearch& search, const std::vector<qint64>& ids, const std::vector<int>& places,
                        const std::vector<qint64>& rowOfPlace, QList<CardType>& results);
    void scoreRows(SqliteRows& rows, const DbQueryBuilder& builder, const fommod::PatternView& pattern,
                   int count, QList<CardType>& results, const SearchProgress& progress, const ResultCut& cut);

    VelmoDbManager& db_;
    const ObservedPeakSet& peaks_;
    std::optional<fommod::PatternView> pattern_;
    bool cancel_ = false;
    QString queryError_;
    SearchStepTimes times_;
    SearchFiles searchFiles_;  // of the search running or last run
};

// Helpers of the queries, public for their own tests.
int intersectIdLists(const QStringList& a, const QStringList& b, QStringList& out);
