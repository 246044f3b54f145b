// What SQLite's plans of the search statements show about an open
// database: how the strongest-line scan reads table top, which lengths of
// "id in (...)" lists the card statement reads by a scan of the whole
// table, and the look-up of candidate ids through the index of table id.
// Found at the searches that need them and kept while the database stays
// open (its files are only read meanwhile).
#pragma once

#include "app/search/searchscan.hpp"

#include <QString>
#include <QStringList>

#include <vector>

/// The order the card statement gives its rows in: the table's (a scan of
/// the whole table) or that of the index of table id (the "in" list sought
/// through it); Either: one of the two, not known which.
enum class RowOrder { Table, IdIndex, Either };

class SearchPlans {
public:
    /// Forgets everything found: the database of the two connections (its
    /// main file and its search file) was opened or closed.
    void reset(const QString& mainConnection, const QString& searchConnection);

    /// Whether the strongest-line statement reads table top as a whole in
    /// row order, with enough rows for worker threads: then row-number
    /// ranges of rowsPerRange rows (`spans`) read side by side give the same
    /// rows in the same order.
    bool scansTopInRowOrder(int rowsPerRange, std::vector<RowSpan>& spans);
    /// The statement that finds the row numbers of candidate ids through an
    /// index of table id whose first column is id; empty when there is none.
    QString idIndexLookup();
    /// Whether SQLite runs the card statement `sql` as one look-up of each
    /// id of its list, in ascending order, through that index.
    bool seeksThroughIdIndex(const QString& sql);
    /// Whether SQLite seeks the shortest planned list through the index.
    bool shortestListSeeksIdIndex(bool checkDeleted);
    /// Whether SQLite reads the card statement of this many candidates by a
    /// scan of the whole table in row order.
    bool scansWholeTable(int candidates, bool checkDeleted);
    /// The order the card statement of these candidates gives its rows in.
    RowOrder statementOrder(const CandidateIds& candidates, bool checkDeleted);

private:
    bool findTopLayout(int rowsPerRange, std::vector<RowSpan>& spans);
    QStringList idIndexSeek() const;
    bool cardListPlan(int n, bool checkDeleted, QStringList& steps);

    QString main_, search_;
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
    // How the strongest-line scan reads table top (rowsPerRange 0: not
    // found yet).
    struct TopLayout {
        int rowsPerRange = 0;
        bool threaded = false;
        std::vector<RowSpan> spans;
    };
    TopLayout topLayout_;
};

/// The lowest and highest row number of a table (last < first when it is
/// empty); false, with the driver's text in `error`, when it cannot be read.
bool rowNumberBounds(const QString& connection, const QString& table, qint64& first, qint64& last,
                     QString& error);
