// Searches of the main window and what follows them: search-match, search
// with restraints, cards loaded by restraints or by id, the residual search
// after an accepted phase, and the rescoring of the result list.
#include "app/shell/mainwindow.hpp"

#include "app/dbfiles/recovery.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/widgets/prompts.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/residual.hpp"
#include "app/search/searchlog.hpp"
#include "app/search/searchoptions.hpp"
#include "app/shell/cmdline.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/results/cardcolor.hpp"

#include <QApplication>
#include <QProgressBar>

namespace {

// An absent core pattern becomes an empty view, so the scoring calls below can take the result
// without testing for it.
fommod::PatternView currentPattern() { return corePattern().value_or(fommod::PatternView{}); }

}  // namespace

// While a search runs the event loop turns inside the query, so everything
// that could change the pattern, the peaks, the results or the database, or
// start a second search, is switched off; Cancel Search stays on.
bool MainWindow::beginSearch(const QString& status) {
    // False means nothing was switched off, so the caller must return without calling endSearch().
    // After true, every path has to reach endSearch(), or the window stays locked with the wait
    // cursor on.
    if (searchRunning_) return false;
    // The files of the open database may have changed since it was opened
    // (one copied over another's): a search over files of different builds
    // is refused as the opening refuses them.
    if (const QString base = AppState::currentDatabasePath(); !base.isEmpty()) {
        // This check comes before searchRunning_ is set and before any widget is touched, so a
        // refusal has nothing to undo. With no current database path it is skipped.
        if (const QString why = databaseReadRefusal(base, databaseFilesToRead(base)); !why.isEmpty()) {
            prompts::critical(this, tr("Database Error"), why);
            return false;
        }
    }
    searchRunning_ = true;
    // The enabled state of each action is stored first, and only then are the actions switched off
    // in one loop. Recording and disabling menu by menu would store false for an action that
    // appears in two places, and endSearch() would then leave it off for good.
    searchActionStates_.clear();
    auto record = [this](QWidget* w) {
        for (QAction* a : w->actions()) searchActionStates_.insert(a, a->isEnabled());
        // findChildren() descends through nested menus, so actions in submenus at any depth are
        // recorded as well.
        for (QMenu* m : w->findChildren<QMenu*>())
            for (QAction* a : m->actions()) searchActionStates_.insert(a, a->isEnabled());
    };
    for (QWidget* w : {static_cast<QWidget*>(ui->menuFile), static_cast<QWidget*>(ui->menuPattern),
                       static_cast<QWidget*>(ui->menuDatabase), static_cast<QWidget*>(ui->menuEntry)})
        record(w);
    for (QAction* a : recentFileActions) searchActionStates_.insert(a, a->isEnabled());
    // Cancel Search is recorded with the others so that endSearch() returns it to its state before
    // the search. The loop below therefore switches it off too, and it has to be enabled again
    // after that loop.
    searchActionStates_.insert(ui->actionCancel_Search, ui->actionCancel_Search->isEnabled());
    for (auto it = searchActionStates_.cbegin(); it != searchActionStates_.cend(); ++it) it.key()->setEnabled(false);
    ui->actionCancel_Search->setEnabled(true);
    ui->peakListWidget->setEnabled(false);
    ui->resultsWidget->setEnabled(false);
    ui->quantWidget->setEnabled(false);
    if (restraintsDialog) restraintsDialog->setEnabled(false);

    setStatusText(status);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the status text, the progress bar and the disabled widgets be painted before the query
    // starts. Handlers may already run here, which is why searchRunning_ and the disabling come
    // first.
    QCoreApplication::processEvents();
    return true;
}

// Counterpart of a beginSearch() that returned true, to be called once for each. Override cursors
// form a stack, so a missing call leaves the wait cursor in place. It also clears the status text,
// so callers set their outcome message afterwards.
void MainWindow::endSearch() {
    QApplication::restoreOverrideCursor();
    progressBar->hide();
    setStatusText(QString());
    // Puts back the recorded states instead of enabling everything, so an action that was off
    // before the search is off again.
    for (auto it = searchActionStates_.cbegin(); it != searchActionStates_.cend(); ++it)
        it.key()->setEnabled(it.value());
    searchActionStates_.clear();
    ui->peakListWidget->setEnabled(true);
    ui->resultsWidget->setEnabled(true);
    ui->quantWidget->setEnabled(true);
    if (restraintsDialog) restraintsDialog->setEnabled(true);
    searchRunning_ = false;
    // Comes after the recorded states are restored; run earlier, whatever it sets on those actions
    // would be overwritten by them.
    updateResultActions();
}

