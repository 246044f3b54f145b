// Reference cards as the search delivers them, and the observed peaks that
// every search works on.
#pragma once

#include <QList>
#include <QString>

#include <cmath>

#include "core/numerics/angles.hpp"

/// d-values (Å) to 2θ (degrees) for wavelength λ (Å); a d-value whose
/// arcsine is undefined (λ / 2d > 1) gets no entry.
QList<double> dToTwoTheta(const QList<double>& dValues, double wavelength);
/// One d-value; false when it has no 2θ for the wavelength (Bragg's law of
/// the core, numutil::two_theta_from_d).  The window's one conversion of a
/// line's d to its 2θ: the plot, the comparison, the card page, the result
/// list and the project all go this way.
inline bool dToTwoTheta(double d, double wavelength, double& twoTheta) {
    return numutil::two_theta_from_d(d, wavelength, twoTheta);
}
/// The same conversion in its two halves, for the scorer, which tests sin θ
/// against its window before it takes the arcsine: sin θ = λ / 2d (a line
/// has a 2θ only for −1 ≤ sin θ ≤ 1), then 2θ of that sine.
inline double sineThetaOfD(double d, double wavelength) { return numutil::sine_theta_of_d(d, wavelength); }
inline double twoThetaOfSine(double sine) { return numutil::two_theta_of_sine(sine); }

/// One reference card: identity texts, line list and, once scored, its
/// figure of merit.  Copied by value everywhere; it holds no colour.
class CardType {
public:
    CardType() = default;

    QString id() const { return id_; }
    void setId(const QString& v) { id_ = v; }
    QString name() const { return name_; }
    void setName(const QString& v) { name_ = v; }
    QString formula() const { return formula_; }
    void setFormula(const QString& v) { formula_ = v; }
    QString mineral() const { return mineral_; }
    void setMineral(const QString& v) { mineral_ = v; }
    QString quality() const { return quality_; }
    void setQuality(const QString& v) { quality_ = v; }
    QString rir() const { return rir_; }
    void setRir(const QString& v) { rir_ = v; }
    QString spaceGroup() const { return spaceGroup_; }
    void setSpaceGroup(const QString& v) { spaceGroup_ = v; }

    double fom() const { return fom_; }
    void setFom(double v) { fom_ = v; fomCalculated_ = true; }
    bool isFomCalculated() const { return fomCalculated_; }
    double fomPeakPos() const { return fomPeakPos_; }
    void setFomPeakPos(double v) { fomPeakPos_ = v; }
    double fomIntensity() const { return fomIntensity_; }
    void setFomIntensity(double v) { fomIntensity_ = v; }
    double scale() const { return scale_; }
    void setScale(double v) { scale_ = v; }

    QList<double> dValues() const { return dValues_; }
    /// Stores the d-values, the wavelength (Å) and the lines' 2θ there (none
    /// when λ ≤ 0).
    void setDValues(const QList<double>& d, double wavelength);
    /// The d-values with their 2θ already converted at the wavelength as
    /// setDValues converts them.
    void setDValuesAndTwoTheta(const QList<double>& d, const QList<double>& twoTheta, double wavelength) {
        dValues_ = d;
        twoTheta_ = twoTheta;
        wavelength_ = wavelength;
    }
    /// The wavelength (Å) the 2θ values are for.
    double wavelength() const { return wavelength_; }
    QList<double> twoThetaValues() const { return twoTheta_; }
    /// The card with its lines' 2θ at `wavelength`: this card where that is
    /// its wavelength as the core holds wavelengths, in single precision,
    /// else its d-values converted there as setDValues does.  Whatever shows
    /// or scores a card's 2θ takes them at its own wavelength through this
    /// one conversion.
    CardType atWavelength(double wavelength) const;
    /// For each 2θ value, the index of its line in dValues: the lines
    /// without a 2θ for the wavelength are the shortest |d|, so the 2θ
    /// values belong, in order, to the lines of the largest |d|.  Empty
    /// when the lists do not fit together.
    QList<int> twoThetaLines() const;
    QList<double> intensities() const { return intensities_; }
    void setIntensities(const QList<double>& v) { intensities_ = v; }
    /// The intensities times the scale, or the intensities when scale ≤ 0.
    QList<double> scaledIntensities() const;

    /// Miller indices of the lines, parallel to dValues, where the database
    /// gives them; empty lists otherwise.
    void setMillerIndices(const QList<int>& h, const QList<int>& k, const QList<int>& l);
    bool hasMillerIndices() const;
    QList<int> millerH() const { return h_; }
    QList<int> millerK() const { return k_; }
    QList<int> millerL() const { return l_; }

private:
    QString id_, name_, formula_, mineral_, quality_, rir_, spaceGroup_;
    double fom_ = 0;
    bool fomCalculated_ = false;
    double fomPeakPos_ = 0;
    double fomIntensity_ = 0;
    double scale_ = 0;
    QList<double> dValues_, twoTheta_, intensities_;
    double wavelength_ = 0;  // of twoTheta_
    QList<int> h_, k_, l_;
};

/// The observed peaks handed over by the computing core; the six lists are
/// parallel, in the core's peak order (ascending 2θ).
struct ObservedPeakSet {
    QList<double> dValues;             // Å
    QList<double> dTolerances;         // Å
    QList<double> twoTheta;            // degrees
    QList<double> workingIntensities;  // lowered by the residual search
    QList<double> intensities;         // as delivered, never changed
    QList<double> fwhm;                // degrees 2θ
    double wavelength = 0;             // Å
    bool valid = false;

    void clear();
    int size() const { return int(dValues.size()); }
};
