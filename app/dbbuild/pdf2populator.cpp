/*
 * Turns cards, delivered one by one, into rows of two databases and gathers statistics in memory
 * along the way. The constructor prepares the statements, onCardReady fills them for a card, and
 * onFinished closes the run with infodb and the statistics tables. The statements share one
 * writer, whose failure makes later calls return at once. A failed id row is milder: it is counted
 * in lost_, the run goes on, and failed() reports it afterwards.
 */
#include "app/dbbuild/pdf2populator.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/listformat.hpp"
#include "app/text/numbertext.hpp"

#include <QDate>
#include <QSqlError>

#include <algorithm>

namespace {

using Line = QPair<float, float>;

// An empty list gives a null string, which textOrNull then binds as NULL.
QString listText(const QList<float>& values) {
    if (values.isEmpty()) return QString();
    return listformat::listText(values.constData(), nullptr, std::size_t(values.size()));
}

QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

QString fixed4(double v) { return numbertext::fixed(v, 4); }

// For 'R' the axes are told by alpha: above 0 means rhombohedral, while 0 or the -1 of a blank
// field means hexagonal. Card.crystalSystemName() alone would call both rhombohedral.
QString typeText(const Pdf2Card& card) {
    if (card.crystalSystem == 'R')
        return card.alpha > 0 ? QStringLiteral("Trigonal (rhombohedral axes)") : QStringLiteral("Trigonal (hexagonal axes)");
    return card.crystalSystemName();
}

}  // namespace

// Blanks out what cannot belong to an element symbol and splits the rest, so symbols must be
// parted by a blank or a removed character: "Ca3 (P O4)2" gives Ca, P, O, but "NaCl" stays one
// token. The test is case-sensitive, so the x of "Fe1-xO" goes and the X of Xe stays.
QStringList formulaElements(const QString& formula) {
    QString t = formula;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        // Looks in the untouched formula, since t is being overwritten: the n of "Zn" follows a
        // letter and stays, the n of "(C H2)n" follows a bracket and goes.
        const bool previousIsLetter = i > 0 && formula.at(i - 1).isLetter();
        if (ch.isDigit() || QStringLiteral("!()+,-./[]").contains(ch) || ch == 'x' || ch == 'z' ||
            (ch == 'n' && !previousIsLetter))
            t[i] = ' ';
    }
    QStringList out;
    for (const QString& piece : t.split(' ', Qt::SkipEmptyParts))
        if (!out.contains(piece)) out << piece;
    return out;
}