// A cancelled or failed query leaves the earlier results as they were.
bool MainWindow::searchFailed(const QString& title) {
    VelmoDbManager& db = AppState::dbManager();
    // Cancellation is tested before the error, so a cancelled query that also reports an error
    // brings up no warning box. True tells the caller to stop before handing off any cards.
    if (db.isCancelRequested()) {
        setStatusText(tr("Search canceled"));
        return true;
    }
    if (db.hasQueryError()) {
        setStatusText(tr("Search failed"));
        prompts::warning(this, title, tr("The database query failed; the results were left as they were.\n%1")
                                          .arg(db.queryError()));
        return true;
    }
    return false;
}

// Common end of the searches that succeeded: the cards go into the table first, then the
// comparison and the report are brought in line with it. With merge the cards are added to the
// list, otherwise they replace it.
void MainWindow::handOffResults(const QList<CardType>& found, bool merge) {
    markWorkChanged();  // a new result list is new work
    if (merge)
        ui->resultsWidget->addResults(found);
    else
        ui->resultsWidget->setResults(found);
    ui->peakCompareWidget->clearPhases();
    // A merge keeps the selected row, and the comparison its card.
    if (!ui->resultsWidget->hasSelection()) ui->peakCompareWidget->clearCurrentCard();
    ui->peakCompareWidget->setObservedPeaks(AppState::observedPeaks());
    // Quantitative results belong to the previous list, so they are dropped before the report is
    // rebuilt.
    ui->reportWidget->clearQuantitativeResults();
    updateReport();
    if (ui->resultsWidget->hasResults()) {
        ui->resultsWidget->selectFirstRow();
        ui->dockWidgetCompare->show();
        ui->dockWidgetCompare->raise();
    }
    keepCardPageInTheWork();
}

namespace {

// True means the search must not go on. Callers ask after buildQueries() and before beginSearch(),
// so a refused composition leaves the window unlocked and the old results in place.
bool refuseComposition(QWidget* parent, const DbQueryBuilder& builder) {
    if (builder.compositionError().isEmpty()) return false;
    prompts::warning(parent, QObject::tr("Composition"),
                     QObject::tr("The composition cannot be searched:\n%1").arg(builder.compositionError()));
    return true;
}

}  // namespace

void MainWindow::startSearchMatch() { onActionSearchMatchTriggered(); }

void MainWindow::onActionSearchMatchTriggered() {
    if (searchRunning_) return;
    if (!AppState::dbManager().isOpen()) {
        prompts::warning(this, tr("Search-Match"), tr("No reference database is open.\n"
                                                      "Choose one under Search > Manage Databases."));
        return;
    }
    // Zero peaks ends the search here, before the observed set is passed on and a query is built
    // from it.
    if (preparePattern() == 0) {
        prompts::warning(this, tr("No Peaks Found"), tr("Please run Peak Search first."));
        return;
    }
    // Has to precede the reading of AppState::observedPeaks() below, since the query is filled
    // from that shared set.
    passObservedPeaks();
    DbQueryBuilder builder;
    fillSearchMatchQuery(builder, AppState::observedPeaks());
    // Set after fillSearchMatchQuery(), so this wavelength holds over one the fill may have set.
    builder.setWavelength(currentWavelength());  // the work's, as everywhere in the window
    ::applyRestraintsToQuery(builder, *restraintsDialog);
    builder.buildQueries();
    if (refuseComposition(this, builder)) return;

    const bool restrained = restraintsDialog && restraintsDialog->hasRestraints();
    if (!beginSearch(restrained ? tr("Searching database with restraints...") : tr("Searching database...")))
        return;
    CardSearch search = workSearch(AppState::dbManager());
    const QList<CardType> cards = runSearchMatch(search, builder, Preselection::FromOptions,
                                                 [this](int done, int total) { showSearchProgress(done, total); });
    // The window is unlocked before the outcome is looked at, because endSearch() blanks the
    // status text and searchFailed() writes its message there.
    endSearch();
    if (searchFailed(tr("Search-Match"))) return;
    setStatusText(tr("Found %1 card(s)").arg(cards.size()));
    handOffResults(cards, false);
}

