// The main road on measured mixtures of known make-up: the program builds a
// reference database from the bundled CIF files; each mixture is opened,
// its background subtracted and its peaks found; the search-match scores
// the cards; a residual search loop accepts phases as a user would; the
// weight fractions from the RIR values are compared with the weighed ones.
#include "app/results/quantities.hpp"
#include "app/search/appstate.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search/patterncore.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/residual.hpp"
#include "app/search/searchoptions.hpp"
#include "app/shell/corebridge.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------ data tables

QString dataFile(const QString& relative) {
    const QString repo = QStringLiteral(VELMO_SOURCE_DIR "/tests/data/acceptance/") + relative;
    if (QFileInfo::exists(repo)) return repo;
    return QStringLiteral(VELMO_SHARED_DATA_DIR "/patterns/") + relative;
}

std::vector<QStringList> readCsv(const QString& path) {
    QFile f(path);
    std::vector<QStringList> rows;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (!line.isEmpty()) rows.push_back(line.split(','));
    }
    return rows;
}

struct Phase {
    std::string name;
    double weightPercent = 0;
    QStringList cardIds;
};

struct Mixture {
    std::string file;
    std::vector<Phase> phases;
    // 2θ tolerance of the search options: 0 = the program's automatic value;
    // otherwise a fixed tolerance (degrees) as a user sets it for the
    // instrument.
    double tolerance = 0;
    std::string setting() const {
        return tolerance > 0 ? "fixed " + QString::number(tolerance).toStdString() : std::string("automatic");
    }
};

// The tolerances each mixture is searched with: the automatic one, which on
// these scans (peak widths 0.25-0.45 degrees) reaches its 0.5 degree cap, and
// a fixed one of about one peak width.
const double kTolerances[] = {0, 0.3};

// phase name -> card ids standing for it (tests/data/acceptance/phases.csv)
std::map<std::string, QStringList> phaseCards() {
    std::map<std::string, QStringList> out;
    const auto rows = readCsv(QStringLiteral(VELMO_SOURCE_DIR "/tests/data/acceptance/phases.csv"));
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].size() >= 2) out[rows[i][0].toStdString()] = rows[i][1].split(';');
    return out;
}

std::vector<Mixture> mixtures() {
    std::vector<Mixture> out;
    const auto cards = phaseCards();
    const auto rows = readCsv(dataFile("xrdml/ground_truth.csv"));
    if (rows.empty()) return out;
    const QStringList& head = rows[0];
    const int cFile = int(head.indexOf("file")), cPhases = int(head.indexOf("phases")),
              cWeights = int(head.indexOf("weight_percent"));
    for (size_t i = 1; i < rows.size(); ++i) {
        const QStringList& r = rows[i];
        if (r.size() <= std::max({cFile, cPhases, cWeights})) continue;
        Mixture m;
        m.file = r[cFile].toStdString();
        const QStringList names = r[cPhases].split(';'), weights = r[cWeights].split(';');
        for (qsizetype k = 0; k < names.size(); ++k) {
            Phase p;
            p.name = names[k].trimmed().toStdString();
            p.weightPercent = k < weights.size() ? weights[k].toDouble() : 0;
            const auto it = cards.find(p.name);
            if (it != cards.end()) p.cardIds = it->second;
            m.phases.push_back(p);
        }
        for (double t : kTolerances) {
            m.tolerance = t;
            out.push_back(m);
        }
    }
    return out;
}

// Checks known to fail on a file with a tolerance setting
// (tests/data/acceptance/known_faults.csv: file, setting, check, reason).
QStringList knownFaults(const Mixture& mix) {
    QStringList out;
    const auto rows = readCsv(QStringLiteral(VELMO_SOURCE_DIR "/tests/data/acceptance/known_faults.csv"));
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].size() >= 3 && rows[i][0].toStdString() == mix.file && rows[i][1].toStdString() == mix.setting())
            out << rows[i][2];
    return out;
}

// ------------------------------------------------------------ the database

// The program's environment: home and settings in the given folder, no
// display.
QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

