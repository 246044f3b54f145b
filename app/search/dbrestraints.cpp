// CardSearch: the restraint queries and the candidate ids they narrow.
#include "app/search/cardsearch.hpp"

#include "app/search/dbmanager_detail.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/search/searchlog.hpp"
#include "app/search/searchscan.hpp"
#include "app/search/searchsql.hpp"
#include "core/util/numfmt.hpp"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <string>
#include <vector>

using namespace dbmanager_detail;

namespace {
// Skipping empty parts makes an empty text give an empty list instead of a list with one empty id.
// Callers rely on this: a restraint that matched nothing must count as a set of size 0.
QStringList splitIds(const QString& text) { return text.split(',', Qt::SkipEmptyParts); }
}  // namespace

// Keeps the order and the repeats of `a`; `b` serves only as a hash set to look ids up in. With a
// = 3,1,3 and b = 1,3,4 the ids appended are 3,1,3. The result is the size of the whole of `out`,
// so `out` must come in empty for it to be the size of the intersection.
int intersectIdLists(const QStringList& a, const QStringList& b, QStringList& out) {
    const QSet<QString> inB(b.begin(), b.end());
    for (const QString& id : a)
        if (inB.contains(id)) out.append(id);
    return int(out.size());
}

// ---------------------------------------------------------------- CANDIDATE IDS

namespace {

// The whole number whose text (as QString::number writes it) `id` is;
// false for any other text.
bool numberOfText(const QString& id, qint64& v) {
    // "007" reads as 7, but 7 is written "7", so a leading zero is refused; the size test lets "0"
    // itself through.
    if (plainDigits(id, v)) return id.size() == 1 || id[0] != u'0';
    // What plainDigits turned down may still be a number's own text, such as "-5" or one of 19
    // digits. Writing the value back refuses the rest: "+5" converts to 5, whose text is "5".
    bool ok = false;
    v = id.toLongLong(&ok);
    return ok && QString::number(v) == id;
}

}  // namespace

void CandidateIds::appendValue(const QVariant& id) {
    if (id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int) append(qint64(id.toLongLong()));
    else append(id.toString());
}

// Goes one way, from numbers to texts in the same order. The early return keeps a second call from
// doing anything, and the numbers are emptied so that the ids are held in one form only.
void CandidateIds::toText() {
    if (asText_) return;
    asText_ = true;
    texts_.reserve(qsizetype(numbers_.size()));
    for (qint64 id : numbers_) texts_.append(QString::number(id));
    numbers_ = {};
}

// A number stands for its text: it is one of `set` when its text is, so
// only the texts that are a number's own count.
void CandidateIds::keepListedIn(const QStringList& set) {
    if (asText_) {
        QStringList kept;
        intersectIdLists(texts_, set, kept);
        texts_ = std::move(kept);
        return;
    }
    // Sorted once so that each candidate costs a binary search. With the numbers 7 and 12 and the
    // set "12", "007", "abc", only 12 is listed, so 7 goes. The candidates left keep their order.
    std::vector<qint64> listed;
    listed.reserve(size_t(set.size()));
    qint64 v = 0;
    for (const QString& id : set)
        if (numberOfText(id, v)) listed.push_back(v);
    std::sort(listed.begin(), listed.end());
    std::erase_if(numbers_, [&](qint64 id) { return !std::binary_search(listed.begin(), listed.end(), id); });
}

