/*
 * Converts reference cards' d-values to 2θ at a given wavelength. Lines without a 2θ are dropped,
 * so the 2θ list can be shorter than the d list, and twoThetaLines works out the link again from
 * those two lists alone.
 */
#include "app/search/cardtype.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

QList<double> dToTwoTheta(const QList<double>& dValues, double wavelength) {
    QList<double> out;
    out.reserve(dValues.size());
    double t = 0;
    for (double d : dValues)
        if (dToTwoTheta(d, wavelength, t)) out.append(t);
    return out;
}

void CardType::setDValues(const QList<double>& d, double wavelength) {
    dValues_ = d;
    twoTheta_ = wavelength > 0 ? dToTwoTheta(d, wavelength) : QList<double>{};
    wavelength_ = wavelength;
}

CardType CardType::atWavelength(double wavelength) const {
    CardType card = *this;
    // Wavelengths that round to the same float count as equal, and the copy then keeps its stored
    // 2θ and wavelength.
    if (float(wavelength) != float(wavelength_)) card.setDValues(dValues_, wavelength);
    return card;
}

QList<int> CardType::twoThetaLines() const {
    const qsizetype n = dValues_.size(), kept = twoTheta_.size();
    if (kept > n) return {};
    QList<int> lines;
    lines.reserve(kept);
    if (kept == n) {
        for (int i = 0; i < n; ++i) lines.append(i);
        return lines;
    }
    if (kept == 0) return lines;
    // The shortest |d| kept: the kept-th largest (NaN never has a 2θ).
    QList<double> sizes;
    for (double d : dValues_)
        if (!std::isnan(d)) sizes.append(std::abs(d));
    if (sizes.size() < kept) return {};
    // With d = 3, 0.5, 2 and λ = 1.5 the sines are 0.25, 1.5 and 0.375, so kept is 2, shortest is
    // 2 and the lines are 0 and 2.
    std::nth_element(sizes.begin(), sizes.begin() + (kept - 1), sizes.end(), std::greater<double>());
    const double shortest = sizes[kept - 1];
    for (int i = 0; i < n; ++i)
        if (std::abs(dValues_[i]) >= shortest) lines.append(i);
    if (lines.size() != kept) return {};  // not the lists setDValues makes
    return lines;
}

void CardType::setMillerIndices(const QList<int>& h, const QList<int>& k, const QList<int>& l) {
    h_ = h;
    k_ = k;
    l_ = l;
}

bool CardType::hasMillerIndices() const {
    const qsizetype n = dValues_.size();
    // A card without lines answers false, though its empty lists would agree in length.
    return n > 0 && h_.size() == n && k_.size() == n && l_.size() == n;
}

QList<double> CardType::scaledIntensities() const {
    // The scale starts at 0, so a card gives its plain intensities until setScale sets a positive
    // one.
    if (scale_ <= 0) return intensities_;
    QList<double> out;
    out.reserve(intensities_.size());
    for (double v : intensities_) out.append(v * scale_);
    return out;
}

void ObservedPeakSet::clear() {
    dValues.clear();
    dTolerances.clear();
    twoTheta.clear();
    workingIntensities.clear();
    intensities.clear();
    fwhm.clear();
    wavelength = 0;
    valid = false;
}