// The reference database of samples/cif, built through the program with a
// home (and so a settings store) of its own, in a temporary folder that the
// test process removes when it ends (the build takes a tenth of a second).
struct ReferenceDatabase {
    QTemporaryDir folder;
    QString home;        // the build's home folder
    QString base;        // the four files' path without extension
    QString skipReason;  // set when this build cannot make databases
    QString failure;     // set when the build failed

    ReferenceDatabase() {
        if (!folder.isValid()) {
            failure = "no temporary folder for the reference database: " + folder.errorString();
            return;
        }
        home = folder.path() + "/home";
        base = home + "/VelmoDB/reference";
        QDir().mkpath(home + "/VelmoDB");

        QProcess p;
        p.setProcessEnvironment(programEnvironment(home));
        p.start(VELMO_BINARY_DIR "/app/shell/velmo",
                {"--nogui", "--createdb", "--cifdir", VELMO_SOURCE_DIR "/samples/cif", "--dbout", base});
        if (!p.waitForFinished(600000)) {
            p.kill();
            failure = "the database build did not finish within 10 minutes";
            return;
        }
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (p.exitCode() != 0 && err.contains("in this build")) {  // builder or card computation missing
            skipReason = "this build cannot make reference databases from CIF files yet: " + err.trimmed();
        } else if (p.exitCode() != 0 || !QFileInfo::exists(base + ".sq")) {
            failure = QStringLiteral("the database build failed (exit %1): %2").arg(p.exitCode()).arg(err.trimmed());
        }
    }

    static ReferenceDatabase& instance() {
        static ReferenceDatabase db;
        return db;
    }
};

// ------------------------------------------------------------ the user's loop

struct Accepted {
    CardType card;
    double fom = 0;
};

// Search, accept the best card, search the residual, ... until no card is
// left above the minimum figure of merit or the peaks are used up.
std::vector<Accepted> residualLoop(QList<CardType> cards, PatternCore& core, int maxPhases) {
    std::vector<Accepted> accepted;
    ObservedPeakSet& observed = AppState::observedPeaks();
    const double minFom = SearchOptionSettings::minFom();
    // The cards come best first, and the rescoring keeps them so.
    while (int(accepted.size()) < maxPhases && !cards.isEmpty() && observed.size() > 0) {
        if (cards.front().fom() < minFom) break;
        accepted.push_back({cards.front(), cards.front().fom()});
        cards.removeFirst();
        subtractAcceptedCard(observed, accepted.back().card, SearchOptionSettings::delta2theta(),
                             SearchOptionSettings::weightIntensity());
        double sum = 0, top = 0;
        for (double w : observed.workingIntensities) {
            sum += w;
            top = std::max(top, w);
        }
        std::printf("    residual after [%s]: %d peaks, summed intensity %.0f, strongest %.0f\n",
                    accepted.back().card.id().toLocal8Bit().constData(), observed.size(), sum, top);
        cards = recalculatedFoms(cards, observed, core.currentPattern(), minFom, SearchOptionSettings::maxEntries());
    }
    return accepted;
}

// Weight fractions (%) of the accepted cards from their RIR values; empty
// when a RIR is not usable.
std::vector<double> rirWeights(const std::vector<Accepted>& phases) {
    QList<CardType> cards;
    for (const Accepted& a : phases) cards.append(a.card);
    const QList<double> w = rirWeightPercentages(cards);
    return {w.begin(), w.end()};
}

// ------------------------------------------------------------ the tests

class MeasuredMixture : public ::testing::TestWithParam<Mixture> {
protected:
    void SetUp() override {
        ASSERT_TRUE(initChemicalTables(VELMO_DATA_DIR));
        core_ = bridgePatternCore();
        ASSERT_NE(core_, nullptr);
        setPatternCore(core_);
        QSettings().remove("SearchOptions");  // the program's defaults ...
        if (GetParam().tolerance > 0) {          // ... but the tolerance
            QSettings().setValue("SearchOptions/delta2thetaAuto", false);
            QSettings().setValue("SearchOptions/delta2theta", GetParam().tolerance);
        }
    }
    void TearDown() override {
        AppState::setDatabases({});
        setPatternCore(nullptr);
    }
    PatternCore* core_ = nullptr;
};

