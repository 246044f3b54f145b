#include "app/search/searchsql.hpp"

#include "app/search/searchlog.hpp"

QString embeddedIdList(const QStringList& ids) {
    QStringList quoted;
    quoted.reserve(ids.size());
    for (const QString& id : ids) {
        bool ok = false;
        const qlonglong v = id.trimmed().toLongLong(&ok);
        if (!ok) {
            qCWarning(lcSearch).noquote() << "Ignoring a card id that is not a number:" << id.left(40);
            continue;
        }
        quoted << "'" + QString::number(v) + "'";
    }
    return quoted.join(',');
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

QString cardsInRowRange(bool checkDeleted) {
    QString sql = "Select id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, "
                  "dvalue, intensita, n from id where rowid between ? and ?";
    if (checkDeleted) sql += QStringLiteral(" and ") + notDeletedCondition();
    return sql;
}

QString cardsWithRowNumbers(int rows, bool checkDeleted) {
    QString marks;
    marks.reserve(2 * rows);
    for (int i = 0; i < rows; ++i) marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    QString sql = "Select id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, "
                  "dvalue, intensita, n from id where rowid in (" + marks + ")";
    if (checkDeleted) sql += QStringLiteral(" and ") + notDeletedCondition();
    return sql + " order by rowid";
}

bool hasRestraints(const DbQueryBuilder& builder) {
    return !builder.cellQueryList().isEmpty() || !builder.symmetryQueryText().isEmpty() ||
           !builder.colorQueryText().isEmpty() || !builder.densityQueryList().isEmpty() ||
           !builder.mainQuery().isEmpty() || !builder.entryIdQueryText().isEmpty();
}

SqlPart sqlRestraints(const DbQueryBuilder& builder) {
    return builder.entryIdQueryText().joined(" intersect ", builder.mainQuery());
}

SqlPart restraintsOnCandidates(const DbQueryBuilder& builder, const QStringList& candidates) {
    SqlPart statement = sqlRestraints(builder);
    statement.text += " INTERSECT SELECT id FROM id WHERE id IN (" + embeddedIdList(candidates) + ")";
    return statement;
}

}  // namespace searchsql
