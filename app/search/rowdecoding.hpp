// Reading the stored texts of the reference database: the strongest lines
// of table top, the line lists of table id and the Miller-index lists of
// table info.  Numbers are read with "." as separator whatever the locale;
// the long row loops decode them in place from the bytes SQLite holds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

class SqliteRows;

/// The first min(n, maximum) non-empty items of a top row's dval, each
/// that parses; an item that does not parse is skipped.
QList<double> parseStrongestDValues(const QString& dval, int n, int maximum = 3);
/// A stored number list: items split at ",", empty ones and those that do
/// not parse dropped.
QList<double> decodeNumberList(const QByteArray& bytes);
/// A stored int list: items split at ",", empty ones dropped, one that does
/// not parse read as 0.
QList<int> decodeIntList(const QString& text);

namespace rowdecode {

/// The strongest d-values of the current row of "SELECT id, n, dval FROM
/// top" into `out` (reused between rows).
void strongestOfRow(const SqliteRows& row, QList<double>& out);
/// The number list stored in `column` of the current row into `out`
/// (reused between rows), as decodeNumberList reads it.  The builders'
/// plain form ("-"? digits and at most one "." per item, "," between) is
/// read in one pass, the builders' "%f," items many at a time, anything
/// else item by item.
void numberColumn(const SqliteRows& row, int column, std::vector<double>& out);
/// numberColumn() of columns a and b of the current row (a card's line
/// d-values and intensities).
void numberColumns(const SqliteRows& row, int a, std::vector<double>& outA, int b, std::vector<double>& outB);
/// The same for a list held as ASCII bytes.
void numberBytes(const char* p, int n, std::vector<double>& out);
/// numberBytes() of two lists.
void numberBytes(const char* a, int na, std::vector<double>& outA, const char* b, int nb, std::vector<double>& outB);

/// The widest vectors, in bytes (32, 16, or 0 for none), that the list
/// readings above may use where the processor has them; returns the limit
/// before.  Tests and benchmarks narrow it to reach every reading.  The
/// limit is the core's one vector width (numutil::limit_vector_bytes), so
/// the text rows and every other vector path of the core keep to it too.
int limitVectorBytes(int bytes);

/// One column of a row copied out of the statement, to be read later on any
/// thread exactly as it would have been read in place: ASCII text as its
/// bytes, anything else as the value the SQL layer gives.
class ColumnCopy {
public:
    void copyFrom(const SqliteRows& row, int column);
    /// value(column).toString() of the row.
    QString toString() const;
    /// numberColumn() of the row.
    void numbers(std::vector<double>& out) const;

private:
    friend void numberColumns(const ColumnCopy& a, std::vector<double>& outA, const ColumnCopy& b,
                              std::vector<double>& outB);
    bool ascii_ = false;
    std::string bytes_;  // reused between rows
    QVariant value_;
};

/// numbers() of two copies (a card's line d-values and intensities).
void numberColumns(const ColumnCopy& a, std::vector<double>& outA, const ColumnCopy& b, std::vector<double>& outB);

}  // namespace rowdecode
