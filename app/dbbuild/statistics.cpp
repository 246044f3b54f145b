/*
 * Collects, per distinct value, the ids of the cards that have it, and writes the lists to an SQL
 * database. The add methods normalise a value into a map key and append the card id under it, so
 * cards sharing a key share one row. The maps grow in memory until writeInfoStat and writeSpgrStat
 * turn each entry into a row of key, comma-joined ids and count. Both write methods are const and
 * leave the maps filled, so the adding has to be finished before they run.
 */
#include "app/dbbuild/statistics.hpp"

#include "app/dbbuild/buildlog.hpp"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

Q_LOGGING_CATEGORY(lcBuild, "velmo.dbbuild", QtInfoMsg)

CrystalKinds crystalKindsFromText(const QString& crystalSystem) {
    const QString t = crystalSystem.trimmed();
    CrystalKinds k;
    // Cubic, tetragonal and hexagonal must match the whole text, while the two below look for
    // words inside it: "Trigonal (hexagonal axes)" sets trigonalHexagonal but not hexagonal.
    k.cubic = t.compare("Cubic", Qt::CaseInsensitive) == 0;
    k.tetragonal = t.compare("Tetragonal", Qt::CaseInsensitive) == 0;
    k.hexagonal = t.compare("Hexagonal", Qt::CaseInsensitive) == 0;
    k.trigonalHexagonal = t.contains("hexagonal", Qt::CaseInsensitive) && t.contains("trigonal", Qt::CaseInsensitive);
    k.rhombohedral = t.contains("rhombohedral", Qt::CaseInsensitive);
    return k;
}

QStringList colourKeys(const QString& colour) {
    QStringList keys;
    for (QString part : colour.split(',')) {
        part = part.trimmed();
        if (part.isEmpty()) continue;
        const qsizetype blank = part.indexOf(' ');
        // The cut at the blank comes before the punctuation is stripped, so "white; pale" first
        // becomes "white;" and then "white". "Dark red, blue." gives the keys "Dark " and "blue ".
        if (blank >= 0) part.truncate(blank);
        while (!part.isEmpty() && QStringLiteral(".;:!").contains(part.back())) part.chop(1);
        if (!part.isEmpty()) keys << part + ' ';
    }
    return keys;
}

QString spaceGroupKey(const QString& symbol) {
    QString key = symbol.trimmed();
    key.remove(' ');
    return key;
}

double volumeKey(float volume) { return std::round(double(volume) * 100.0) / 100.0; }

void StatisticsSet::addCell(const QString& id, double cell[6], const CrystalKinds& k, bool noAlphaGamma) {
    double& va = cell[0];
    double& vb = cell[1];
    double& vc = cell[2];
    double& al = cell[3];
    double& be = cell[4];
    double& ga = cell[5];
    // Zero stands for a missing value from here on, and the completion below fills zeros only. The
    // caller's array is changed in place.
    for (int i = 0; i < 6; ++i)
        if (cell[i] < 0) cell[i] = 0;
    if (va > 0) {
        if (vb == 0 && (k.cubic || k.tetragonal || k.hexagonal || k.trigonalHexagonal || k.rhombohedral)) vb = va;
        if (vc == 0 && (k.cubic || k.rhombohedral)) vc = va;
        if (ga == 0 && (k.hexagonal || k.trigonalHexagonal)) ga = 120;
        // With a = 5 and alpha = 55 alone, a rhombohedral cell ends as b = c = 5 and beta = gamma
        // = 55.
        if (k.rhombohedral && al > 0) {
            if (be == 0) be = al;
            if (ga == 0) ga = al;
        }
        a[va] << id;
    }
    if (vb > 0) b[vb] << id;
    if (vc > 0) c[vc] << id;
    auto angle = [&](RealStatAccumulator& acc, double v) {
        // Right angles are left out along with missing ones, so a cubic cell with angles of 90
        // adds nothing to the angle maps.
        if (v > 0 && v != 90) acc[v] << id;
    };
    if (!noAlphaGamma) angle(alpha, al);
    angle(beta, be);
    if (!noAlphaGamma) angle(gamma, ga);
}

