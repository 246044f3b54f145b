/*
 * Builds the SQL text that reads cards and narrows candidates; no statement is run here. Row
 * numbers stay as "?" marks for the caller to bind, while candidate ids arrive as one finished
 * list. cards and restraintsOnCandidates paste that list in as given, so it has to be one that
 * embeddedIdList made.
 */
#include "app/search/searchsql.hpp"

#include "app/search/searchlog.hpp"

namespace {

// True for a number already written as QString::number writes it: digits
// only, no leading zero, short enough not to overflow.
bool canonicalId(const QString& id) {
    const qsizetype n = id.size();
    // Eighteen digits always fit a qlonglong, whose largest value has nineteen. A lone "0" passes,
    // while "007", "-5" and " 12" fail and are rewritten by embeddedIdList as 7, -5 and 12.
    if (n == 0 || n > 18 || (n > 1 && id[0] == u'0')) return false;
    for (QChar c : id)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

// The candidate lists of a search run to a few hundred thousand ids: the
// text is written in one buffer, and an id already in its canonical form
// is copied as it stands (the number it reads as is written the same).
QString embeddedIdList(const QStringList& ids) {
    qsizetype length = 0;
    // The 3 covers two quotes and a comma: ids 12 and 345 reserve 11 characters, and '12','345'
    // takes 10.
    for (const QString& id : ids) length += id.size() + 3;
    QString out;
    out.reserve(length);
    for (const QString& id : ids) {
        QString number;
        if (!canonicalId(id)) {
            bool ok = false;
            const qlonglong v = id.trimmed().toLongLong(&ok);
            if (!ok) {
                qCWarning(lcSearch).noquote() << "Ignoring a card id that is not a number:" << id.left(40);
                continue;
            }
            number = QString::number(v);
        }
        // Testing the output instead of the loop position keeps a dropped first id from leaving a
        // leading comma. If no id survives, the result is empty, which cards() takes as no id
        // filter.
        if (!out.isEmpty()) out += u',';
        out += u'\'';
        out += number.isNull() ? id : number;
        out += u'\'';
    }
    return out;
}

namespace searchsql {

QString allCardIds(bool checkDeleted) {
    QString sql = "SELECT id FROM id";
    if (checkDeleted) sql += QStringLiteral(" WHERE ") + notDeletedCondition();
    return sql;
}

QString cards(const QString& ids, bool checkDeleted) {
    QString sql = "Select id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, "
                  "dvalue, intensita, n from id";
    const QString notDeleted = notDeletedCondition();
    if (!ids.isEmpty())
        sql += checkDeleted ? " where " + notDeleted + " and id in (" + ids + ")" : " where id in (" + ids + ")";
    else if (checkDeleted)
        sql += " where " + notDeleted;
    return sql;
}

// "between" includes both ends, so neighbouring ranges must not share a row number: 1 to 1000,
// then 1001 to 2000.
QString cardsInRowRange(bool checkDeleted) {
    QString sql = "Select id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, "
                  "dvalue, intensita, n, rowid from id where rowid between ? and ?";
    if (checkDeleted) sql += QStringLiteral(" and ") + notDeletedCondition();
    return sql;
}

namespace {

QString withRowNumbers(const char* columns, int rows, bool checkDeleted) {
    QString marks;
    // Two characters per row, one more than needed: 3 rows give "?,?,?".
    marks.reserve(2 * rows);
    for (int i = 0; i < rows; ++i) marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    QString sql = QStringLiteral("Select ") + columns + " from id where rowid in (" + marks + ")";
    if (checkDeleted) sql += QStringLiteral(" and ") + notDeletedCondition();
    // An "in" list promises no order of its own, so this clause gives row order however the
    // numbers were bound. It has to follow the deleted-card condition.
    return sql + " order by rowid";
}

}  // namespace

QString cardsWithRowNumbers(int rows, bool checkDeleted) {
    return withRowNumbers("id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, "
                          "dvalue, intensita, n, rowid",
                          rows, checkDeleted);
}

QString cardLinesInRowRange(bool checkDeleted) {
    QString sql = "Select id, dvalue, intensita, rowid from id where rowid between ? and ?";
    if (checkDeleted) sql += QStringLiteral(" and ") + notDeletedCondition();
    return sql;
}

QString cardLinesWithRowNumbers(int rows, bool checkDeleted) {
    return withRowNumbers("id, dvalue, intensita, rowid", rows, checkDeleted);
}

// Looks at six parts, whereas sqlRestraints joins only the last two, so true here does not promise
// that sqlRestraints has text.
bool hasRestraints(const DbQueryBuilder& builder) {
    return !builder.cellQueryList().isEmpty() || !builder.symmetryQueryText().isEmpty() ||
           !builder.colorQueryText().isEmpty() || !builder.densityQueryList().isEmpty() ||
           !builder.mainQuery().isEmpty() || !builder.entryIdQueryText().isEmpty();
}

SqlPart sqlRestraints(const DbQueryBuilder& builder) {
    return builder.entryIdQueryText().joined(" intersect ", builder.mainQuery());
}

SqlPart restraintsOnCandidates(const DbQueryBuilder& builder, const QString& ids) {
    SqlPart statement = sqlRestraints(builder);
    // Appended unconditionally, so the builder needs an SQL restraint: a statement cannot begin
    // with INTERSECT.
    statement.text += " INTERSECT SELECT id FROM id WHERE id IN (" + ids + ")";
    return statement;
}

}  // namespace searchsql
