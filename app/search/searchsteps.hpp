// The search steps around a search: the current pattern made ready, its
// peaks handed to the search state, a builder filled from the search
// options, and the search-match with its cut.
#pragma once

#include "app/search/cardsearch.hpp"

#include <optional>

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
/// Runs the built search and cuts the kept cards to the search options'
/// maximum number of entries (rankAndCut).  A failed or cancelled query
/// leaves its mark in the search and in its manager.
QList<CardType> runSearchMatch(CardSearch& search, const DbQueryBuilder& builder, Preselection preselection,
                               const SearchProgress& progress);

/// The pattern the core holds now (none without a core); valid until the
/// next call into the core.
std::optional<fommod::PatternView> corePattern();
/// A search through `db` of the work's peaks (AppState::observedPeaks())
/// and the core's pattern (corePattern), as the window and the console
/// search.
CardSearch workSearch(VelmoDbManager& db);
