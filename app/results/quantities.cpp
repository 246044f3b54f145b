#include "app/results/quantities.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A positive number as a fraction f in [0.5, 1) and an exponent: f * 2^e.
struct Scaled {
    double fraction = 0;
    long exponent = 0;
};

Scaled scaled(double v) {
    int e = 0;
    const double f = std::frexp(v, &e);
    return {f, e};
}

// The percentages of raw values too large (or too small) for their sum in
// doubles: each raw value is strongest × scale / RIR taken apart into
// fractions and exponents, and the shares are formed from the largest
// exponent down, so that they stay finite.
QList<double> scaledPercentages(const QList<CardType>& phases, const QList<double>& rirs) {
    QList<Scaled> raw;
    long top = std::numeric_limits<long>::min();
    for (qsizetype i = 0; i < phases.size(); ++i) {
        const CardType& phase = phases[i];
        const double scale = phase.scale();
        const QList<double>& lines = phase.intensities();
        // The strongest scaled line: the largest intensity for a positive
        // scale, the smallest for a negative one; none when no line is
        // above 0 when scaled.
        double strongest = 0;
        if (!lines.isEmpty())
            strongest = scale > 0 ? *std::max_element(lines.begin(), lines.end())
                                  : *std::min_element(lines.begin(), lines.end());
        if (!std::isfinite(scale) || !std::isfinite(strongest)) return {};
        if (!((scale > 0 && strongest > 0) || (scale < 0 && strongest < 0))) {
            raw.append(Scaled{});
            continue;
        }
        const Scaled s = scaled(std::fabs(scale)), l = scaled(std::fabs(strongest)), r = scaled(rirs[i]);
        raw.append(Scaled{s.fraction * l.fraction / r.fraction, s.exponent + l.exponent - r.exponent});
        top = std::max(top, raw.back().exponent);
    }
    double sum = 0;
    for (const Scaled& r : raw)
        if (r.fraction > 0) sum += std::ldexp(r.fraction, int(std::max(r.exponent - top, -100000L)));
    if (!(sum > 0)) return {};
    QList<double> percent;
    for (const Scaled& r : raw)
        percent.append(r.fraction > 0 ? std::ldexp(r.fraction, int(std::max(r.exponent - top, -100000L))) * 100 / sum
                                      : 0.0);
    return percent;
}

}  // namespace

QList<double> rirWeightPercentages(const QList<CardType>& phases) {
    QList<double> raw, rirs;
    raw.reserve(phases.size());
    double sum = 0;
    for (const CardType& phase : phases) {
        bool ok = false;
        const double rir = phase.rir().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(rir) || !(rir > 0)) return {};
        rirs.append(rir);
        double strongest = 0;
        for (double i : phase.intensities()) strongest = std::max(strongest, phase.scale() * i);
        raw.append(strongest / rir);
        sum += raw.back();
    }
    // Values of a card whose product or sum no double holds (a scale of
    // 1e308) are shared out apart, so that the shares stay finite.
    if (!std::isfinite(sum)) return scaledPercentages(phases, rirs);
    if (!(sum > 0)) return {};
    for (double& r : raw) {
        r = r * 100 / sum;
        if (!std::isfinite(r)) return scaledPercentages(phases, rirs);
    }
    return raw;
}
