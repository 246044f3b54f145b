/*
 * Carries a search from the current pattern to a ranked, cut list of cards, sharing one core
 * pointer and the peaks in AppState. preparePattern gives the core its peaks, passObservedPeaks
 * copies them to AppState, and a builder is then filled from a peak set and the options. Without a
 * core, these steps yield zero, an empty set or no pattern.
 */
#include "app/search/searchsteps.hpp"

#include "app/search/appstate.hpp"
#include "app/search/patterncore.hpp"
#include "app/search/searchoptions.hpp"

#include <vector>

namespace {
// Returns a reference to the static pointer, so the getter and the setter below share it. The core
// is not owned here: replacing the pointer deletes nothing.
PatternCore*& corePointer() {
    static PatternCore* core = nullptr;
    return core;
}
}  // namespace

PatternCore* patternCore() { return corePointer(); }
void setPatternCore(PatternCore* core) { corePointer() = core; }

int preparePattern() {
    PatternCore* core = patternCore();
    if (!core) return 0;
    core->subtractBackground();
    const int n = core->peakCount();
    // Peaks already present are kept; the search runs only when the count is zero.
    if (n != 0) return n;
    core->runPeakSearch();
    return core->peakCount();
}

ObservedPeakSet corePeakSet() {
    ObservedPeakSet set;
    PatternCore* core = patternCore();
    const int n = core ? core->peakCount() : 0;
    if (n <= 0) return set;
    // The core fills these through bare pointers, so they must hold as many values as peakCount()
    // has just reported.
    std::vector<float> d(n), dt(n), tth(n), in(n), fw(n);
    const double wave = core->getSearchPeaks(d.data(), dt.data(), tth.data(), in.data(), fw.data(),
                                             SearchOptionSettings::delta2theta());
    for (int i = 0; i < n; ++i) {
        set.dValues.append(d[i]);
        set.dTolerances.append(dt[i]);
        set.twoTheta.append(tth[i]);
        set.workingIntensities.append(in[i]);
        set.intensities.append(in[i]);
        set.fwhm.append(fw[i]);
    }
    set.wavelength = wave;
    set.valid = true;
    return set;
}

int passObservedPeaks() {
    ObservedPeakSet& set = AppState::observedPeaks();
    // Replaces the whole shared set, so earlier changes to it are lost, and without peaks it
    // becomes an empty one.
    set = corePeakSet();
    return set.size();
}

void fillQueryFromOptions(DbQueryBuilder& builder, const ObservedPeakSet& peaks) {
    // Starting from a fresh builder drops restraints left from an earlier search, so a composition
    // must be added after this call.
    builder = DbQueryBuilder();
    builder.setVerbose(true);
    builder.setDValues(peaks.dValues, peaks.dTolerances);
    builder.setWavelength(peaks.wavelength);
    builder.setComputeFom(true);
    builder.setMinFom(SearchOptionSettings::minFom());
    builder.setWeight2thetaD(SearchOptionSettings::weight2thetaD());
    builder.setWeightIntensity(SearchOptionSettings::weightIntensity());
    builder.setWeightPhases(SearchOptionSettings::weightPhases());
    builder.setDelta2theta(SearchOptionSettings::delta2theta());
}

void fillSearchMatchQuery(DbQueryBuilder& builder, const ObservedPeakSet& peaks) {
    fillQueryFromOptions(builder, peaks);
    builder.setCheckDeleted(SearchOptionSettings::checkDeleted());
}

// When both flags are set, exact wins; with neither, the builder keeps the mode it has.
void setCompositionRestraint(DbQueryBuilder& builder, const QString& composition, bool exact, bool containsAny) {
    if (composition.isEmpty()) return;
    builder.setComposition(composition);
    if (exact)
        builder.setCompositionMode(CompositionMode::ExactElements);
    else if (containsAny)
        builder.setCompositionMode(CompositionMode::ContainsAny);
}

QList<CardType> runSearchMatch(CardSearch& search, const DbQueryBuilder& builder, Preselection preselection,
                               const SearchProgress& progress) {
    // Read once: the search holds only the cards this cut can keep.
    const int maxEntries = SearchOptionSettings::maxEntries();
    const ResultCut cut{ResultCut::RankAndCut, maxEntries};
    QList<CardType> cards;
    if (preselection == Preselection::Strongest || SearchOptionSettings::checkStrongest())
        search.makeQueryStrongest(builder, cards, progress, cut);
    else
        search.makeQueryWithoutStrongest(builder, cards, progress, cut);
    rankAndCut(cards, maxEntries);
    return cards;
}

std::optional<fommod::PatternView> corePattern() {
    PatternCore* core = patternCore();
    if (!core) return std::nullopt;
    return core->currentPattern();
}

// Peaks and pattern are read at this call, so preparePattern and passObservedPeaks belong before
// it.
CardSearch workSearch(VelmoDbManager& db) { return CardSearch(db, AppState::observedPeaks(), corePattern()); }