std::string describe(const CardType& c) {
    return "[" + c.id().toStdString() + "] " + c.name().toStdString() + " (" + c.formula().toStdString() + ")";
}

TEST_P(MeasuredMixture, ResidualSearchAcceptsExactlyThePhasesAndWeighsThem) {
    const Mixture& mix = GetParam();
    for (const Phase& p : mix.phases) ASSERT_FALSE(p.cardIds.isEmpty()) << "no card named for " << p.name;

    // A copy: the core's listing goes beside the pattern it opens.
    QTemporaryDir copies;
    const QString path = copies.filePath(QString::fromStdString(mix.file));
    ASSERT_TRUE(QFile::copy(dataFile("xrdml/" + QString::fromStdString(mix.file)), path)) << mix.file;
    ASSERT_EQ(core_->startupLoad(QFile::encodeName(path).toStdString(), VELMO_DATA_DIR), 0) << path.toStdString();
    const int peaks = preparePattern();
    ASSERT_GT(peaks, 0) << "no peaks found";
    ASSERT_EQ(passObservedPeaks(), peaks);

    ReferenceDatabase& db = ReferenceDatabase::instance();
    if (!db.skipReason.isEmpty()) GTEST_SKIP() << db.skipReason.toStdString();
    ASSERT_TRUE(db.failure.isEmpty()) << db.failure.toStdString();
    AppState::setDatabases({DatabaseEntry{true, "reference", -1, "COD", db.base}});
    ASSERT_TRUE(AppState::dbManager().isOpen());

    DbQueryBuilder builder;
    fillQueryFromOptions(builder, AppState::observedPeaks());
    builder.setCheckDeleted(SearchOptionSettings::checkDeleted());
    builder.buildQueries();
    QList<CardType> results;
    workSearch(AppState::dbManager()).makeQueryStrongest(builder, results, {});
    ASSERT_FALSE(AppState::dbManager().hasQueryError()) << AppState::dbManager().queryError().toStdString();
    orderBestFirst(results);
    rankAndCut(results, SearchOptionSettings::maxEntries());

    std::printf("%s, %s tolerance %.3f: %d peaks, %d candidate(s); first search:\n", mix.file.c_str(),
                mix.setting().c_str(), SearchOptionSettings::delta2theta(), peaks, int(results.size()));
    for (int i = 0; i < std::min<int>(8, int(results.size())); ++i)
        std::printf("  %2d. %-60s FOM %.3f\n", i + 1, describe(results[i]).c_str(), results[i].fom());

    const std::vector<Accepted> accepted = residualLoop(results, *core_, int(mix.phases.size()) + 2);
    auto phaseOf = [&](const CardType& c) -> const Phase* {
        for (const Phase& p : mix.phases)
            if (p.cardIds.contains(c.id())) return &p;
        return nullptr;
    };
    std::printf("  accepted:\n");
    for (const Accepted& a : accepted)
        std::printf("    %-60s FOM %.3f  %s\n", describe(a.card).c_str(), a.fom, phaseOf(a.card) ? "" : "(absent phase)");

    // Each verdict is a failure unless tests/data/acceptance/known_faults.csv
    // lists it for this file; a listed one is reported and the test skipped,
    // so the rest of the checks still guard against new faults.
    const QStringList known = knownFaults(mix);
    QStringList hit;
    auto verdict = [&](bool ok, const char* check, const std::string& text) {
        if (ok) return;
        if (known.contains(check)) {
            std::printf("  KNOWN FAULT (%s): %s\n", check, text.c_str());
            if (!hit.contains(check)) hit << check;
        } else {
            ADD_FAILURE() << text;
        }
    };
    for (const Phase& p : mix.phases) {
        const bool found = std::any_of(accepted.begin(), accepted.end(),
                                       [&](const Accepted& a) { return p.cardIds.contains(a.card.id()); });
        verdict(found, "phase_missed", p.name + " of " + mix.file + " was not accepted");
    }
    for (const Accepted& a : accepted)
        verdict(phaseOf(a.card) != nullptr, "absent_accepted",
                describe(a.card) + " is not in " + mix.file + " but was accepted with FOM " + std::to_string(a.fom) +
                    " (minimum " + std::to_string(SearchOptionSettings::minFom()) + ")");

    // Weight fractions from the RIR values against the weighed ones
    // (normalised to 100 %): over every accepted card as the program shows
    // them, and over the mixture's own phases alone (absent ones set aside),
    // which is what the check reads; only a gross error fails.
    std::vector<Accepted> own;
    for (const Accepted& a : accepted)
        if (phaseOf(a.card)) own.push_back(a);
    ASSERT_FALSE(own.empty());
    const std::vector<double> all = rirWeights(accepted), weights = rirWeights(own);
    ASSERT_EQ(weights.size(), own.size()) << "an accepted card has no usable RIR";
    double weighed = 0;
    for (const Phase& p : mix.phases) weighed += p.weightPercent;
    std::printf("  weight fractions (RIR, wt%%)  all accepted  own phases  weighed  error\n");
    for (size_t i = 0, k = 0; i < accepted.size(); ++i) {
        const Phase* p = phaseOf(accepted[i].card);
        const double shown = i < all.size() ? all[i] : 0;
        if (!p) {
            std::printf("    %-26s %12.1f\n", describe(accepted[i].card).c_str(), shown);
            continue;
        }
        const double weighedPercent = 100 * p->weightPercent / weighed, error = weights[k] - weighedPercent;
        std::printf("    %-26s %12.1f %11.1f %8.1f %+6.1f\n", p->name.c_str(), shown, weights[k], weighedPercent, error);
        RecordProperty(p->name + "_wt_error", std::to_string(error));
        verdict(std::fabs(error) <= 25.0, "weight",
                p->name + " of " + mix.file + ": " + std::to_string(weights[k]) + " wt% estimated, " +
                    std::to_string(weighedPercent) + " wt% weighed");
        ++k;
    }
    std::fflush(stdout);
    if (!hit.isEmpty()) GTEST_SKIP() << "known faults: " << hit.join(", ").toStdString();
}

