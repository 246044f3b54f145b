// The statements of the search-match and the restraint queries, assembled
// from the builder's parts.  User values stay bound (SqlPart); only card ids
// read from the database itself are written into the text, and only as
// whole numbers.
#pragma once

#include "app/search/querybuilder.hpp"

#include <QString>
#include <QStringList>

/// Ids quoted and joined by "," for an "in (...)" list.  Only whole numbers
/// enter: a database file is outside input, so anything else is dropped
/// (and logged).
QString embeddedIdList(const QStringList& ids);

namespace searchsql {

/// The strongest lines of every card (search file).
inline const char* strongestLines() { return "SELECT id, n, dval FROM top"; }
/// The same for a row-number range ("rowid between ? and ?"), in row order.
inline const char* strongestLinesInRowRange() { return "SELECT id, n, dval FROM top WHERE rowid BETWEEN ? AND ?"; }
/// Every card id of the main file, deleted cards left out when asked.
QString allCardIds(bool checkDeleted);
/// The card rows to score (or list): every card when `ids` is empty, else
/// those of the embedded id list.  Columns: id, name, mineralname,
/// chemical_formula, spacegroup, quality, rir, nrec, dvalue, intensita, n.
QString cards(const QString& ids, bool checkDeleted);
/// The card rows of a row-number range ("rowid between ? and ?"), in row
/// order, deleted cards left out when asked; columns as cards(), then the
/// row number.
QString cardsInRowRange(bool checkDeleted);
/// The card rows of `rows` row numbers, each bound to one "?" of "rowid in
/// (...)", in row order; otherwise as cardsInRowRange().
QString cardsWithRowNumbers(int rows, bool checkDeleted);
/// The same two statements with only what the figure of merit needs: id,
/// dvalue, intensita, then the row number.
QString cardLinesInRowRange(bool checkDeleted);
QString cardLinesWithRowNumbers(int rows, bool checkDeleted);
/// Whether the builder has any restraint at all.
bool hasRestraints(const DbQueryBuilder& builder);
/// The builder's SQL restraints (entry ids, then the main part), empty when
/// it has none.
SqlPart sqlRestraints(const DbQueryBuilder& builder);
/// The SQL restraints cut down to the candidates of the embedded id list
/// `ids` (main file).
SqlPart restraintsOnCandidates(const DbQueryBuilder& builder, const QString& ids);

}  // namespace searchsql
