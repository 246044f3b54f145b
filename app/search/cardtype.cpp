#include "app/search/cardtype.hpp"

#include <cmath>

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
}

QList<double> CardType::scaledIntensities() const {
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
