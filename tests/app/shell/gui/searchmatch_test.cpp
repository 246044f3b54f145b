// The console and the main window run one search-match: the same pattern
// and database give the same cards in the same order through both, also
// where many cards score alike and the list is cut.
#include "tests/app/shell/gui/window_fixture.hpp"

#include "app/dbfiles/dbcreator.hpp"
#include "app/shell/console.hpp"
#include "tests/app/search/fakecore.hpp"
#include "tests/app/search/testdb.hpp"

#include <QRegularExpression>

#include <cmath>

#include <cstdio>
#include <string>

namespace testwindow {
namespace {

// Lines of silicon for Cu Kα1.
const std::vector<double> kD{3.1355, 1.9201, 1.6375, 1.3577, 1.2459, 1.1086};
const std::vector<double> kIntensity{1000, 550, 300, 60, 110, 120};

// Forty cards in two groups of twenty alike, taking turns in the database:
// odd ids carry the pattern's own lines, even ids the same lines with two
// intensities swapped, which score lower.  A card of other lines is not
// found.
std::vector<testdb::Card> twinCards() {
    std::vector<testdb::Card> cards;
    for (int k = 0; k < 40; ++k) {
        const int id = 3001 + k;
        std::vector<double> in = kIntensity;
        if (id % 2 == 0) std::swap(in[1], in[2]);
        cards.push_back({id, QStringLiteral("Silicon %1").arg(id), "", "Si", "F d -3 m", "C", kD, in, {"Si"}});
    }
    cards.push_back({3100, "Iron", "", "Fe", "I m -3 m", "C", {2.0268, 1.4332, 1.1702}, {1000, 200, 300}, {"Fe"}});
    return cards;
}

// The ids of the console's card lines, in print order.
QStringList printedIds(const std::string& out) {
    static const QRegularExpression line(QStringLiteral("^  \\[([^\\]]*)\\]"), QRegularExpression::MultilineOption);
    QStringList ids;
    for (auto it = line.globalMatch(QString::fromStdString(out)); it.hasNext();) ids << it.next().captured(1);
    return ids;
}

std::string consoleSearch() {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = runSearchMatchCli({true, "", false, false}, out, err);
    std::string text;
    std::rewind(out);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    std::fclose(out);
    std::fclose(err);
    return code == 0 ? text : std::string();
}

QStringList range(int first, int last, int step) {
    QStringList ids;
    for (int id = first; id <= last; id += step) ids << QString::number(id);
    return ids;
}

// The pattern's peaks from the fake core, the bridge's core again after.
struct PatternPeaks {
    FakeCore core;
    PatternPeaks(const std::vector<double>& d, const std::vector<double>& intensity) {
        core.peaksFromLines(d, intensity);
        setPatternCore(&core);
    }
    ~PatternPeaks() { setPatternCore(bridgePatternCore()); }
};

// Builds the twin cards into the database at `base`.
void writeTwins(const QString& base) {
    VelmoDbCreator creator;
    ASSERT_TRUE(creator.createDatabase(base, VelmoDbCreator::Cif));
    testdb::writeCards(creator, twinCards(), VelmoDbCreator::Cif);
    ASSERT_TRUE(creator.commitDatabase(AppState::openedDatabase()));
}

// Builds the twin cards into a database of the test's folder and makes it
// the open one.
void openTwins(const QTemporaryDir& tmp) {
    const QString base = tmp.filePath("twins");
    ASSERT_NO_FATAL_FAILURE(writeTwins(base));
    AppState::setDatabases({DatabaseEntry{true, "twins", -1, "COD", base}});
    ASSERT_TRUE(AppState::dbManager().isOpen());
}

TEST_F(WindowTest, ConsoleAndWindowListTheSameCardsInTheSameOrder) {
    ASSERT_NO_FATAL_FAILURE(openTwins(tmp));
    const PatternPeaks peaks(kD, kIntensity);

    // Best first, and among equals the database's order: all of one group
    // before the other, or, cut to 30, the first ten of the second group.
    const QStringList better = range(3001, 3039, 2), worse = range(3002, 3040, 2);
    struct Case {
        int maxEntries;
        QStringList expected;
    };
    for (const Case& c : {Case{3000, better + worse}, Case{30, better + worse.mid(0, 10)}}) {
        SCOPED_TRACE(c.maxEntries);
        QSettings().setValue("SearchOptions/maxEntries", c.maxEntries);
        const QStringList console = printedIds(consoleSearch());
        window->onActionSearchMatchTriggered();
        QStringList shown;
        for (const CardType& card : ui->resultsWidget->allCards()) shown << card.id();
        const std::string expected = c.expected.join(' ').toStdString();
        EXPECT_EQ(console.join(' ').toStdString(), expected);
        EXPECT_EQ(shown.join(' ').toStdString(), expected);
    }
}

// The main file of the open database replaced in place by another build's
// (a copy over it): Search-Match refuses in its own box, as the opening
// would, and lists no card.
TEST_F(WindowTest, SearchMatchRefusesFilesOfDifferentBuilds) {
    ASSERT_NO_FATAL_FAILURE(openTwins(tmp));
    const PatternPeaks peaks(kD, kIntensity);
    const QString other = tmp.filePath("other");
    ASSERT_NO_FATAL_FAILURE(writeTwins(other));
    QFile main(tmp.filePath("twins.sq"));
    QFile copy(other + ".sq");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
    main.write(copy.readAll());
    main.close();

    window->onActionSearchMatchTriggered();
    ASSERT_EQ(askedWithTitle("Database Error"), 1);
    EXPECT_TRUE(prompts.asked.back().text.startsWith("The files of the database " + tmp.filePath("twins") +
                                                     " come from different builds: "))
        << prompts.asked.back().text.toStdString();
    EXPECT_TRUE(ui->resultsWidget->allCards().isEmpty());
}

// The search with restraints scores with the builder's own weights and 2θ
// tolerance (0.5, 0.5, 0.5 and 0.08°); Search-Match takes the options'.
TEST_F(WindowTest, SearchWithRestraintsKeepsTheBuildersWeightsAndTolerance) {
    ASSERT_NO_FATAL_FAILURE(openTwins(tmp));
    // The observed lines lie a little off the cards' and one intensity is
    // off, so that both the tolerance and the weights move the score.
    std::vector<double> observed = kD, in = kIntensity;
    for (double& d : observed) d *= 1.0004;
    in[3] = 200;
    const PatternPeaks peaks(observed, in);
    // The window's own gate asks the core for peaks.
    std::vector<PeakRow> rows;
    for (const auto& p : peaks.core.peaks) rows.push_back({float(p.tth), 1.0f, float(p.intensity), 0.1f});
    set_peaks_from_rows(rows.data(), int32_t(rows.size()));
    window->restraints()->compositionEdit->setText("Si");
    ASSERT_TRUE(window->restraints()->hasRestraints());

    auto fomOf3001 = [this] {
        for (const CardType& card : ui->resultsWidget->allCards())
            if (card.id() == "3001") return card.fom();
        return -1.0;
    };
    auto setOptions = [](double w2theta, double wIntensity, double wPhases, double delta) {
        QSettings s;
        s.setValue("SearchOptions/weight2thetaD", w2theta);
        s.setValue("SearchOptions/weightIntensity", wIntensity);
        s.setValue("SearchOptions/weightPhases", wPhases);
        s.setValue("SearchOptions/delta2thetaAuto", false);
        s.setValue("SearchOptions/delta2theta", delta);
        s.setValue("SearchOptions/minFom", 0.0);
    };
    setOptions(0.5, 0.5, 0.5, 0.08);
    window->onRestraintsSearchMatch();
    const double withDefaults = fomOf3001();
    ASSERT_GT(withDefaults, 0);
    window->onActionSearchMatchTriggered();
    EXPECT_DOUBLE_EQ(fomOf3001(), withDefaults) << "both searches score alike with the default options";

    setOptions(0.9, 0.1, 0.2, 0.3);
    window->onActionSearchMatchTriggered();
    const double searchMatch = fomOf3001();
    ASSERT_GT(searchMatch, 0);
    EXPECT_GT(std::abs(searchMatch - withDefaults), 1e-6) << "Search-Match follows the options";
    window->onRestraintsSearchMatch();
    EXPECT_DOUBLE_EQ(fomOf3001(), withDefaults) << "the search with restraints does not";
}

}  // namespace
}  // namespace testwindow
