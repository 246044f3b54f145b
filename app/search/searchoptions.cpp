/*
 * Turns stored search settings into checked values, each key with its own fallback. Two local
 * helpers add the group prefix and hand the key to the shared setting checks. Nothing is kept
 * between calls, so two reads during one search can differ if the settings change in between.
 */
#include "app/search/searchoptions.hpp"

#include "app/search/patterncore.hpp"
#include "app/dbfiles/settingcheck.hpp"

#include <QSettings>

#include <limits>

namespace {
// A switch that is neither true nor false (an empty value, a typo) is
// taken for damage too.
bool option(const char* key, bool fallback) {
    // A default-built QSettings finds its store by the application's organization and application
    // names, so these must be set before the first call.
    QSettings settings;
    return checkedBoolSetting(settings, QStringLiteral("SearchOptions/") + key, fallback);
}

// The ranges of the options dialog; anything else is taken for damage.
double number(const char* key, double fallback, double minimum, double maximum) {
    QSettings settings;
    return checkedSetting(settings, QStringLiteral("SearchOptions/") + key, fallback, minimum, maximum);
}
}  // namespace

double SearchOptionSettings::minFom() { return number("minFom", 0.35, 0, 1); }
double SearchOptionSettings::weight2thetaD() { return number("weight2thetaD", 0.5, 0, 1); }
double SearchOptionSettings::weightIntensity() { return number("weightIntensity", 0.5, 0, 1); }
double SearchOptionSettings::weightPhases() { return number("weightPhases", 0.5, 0, 1); }

double SearchOptionSettings::delta2theta() {
    if (option("delta2thetaAuto", true)) {
        PatternCore* core = patternCore();
        // Without a core there is no pattern to derive a tolerance from, so the widest manual
        // value, 0.5, stands in.
        return core ? core->autoTwoThetaTolerance() : 0.5;
    }
    return number("delta2theta", 0.08, 0.01, 0.5);
}

bool SearchOptionSettings::residualSearching() { return option("residualSearching", true); }
bool SearchOptionSettings::checkStrongest() { return option("checkStrongest", true); }
bool SearchOptionSettings::checkDeleted() { return option("checkDeleted", true); }

int SearchOptionSettings::maxEntries() {
    QSettings settings;
    return checkedIntSetting(settings, "SearchOptions/maxEntries", 3000, 1, std::numeric_limits<int>::max());
}

bool SearchOptionSettings::weightsUsable() {
    // Missing weights count as 0.5 here: stored 0 and 0 with the third absent give 0.5, which is
    // usable.
    return weight2thetaD() + weightIntensity() + weightPhases() > 0;
}