void MainWindow::onRestraintsSearchMatch() {
    // Each unmet condition ends the call silently, without a message box. The dialog pointer is
    // tested before hasRestraints() is called on it.
    if (searchRunning_ || !restraintsDialog || !restraintsDialog->hasRestraints() || peak_count() <= 0) return;
    passObservedPeaks();
    // The minimum figure of merit comes from the search options; the three
    // weights and the 2θ tolerance stay the builder's own (0.5, 0.5, 0.5 and
    // 0.08°), whatever the options say.
    const ObservedPeakSet& peaks = AppState::observedPeaks();
    DbQueryBuilder builder;
    builder.setVerbose(true);
    builder.setDValues(peaks.dValues, peaks.dTolerances);
    builder.setWavelength(currentWavelength());
    builder.setComputeFom(true);
    builder.setMinFom(SearchOptionSettings::minFom());
    ::applyRestraintsToQuery(builder, *restraintsDialog);
    builder.buildQueries();
    if (refuseComposition(this, builder)) return;
    if (!beginSearch(tr("Searching database with restraints..."))) return;
    CardSearch search = workSearch(AppState::dbManager());
    // The preselection is fixed to Strongest here, whereas the plain search-match takes it from
    // the options.
    const QList<CardType> cards = runSearchMatch(search, builder, Preselection::Strongest,
                                                 [this](int done, int total) { showSearchProgress(done, total); });
    endSearch();
    if (searchFailed(tr("Search with Restraints"))) return;
    handOffResults(cards, false);
}

// Loads cards by the restraints alone; observed peaks are not required, they only decide whether
// figures of merit are computed.
void MainWindow::loadCardsWithRestraints(bool merge) {
    if (searchRunning_ || !restraintsDialog || !restraintsDialog->hasRestraints()) return;
    DbQueryBuilder builder;
    builder.setVerbose(true);
    ::applyRestraintsToQuery(builder, *restraintsDialog);
    if (passObservedPeaks() <= 0) {
        builder.setComputeFom(false);
    } else {
        const ObservedPeakSet& peaks = AppState::observedPeaks();
        builder.setDValues(peaks.dValues, peaks.dTolerances);
        builder.setWavelength(currentWavelength());
        builder.setComputeFom(true);
        // The minimum from the search options is not used on this path; -1 is passed in its place.
        builder.setMinFom(-1);
    }
    executeSearch(builder, merge);
}

// Shared by the restraint and composition loads. The builder must be completely configured on
// entry, because its queries are built here and later settings would come too late for them.
void MainWindow::executeSearch(DbQueryBuilder& builder, bool merge) {
    builder.buildQueries();
    if (refuseComposition(this, builder)) return;
    if (!beginSearch(tr("Querying database..."))) return;
    const QList<CardType> cards = workSearch(AppState::dbManager())
                                      .makeQueryRestraints(builder, [this](int done, int total) {
                                          showSearchProgress(done, total);
                                      });
    endSearch();
    if (searchFailed(tr("Load Cards"))) return;
    setStatusText(tr("Found %1 card(s)").arg(cards.size()));
    markWorkChanged();
    handOffResults(cards, merge);
}

void MainWindow::searchByComposition(const SearchOptions& options) {
    DbQueryBuilder builder;
    builder.setVerbose(true);
    // The cards are picked by composition only, so neither peaks nor a wavelength are handed to
    // the builder.
    builder.setComputeFom(false);
    setCompositionRestraint(builder, options.composition, options.exact, options.containsAny);
    executeSearch(builder, false);
}

void MainWindow::onActionTestDatabaseTriggered() {
    if (searchRunning_) return;
    DbQueryBuilder builder;
    builder.setVerbose(true);
    // A fixed query on one space group, independent of the restraints dialog and the observed
    // peaks.
    builder.setSpaceGroups({"P 1 2 1"});
    builder.buildQueries();
    const QList<CardType> cards = workSearch(AppState::dbManager()).makeQueryRestraints(builder, {});
    qCInfo(lcSearch) << "Number of cards found: " << cards.size();
    ui->resultsWidget->setResults(cards);
}

void MainWindow::plotSelectedCards(const QList<CardType>& cards) {
    QList<QColor> colors;
    // Colours run parallel to the cards, entry i belonging to card i, and are derived from the
    // card id, not from the position in the list.
    for (const CardType& card : cards) colors.append(cardColor(card.id()));
    ui->xpdWidget->setCardPatterns(cards, colors);
}

// ----------------------------------------------------- residual search

