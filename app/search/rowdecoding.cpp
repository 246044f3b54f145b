#include "app/search/rowdecoding.hpp"

#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/listformat.hpp"
#include "core/util/byte_masks.hpp"
#include "core/util/charclass.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The stored lists' form is the builders' (listformat): what ends an item,
// and the decimals that the fast readings below take at once.
constexpr char kSep = listformat::kSeparator;
static_assert(listformat::kDecimals == 6, "sixDecimals and the fixed items read six decimals at once");
static_assert(kSep == bytemasks::kFixedItemEnd, "the fixed items end as the stored ones do");

char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return char16_t(static_cast<unsigned char>(c)); }
QString itemText(const QChar* p, qsizetype n) { return QString(p, n); }
QString itemText(const char* p, qsizetype n) { return QString::fromLatin1(p, n); }

bool shortDecimal(const char* a, const char* b, double& v);

// A plain decimal ("-"? digits with at most one "."), the form the builders
// write: read as from_chars reads it (15 digits at most exactly without
// it), which rounds as QString::toDouble does.  Anything else is left to
// QString::toDouble.
template <typename Char>
bool plainDecimal(const Char* p, qsizetype n, double& v) {
    char buf[48];
    if (n == 0 || n >= qsizetype(sizeof buf)) return false;
    int digits = 0, points = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = unit(p[i]);
        if (c >= u'0' && c <= u'9') ++digits;
        else if (c == u'.') ++points;
        else if (!(c == u'-' && i == 0)) return false;
        buf[i] = char(c);
    }
    if (digits == 0 || points > 1) return false;
    if (shortDecimal(buf, buf + n, v)) return true;
    const auto [ptr, ec] = std::from_chars(buf, buf + n, v);
    return ec == std::errc() && ptr == buf + n;
}

// One line of table top: the first min(n, maximum) non-empty items of the
// comma-separated dval, each that parses; `out` is reused between rows.
// Text as UTF-16 or as ASCII bytes.
template <typename Char>
void parseStrongestInto(const Char* p, const Char* end, int n, int maximum, QList<double>& out) {
    out.clear();
    int take = std::min(std::max(n, 0), maximum);
    for (bool last = false; take > 0 && !last;) {
        const Char* comma = std::find(p, end, Char(kSep));
        const qsizetype len = comma - p;
        const Char* item = p;
        last = comma == end;
        if (!last) p = comma + 1;
        if (len == 0) continue;
        --take;
        double v = 0;
        if (plainDecimal(item, len, v)) {
            out.append(v);
            continue;
        }
        bool ok = false;
        v = itemText(item, len).trimmed().toDouble(&ok);
        if (ok) out.append(v);
    }
}

// "-"? digits with at most one ".", 15 digits at most (the builders' "%f"):
// the digits as an integer m < 2^53 and m / 10^k are both exact inputs of
// one correctly rounded division, so the value equals from_chars'.
bool shortDecimal(const char* a, const char* b, double& v) {
    static constexpr double tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = a < b && *a == '-';
    if (negative) ++a;
    std::int64_t m = 0;
    int digits = 0, fraction = -1;
    for (; a < b; ++a) {
        if (charclass::is_digit(*a)) {
            if (++digits > 15) return false;
            m = m * 10 + (*a - '0');
            if (fraction >= 0) ++fraction;
        } else if (*a == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    v = double(m) / tens[std::max(fraction, 0)];
    if (negative) v = -v;
    return true;
}

// One item of a number list: blanks around it dropped, an optional "+",
// then a finite number in the C locale filling the whole item.
bool numberItem(const char* a, const char* b, double& v) {
    while (a < b && charclass::is_space(*a)) ++a;
    while (b > a && charclass::is_space(b[-1])) --b;
    if (a == b) return false;
    if (*a == '+') ++a;
    if (shortDecimal(a, b, v)) return true;
    const auto [ptr, ec] = std::from_chars(a, b, v);
    return ec == std::errc() && ptr == b && std::isfinite(v);
}

// The same for text as the SQL layer hands it over (UTF-16): an item with a
// character beyond ASCII never parses, as its UTF-8 bytes would not.
bool numberItem(const QChar* a, const QChar* b, double& v) {
    char small[64];
    std::string large;
    const qsizetype n = b - a;
    char* buf = small;
    if (n > qsizetype(sizeof small)) {
        large.resize(size_t(n));
        buf = large.data();
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = a[i].unicode();
        if (c > 0x7f) return false;
        buf[i] = char(c);
    }
    return numberItem(buf, buf + n, v);
}

template <typename Char, typename Out>
void decodeNumbers(const Char* p, const Char* end, Out& out) {
    while (p < end) {
        const Char* itemEnd = std::find(p, end, Char(kSep));
        double v = 0;
        if (numberItem(p, itemEnd, v)) out.push_back(v);
        if (itemEnd == end) break;
        p = itemEnd + 1;
    }
}

// Six decimal digits at q followed by ",", the fraction the builders' "%f"
// writes, read eight bytes at a time into `six`; false for anything else
// (or fewer than eight bytes left).
bool sixDecimals(const char* q, const char* end, std::uint64_t& six) {
    if (end - q < 8) return false;
    std::uint64_t w = 0;
    std::memcpy(&w, q, sizeof w);  // q[0] in the lowest byte
    if (((w >> 48) & 0xff) != kSep) return false;
    constexpr std::uint64_t low6 = 0x0000ffffffffffffull, high = 0x0000f0f0f0f0f0f0ull, zeros = 0x0000303030303030ull;
    const std::uint64_t digits = w & low6;
    // Each byte 0x30..0x39: high nibble 3, and still 3 after adding 6.
    if ((digits & high) != zeros || ((digits + 0x0000060606060606ull) & high) != zeros) return false;
    // "00" and the six digits as eight, then pairs, fours and all eight.
    std::uint64_t v = (digits << 16) | 0x3030u;
    v -= 0x3030303030303030ull;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000ff000000ffull) * 0x000f424000000064ull) +
         (((v >> 16) & 0x000000ff000000ffull) * 0x0000271000000001ull)) >> 32;
    six = v;
    return true;
}