VelmoDbPopulator::VelmoDbPopulator(VelmoDbCreator* creator, QObject* parent) : QObject(parent), creator_(creator) {
    const QSqlDatabase main = creator->mainDatabase();
    chemical_ = writer_.prepareStatement(main, "chemical", "INSERT OR IGNORE INTO chemical (id, chemical_element) VALUES (?, ?)");
    // A plain INSERT, unlike the others: a conflict here is an error that counts the card as lost
    // instead of being ignored.
    id_ = writer_.prepareStatement(main, "id",
                          "INSERT INTO id (id, name, mineralname, chemical_formula, spacegroup, quality, rir,  nrec, "
                          "dvalue, intensita, nd, bestdval, n) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    subfiles_ = writer_.prepareStatement(main, "subfiles", "INSERT OR IGNORE INTO subfiles (id, subfile) VALUES (?, ?)");
    // The values are bound by position in onCardReady, so a change in this column order must be
    // matched by the numbers there.
    info_ = writer_.prepareStatement(main, "info",
                            "INSERT OR IGNORE INTO info (id, authors, journal, journal_year, journal_volume, "
                            "journal_issue,  page_start, page_end, color, crystal_density, z, spacegroup, type,  "
                            "volume, density, \"mu(CuKa)\", a, b, c, alpha, beta, gamma, rir,  h, k, l, mul) "
                            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    top_ = writer_.prepareStatement(creator->searchDatabase(), "top", "INSERT OR IGNORE INTO top (id, n, dval) VALUES (?, ?, ?)");
    // The top rows go to the search database and the others to the main one, so the writer needs
    // both connections.
    writer_.setConnections({main, creator->searchDatabase()});
}

// Ask only when failed() is true; otherwise the text speaks of 0 cards.
QString VelmoDbPopulator::failure() const {
    if (writer_.failed()) return writer_.failure();
    return QStringLiteral("%1 cards could not be stored").arg(lost_);
}

void VelmoDbPopulator::onCardReady(const Pdf2Card& card) {
    if (writer_.failed() || !writer_.ensureTransaction()) return;
    const int id = card.id.toInt();  // 0 when not a decimal number
    const QString& idText = card.id;

    // Merges neighbouring lines equal in both d and intensity. This relies on the reader's order
    // by d; two lines with the same d but different intensities both stay.
    QList<Line> distinct;
    for (const Line& line : card.lines)
        if (distinct.isEmpty() || distinct.back() != line) distinct << line;
    // The sort is stable, so among equal intensities the larger d keeps its place in front when
    // the list is cut to six.
    QList<Line> strongest = distinct;
    std::stable_sort(strongest.begin(), strongest.end(), [](const Line& x, const Line& y) { return x.second > y.second; });
    if (strongest.size() > 6) strongest.resize(6);

    for (const QString& token : formulaElements(card.formula)) {
        chemical_.bindValue(0, id);
        chemical_.bindValue(1, token);
        writer_.execCard(chemical_, "chemical", idText, "element=" + token);
    }

    QList<float> dvalues, intensities, best;
    for (const Line& l : distinct) {
        dvalues << l.first;
        intensities << l.second;
    }
    // The six strongest go back into descending d for bestdval, whereas top keeps the order of
    // intensity. Lines (3.0, 50), (2.5, 100), (2.0, 80) give 3.0, 2.5, 2.0 here and 2.5, 2.0, 3.0
    // there.
    for (const Line& l : strongest) best << l.first;
    std::stable_sort(best.begin(), best.end(), std::greater<float>());

    // Counted before the insert, so n numbers the cards from 1 as they arrive and a failed row
    // leaves a gap.
    ++idRows_;
    id_.bindValue(0, id);
    id_.bindValue(1, textOrNull(card.name));
    id_.bindValue(2, textOrNull(card.mineralName));
    id_.bindValue(3, textOrNull(card.formula));
    id_.bindValue(4, textOrNull(card.spaceGroup));
    id_.bindValue(5, card.qualityMark.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString(card.qualityMark)));
    id_.bindValue(6, card.rir > 0 ? QVariant(double(card.rir)) : QVariant(QMetaType(QMetaType::Double)));
    id_.bindValue(7, card.firstRecord);
    id_.bindValue(8, textOrNull(listText(dvalues)));
    id_.bindValue(9, textOrNull(listText(intensities)));
    id_.bindValue(10, int(distinct.size()));
    id_.bindValue(11, textOrNull(listText(best)));
    id_.bindValue(12, idRows_);
    if (!writer_.execCard(id_, "id", idText)) ++lost_;

    for (const QString& code : card.subfileCodes) {
        subfiles_.bindValue(0, id);
        subfiles_.bindValue(1, code);
        writer_.execCard(subfiles_, "subfiles", idText, "code=" + code);
    }

    // A default QString is null and would be bound as NULL; info gets an empty text for a missing
    // value instead, where id gets NULL.
    const QString empty = QStringLiteral("");
    auto text = [&](const QString& s) { return s.isNull() ? empty : s; };
    info_.bindValue(0, text(idText));
    info_.bindValue(1, text(card.authors));
    info_.bindValue(2, text(card.journal));
    info_.bindValue(3, text(card.journalYear));
    info_.bindValue(4, text(card.journalVolume));
    info_.bindValue(5, empty);
    info_.bindValue(6, text(card.page));
    info_.bindValue(7, empty);
    info_.bindValue(8, text(card.color));
    info_.bindValue(9, card.measuredDensity > 0 ? fixed4(card.measuredDensity) : empty);
    info_.bindValue(10, card.z >= 1 ? QString::number(card.z) : empty);
    info_.bindValue(11, text(card.spaceGroup));
    info_.bindValue(12, card.qualityMark.isNull() ? empty : QString(card.qualityMark));
    info_.bindValue(13, card.volume > 0 ? fixed4(card.volume) : empty);
    // Zero is kept as a value for mu, but written as empty for the densities and the volume above.
    info_.bindValue(14, card.calculatedDensity > 0 ? fixed4(card.calculatedDensity) : empty);
    info_.bindValue(15, card.mu >= 0 ? fixed4(card.mu) : empty);
    const double cell[6] = {card.a, card.b, card.c, card.alpha, card.beta, card.gamma};
    // Fills positions 16 to 21; the -1 of a blank cell parameter becomes 0.
    for (int i = 0; i < 6; ++i) info_.bindValue(16 + i, std::max(cell[i], 0.0));
    info_.bindValue(22, card.rir > 0 ? fixed4(card.rir) : empty);
    // One byte of value 0, not an empty array, for h, k, l and mul at positions 23 to 26.
    const QByteArray zero(1, '\0');
    for (int i = 0; i < 4; ++i) info_.bindValue(23 + i, zero);
    writer_.execCard(info_, "info", idText);

    // With fewer than three lines only those present are passed on, and n tells how many; a card
    // without lines gets n = 0.
    const int nTop = std::min<int>(int(strongest.size()), 3);
    float top[3] = {};
    for (int i = 0; i < nTop; ++i) top[i] = strongest[i].first;
    const QString dval = listformat::strongestText(top, std::size_t(nTop));
    top_.bindValue(0, id);
    top_.bindValue(1, nTop);
    top_.bindValue(2, dval.isEmpty() ? empty : dval);  // empty, not null: NOT NULL column
    writer_.execCard(top_, "top", idText);

    collectStatistics(card);
    writer_.cardDone();
}

void VelmoDbPopulator::collectStatistics(const Pdf2Card& card) {
    const QString& id = card.id;
    const QChar letter = card.crystalSystem;
    CrystalKinds kinds;
    kinds.cubic = letter == 'C';
    kinds.tetragonal = letter == 'T';
    kinds.hexagonal = letter == 'H';
    kinds.trigonalHexagonal = letter == 'R' && card.alpha <= 0;
    kinds.rhombohedral = letter == 'R' && card.alpha > 0;
    double cell[6] = {card.a, card.b, card.c, card.alpha, card.beta, card.gamma};
    // The cell goes in as read, with -1 for a blank parameter, not raised to 0 as in the info row.
    stats_.addCell(id, cell, kinds, letter == 'M');
    // Here and for the densities 0 is passed on, while a negative value means absent.
    if (card.volume >= 0) stats_.addVolume(id, volumeKey(card.volume));
    if (card.measuredDensity >= 0) stats_.addDensity(id, double(card.measuredDensity));
    if (card.calculatedDensity >= 0) stats_.addCalculatedDensity(id, double(card.calculatedDensity));
    stats_.addColour(id, card.color);
    stats_.addSpaceGroup(id, card.spaceGroup);
    // Without a crystal system letter, or with 'X', the type is empty; a letter that has no name
    // gives an empty type too.
    const QString type = letter.isNull() || letter == 'X' ? QString() : typeText(card);
    stats_.addType(id, type);
    if (!card.spaceGroup.trimmed().isEmpty() && !letter.isNull()) stats_.addSpgrPair(id, card.spaceGroup, typeText(card));
}

void VelmoDbPopulator::onFinished(int totalCards) {
    if (writer_.failed()) return;
    // The closing rows are written only after the writer has finished without error, so a broken
    // run gets no infodb row.
    if (!writer_.finish()) return;
    QSqlQuery q(creator_->mainDatabase());
    q.prepare("INSERT INTO infodb (id, date, ncard, type, source) VALUES (?, ?, ?, ?, ?)");
    q.bindValue(0, 0);
    q.bindValue(1, QDate::currentDate().toString(Qt::ISODate));
    q.bindValue(2, totalCards);
    q.bindValue(3, QStringLiteral("PDF2"));
    q.bindValue(4, QStringLiteral("you"));
    if (!q.exec()) writer_.setFailed("infodb INSERT error: " + q.lastError().text());
    // An infodb error does not keep the statistics from being tried, but if the first of these two
    // writes fails the second is skipped.
    if (!stats_.writeSpgrStat(creator_->infoDatabase()) || !stats_.writeInfoStat(creator_->infoStatDatabase()))
        writer_.setFailed("the statistics tables could not be written");
    qCDebug(lcBuild) << "VelmoDbPopulator: done." << totalCards << "cards processed.";
}
