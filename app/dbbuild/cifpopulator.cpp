/*
 * Turns each computed card into rows of the main, info and search databases and gathers figures
 * for the statistics. The constructor prepares the card statements once; onCifReady binds them
 * anew for each card, the id from ids_ tying the rows together, and the writer commits them in
 * batches. onFinished must come after the last card: it commits what is open, then writes the
 * summary row and the statistics. Once the writer has failed, both return at once.
 */
#include "app/dbbuild/cifpopulator.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/listformat.hpp"
#include "app/text/numbertext.hpp"

#include <QDate>
#include <QSqlError>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Sorts line numbers and not the lines, so that d, intensity, h, k, l and multiplicity can all be
// written in one order. For d = 1.5, 3.0, 1.5, 2.0 it gives 1, 3, 0, 2; the stable sort keeps
// lines of equal d in the record's order.
std::vector<int> linesByDescendingD(const CifCrystalInfo& info, int n) {
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return info.d[x] > info.d[y]; });
    return order;
}

// An empty text becomes a typed SQL NULL, so that a missing name is stored as no value and not as
// "".
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

}  // namespace

CifDbPopulator::CifDbPopulator(VelmoDbCreator* creator, QObject* parent) : QObject(parent), creator_(creator) {
    const QSqlDatabase main = creator->mainDatabase();
    // The only card statement with a plain INSERT: a row that breaks a constraint is an error here
    // and is counted in lost_, where OR IGNORE would skip it silently.
    id_ = writer_.prepareStatement(main, "id",
                          "INSERT INTO id (id, name, mineralname, chemical_formula, spacegroup, quality, rir,  nrec, "
                          "natoms, nreflections, nd, dvalue, intensita, n) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    chemical_ = writer_.prepareStatement(main, "chemical", "INSERT OR IGNORE INTO chemical (id, chemical_element) VALUES (?, ?)");
    subfiles_ = writer_.prepareStatement(main, "subfiles", "INSERT OR IGNORE INTO subfiles (id, subfile) VALUES (?, ?)");
    info_ = writer_.prepareStatement(creator->infoDatabase(), "info",
                            "INSERT OR IGNORE INTO info (id, authors, journal, journal_year, journal_volume, "
                            "journal_issue,  page_start, page_end, color, crystal_density, z, spacegroup, type,  "
                            "volume, density, \"mu(CuKa)\", natoms, nreflections,  a, b, c, alpha, beta, gamma, rir, "
                            "h, k, l, mul) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    top_ = writer_.prepareStatement(creator->searchDatabase(), "top", "INSERT OR IGNORE INTO top (id, n, dval) VALUES (?, ?, ?)");
    // These three share the batches of cards; the info statistics database is left out, as it is
    // written only in onFinished.
    writer_.setConnections({main, creator->infoDatabase(), creator->searchDatabase()});
}

// The writer's own reason comes first; the count of lost cards is the answer only when the writer
// has not failed.
QString CifDbPopulator::failure() const {
    if (writer_.failed()) return writer_.failure();
    return QStringLiteral("%1 cards could not be stored").arg(lost_);
}

void CifDbPopulator::onCifReady(const QString& filePath, const CifCrystalInfo& info) {
    // The first card opens the transaction. The test stands before the id is assigned, so a
    // refused card uses none up.
    if (writer_.failed() || !writer_.ensureTransaction()) return;
    const int id = ids_.assign(filePath, info.block, info.blockCount);
    const QString idText = QString::number(id);
    // The count bounds every index into the line arrays below, so it is held to 0 to 500 whatever
    // the record says: 612 becomes 500, -1 becomes 0.
    const int lineCount = std::clamp(int(info.lineCount), 0, 500);
    const std::vector<int> order = linesByDescendingD(info, lineCount);

    const QString name = cardText(info.name, sizeof info.name);
    const QString mineral = cardText(info.mineralName, sizeof info.mineralName);
    const QString formula = cardText(info.formula, sizeof info.formula);
    const QString spaceGroup = cardText(info.spaceGroup, sizeof info.spaceGroup);
    const QString crystalSystem = cardText(info.crystalSystem, sizeof info.crystalSystem);
    const QString compoundClass = cardText(info.compoundClass, sizeof info.compoundClass);

    const int elementCount = std::clamp(int(info.elementCount), 0, 100);
    for (int i = 0; i < elementCount; ++i) {
        // Reads at most three bytes, so a symbol that fills its field without a NUL does not run
        // into the next one.
        const QString symbol = cardText(info.elements[i], 3);
        if (symbol.isEmpty()) continue;
        chemical_.bindValue(0, id);
        chemical_.bindValue(1, symbol);
        writer_.execCard(chemical_, "chemical", idText, "element=" + symbol);
    }

    ++idRows_;
    const QVariant nullText{QMetaType(QMetaType::QString)};
    id_.bindValue(0, id);
    id_.bindValue(1, textOrNull(name));
    id_.bindValue(2, textOrNull(mineral));
    // A null QString would be bound as SQL NULL; formula and space group are stored as empty text
    // instead.
    id_.bindValue(3, formula.isNull() ? QStringLiteral("") : formula);
    id_.bindValue(4, spaceGroup.isNull() ? QStringLiteral("") : spaceGroup);
    id_.bindValue(5, QStringLiteral("C"));
    id_.bindValue(6, info.rir > 0 ? QVariant(double(info.rir)) : QVariant(QMetaType(QMetaType::Double)));
    id_.bindValue(7, 0);
    id_.bindValue(8, info.atomCount);
    id_.bindValue(9, info.reflectionCount);
    id_.bindValue(10, lineCount);
    // Both lists use the same order, so the nth d value and the nth intensity belong to one line.
    // Without lines they are NULL, while the h, k, l and multiplicity lists of the info table are
    // written in any case.
    id_.bindValue(11, lineCount ? QVariant(listformat::listText(info.d, order.data(), order.size())) : nullText);
    id_.bindValue(12, lineCount ? QVariant(listformat::listText(info.intensityScaled, order.data(), order.size())) : nullText);
    id_.bindValue(13, idRows_);
    // Only a failed id row counts as a lost card; failures in the other tables are logged and the
    // card goes on.
    if (!writer_.execCard(id_, "id", idText)) ++lost_;

    if (!compoundClass.isEmpty()) {
        subfiles_.bindValue(0, id);
        subfiles_.bindValue(1, compoundClass);
        writer_.execCard(subfiles_, "subfiles", idText);
    }

    const QString empty = QStringLiteral("");
    // The id is bound as text here, where the other card tables get the number; the statistics are
    // given the text too.
    info_.bindValue(0, idText);
    // Places 1 to 8, authors to color, have no source in the record and are stored as empty text.
    for (int c = 1; c <= 8; ++c) info_.bindValue(c, empty);
    info_.bindValue(9, 0.0);
    info_.bindValue(10, info.z >= 1 ? QString::number(info.z) : empty);
    info_.bindValue(11, spaceGroup.isNull() ? empty : spaceGroup);
    info_.bindValue(12, crystalSystem.isNull() ? empty : crystalSystem);
    info_.bindValue(13, double(info.volume));
    info_.bindValue(14, double(info.density));
    // A mu of 0 is a value and is written with 4 decimals; a negative one means none and leaves
    // the text empty.
    info_.bindValue(15, info.mu >= 0 ? numbertext::fixed(double(info.mu), 4) : empty);
    info_.bindValue(16, info.atomCount);
    info_.bindValue(17, info.reflectionCount);
    // Places 18 to 23 are a, b, c, alpha, beta, gamma, so the record's cell must be in that order.
    for (int c = 0; c < 6; ++c) info_.bindValue(18 + c, double(info.cell[c]));
    info_.bindValue(24, info.rir > 0 ? numbertext::fixed(double(info.rir), 4) : empty);
    info_.bindValue(25, listformat::listText(info.h, order.data(), order.size()));
    info_.bindValue(26, listformat::listText(info.k, order.data(), order.size()));
    info_.bindValue(27, listformat::listText(info.l, order.data(), order.size()));
    info_.bindValue(28, listformat::listText(info.multiplicity, order.data(), order.size()));
    writer_.execCard(info_, "info", idText);

    // A card without lines still gets its top row (n 0, empty dval).
    const int nTop = std::min(lineCount, 3);
    // Takes the d values in the record's own order and not the order by d: 40 lines give the first
    // 3, 2 lines give both.
    const QString dval = listformat::strongestText(info.d, std::size_t(nTop));
    top_.bindValue(0, id);
    top_.bindValue(1, nTop);
    top_.bindValue(2, dval.isEmpty() ? empty : dval);
    writer_.execCard(top_, "top", idText);

    collectStatistics(idText, info, spaceGroup, crystalSystem);
    stats_.addSpgrPair(idText, spaceGroup, crystalSystem);
    // The result needs no test: a failed commit marks the writer failed, and the next card stops
    // at the top.
    writer_.cardDone();
}

void CifDbPopulator::collectStatistics(const QString& id, const CifCrystalInfo& info, const QString& spaceGroup,
                                       const QString& crystalSystem) {
    double cell[6];
    for (int i = 0; i < 6; ++i) cell[i] = double(info.cell[i]);
    stats_.addCell(id, cell, crystalKindsFromText(crystalSystem), false);
    // Volume and density enter the statistics only when positive, so a card without them adds no
    // false zero.
    if (info.volume > 0) stats_.addVolume(id, volumeKey(info.volume));
    if (info.density > 0) stats_.addDensity(id, double(info.density));
    stats_.addSpaceGroup(id, spaceGroup);
    stats_.addType(id, crystalSystem);
}

void CifDbPopulator::onFinished(int totalFiles) {
    if (writer_.failed()) return;
    // The last batch is committed before the summary, so infodb gets no row when those cards could
    // not be stored.
    if (!writer_.finish()) return;
    QSqlQuery q(creator_->mainDatabase());
    q.prepare("INSERT INTO infodb (id, date, ncard, type, source) VALUES (?, ?, ?, ?, ?)");
    q.bindValue(0, QStringLiteral("0"));
    q.bindValue(1, QDate::currentDate().toString(Qt::ISODate));
    q.bindValue(2, writer_.cards());
    q.bindValue(3, QStringLiteral("COD"));
    q.bindValue(4, QStringLiteral("you"));
    if (!q.exec()) writer_.setFailed("infodb INSERT error: " + q.lastError().text());
    // The info statistics are not tried when the space group table fails. If infodb failed before,
    // its reason stays, since setFailed keeps the first.
    if (!stats_.writeSpgrStat(creator_->infoDatabase()) || !stats_.writeInfoStat(creator_->infoStatDatabase()))
        writer_.setFailed("the statistics tables could not be written");
    qCDebug(lcBuild) << "CifDbPopulator: done." << writer_.cards() << "of" << totalFiles << "cards inserted.";
}