void MainWindow::residualSearch(const CardType& card) {
    // A non-const reference to the shared set: the subtraction works on it in place, and
    // recalculateFoms() then reads the same set. Accepting several phases in turn therefore
    // subtracts each from what the previous one left.
    ObservedPeakSet& observed = AppState::observedPeaks();
    if (!observed.valid || observed.twoTheta.isEmpty()) return;
    subtractAcceptedCard(observed, card, SearchOptionSettings::delta2theta(), SearchOptionSettings::weightIntensity());
    // The text follows the count directly, hence its leading space: 12 cards give "12 card(s)
    // after residual search".
    recalculateFoms(tr(" after residual search"));
}

void MainWindow::recalculateFoms(const QString& extraText) {
    const QList<CardType> cards = ui->resultsWidget->allCards();
    const ObservedPeakSet& observed = AppState::observedPeaks();
    if (observed.twoTheta.isEmpty()) {
        // Nothing to score against: the cards stay, without figures of merit.
        QList<CardType> unscored;
        for (const CardType& c : cards) {
            // Built field by field instead of copied, so that the old figure of merit is not
            // carried along. A field added to CardType that should survive this step must be
            // copied here too.
            CardType u;
            u.setId(c.id());
            u.setName(c.name());
            u.setFormula(c.formula());
            u.setMineral(c.mineral());
            u.setQuality(c.quality());
            u.setRir(c.rir());
            u.setSpaceGroup(c.spaceGroup());
            // The stored positions are passed together with their wavelength, so the card keeps
            // the 2θ values it had.
            u.setDValuesAndTwoTheta(c.dValues(), c.twoThetaValues(), c.wavelength());
            u.setIntensities(c.intensities());
            unscored.append(u);
        }
        ui->resultsWidget->setResults(unscored);
        keepCardPageInTheWork();
        markWorkChanged();
        setStatusText(tr("No observed peaks left: %1 card(s) kept without figures of merit%2")
                          .arg(unscored.size())
                          .arg(extraText));
        return;
    }
    // The returned list replaces the table. A card left out of it is also missing from the next
    // recalculation, which starts from allCards() again.
    const QList<CardType> scored = recalculatedFoms(cards, observed, currentPattern(), SearchOptionSettings::minFom(),
                                                    SearchOptionSettings::maxEntries());
    ui->resultsWidget->setResults(scored);
    keepCardPageInTheWork();
    markWorkChanged();
    setStatusText(tr("%1 card(s)%2").arg(scored.size()).arg(extraText));
}

void MainWindow::onActionRecalculateFomTriggered() { recalculateFoms(QString()); }

void MainWindow::onActionLoadAddTriggered() {
    if (searchRunning_) return;
    QString id;
    if (!prompts::text(this, tr("Load/Add Card by ID"), tr("Card ID:"), &id)) return;
    // Surrounding blanks are removed before the lookup, and an entry of blanks alone ends like an
    // empty one, without a message.
    id = id.trimmed();
    if (id.isEmpty()) return;
    const CardDetails details = AppState::dbManager().loadCard(id);
    if (!details.found) {
        prompts::warning(this, tr("Card Not Found"), tr("No card with ID \"%1\" found in the database.").arg(id));
        return;
    }
    CardType card;
    card.setId(details.id);
    card.setName(details.name);
    card.setMineral(details.mineralName);
    card.setFormula(details.formula);
    card.setQuality(details.quality);
    card.setRir(details.rir);
    card.setSpaceGroup(details.spaceGroup);
    // The d values are set with the current wavelength before scoring, since the test below needs
    // the card's 2θ values. Without those, or without valid observed peaks, the card is still
    // added, only unscored.
    card.setDValues(details.dValues, currentWavelength());
    card.setIntensities(details.intensities);
    const ObservedPeakSet& observed = AppState::observedPeaks();
    if (observed.valid && !observed.twoTheta.isEmpty() && !card.twoThetaValues().isEmpty())
        scoreCard(card, observed, currentPattern());
    // The card may already be listed, in which case it is only selected. The counts tell the cases
    // apart: 5 before and 5 after leaves the work unchanged, 5 and then 6 marks it as changed.
    const qsizetype before = ui->resultsWidget->allCards().size();
    ui->resultsWidget->addOrSelectCard(card);
    const qsizetype after = ui->resultsWidget->allCards().size();
    if (after != before) markWorkChanged();
    setStatusText(tr("%1 card(s)").arg(after));
    ui->dockWidgetCard->show();
    ui->dockWidgetCard->raise();
}

void MainWindow::onActionCancelSearchTriggered() {
    // Only asks the query to stop. The search function that started it still runs on through
    // endSearch() and searchFailed(), which unlock the window and keep the earlier results.
    AppState::dbManager().requestCancel();
    setStatusText(tr("Search canceled"));
}
