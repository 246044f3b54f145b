#include "app/results/quantities.hpp"

#include <algorithm>
#include <cmath>

QList<double> rirWeightPercentages(const QList<CardType>& phases) {
    QList<double> raw;
    raw.reserve(phases.size());
    double sum = 0;
    for (const CardType& phase : phases) {
        bool ok = false;
        const double rir = phase.rir().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(rir) || !(rir > 0)) return {};
        double strongest = 0;
        for (double i : phase.intensities()) strongest = std::max(strongest, phase.scale() * i);
        raw.append(strongest / rir);
        sum += raw.back();
    }
    if (!(sum > 0)) return {};
    for (double& r : raw) r = r * 100 / sum;
    return raw;
}
