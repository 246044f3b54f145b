// The value object of one database search: restraints, observed d-values and
// figure-of-merit parameters, and the SQL parts built from the restraints.
#pragma once

#include "app/dbfiles/sqlpart.hpp"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// How a composition is read: a boolean expression of element symbols joined
/// by AND, OR and NOT; exactly the listed elements; or at least one of the
/// listed elements and no other.  The numbers are the modes' numbers as the
/// search options have always given them.
enum class CompositionMode { BooleanExpression = 0, ExactElements = 1, ContainsAny = 2 };

class DbQueryBuilder {
public:
    DbQueryBuilder() { clear(); }
    void clear();

    // Restraints.  Index 0..5 = a, b, c, alpha, beta, gamma; a range counts
    // only when both ends are greater than -1.
    void setCellRange(int index, double minimum, double maximum);
    void setCalculatedDensityRange(double minimum, double maximum);
    void setDensityRange(double minimum, double maximum);
    void setColors(const QStringList& v) { colors_ = v; }
    void setCrystalSystems(const QStringList& v) { crystalSystems_ = v; }
    void setSpaceGroups(const QStringList& v) { spaceGroups_ = v; }
    void setSubfiles(const QStringList& v) { subfiles_ = v; }
    void setChemicalName(const QString& v) { chemicalName_ = v; }
    /// Blank-delimited AND, OR and NOT, in any case, become lower case.
    void setComposition(const QString& v);
    void setCompositionMode(CompositionMode mode) { compositionMode_ = mode; }
    void setEntryIds(const QStringList& v) { entryIds_ = v; }

    void setCheckDeleted(bool v) { checkDeleted_ = v; }
    void setComputeFom(bool v) { computeFom_ = v; }
    void setVerbose(bool v) { verbose_ = v; }
    void setDValues(const QList<double>& d, const QList<double>& tolerances);
    void setWavelength(double v) { wavelength_ = v; }
    void setMinFom(double v) { minFom_ = v; }
    void setWeight2thetaD(double v) { weight2thetaD_ = v; }
    void setWeightIntensity(double v) { weightIntensity_ = v; }
    void setWeightPhases(double v) { weightPhases_ = v; }
    void setDelta2theta(double v) { delta2theta_ = v; }

    /// Builds every part from the restraints (again from scratch when called twice).
    void buildQueries();

    SqlPart mainQuery() const { return mainQuery_; }
    SqlPart symmetryQueryText() const { return symmetryQuery_; }
    QList<SqlPart> cellQueryList() const { return cellQueries_; }
    SqlPart entryIdQueryText() const { return entryIdQuery_; }
    SqlPart colorQueryText() const { return colorQuery_; }
    QList<SqlPart> densityQueryList() const { return densityQueries_; }
    /// Why the composition gave no element restraint (empty when it is sound
    /// or absent).  A search must not run on with such a composition.
    QString compositionError() const { return compositionError_; }

    QString composition() const { return composition_; }
    CompositionMode compositionMode() const { return compositionMode_; }
    QList<double> dValues() const { return dValues_; }
    QList<double> dTolerances() const { return dTolerances_; }
    double wavelength() const { return wavelength_; }
    double minFom() const { return minFom_; }
    double weight2thetaD() const { return weight2thetaD_; }
    double weightIntensity() const { return weightIntensity_; }
    double weightPhases() const { return weightPhases_; }
    double delta2theta() const { return delta2theta_; }
    bool checkDeleted() const { return checkDeleted_; }
    bool computeFom() const { return computeFom_; }

    // The pieces, public so that each can be checked on its own.
    QList<SqlPart> cellParameterQueries() const;
    QList<SqlPart> densityQueries() const;
    SqlPart colorQuery() const;
    SqlPart symmetryQuery() const;
    SqlPart chemicalNameQuery() const;
    SqlPart subfilesQuery() const;
    /// Sets error to a reason when the composition cannot be used.
    SqlPart elementsQuery(QString* error = nullptr) const;
    SqlPart entryIdQuery() const;

private:
    SqlPart mainQuery_, symmetryQuery_, entryIdQuery_, colorQuery_;
    QList<SqlPart> cellQueries_, densityQueries_;
    QString compositionError_;
    QString chemicalName_;
    QStringList subfiles_;
    QString composition_;
    QStringList crystalSystems_, spaceGroups_, colors_, entryIds_;
    double cellMin_[6], cellMax_[6];
    double cdensMin_, cdensMax_, densMin_, densMax_;
    bool verbose_ = false;
    CompositionMode compositionMode_ = CompositionMode::BooleanExpression;
    bool checkDeleted_ = false;
    QList<double> dValues_, dTolerances_;
    double wavelength_ = 0;
    double minFom_ = 0.35;
    bool computeFom_ = false;
    double weight2thetaD_ = 0.5, weightIntensity_ = 0.5, weightPhases_ = 0.5;
    double delta2theta_ = 0.08;
};

/// The restraint on the quality mark that leaves deleted cards out; cards
/// without a mark stay in.
inline const char* notDeletedCondition() { return "ifnull(trim(quality),'') <> 'D'"; }
