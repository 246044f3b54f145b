#include "app/search/searchoptions.hpp"

#include "app/search/patterncore.hpp"

#include <QSettings>

namespace {
QVariant option(const char* key, const QVariant& fallback) {
    QSettings settings;
    return settings.value(QStringLiteral("SearchOptions/") + key, fallback);
}
}  // namespace

double SearchOptionSettings::minFom() { return option("minFom", 0.35).toDouble(); }
double SearchOptionSettings::weight2thetaD() { return option("weight2thetaD", 0.5).toDouble(); }
double SearchOptionSettings::weightIntensity() { return option("weightIntensity", 0.5).toDouble(); }
double SearchOptionSettings::weightPhases() { return option("weightPhases", 0.5).toDouble(); }

double SearchOptionSettings::delta2theta() {
    if (option("delta2thetaAuto", true).toBool()) {
        PatternCore* core = patternCore();
        return core ? core->autoTwoThetaTolerance() : 0.5;
    }
    return option("delta2theta", 0.08).toDouble();
}

bool SearchOptionSettings::residualSearching() { return option("residualSearching", true).toBool(); }
bool SearchOptionSettings::checkStrongest() { return option("checkStrongest", true).toBool(); }
bool SearchOptionSettings::checkDeleted() { return option("checkDeleted", true).toBool(); }

int SearchOptionSettings::maxEntries() {
    bool ok = false;
    const int v = option("maxEntries", 3000).toString().trimmed().toInt(&ok);
    return (ok && v > 0) ? v : 3000;
}

bool SearchOptionSettings::weightsUsable() {
    return weight2thetaD() + weightIntensity() + weightPhases() > 0;
}