void StatisticsSet::addColour(const QString& id, const QString& colour) {
    for (const QString& key : colourKeys(colour)) color[key] << id;
}

void StatisticsSet::addSpaceGroup(const QString& id, const QString& symbol) {
    const QString key = spaceGroupKey(symbol);
    if (!key.isEmpty()) spgr[key] << id;
}

void StatisticsSet::addType(const QString& id, const QString& crystalSystem) {
    if (!crystalSystem.isEmpty()) type[crystalSystem] << id;
}

void StatisticsSet::addSpgrPair(const QString& id, const QString& symbol, const QString& crystalSystem) {
    // The symbol is stored as passed, without spaceGroupKey, so "P 21/c" and "P21/c" are separate
    // pairs here but one key in spgr.
    if (!symbol.isEmpty() && !crystalSystem.isEmpty()) spgrstat[{symbol, crystalSystem}] << id;
}

namespace {

bool fail(const QString& what, const QSqlError& error) {
    qCWarning(lcBuild).noquote() << what << error.text();
    return false;
}

template <class Map>
bool writeStatTable(QSqlDatabase db, const QString& table, const Map& acc) {
    QSqlQuery q(db);
    // The table name goes into the text because SQL placeholders stand for values, not
    // identifiers. Preparing before the transaction means a failure here leaves none open.
    if (!q.prepare(QStringLiteral("INSERT INTO \"%1\" (val, ids, n) VALUES (?, ?, ?)").arg(table)))
        return fail(table + " prepare error:", q.lastError());
    if (!db.transaction()) return fail(table + " transaction error:", db.lastError());
    bool ok = true;
    for (const auto& [key, ids] : acc) {
        q.bindValue(0, key);
        q.bindValue(1, ids.join(','));
        q.bindValue(2, qint64(ids.size()));
        // A failed row does not end the loop: the remaining rows are still tried and committed,
        // and the result is false.
        if (!q.exec()) ok = fail(table + " INSERT error:", q.lastError());
    }
    if (!db.commit()) return fail(table + " commit error:", db.lastError());
    return ok;
}

}  // namespace

bool StatisticsSet::writeInfoStat(QSqlDatabase db) const {
    // The && chain stops at the first table that fails. Each table has its own transaction, so
    // those committed before it stay written.
    bool ok = writeStatTable(db, "stat_a", a) && writeStatTable(db, "stat_b", b) &&
              writeStatTable(db, "stat_c", c) && writeStatTable(db, "stat_alpha", alpha) &&
              writeStatTable(db, "stat_beta", beta) && writeStatTable(db, "stat_gamma", gamma) &&
              writeStatTable(db, "stat_vol", vol) && writeStatTable(db, "stat_dens", dens);
    if (ok && pdf2_) ok = writeStatTable(db, "stat_cdens", cdens) && writeStatTable(db, "stat_color", color);
    ok = ok && writeStatTable(db, "stat_spgr", spgr) && writeStatTable(db, "stat_type", type);
    qCDebug(lcBuild) << "populateInfoStat: done." << "a=" << a.size() << "spgr=" << spgr.size()
                     << "type=" << type.size();
    return ok;
}

bool StatisticsSet::writeSpgrStat(QSqlDatabase db) const {
    QSqlQuery q(db);
    if (!q.prepare("INSERT INTO spgrstat (spacegroup, type, ids, n) VALUES (?, ?, ?, ?)"))
        return fail("spgrstat prepare error:", q.lastError());
    if (!db.transaction()) return fail("spgrstat transaction error:", db.lastError());
    bool ok = true;
    for (const auto& [key, ids] : spgrstat) {
        q.bindValue(0, key.first);
        q.bindValue(1, key.second);
        q.bindValue(2, ids.join(','));
        q.bindValue(3, qint64(ids.size()));
        if (!q.exec()) ok = fail("spgrstat INSERT error: " + key.first, q.lastError());
    }
    if (!db.commit()) return fail("spgrstat commit error:", db.lastError());
    qCDebug(lcBuild) << "populateSpgrStat: inserted" << spgrstat.size() << "rows.";
    return ok;
}