// The list in one pass while it keeps the builders' plain form; an item of
// any other form is read by numberItem as decodeNumbers reads it.  False
// (out then holds a part) at a byte beyond ASCII, which only the text's
// own conversion reads right.
bool plainNumbers(const char* p, const char* end, std::vector<double>& out) {
    static constexpr double tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const int fixed = bytemasks::fixed_items_width();
    while (p < end) {
        // The builders' "%f," items many at a time (core/util/byte_masks).
        if (fixed) {
            bytemasks::read_fixed_items(p, end, out, fixed);
            if (p == end) break;
        }
        const char* item = p;
        const bool negative = *p == '-';
        if (negative) ++p;
        std::uint64_t m = 0;
        auto digitsTo = [&] {
            const char* from = p;
            for (unsigned digit; p < end && (digit = unsigned(static_cast<unsigned char>(*p)) - unsigned('0')) <= 9; ++p)
                m = m * 10 + digit;
            return int(p - from);
        };
        int digits = digitsTo(), fraction = 0;
        if (p < end && *p == '.') {
            ++p;
            std::uint64_t six = 0;
            if (digits <= 9 && sixDecimals(p, end, six)) {
                // The same digits as one by one, so the same m and value.
                m = m * 1000000 + six;
                p += 6;
                fraction = 6;
            } else {
                fraction = digitsTo();
            }
            digits += fraction;
        }
        if ((p == end || *p == kSep) && digits > 0 && digits <= 15) {
            // As shortDecimal: m < 2^53 and 10^k exact, one rounding.
            const double v = double(std::int64_t(m)) / tens[fraction];
            out.push_back(negative ? -v : v);
        } else {
            const char* itemEnd = std::find(p, end, kSep);
            for (const char* c = item; c < itemEnd; ++c)
                if (charclass::is_high(*c)) return false;
            double v = 0;
            if (numberItem(item, itemEnd, v)) out.push_back(v);
            p = itemEnd;
        }
        if (p == end) break;
        ++p;  // the ","
    }
    return true;
}

bool asciiOnly(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (charclass::is_high(p[i])) return false;
    return true;
}

}  // namespace

QList<double> parseStrongestDValues(const QString& dval, int n, int maximum) {
    QList<double> out;
    parseStrongestInto(dval.constData(), dval.constData() + dval.size(), n, maximum, out);
    return out;
}

QList<double> decodeNumberList(const QByteArray& bytes) {
    // Parsed from the bytes with "." as separator whatever the locale.
    QList<double> out;
    decodeNumbers(bytes.constData(), bytes.constData() + bytes.size(), out);
    return out;
}

QList<int> decodeIntList(const QString& text) {
    QList<int> out;
    for (const QString& item : text.split(QChar(kSep), Qt::SkipEmptyParts)) out.append(item.trimmed().toInt());
    return out;
}

