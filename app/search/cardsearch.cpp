// CardSearch: a search's start and end, and its failures.  The restraint
// queries lie in dbrestraints.cpp, the search-match runs and the scoring in
// dbscoring.cpp.
#include "app/search/cardsearch.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/search/searchlog.hpp"

CardSearch::CardSearch(VelmoDbManager& db, const ObservedPeakSet& peaks, std::optional<fommod::PatternView> pattern)
    : db_(db), peaks_(peaks), pattern_(pattern) {}

// A search left by an exception is cancelled no more.
CardSearch::~CardSearch() { db_.searchGone(cancel_); }

void CardSearch::fail(const QString& what, const QString& driverText) {
    qCCritical(lcSearch).noquote() << what << driverText;
    if (queryError_.isEmpty()) queryError_ = what + " " + driverText;
}

void CardSearch::startSearch() {
    cancel_ = false;
    queryError_.clear();
    times_ = {};
    db_.searchStarted(cancel_);
    QStringList files;
    for (const QString& connection : {db_.main_, db_.info_, db_.stat_, db_.search_})
        if (isSqliteConnectionOpen(connection)) files << connectionDatabase(connection).databaseName();
    searchFiles_.start(files);
}

void CardSearch::endSearch(QList<CardType>& results, qsizetype kept) {
    checkFiles(results, kept);
    db_.searchEnded(cancel_, queryError_, times_);
}

void CardSearch::checkFiles(QList<CardType>& results, qsizetype kept) {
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
