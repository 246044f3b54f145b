// The window's searches against a reference database of the bundled CIF
// files, driven through its own actions: the main road from a measured
// pattern to a reopened project, Cancel Search, loads by restraints, the
// residual search after an accepted phase.
#include "tests/app/shell/gui/window_fixture.hpp"

#include "app/search/querybuilder.hpp"
#include "app/search/residual.hpp"
#include "app/search_dialogs/restraintsdialog.hpp"
#include "app/search/searchoptions.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

namespace testwindow {
namespace {

// The ids come out in list order, so comparing two of these lists checks the order of the cards as
// well as which cards are there.
QStringList ids(const QList<CardType>& cards) {
    QStringList out;
    for (const CardType& c : cards) out << c.id();
    return out;
}

// The best-scored card of the table, as a user picks it.
CardType best(const QList<CardType>& cards) {
    // Needs a non-empty list, since front() has nothing to return otherwise. The comparison is
    // strict, so of cards with equal scores the earliest wins: scores 5, 9, 9 give the second
    // card.
    CardType top = cards.front();
    for (const CardType& c : cards)
        if (c.fom() > top.fom()) top = c;
    return top;
}

// Runs the whole chain in one window, each stage working on what the one before left behind:
// import, background, peaks, search, accept, save, New, reopen. Values read along the way are kept
// in locals and compared with what the reopened project shows.
TEST_F(WindowTest, MainRoadFromMeasuredPatternToReopenedProject) {
    useSampleDatabase();
    importThroughAction(kTiO2ZnO);
    ASSERT_EQ(window->windowTitle(), QDir::toNativeSeparators(kTiO2ZnO) + "[*]");
    ASSERT_GT(corePoints(), 1000);

    ui->actionSubtract_Background->trigger();
    ui->actionPeak_Search->trigger();
    // The count before any card is accepted. The accept step below is measured against it.
    const int peaks = peak_count();
    ASSERT_GT(peaks, 10);
    EXPECT_EQ(ui->peakListWidget->tableModel()->rowCount(), peaks);

    ui->actionSearch_Match->trigger();
    const QList<CardType> found = ui->resultsWidget->allCards();
    ASSERT_GE(found.size(), 2);
    EXPECT_EQ(window->statusText(), QStringLiteral("Found %1 card(s)").arg(found.size()));
    // anatase and zincite lead the list
    QList<CardType> ranked = found;
    // Sorts a copy by score, so the check on the two leading cards doesn't depend on the order the
    // table holds them in. Either of the two may come first.
    std::sort(ranked.begin(), ranked.end(), [](const CardType& a, const CardType& b) { return a.fom() > b.fom(); });
    EXPECT_TRUE((QStringList{ranked[0].id(), ranked[1].id()}.contains("9009086")));
    EXPECT_TRUE((QStringList{ranked[0].id(), ranked[1].id()}.contains("9008877")));

    // the card page and the stick pattern of the selected card
    ui->resultsWidget->selectCardById("9009086");
    const QString page = ui->cardBrowser->toPlainText();
    EXPECT_TRUE(page.contains("9009086"));
    EXPECT_TRUE(page.contains("Anatase", Qt::CaseInsensitive));
    EXPECT_TRUE(page.contains("Cell"));
    EXPECT_TRUE(page.contains("Reflections"));
    // Looked up in the HTML because a bare "h" would turn up in almost any text. With the
    // brackets, an element must hold exactly that one letter, as a column heading of the
    // reflection table does.
    EXPECT_TRUE(ui->cardBrowser->toHtml().contains(">h<"));
    ASSERT_EQ(ui->xpdWidget->cardPatterns().size(), 1);
    EXPECT_EQ(ui->xpdWidget->cardPatterns()[0].label, "9009086");
    EXPECT_FALSE(ui->xpdWidget->cardPatterns()[0].twoTheta.isEmpty());

    // accept zincite: it joins the quantitative analysis, the peaks it explains go
    ui->resultsWidget->selectCardById("9008877");
    ASSERT_TRUE(ui->actionAccept_Selected_Entries->isEnabled());
    ui->actionAccept_Selected_Entries->trigger();
    ASSERT_EQ(ui->quantWidget->phases().size(), 1);
    EXPECT_LT(AppState::observedPeaks().size(), peaks);

    const QString path = tmp.filePath("mixture.vlp");
    // The file answer is queued before the action is triggered, because the save asks for its path
    // while trigger() is still running.
    prompts.files.push_back({{path}, {}});
    ui->actionSave_Project->trigger();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(window->isProjectSaved());

    // the file is plain JSON with the keys of the format
    const QString python = QStandardPaths::findExecutable("python3");
    // Where python3 is not installed this block is skipped and the rest of the test still runs.
    if (!python.isEmpty()) {
        QProcess p;
        // Prints four sorted key lists on one line. The script reads the first saved result, so a
        // file without results would end it with an error and leave the output without the
        // expected start.
        p.start(python, {"-c",
                         "import json,sys; d=json.load(open(sys.argv[1]));"
                         "print(sorted(d), sorted(d['diffraction_data']), sorted(d['peaks']), sorted(d['results'][0]))",
                         path});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Sorting makes the order predictable, so the top-level keys can be compared as one exact
        // prefix: an extra or a missing key fails here. The nested keys below are only looked for
        // by name, and further ones may exist.
        EXPECT_TRUE(out.startsWith("['created', 'diffraction_data', 'peak_list', 'peak_search', 'peaks', 'phases', "
                                   "'results', 'version']"))
            << out.toStdString();
        for (const char* key : {"'back_subtracted'", "'filename'", "'has_back'", "'radtype'", "'x'", "'y'", "'delta_d'",
                                "'background_settings'", "'background_points'",
                                "'fwhm'", "'tth'", "'wave'", "'fom_calculated'", "'fom_peakpos'", "'spg'"})
            EXPECT_TRUE(out.contains(key)) << key;
    }

    // Copies, not references: New empties the window's state next, and these have to outlive it
    // for the comparison after reopening.
    const ObservedPeakSet savedPeaks = AppState::observedPeaks();
    const QList<CardType> savedResults = ui->resultsWidget->allCards(), savedPhases = ui->quantWidget->phases();
    const int savedPoints = corePoints();
    const int savedTable = peak_count();  // the peak table keeps what the residual search took out
    // The two counts must differ here. If they were equal, the check after reopening could not
    // tell a restored peak table from one refilled with the observed peaks.
    ASSERT_GT(savedTable, savedPeaks.size());
    // Emptying the window first makes sure that whatever is found after the open came from the
    // file.
    ui->actionNew->trigger();
    ASSERT_FALSE(ui->resultsWidget->hasResults());
    ASSERT_EQ(peak_count(), 0);

    prompts.chooseFiles({path});
    ui->actionOpen_Project->trigger();
    EXPECT_EQ(window->windowTitle(), QDir::toNativeSeparators(path) + "[*]");
    EXPECT_EQ(corePoints(), savedPoints);
    const ObservedPeakSet& peaksBack = AppState::observedPeaks();
    // Compared without a tolerance: the numbers have to survive the trip through the JSON text
    // unchanged, along with their order.
    EXPECT_EQ(peaksBack.twoTheta, savedPeaks.twoTheta);
    EXPECT_EQ(peaksBack.dValues, savedPeaks.dValues);
    EXPECT_EQ(peaksBack.intensities, savedPeaks.intensities);
    EXPECT_EQ(peaksBack.fwhm, savedPeaks.fwhm);
    EXPECT_EQ(peak_count(), savedTable);
    const QList<CardType> resultsBack = ui->resultsWidget->allCards();
    // An assertion rather than an expectation, because the loop below indexes both lists with the
    // same i and needs them to be equally long.
    ASSERT_EQ(ids(resultsBack), ids(savedResults));
    for (int i = 0; i < resultsBack.size(); ++i) {
        EXPECT_EQ(resultsBack[i].name(), savedResults[i].name());
        EXPECT_EQ(resultsBack[i].formula(), savedResults[i].formula());
        EXPECT_DOUBLE_EQ(resultsBack[i].fom(), savedResults[i].fom());
        EXPECT_DOUBLE_EQ(resultsBack[i].scale(), savedResults[i].scale());
        EXPECT_EQ(resultsBack[i].dValues(), savedResults[i].dValues());
        EXPECT_EQ(resultsBack[i].intensities(), savedResults[i].intensities());
    }
    ASSERT_EQ(ids(ui->quantWidget->phases()), ids(savedPhases));
    EXPECT_EQ(ui->quantWidget->phases()[0].dValues(), savedPhases[0].dValues());
}

// Cancels a search from inside its own event processing, then checks that the result list, the
// title and the enabled actions are as they were before, and that a second search runs to its end.
TEST_F(WindowTest, SearchShowsProgressLocksTheWindowAndCancelKeepsEarlierResults) {
    useSampleDatabase();
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    // A made-up card serves as the marker: if the list holds exactly id "1" after the cancel, the
    // canceled search has replaced nothing and added nothing.
    CardType earlier;
    earlier.setId("1");
    earlier.setDValues({3.0}, 1.54056);
    earlier.setIntensities({100});
    ui->resultsWidget->setResults({earlier});

    auto* bar = window->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // Both start as false, so the test also fails if the inner timer never fires during the
    // search.
    bool sawProgress = false, locked = false;
    // The first turn of the event loop comes before the query; the second
    // one inside it, from the progress callback.
    QTimer::singleShot(0, window.get(), [&] {
        // trigger() below returns only when the search is over, so these checks can run only from
        // an event handled during it. The timers are therefore set up before the action is
        // triggered.
        QTimer::singleShot(0, window.get(), [&] {
            sawProgress = bar->isVisible();
            locked = !ui->actionNew->isEnabled() && !ui->actionSearch_Match->isEnabled() &&
                     !ui->actionPeak_Search->isEnabled() && !ui->actionOpen_Project->isEnabled() &&
                     ui->actionCancel_Search->isEnabled() && window->isSearchRunning();
            // a second search and a drop are refused while this one runs
            window->onActionSearchMatchTriggered();
            // A different pattern from the loaded one, so the window title checked after the
            // search would reveal a drop that got through.
            window->onActionFileDropped({kNiOBi2O3Li2CO3});
            ui->actionCancel_Search->trigger();
        });
    });
    ui->actionSearch_Match->trigger();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(locked);
    EXPECT_EQ(ids(ui->resultsWidget->allCards()), QStringList{"1"});
    EXPECT_EQ(window->statusText(), "Search canceled");
    EXPECT_EQ(window->windowTitle(), QDir::toNativeSeparators(kTiO2ZnO) + "[*]");
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(ui->actionNew->isEnabled());
    EXPECT_TRUE(ui->actionSearch_Match->isEnabled());
    EXPECT_FALSE(window->isSearchRunning());

    // without a cancel the search delivers
    ui->actionSearch_Match->trigger();
    // Also shows that the earlier cancel request doesn't carry over into the next search.
    EXPECT_TRUE(ids(ui->resultsWidget->allCards()).contains("9008877"));
}

TEST_F(WindowTest, LoadCardsReplacesAndLoadAndMergeAdds) {
    useSampleDatabase();
    RestraintsDialog* r = window->restraints();
    r->compositionEdit->setText("Ti");
    // The dialog's signals are emitted directly, so the loads run with the text set in its field
    // and without the dialog being operated.
    emit r->loadCardsRequested();
    const QList<CardType> titanium = ui->resultsWidget->allCards();
    ASSERT_FALSE(titanium.isEmpty());
    for (const CardType& c : titanium) EXPECT_TRUE(c.formula().contains("Ti")) << c.formula().toStdString();
    EXPECT_EQ(window->statusText(), QStringLiteral("Found %1 card(s)").arg(titanium.size()));
    EXPECT_FALSE(window->isProjectSaved());

    r->compositionEdit->setText("Zn");
    emit r->loadAndMergeCardsRequested();
    const QStringList merged = ids(ui->resultsWidget->allCards());
    for (const QString& id : ids(titanium)) EXPECT_TRUE(merged.contains(id));
    EXPECT_TRUE(merged.contains("9008877"));
    // A set drops repeated ids, so equal sizes mean no card is listed twice. A card with both Ti
    // and Zn matches both loads and would otherwise appear twice: ids a, b, b have size 3, their
    // set 2.
    EXPECT_EQ(merged.size(), QSet<QString>(merged.begin(), merged.end()).size());

    // The field still says "Zn". A plain load must therefore drop the titanium cards without zinc
    // that the merge had kept.
    emit r->loadCardsRequested();
    const QList<CardType> zinc = ui->resultsWidget->allCards();
    ASSERT_FALSE(zinc.isEmpty());
    for (const CardType& c : zinc) EXPECT_TRUE(c.formula().contains("Zn"));
}

// No measured silicon + quartz pattern is at hand: one is made from the
// two cards' own lines (Gaussians of 0.12° FWHM on a flat background).
QString writeSiliconQuartzPattern(const QString& path) {
    // Returns an empty string on success and the reason otherwise, so the caller's comparison with
    // QString() prints what went wrong. The cards come from the database in use, which has to be
    // set up before the call.
    const CardDetails si = AppState::dbManager().loadCard("9008566");
    const CardDetails qz = AppState::dbManager().loadCard("5000035");
    if (!si.found || !qz.found) return "cards missing";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return "cannot write";
    // A Gaussian's full width at half maximum is 2.3548 times its sigma, so 0.12° gives a sigma of
    // about 0.051°.
    const double lambda = 1.5405929, sigma = 0.12 / 2.3548;
    auto lines = [&](const CardDetails& c, double weight, QList<QPair<double, double>>& out) {
        for (int i = 0; i < c.dValues.size() && i < c.intensities.size(); ++i) {
            double tth = 0;
            // Only lines with an angle at this wavelength are drawn. By Bragg's law there is none
            // for a spacing below half the wavelength, about 0.77 Å.
            if (dToTwoTheta(c.dValues[i], lambda, tth)) out.append({tth, weight * c.intensities[i]});
        }
    };
    QList<QPair<double, double>> all;
    lines(si, 10, all);
    lines(qz, 8, all);
    // Steps of 0.02° put about six points across the width of a peak. Each point adds up the
    // contributions of all lines of both cards, so overlapping peaks merge as in a real mixture.
    for (double x = 15; x <= 80; x += 0.02) {
        double y = 30;
        for (const auto& [p, h] : all) y += h * std::exp(-0.5 * (x - p) * (x - p) / (sigma * sigma));
        f.write(QByteArray::number(x, 'f', 3) + " " + QByteArray::number(y, 'f', 2) + "\n");
    }
    // The file object goes out of scope here, which flushes and closes the file before the caller
    // imports it.
    return {};
}

TEST_F(WindowTest, AcceptingSiliconLowersItsPeaksAndPutsQuartzFirst) {
    useSampleDatabase();
    const QString pattern = tmp.filePath("si_quartz.xy");
    ASSERT_EQ(writeSiliconQuartzPattern(pattern), QString());
    window->importPatterns({pattern});
    ui->actionPeak_Search->trigger();
    ui->actionSearch_Match->trigger();
    ASSERT_TRUE(ids(ui->resultsWidget->allCards()).contains("9008566"));
    const int before = AppState::observedPeaks().size();
    // Looks up the silicon peak before the accept, with -1 standing for "not found". Without this
    // the later check that no peak lies near 28.44° would also pass if there had never been one.
    const double silicon = [] {
        const ObservedPeakSet& o = AppState::observedPeaks();
        for (int i = 0; i < o.size(); ++i)
            if (std::fabs(o.twoTheta[i] - 28.44) < 0.1) return o.workingIntensities[i];
        return -1.0;
    }();
    ASSERT_GT(silicon, 0);

    ui->resultsWidget->selectCardById("9008566");
    ui->actionAccept_Selected_Entries->trigger();
    const ObservedPeakSet& after = AppState::observedPeaks();
    EXPECT_LT(after.size(), before);
    for (int i = 0; i < after.size(); ++i)  // the silicon (111) peak is used up
        EXPECT_GT(std::fabs(after.twoTheta[i] - 28.44), 0.1) << after.twoTheta[i];
    EXPECT_TRUE(window->statusText().endsWith(" after residual search"));
    const QList<CardType> rescored = ui->resultsWidget->allCards();
    ASSERT_FALSE(rescored.isEmpty());
    const QString top = best(rescored).id();
    EXPECT_TRUE(top == "5000035" || top == "9005025") << top.toStdString();
}

// The acceptance loop on the same database, in plain code.
QStringList acceptedByTheLoop(QList<CardType> cards, int maxPhases) {
    // The cards come by value and the peaks are copied, so the loop leaves the window's state
    // alone. It has to run before the window accepts anything, since it starts from the current
    // observed peaks.
    QStringList accepted;
    ObservedPeakSet observed = AppState::observedPeaks();
    const double minFom = SearchOptionSettings::minFom();
    orderBestFirst(cards);
    rankAndCut(cards, SearchOptionSettings::maxEntries());
    while (int(accepted.size()) < maxPhases && !cards.isEmpty() && observed.size() > 0) {
        // The front card is the best one because the list is kept best first. Once it falls below
        // the minimum score, no later card can reach it, so the loop ends.
        if (cards.front().fom() < minFom) break;
        const CardType card = cards.takeFirst();
        accepted << card.id();
        // Takes the accepted card's share out of the peaks first; the remaining cards are then
        // scored against what is left. In the other order they would still get credit for peaks
        // already explained.
        subtractAcceptedCard(observed, card, SearchOptionSettings::delta2theta(), SearchOptionSettings::weightIntensity());
        cards = recalculatedFoms(cards, observed, patternCore()->currentPattern(), minFom,
                                 SearchOptionSettings::maxEntries());
    }
    return accepted;
}

TEST_F(WindowTest, ResidualSearchThroughTheWindowAcceptsWhatTheAcceptanceLoopAccepts) {
    useSampleDatabase();
    for (const QString& file : {kTiO2ZnO, kNiOBi2O3Li2CO3}) {
        SCOPED_TRACE(file.toStdString());
        window->importPatterns({file});
        ui->actionSearch_Match->trigger();  // background and peaks on the way
        const QList<CardType> first = ui->resultsWidget->allCards();
        ASSERT_FALSE(first.isEmpty());
        const int maxPhases = file == kTiO2ZnO ? 4 : 5;
        // Computed before the first accept, because accepting changes the observed peaks that the
        // loop starts from.
        const QStringList expected = acceptedByTheLoop(first, maxPhases);

        QStringList accepted;
        // Stops under the same conditions as the plain loop: the phase limit, no cards left, no
        // peaks left, or a best score below the minimum. A different condition here could make the
        // two lists differ in length.
        while (accepted.size() < maxPhases && ui->resultsWidget->hasResults() && AppState::observedPeaks().size() > 0) {
            const CardType top = best(ui->resultsWidget->allCards());
            if (top.fom() < SearchOptionSettings::minFom()) break;
            ui->resultsWidget->selectCardById(top.id());
            ui->actionAccept_Selected_Entries->trigger();
            accepted << top.id();
        }
        EXPECT_EQ(accepted, expected);
        EXPECT_EQ(ids(ui->quantWidget->phases()), accepted);
        // New asks about the unsaved project, and the answer must be ready beforehand. The reset
        // is needed because phases left from the first file would spoil the comparison for the
        // second.
        prompts.answers = {QMessageBox::Discard};
        ui->actionNew->trigger();
    }
}

// Starts the built program as a separate process, once with a readable pattern and once with a
// file of plain words, and expects exit code 0 and 1.
TEST(AutomaticMode, ExitCodeSaysWhetherThePatternWasRead) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home and configuration folders point into a temporary directory, so settings and databases
    // of the person running the tests have no influence. The offscreen platform lets the program
    // run without a display.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QDir(home.path()).mkpath("VelmoDB");  // no "No database found" question
    const QString bad = home.filePath("broken.xy");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nothing to read\n");
    f.close();
    struct Case {
        QString file;
        int code;
    };
    for (const Case& c : {Case{kTiO2ZnO, 0}, Case{bad, 1}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(VELMO_BINARY_DIR "/app/shell/velmo", {"--auto", c.file});
        // Fails after 60 seconds if the program is still running; the QProcess destructor then
        // kills it.
        ASSERT_TRUE(p.waitForFinished(60000)) << "the program entered its event loop";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.code) << c.file.toStdString() << p.readAllStandardError().toStdString();
    }
}

// Nobody sees the window of the automatic mode, so it asks nothing: no
// database and a file without a wavelength are one line each.
TEST(AutomaticMode, AsksNothingAndSaysWhatItAssumed) {
    // Unlike the test above, no database folder is created in this home, which is what brings up
    // the message about the missing database.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString xy = home.filePath("scan.xy");
    ASSERT_TRUE(writeScan(xy, 20, 2000, 31.77, 5000, 0.08));
    QProcess p;
    p.setProcessEnvironment(env);
    // A read from standard input meets the end of the file at once instead of waiting for someone
    // to type.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(VELMO_BINARY_DIR "/app/shell/velmo", {"--auto", xy});
    if (!p.waitForFinished(60000)) {
        // Ends the hanging program and waits for it to go, so the failure message can include what
        // it had written by then.
        p.kill();
        p.waitForFinished();
        FAIL() << "the automatic mode waited: " << p.readAllStandardError().toStdString();
    }
    // Read once and kept, because reading takes the text out of the process buffer and the checks
    // below all need it.
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err;
    // One line each (the offscreen platform may add notes of its own).
    int lines = 0;
    // Counts occurrences of the prefix, not line breaks, so lines without it don't matter. Moving
    // on by one character after each match keeps find from returning the same place again.
    for (std::size_t at = 0; (at = err.find("velmo: ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2) << err;
    EXPECT_NE(err.find("no reference database found"), std::string::npos) << err;
    EXPECT_NE(err.find("Cu Kα1 (1.54056 Å)"), std::string::npos) << err;
}

}  // namespace
}  // namespace testwindow