QString CandidateIds::embedded() const {
    if (asText_) return embeddedIdList(texts_);
    std::string out;
    // Room for two quotes, a comma and nine digits per id; longer ids only make the string grow.
    out.reserve(numbers_.size() * 12);
    // The longest qint64, -9223372036854775808, takes 20 characters.
    char digits[24];
    for (qint64 id : numbers_) {
        if (!out.empty()) out += ',';
        out += '\'';
        out.append(digits, numfmt::int_chars(digits, digits + sizeof digits, id));
        out += '\'';
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// ---------------------------------------------------------------- RESTRAINTS

// The statistics restraints (cell, density, symmetry, colour) as one id set;
// given is true when at least one of them was set.
bool CardSearch::statisticsRestraints(const DbQueryBuilder& builder, bool joinLog,
                                          QStringList& set, bool& given) {
    given = false;
    // The first restraint that is set becomes the set as it is, and each later one narrows it:
    // cell ids 1,2,3 and density ids 2,3,4 leave 2,3. A restraint without matches still sets
    // `given`, which is how callers tell "nothing matches" from "nothing asked".
    auto add = [&](const QString& ids, const char* label) {
        const QStringList next = splitIds(ids);
        if (!given) {
            set = next;
            given = true;
            return;
        }
        QStringList out;
        intersectIdLists(set, next, out);
        if (joinLog)
            qCInfo(lcSearch).noquote() << label << set.size() << " - " << next.size() << " -> " << out.size();
        set = out;
    };
    QString ids;
    if (!builder.cellQueryList().isEmpty()) {
        makeQueryCell(builder.cellQueryList(), ids);
        add(ids, "Inner join cell: ");
    }
    if (!builder.densityQueryList().isEmpty()) {
        makeQueryCell(builder.densityQueryList(), ids);
        add(ids, "Inner join density: ");
    }
    if (!builder.symmetryQueryText().isEmpty()) {
        makeQuerySymmetry(builder.symmetryQueryText(), ids);
        add(ids, "Inner join: ");
    }
    if (!builder.colorQueryText().isEmpty()) {
        makeQuerySymmetry(builder.colorQueryText(), ids);
        add(ids, "Inner join color: ");
    }
    return given;
}

// Narrows in two steps: the statistics sets in memory first, then the remaining restraints in one
// statement that carries the surviving ids in its text. `count` is written only when a restraint
// was applied; without one, or without candidates, the caller's value stays.
void CardSearch::filterIdsWithRestraints(const DbQueryBuilder& builder, CandidateIds& candidates,
                                             int& count) {
    if (candidates.isEmpty()) return;
    QStringList set;
    bool given = false;
    statisticsRestraints(builder, false, set, given);
    if (given) {
        if (set.isEmpty()) candidates = {};
        else candidates.keepListedIn(set);
        count = int(candidates.size());
        if (candidates.isEmpty()) return;
    }

    if (searchsql::sqlRestraints(builder).isEmpty()) return;
    const SqlPart statement = searchsql::restraintsOnCandidates(builder, candidates.embedded());
    QSqlQuery q(connectionDatabase(db_.main_));
    q.setForwardOnly(true);
    // Only after the statement has been built from the candidates: from here on they are refilled
    // from its rows, and a failed statement leaves them empty.
    candidates = {};
    count = 0;
    if (!execPart(q, statement)) {
        // A restraint that cannot be applied must not be dropped: no cards.
        fail("Failed to apply the restraints:", sqlText(q));
        return;
    }
    while (q.next()) candidates.appendValue(q.value(0));
    count = int(candidates.size());
}

// Each row holds a comma-separated id list and its stored count. Rows ("1,2", 2) and ("5", 1) give
// "1,2,5" and 3. The result is the sum of the stored counts, so an id listed in two rows counts
// twice. A failure leaves `ids` empty, which the joins treat as no match.
int CardSearch::queryStatIds(const SqlPart& statement, QString& ids) {
    ids.clear();
    QSqlQuery q(connectionDatabase(db_.stat_));
    q.setForwardOnly(true);
    if (!execPart(q, statement)) {
        fail("Failed to run a statistics restraint:", sqlText(q));
        return 0;
    }
    int n = 0;
    QStringList parts;
    while (q.next()) {
        parts << q.value(0).toString();
        n += q.value(1).toInt();
    }
    ids = parts.join(',');
    return n;
}

int CardSearch::makeQuerySymmetry(const SqlPart& statement, QString& ids) {
    qCInfo(lcSearch) << "Start query symmetry";
    ids.clear();
    // The table name in the statement's text picks the database, so the builder must keep writing
    // exactly "from spgrstat". The colour restraint comes through here too and is told apart the
    // same way.
    const QString connection = statement.text.contains("from spgrstat") ? db_.info_ : db_.stat_;
    QSqlQuery q(connectionDatabase(connection));
    q.setForwardOnly(true);
    int n = 0;
    if (!execPart(q, statement)) {
        fail("Failed to run a symmetry restraint:", sqlText(q));
    } else {
        QStringList parts;
        while (q.next()) {
            parts << q.value(0).toString();
            n += q.value(1).toInt();
        }
        ids = parts.join(',');
    }
    qCInfo(lcSearch) << "N: " << n;
    qCInfo(lcSearch) << "End query symmetry";
    return n;
}

// Intersects the id lists of the statements, for cell parameters and density alike. With one
// statement the result is the sum of its stored counts; from the second on it is the number of ids
// left. Once the list is empty it stays so, though the remaining statements still run.
int CardSearch::makeQueryCell(const QList<SqlPart>& statements, QString& ids) {
    ids.clear();
    int count = 0;
    for (int i = 0; i < statements.size(); ++i) {
        qCInfo(lcSearch) << "Start query cell parameter n. " << i;
        if (i == 0) {
            count = queryStatIds(statements[i], ids);
        } else {
            QString next;
            queryStatIds(statements[i], next);
            const QStringList a = splitIds(ids), b = splitIds(next);
            QStringList out;
            intersectIdLists(a, b, out);
            qCInfo(lcSearch).noquote() << "Inner join: " << a.size() << " - " << b.size() << " -> " << out.size();
            ids = out.join(',');
            count = int(out.size());
        }
        qCInfo(lcSearch) << "N: " << count;
        qCInfo(lcSearch) << "End query cell parameter n. " << i;
    }
    return count;
}

QList<CardType> CardSearch::makeQueryRestraints(const DbQueryBuilder& builder,
                                                    const SearchProgress& progress) {
    // The query has several early returns; starting and ending the search out here gives each of
    // them the same ending.
    startSearch();
    QList<CardType> cards = restraintsQuery(builder, progress);
    endSearch(cards, 0);
    return cards;
}

QList<CardType> CardSearch::restraintsQuery(const DbQueryBuilder& builder, const SearchProgress& progress) {
    auto t0 = StepClock::now();
    QStringList set;
    bool given = false;
    statisticsRestraints(builder, true, set, given);
    SqlPart statement = searchsql::sqlRestraints(builder);
    // A failed statistics restraint also ends here, since its empty list empties the set.
    if (given && set.isEmpty()) return {};
    const QString setList = given ? embeddedIdList(set) : QString();
    if (given && !statement.isEmpty())
        // Through table id, so that cards without element rows still count.
        statement.text += " intersect select id from id where id in (" + setList + ")";
    // Statistics restraints alone need no further query: their set goes straight to the card
    // loading. With no restraint at all the result is empty, not the whole database.
    if (statement.isEmpty()) {
        times_.restraintMs = msSince(t0);
        times_.candidates = given ? int(set.size()) : 0;
        return given ? makeQueryInfoIds(setList, builder, int(set.size()), progress) : QList<CardType>{};
    }

    // The total of the progress is the number of rows of the statement:
    // counted on the ids it gives, not by running it a second time.
    qCInfo(lcSearch) << "Start query for idsString";
    QSqlQuery q(connectionDatabase(db_.main_));
    q.setForwardOnly(true);
    if (!execPart(q, statement)) {
        fail("Failed to run the restraint query:", sqlText(q));
        return {};
    }
    QStringList ids;
    // Ids gathered before a cancel are still handed to the card loading below.
    RowScan(cancel_, db_.main_).run(
        q, [&](int) { ids << q.value(0).toString(); },
        [](int) { qCInfo(lcSearch) << "Search canceled while building id list"; });
    qCInfo(lcSearch) << "End query for idsString";
    const int v = int(ids.size());
    qCInfo(lcSearch) << "NCOUNT: " << v;
    times_.restraintMs = msSince(t0);
    times_.candidates = int(ids.size());
    return makeQueryInfoIds(embeddedIdList(ids), builder, v, progress);
}
