// VelmoDbManager: the database's own record, the picker statistics and the
// reading of one card.
#include "app/search/dbmanager.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/search/rowdecoding.hpp"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

// Takes the first row of infodb. A query that fails, for instance because the table is missing,
// leaves both outputs as the caller set them, while an empty table sets the count to 0 and clears
// the type.
void VelmoDbManager::readDatabaseInfo(const QString& connection, int& cardCount,
                                      QString& contentType) const {
    QSqlQuery q(connectionDatabase(connection));
    if (!q.exec("SELECT ncard, type FROM infodb")) return;
    if (q.next()) {
        cardCount = q.value(0).toInt();
        contentType = q.value(1).toString();
    } else {
        cardCount = 0;
        contentType.clear();
    }
}

// Shared by the picker lists: the statement must give the label in column 0 and its count in
// column 1, and the list keeps the statement's order. A closed statistics connection and a failed
// query both give an empty list, so callers cannot tell them from an empty table.
StatisticsList VelmoDbManager::statistics(const QString& statement) {
    StatisticsList list;
    if (!isSqliteConnectionOpen(stat_)) return list;
    QSqlQuery q(connectionDatabase(stat_));
    // Set before exec(), since the rows are read once in order and Qt then need not cache the ones
    // already passed.
    q.setForwardOnly(true);
    if (!q.exec(statement)) return list;
    while (q.next()) list.append({q.value(0).toString(), q.value(1).toInt()});
    return list;
}

StatisticsList VelmoDbManager::colorStatistics() {
    return statistics("SELECT val, n FROM stat_color ORDER BY n DESC");
}

StatisticsList VelmoDbManager::spaceGroupStatistics() {
    return statistics("SELECT val, n FROM stat_spgr ORDER BY n DESC");
}

// Fills the card from two separate lookups. Only the row in table id sets found; a card without an
// info row still counts as found and keeps its default bibliography and cell.
CardDetails VelmoDbManager::loadCard(const QString& id) {
    CardDetails card;
    {
        // The block ends the first query, and with it its SQLite statement, before the second
        // lookup starts.
        QSqlQuery q(connectionDatabase(main_));
        if (execPart(q, {"SELECT id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, nd, "
                         "dvalue, intensita FROM id WHERE id = ?",
                         {id}}) &&
            q.next()) {
            card.id = q.value(0).toString();
            card.name = q.value(1).toString().trimmed();
            card.mineralName = q.value(2).toString().trimmed();
            card.formula = q.value(3).toString().trimmed();
            card.spaceGroup = q.value(4).toString().trimmed();
            card.quality = q.value(5).toString().trimmed();
            card.rir = q.value(6).toString().trimmed();
            card.nrec = q.value(7).toInt();
            card.nd = q.value(8).toInt();
            // Values are read by position in the SELECT list, so a column added in the middle
            // shifts every index after it.
            card.dValues = decodeNumberList(q.value(9).toByteArray());
            card.intensities = decodeNumberList(q.value(10).toByteArray());
            card.found = true;
        }
    }
    // Table info lies in the main file of a PDF-2 database and in the
    // information file of a CIF one.
    const QString infoHolder = connectionDatabase(main_).tables().contains("info") ? main_ : info_;
    QSqlQuery q(connectionDatabase(infoHolder));
    // The column name mu(CuKa) stays in double quotes because SQL would otherwise read it as a
    // function call.
    if (execPart(q, {"SELECT authors, journal, journal_year, journal_volume, page_start, page_end, color, "
                     "crystal_density, type, volume, density, z, a, b, c, alpha, beta, gamma, \"mu(CuKa)\", "
                     "h, k, l FROM info WHERE id = ?",
                     {id}}) &&
        q.next()) {
        card.authors = q.value(0).toString().trimmed();
        card.journal = q.value(1).toString().trimmed();
        // Text that is not a number converts to 0 here, as in the other numeric fields below.
        card.journalYear = q.value(2).toInt();
        card.journalVolume = q.value(3).toString().trimmed();
        card.pageStart = q.value(4).toString().trimmed();
        card.pageEnd = q.value(5).toString().trimmed();
        card.color = q.value(6).toString().trimmed();
        card.crystalDensity = q.value(7).toDouble();
        card.type = q.value(8).toString().trimmed();
        card.volume = q.value(9).toDouble();
        card.density = q.value(10).toDouble();
        card.z = q.value(11).toInt();
        card.a = q.value(12).toDouble();
        card.b = q.value(13).toDouble();
        card.c = q.value(14).toDouble();
        card.alpha = q.value(15).toDouble();
        card.beta = q.value(16).toDouble();
        card.gamma = q.value(17).toDouble();
        card.mu = q.value(18).toDouble();
        card.h = decodeIntList(q.value(19).toString());
        card.k = decodeIntList(q.value(20).toString());
        card.l = decodeIntList(q.value(21).toString());
    }
    return card;
}

// Returns true when the card has indices at the end, whether it had them already or they were read
// now. On the earlier false returns the card is unchanged.
bool VelmoDbManager::addMillerIndices(CardType& card) {
    if (card.hasMillerIndices()) return true;
    if (!isOpen() || card.id().isEmpty()) return false;
    const CardDetails stored = loadCard(card.id());
    if (!stored.found) return false;
    // Only indices that belong to this card's own lines.
    const QList<double> d = card.dValues();
    const qsizetype n = d.size();
    // The lists are parallel, one entry per line, so a single differing length rejects them all.
    if (stored.dValues.size() != n || stored.h.size() != n || stored.k.size() != n || stored.l.size() != n)
        return false;
    // Lines are compared by position. The tolerance is 1e-6 up to d = 1 and relative above it:
    // 3.5e-6 for d = 3.5, but still 1e-6 for d = 0.8.
    for (qsizetype i = 0; i < n; ++i)
        if (std::abs(stored.dValues[i] - d[i]) > 1e-6 * std::max(1.0, std::abs(d[i]))) return false;
    card.setMillerIndices(stored.h, stored.k, stored.l);
    return card.hasMillerIndices();
}
