// An open reference database: its four connections, what SQLite's plans
// showed of it, the settings every search through it takes, the cancel
// request of the searches running through it and the outcome of the last
// one.  The searches themselves are CardSearch values built on it
// (cardsearch.hpp).  The members lie in one source per job:
//   dbmanager.cpp  opening and closing the four files, the searches running
//   dbcards.cpp    the database's own record, the picker statistics, one card
#pragma once

#include "app/search/cardtype.hpp"
#include "app/search/searchplans.hpp"
#include "app/search/searchscan.hpp"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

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

class CardSearch;

class VelmoDbManager {
public:
    VelmoDbManager() = default;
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

    /// Stops every search running through the manager at its next row.
    void requestCancel();
    /// Whether the last search started through the manager was cancelled
    /// (or a cancel was asked for since).
    bool isCancelRequested() const { return cancelled_; }

    /// Set when a statement of the last search, restraint query or card
    /// load run through the manager failed: the result then is not a true
    /// "nothing found".
    bool hasQueryError() const { return !queryError_.isEmpty(); }
    QString queryError() const { return queryError_; }
    /// The steps of the last search-match or restraint query.
    const SearchStepTimes& lastStepTimes() const { return times_; }

    /// Threads that score the cards of a search: 0 (the default) one per
    /// core, 1 the caller's thread alone.  The results do not depend on it.
    void setScoringThreads(int n) { scoringThreads_ = n; }
    int scoringThreads() const { return scoringThreads_; }
    /// Rows of table top per range of the threaded strongest-line scan; a
    /// table of fewer than two ranges is scanned on the caller's thread.
    void setStrongestRangeRows(int n) { strongestRangeRows_ = std::max(n, 1); }
    int strongestRangeRows() const { return strongestRangeRows_; }
    /// Makes the card scorer of each scoring thread in place of the
    /// search's own CardScorer (empty, the default: the search's own); a
    /// benchmark compares another scoring through it, which must give the
    /// same results.
    void setCardScorerFactory(CardScorerFactory factory) { scorerFactory_ = std::move(factory); }
    const CardScorerFactory& cardScorerFactory() const { return scorerFactory_; }

    /// What the plans of the search statements showed of the open database.
    SearchPlans& plans() { return plans_; }

    // The picker statistics, one card.
    StatisticsList colorStatistics();
    StatisticsList spaceGroupStatistics();
    CardDetails loadCard(const QString& id);
    /// Gives the card the Miller indices its stored lines carry, when the
    /// database holds the card with the same d-values and indices for
    /// every line; true when the card has indices afterwards.
    bool addMillerIndices(CardType& card);

private:
    friend class CardSearch;
    /// A search starts or ends: its flag `cancel` is set with the others'
    /// at requestCancel while it runs, and its outcome is the manager's last.
    void searchStarted(bool& cancel);
    void searchEnded(const bool& cancel, const QString& error, const SearchStepTimes& times);
    /// A search is gone, whether it ended or was left by an exception.
    void searchGone(const bool& cancel) { std::erase(running_, &cancel); }
    StatisticsList statistics(const QString& statement);

    QString main_, info_, stat_, search_;
    int scoringThreads_ = 0;
    int strongestRangeRows_ = 4096;
    CardScorerFactory scorerFactory_;
    SearchPlans plans_;
    std::vector<bool*> running_;  // the cancel flags of the searches running
    // The outcome of the last search.
    bool cancelled_ = false;
    QString queryError_;
    SearchStepTimes times_;
};