namespace rowdecode {

void strongestOfRow(const SqliteRows& row, QList<double>& out) {
    int nBytes = 0, dvalBytes = 0;
    const char* nText = row.text(1, nBytes);
    const int n = (nText && nBytes == 1 && charclass::is_digit(nText[0])) ? nText[0] - '0' : row.value(1).toInt();
    const char* dval = row.text(2, dvalBytes);
    if (dval && asciiOnly(dval, dvalBytes)) {
        parseStrongestInto(dval, dval + dvalBytes, n, 3, out);
    } else {
        const QString text = row.value(2).toString();
        parseStrongestInto(text.constData(), text.constData() + text.size(), n, 3, out);
    }
}

namespace {

// The column read again from its start when its one-pass reading met a
// byte beyond ASCII (or it is not stored as text): ASCII text from its
// bytes, anything else as the SQL layer returns it (text, or bytes for a
// true BLOB).
void numberColumnAgain(const SqliteRows& row, int column, const char* text, int bytes, std::vector<double>& out) {
    out.clear();
    if (text && asciiOnly(text, bytes)) {
        decodeNumbers(text, text + bytes, out);
        return;
    }
    const QVariant value = row.value(column);
    if (value.typeId() == QMetaType::QString) {
        const QString asText = value.toString();
        decodeNumbers(asText.constData(), asText.constData() + asText.size(), out);
    } else {
        const QByteArray blob = value.toByteArray();
        decodeNumbers(blob.constData(), blob.constData() + blob.size(), out);
    }
}

// Two lists of ASCII bytes, each read as numberBytes reads it; false for a
// list (and its out then holds a part) that only its text's own conversion
// reads right.
void plainNumberPair(const char* a, int na, std::vector<double>& outA, bool& doneA, const char* b, int nb,
                     std::vector<double>& outB, bool& doneB) {
    outA.clear();
    outB.clear();
    doneA = plainNumbers(a, a + na, outA);
    doneB = plainNumbers(b, b + nb, outB);
}

}  // namespace

void numberColumn(const SqliteRows& row, int column, std::vector<double>& out) {
    out.clear();
    int bytes = 0;
    const char* text = row.text(column, bytes);
    if (!text || !plainNumbers(text, text + bytes, out)) numberColumnAgain(row, column, text, bytes, out);
}

void numberColumns(const SqliteRows& row, int a, std::vector<double>& outA, int b, std::vector<double>& outB) {
    int na = 0, nb = 0;
    // Both in place: a column's text stays where it is until the next step.
    const char* textA = row.text(a, na);
    const char* textB = row.text(b, nb);
    if (!textA || !textB) {
        numberColumn(row, a, outA);
        numberColumn(row, b, outB);
        return;
    }
    bool doneA = false, doneB = false;
    plainNumberPair(textA, na, outA, doneA, textB, nb, outB, doneB);
    if (!doneA) numberColumnAgain(row, a, textA, na, outA);
    if (!doneB) numberColumnAgain(row, b, textB, nb, outB);
}

int limitVectorBytes(int bytes) { return numutil::limit_vector_bytes(bytes); }

void ColumnCopy::copyFrom(const SqliteRows& row, int column) {
    int bytes = 0;
    const char* text = row.text(column, bytes);
    ascii_ = text && asciiOnly(text, bytes);
    if (ascii_) {
        bytes_.assign(text, size_t(bytes));
        value_.clear();
    } else {
        bytes_.clear();
        value_ = row.value(column);
    }
}

QString ColumnCopy::toString() const {
    // ASCII reads the same as the SQL layer's UTF-16 text.
    return ascii_ ? QString::fromLatin1(bytes_.data(), qsizetype(bytes_.size())) : value_.toString();
}

void numberBytes(const char* p, int n, std::vector<double>& out) {
    out.clear();
    if (plainNumbers(p, p + n, out)) return;
    out.clear();
    decodeNumbers(p, p + n, out);
}

void numberBytes(const char* a, int na, std::vector<double>& outA, const char* b, int nb, std::vector<double>& outB) {
    bool doneA = false, doneB = false;
    plainNumberPair(a, na, outA, doneA, b, nb, outB, doneB);
    if (!doneA) numberBytes(a, na, outA);
    if (!doneB) numberBytes(b, nb, outB);
}

void numberColumns(const ColumnCopy& a, std::vector<double>& outA, const ColumnCopy& b, std::vector<double>& outB) {
    if (!a.ascii_ || !b.ascii_) {
        a.numbers(outA);
        b.numbers(outB);
        return;
    }
    numberBytes(a.bytes_.data(), int(a.bytes_.size()), outA, b.bytes_.data(), int(b.bytes_.size()), outB);
}

void ColumnCopy::numbers(std::vector<double>& out) const {
    out.clear();
    if (ascii_) {
        numberBytes(bytes_.data(), int(bytes_.size()), out);
    } else if (value_.typeId() == QMetaType::QString) {
        const QString text = value_.toString();
        decodeNumbers(text.constData(), text.constData() + text.size(), out);
    } else {
        const QByteArray bytes = value_.toByteArray();
        decodeNumbers(bytes.constData(), bytes.constData() + bytes.size(), out);
    }
}

}  // namespace rowdecode
