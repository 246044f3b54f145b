/*
 * Converts single values and whole curves between 2θ and the quantity on the screen axis. The
 * curve functions call the single-value ones for each point and reverse the order where the
 * quantity falls as 2θ rises, so ascending input stays ascending.
 */
#include "app/plot/abscissa.hpp"

#include <algorithm>
#include <cmath>

QString abscissaLabel(int kind) {
    switch (kind) {
    case AbscissaTwoTheta: return QStringLiteral("2") + QChar(0x03B8);
    case AbscissaD: return QStringLiteral("d");
    case AbscissaOneOverD: return QStringLiteral("1/d");
    case AbscissaQ: return QStringLiteral("q");
    default: return QString();
    }
}

double toTwoTheta(double v, double wavelength, int kind) {
    switch (kind) {
    case AbscissaTwoTheta: return v;
    case AbscissaD: return numutil::two_theta_of_sine(numutil::sine_theta_of_d(v, wavelength));
    case AbscissaOneOverD: return numutil::two_theta_of_inverse_d(v, wavelength);
    // The kind is 1/d², so its root is the 1/d that the core function takes: 0.25 gives 1/0.25 =
    // 4, root 2, and 1/2 = 0.5.
    case AbscissaQ: return numutil::two_theta_of_inverse_d(1.0 / std::sqrt(1.0 / v), wavelength);
    default: return braggD(v, wavelength);
    }
}

double fromTwoTheta(double twoTheta, double wavelength, int kind) {
    switch (kind) {
    case AbscissaD: return braggD(twoTheta, wavelength);
    case AbscissaOneOverD: return numutil::one_over_d_from_2theta_double(twoTheta, wavelength);
    case AbscissaQ: {
        const double s = numutil::one_over_d_from_2theta_double(twoTheta, wavelength);
        return s * s;
    }
    default: return twoTheta;
    }
}

bool abscissaDescending(int kind) { return kind == AbscissaD; }

void dSpacingData(QList<double>& x, QList<double>& y, double wavelength) {
    const qsizetype n = x.size();
    // New lists are needed because each point is read from the mirrored index, which writing in
    // place would already have overwritten.
    QList<double> nx(n), ny(n);
    for (qsizetype i = 0; i < n; ++i) {
        nx[i] = braggD(x[n - 1 - i], wavelength);
        // A y list shorter than x is filled with 0: with three x and two y values, the first
        // output point gets 0.
        ny[i] = n - 1 - i < y.size() ? y[n - 1 - i] : 0.0;
    }
    x = std::move(nx);
    y = std::move(ny);
}

void convertCurve(const QList<double>& twoTheta, const QList<double>& y, double wavelength, int kind,
                  QList<double>& outX, QList<double>& outY) {
    const qsizetype n = std::min(twoTheta.size(), y.size());
    if (kind == AbscissaTwoTheta || kind < 0 || kind > AbscissaQ) {
        outX = n == twoTheta.size() ? twoTheta : twoTheta.mid(0, n);  // shared, no copy
        outY = n == y.size() ? y : y.mid(0, n);
        return;
    }
    outX.resize(n);
    outY.resize(n);
    const bool reverse = abscissaDescending(kind);
    for (qsizetype i = 0; i < n; ++i) {
        // For d and three points the sources are 2, 1, 0. The output lists must not be the input
        // lists, or early writes would destroy values still to be read.
        const qsizetype src = reverse ? n - 1 - i : i;
        outX[i] = fromTwoTheta(twoTheta[src], wavelength, kind);
        outY[i] = y[src];
    }
}