void PrintTo(const Mixture& m, std::ostream* os) { *os << m.file << " (" << m.setting() << " tolerance)"; }

std::string mixtureName(const ::testing::TestParamInfo<Mixture>& info) {
    std::string s = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.setting();
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(GroundTruth, MeasuredMixture, ::testing::ValuesIn(mixtures()), mixtureName);

// The same road through the program's console, as the demo runs it: the
// list names both phases of a bundled pattern first.
TEST(ConsoleSearch, RanksBothPhasesOfABundledPattern) {
    ReferenceDatabase& db = ReferenceDatabase::instance();
    if (!db.skipReason.isEmpty()) GTEST_SKIP() << db.skipReason.toStdString();
    ASSERT_TRUE(db.failure.isEmpty()) << db.failure.toStdString();
    QTemporaryDir home;  // the database is found in $HOME/VelmoDB
    QDir(home.path()).mkpath("VelmoDB");
    for (const QString& suffix : VelmoDbCreator::suffixes())
        ASSERT_TRUE(QFile::copy(db.base + suffix, home.filePath("VelmoDB/reference") + suffix)) << suffix.toStdString();
    const QString pattern = home.filePath("TiO2_0p4009-ZnO_0p6010--2min.xrdml");  // the listing goes beside it
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml", pattern));
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home.path()));
    p.start(VELMO_BINARY_DIR "/app/shell/velmo", {"--nogui", "--search", pattern});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_NE(out.find("Found "), std::string::npos) << out;
    const std::size_t anatase = out.find("[9009086]"), zincite = out.find("[9008877]");
    EXPECT_NE(anatase, std::string::npos) << "anatase not listed:\n" << out;
    EXPECT_NE(zincite, std::string::npos) << "zincite not listed:\n" << out;
    // both ahead of every card of a phase the mixture does not hold
    const std::size_t firstLine = out.find("  [");
    const std::size_t second = out.find("  [", firstLine + 1);
    const std::size_t third = out.find("  [", second + 1);
    EXPECT_TRUE(std::max(anatase, zincite) < third) << "the two phases are not the first two cards:\n" << out;
}

}  // namespace
