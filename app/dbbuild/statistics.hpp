// Statistics tables of a reference database: per distinct value (cell
// parameter, volume, density, colour, space group, crystal system) the ids
// of the cards that have it.  Collected in memory while the cards arrive,
// written once at the end of the build.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

using RealStatAccumulator = std::map<double, QStringList>;
using TextStatAccumulator = std::map<QString, QStringList>;  // UTF-16 code-unit order
using SpgrAccumulator = std::map<std::pair<QString, QString>, QStringList>;

/// The crystal-system tests that decide how a cell is completed.
struct CrystalKinds {
    bool cubic = false;
    bool tetragonal = false;
    bool hexagonal = false;
    bool trigonalHexagonal = false;
    bool rhombohedral = false;
};

/// Tests of a crystal-system text (trimmed, case-insensitive).
CrystalKinds crystalKindsFromText(const QString& crystalSystem);

/// Colour keys of a colour text: each comma-separated word, cut at its
/// first blank, trailing ".;:!" removed, followed by one blank.
QStringList colourKeys(const QString& colour);

/// Space-group key: the whole trimmed symbol with every blank removed.
QString spaceGroupKey(const QString& symbol);

/// Volume key: V widened to double, rounded half away from zero to 0.01.
double volumeKey(float volume);

class StatisticsSet {
public:
    explicit StatisticsSet(bool withPdf2Tables) : pdf2_(withPdf2Tables) {}

    /// Cell values (negatives as 0), completed by crystal system.
    /// `noAlphaGamma` keeps α and γ out (monoclinic PDF-2 cards).
    void addCell(const QString& id, double cell[6], const CrystalKinds& kinds, bool noAlphaGamma);
    void addVolume(const QString& id, double key) { vol[key] << id; }
    void addDensity(const QString& id, double value) { dens[value] << id; }
    void addCalculatedDensity(const QString& id, double value) { cdens[value] << id; }
    void addColour(const QString& id, const QString& colour);
    void addSpaceGroup(const QString& id, const QString& symbol);
    void addType(const QString& id, const QString& crystalSystem);
    void addSpgrPair(const QString& id, const QString& symbol, const QString& crystalSystem);

    /// Writes the stat_* tables (false when a statement, transaction or
    /// commit fails; the failure is logged).
    bool writeInfoStat(QSqlDatabase db) const;
    /// Writes table spgrstat.
    bool writeSpgrStat(QSqlDatabase db) const;

    RealStatAccumulator a, b, c, alpha, beta, gamma, vol, dens, cdens;
    TextStatAccumulator color, spgr, type;
    SpgrAccumulator spgrstat;

private:
    bool pdf2_;
};
