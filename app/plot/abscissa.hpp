// Abscissa kinds of the pattern plot and the conversions between them.
//
// Everything the plot keeps is in 2θ (degrees); the kinds below exist only
// on screen.  fromTwoTheta is the one conversion on the way to the screen,
// toTwoTheta the one on the way back.
#pragma once

#include "app/search/cardtype.hpp"  // dToTwoTheta
#include "core/numerics/angles.hpp"

#include <QList>
#include <QString>

/// The quantity the plot's x axis shows: 0 2θ, 1 d (Å), 2 1/d (1/Å), 3 1/d²
/// (1/Å², labelled "q").  Not the abscissa a pattern file was read in.
enum PlotAbscissa { AbscissaTwoTheta = 0, AbscissaD = 1, AbscissaOneOverD = 2, AbscissaQ = 3 };

/// Axis label of a kind; empty for an unknown kind.
QString abscissaLabel(int kind);
/// d = λ / (2 sin θ) for 2θ in degrees (Bragg's law of the core).
inline double braggD(double twoTheta, double wavelength) { return numutil::d_from_2theta_double(twoTheta, wavelength); }
/// 2θ (degrees) of a value of the given kind; an unknown kind takes the
/// value as 2θ and returns its d.
double toTwoTheta(double value, double wavelength, int kind);
/// The value of the given kind for a 2θ in degrees (2θ itself for kind 0 or
/// an unknown kind).
double fromTwoTheta(double twoTheta, double wavelength, int kind);
/// True when the kind falls as 2θ rises (d), so converted data run backwards.
bool abscissaDescending(int kind);
/// Converts a curve from 2θ to d in place; ascending 2θ gives ascending d.
void dSpacingData(QList<double>& x, QList<double>& y, double wavelength);
/// Converts 2θ keys with their values to the kind, keeping keys ascending.
void convertCurve(const QList<double>& twoTheta, const QList<double>& y, double wavelength, int kind,
                  QList<double>& outX, QList<double>& outY);
