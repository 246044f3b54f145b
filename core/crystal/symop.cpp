/*
 * Converts symmetry operators between text such as "-x,y+1/2,-z" and numbers, compares them,
 * expands them by inversion and centring, and reads the limits of an asymmetric unit. Text is
 * parsed into 4x4 matrices stored by columns, from which parse_symop fills the integer rotation
 * and the translation; symop_to_text takes the same way back through symop_to_matrix and
 * symop_matrix_to_text. Translations are brought into one cell by reduce_translation, and the
 * comparisons rely on that having been done. The functions keep no state between calls.
 */
#include "core/crystal/symop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "core/util/textutil.hpp"

namespace spginfom {

namespace {

// Column 3 holds the translation, elements 12 to 14. In the parser it also means that the current
// term has no letter yet.
constexpr int kConstantColumn = 3;

// Slots count from 1. The vector grows as needed, so references to its matrices do not survive
// this call.
void start_matrix(std::vector<AugmentedMatrix>& m, int slot) {
    if (int(m.size()) < slot) m.resize(std::size_t(slot));
    m[std::size_t(slot - 1)].fill(0.0f);
    m[std::size_t(slot - 1)][15] = 1.0f;
}

// The text of a translation |t|: twelfths of the library, else 24ths (a
// nearest-twelfth text alone would write 1/8 as 1/6).
std::string fraction_of(float t) {
    // The sign is dropped here and written by the caller. For 1/8 the product is 1.5, not a whole
    // number, so the text comes from 24ths: 3/24, reduced to 1/8. Twelfths without a case of their
    // own, such as 1/12, take that path too.
    const float twelfths = 12.0f * std::fabs(t);
    const bool exact = std::fabs(twelfths - std::round(twelfths)) < 1e-3f;
    switch (exact ? int(std::lround(twelfths)) : -1) {
        case 2: return "1/6";
        case 3: return "1/4";
        case 4: return "1/3";
        case 6: return "1/2";
        case 8: return "2/3";
        case 9: return "3/4";
        case 10: return "5/6";
        default: break;
    }
    int num = int(std::lround(24.0f * std::fabs(t)));
    int den = 24;
    // gcd(0, 24) is 24, so a translation that rounds to zero becomes 0/1 and is written as "0".
    int g = std::gcd(num, den);
    if (g == 0) return "0";
    num /= g;
    den /= g;
    if (den == 1) return std::to_string(num);
    return std::to_string(num) + "/" + std::to_string(den);
}

}  // namespace

// Brings t into the range from 0 up to but not including 1. Adding 10 makes the value positive for
// t above -10, so that trunc rounds down: -0.25 gives 9.75 and then 0.75. The sum also costs some
// float digits, so 1/3 comes back slightly changed and results should be compared with a
// tolerance.
float reduce_translation(float t) {
    float u = t + 10.0f;
    return u - std::trunc(u);
}

// ---------------------------------------------------------------- PARSER

void parse_symop_terms(std::string_view text, int start, int& slot,
                       std::vector<AugmentedMatrix>& matrices, int& errors) {
    // Reads operators of three rows each, rows being ended by ',' or '*', into consecutive
    // matrices from slot on. On success errors is 0 and slot is the last matrix filled. On failure
    // errors is at least 1 and slot is unchanged, though matrices may be partly filled.
    text = textutil::trim_right(text, textutil::kSpaceOrNul);
    errors = 0;
    int bad = 0;
    int current = slot;
    int row = 0;
    float r = 0.0f, s = 1.0f;
    int col = kConstantColumn;
    bool decimal = false, division = false;
    int ndec = 0;
    // The value before "/" and the divisor as its digits come: 1/12 is a
    // twelfth, not a half divided by 2.
    float dividend = 0.0f;
    int divisor = 0;
    start_matrix(matrices, current);

    // The sign s is left out on purpose: after a '+' or '-' it is set at once, and after a
    // separator it goes back to plus.
    auto reset_term = [&] {
        r = 0.0f;
        col = kConstantColumn;
        decimal = division = false;
        ndec = 0;
    };
    auto pending = [&] { return r != 0.0f || col != kConstantColumn; };
    auto store = [&] { matrices[std::size_t(current - 1)][row + 4 * col] = r; };
    auto fail = [&] { errors = bad + 1; };

    for (std::size_t i = std::size_t(std::max(start, 1) - 1);; ++i) {
        bool at_end = i >= text.size();
        char ch = at_end ? '\0' : text[i];
        if (at_end || ch == ',' || ch == '*') {
            // A row must leave a term to store, so an empty row as in "x,,z" ends the parse as an
            // error.
            if (!pending()) return fail();
            store();
            reset_term();
            s = 1.0f;
            ++row;
            if (at_end) {
                // The text must stop exactly at the end of a third row; fewer rows, or any bad
                // character counted on the way, make it fail.
                if (row == 3 && bad == 0) {
                    slot = current;
                    return;
                }
                return fail();
            }
            if (row == 3) {
                row = 0;
                ++current;
                start_matrix(matrices, current);
            }
            continue;
        }
        switch (ch) {
            case ' ': break;
            case 'x': case 'X': case 'y': case 'Y': case 'z': case 'Z':
                col = textutil::to_lower_ascii(ch) - 'x';
                // A bare letter has the coefficient 1 with the current sign, while in "2x" the
                // digit has already set r and is kept.
                if (r == 0.0f) r = s;
                break;
            case '+': case '-':
                // A sign closes the term before it: in "x+1/2" the x is stored before the 1/2
                // begins. A leading sign finds nothing to store.
                if (pending()) {
                    store();
                    reset_term();
                }
                s = ch == '+' ? 1.0f : -1.0f;
                break;
            case '.': decimal = true; break;
            case '/':
                division = true;
                dividend = r;
                divisor = 0;
                break;
            default:
                if (ch >= '0' && ch <= '9') {
                    float d = float(ch - '0');
                    // The cap stops the divisor at six digits, well inside an int.
                    if (division && divisor < 100000) divisor = 10 * divisor + (ch - '0');
                    if (division && divisor == 0) {  // a zero divisor is refused, not carried as infinity
                        ++bad;
                        errors = bad;
                    } else if (division) {
                        // Worked out anew from the dividend at each digit: for 1/12 r is first 1/1
                        // and then 1/12. The dividend already carries the sign.
                        r = dividend / float(divisor);
                    } else if (decimal) {
                        ++ndec;
                        r = r + s * d / std::pow(10.0f, float(ndec));
                    } else {
                        // The sign goes into each digit, so "-12" builds up as -1 and then -10 - 2
                        // = -12.
                        r = 10.0f * r + s * d;
                    }
                } else {
                    ++bad;
                    errors = bad;
                }
        }
    }
}

// Reads the first operator of the text. op is filled even when the parse fails, from whatever was
// stored by then, so a caller that cares must look at the error count.
void parse_symop(std::string_view text, symmetry_operator& op, int* errors) {
    std::vector<AugmentedMatrix> scratch;
    int slot = 1, err = 0;
    parse_symop_terms(text, 1, slot, scratch, err);
    const AugmentedMatrix& m = scratch.front();
    for (int i = 0; i < 3; ++i) {
        // The matrix has four elements to a column and the rotation three, hence the two strides.
        // Rounding makes the coefficients whole numbers.
        for (int j = 0; j < 3; ++j) op.rotation[i + 3 * j] = int(std::lround(m[i + 4 * j]));
        op.translation[i] = reduce_translation(m[i + 12]);
    }
    if (errors) *errors = err;
}

// ---------------------------------------------------------------- WRITER

void symop_matrix_to_text(int count, const std::vector<AugmentedMatrix>& matrices,
                          std::vector<std::string>& texts) {
    static const char letters[3] = {'x', 'y', 'z'};
    texts.resize(std::size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k) {
        const AugmentedMatrix& m = matrices[std::size_t(k)];
        std::string line(80, ' ');
        std::size_t pos = 0;
        // A '0' stands ready at the start of each row. The first character written replaces it,
        // and a row with no terms keeps it as its text.
        line[0] = '0';
        auto put = [&](char c) {
            // pos goes on counting past the end of the buffer while the characters are dropped,
            // which is why each direct access to line tests pos first.
            if (pos < line.size()) line[pos] = c;
            ++pos;
        };
        for (int row = 0; row < 3; ++row) {
            bool wrote = false;
            for (int j = 0; j < 3; ++j) {
                float c = m[row + 4 * j];
                if (c == 0.0f) continue;
                if (c > 0.0f && wrote) put('+');
                if (c < 0.0f) put('-');
                long n = std::lround(std::fabs(c));
                if (n == 1) {
                    // A coefficient of 1 leaves a blank where the digit would be, so -x is first
                    // "- x"; the compaction below closes the gap.
                    put(' ');
                } else {
                    put(char('0' + n % 10));
                }
                put(letters[j]);
                wrote = true;
            }
            float t = m[row + 12];
            if (t != 0.0f) {
                if (t > 0.0f && wrote) put('+');
                if (t < 0.0f) put('-');
                for (char c : fraction_of(t)) put(c);
            }
            if (row < 2) {
                // If the placeholder is still there the row was empty, and it is stepped over so
                // that the comma does not overwrite it.
                if (pos < line.size() && line[pos] == '0') ++pos;
                put(',');
                put(' ');
                put(' ');
                if (pos < line.size()) line[pos] = '0';
            }
        }
        // Compaction: no leading blank, no blank right after a minus sign.
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i == 0 && line[i] == ' ') continue;
            if (line[i] == ' ' && !out.empty() && out.back() == '-') continue;
            out.push_back(line[i]);
        }
        texts[std::size_t(k)] = std::string(textutil::trim_right(out));
    }
}

AugmentedMatrix symop_to_matrix(const symmetry_operator& op) {
    AugmentedMatrix m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i + 4 * j] = float(op.rotation[i + 3 * j]);
        m[i + 12] = op.translation[i];
    }
    m[15] = 1.0f;
    return m;
}

// Gives the library's compact form in lower case with one blank after each comma, for example "-x,
// y+1/2, -z+1/2", cut at 40 characters.
std::string symop_to_text(const symmetry_operator& op) {
    std::vector<AugmentedMatrix> one{symop_to_matrix(op)};
    std::vector<std::string> texts;
    symop_matrix_to_text(1, one, texts);
    std::string compact;
    for (char c : texts[0]) {
        if (c == ' ') continue;
        compact.push_back(textutil::to_lower_ascii(c));
    }
    std::size_t first = compact.find(',');
    std::size_t last = compact.rfind(',');
    // The last comma is handled first, because a blank inserted after the first one would shift
    // its position.
    if (last != std::string::npos) compact.insert(last + 1, " ");
    if (first != std::string::npos && first != last) compact.insert(first + 1, " ");
    if (compact.size() > 40) compact.resize(40);
    return compact;
}

// ---------------------------------------------------------------- COMPARISON

bool symop_equal(const symmetry_operator& a, const symmetry_operator& b) {
    // Rotations must agree exactly and translations within 2e-4. The difference is not taken
    // modulo a cell, so 0.9999 and 0 are unequal and both operators should be reduced beforehand.
    if (a.rotation != b.rotation) return false;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a.translation[i] - b.translation[i]) > 2e-4f) return false;
    }
    return true;
}

bool symop_lists_equal(int count_a, const symmetry_operator* list_a, int count_b,
                       const symmetry_operator* list_b) {
    // The order of the lists does not matter. With equal counts, looking for a's operators in b is
    // enough as long as a has no repeats.
    if (count_a != count_b) return false;
    for (int i = 0; i < count_a; ++i) {
        bool found = false;
        for (int j = 0; j < count_b && !found; ++j) found = symop_equal(list_a[i], list_b[j]);
        if (!found) return false;
    }
    return true;
}

// Reduces the operator in place and returns its new z translation.
float symop_reduce_translation(symmetry_operator& op) {
    for (float& t : op.translation) t = reduce_translation(t);
    return op.translation[2];
}

// ---------------------------------------------------------------- LATTICES

namespace {

struct CentringPattern {
    char letter;
    int twelfths[3];
};

// Centring vectors in twelfths, so they can be compared as whole numbers: 8, 4, 4 is (2/3, 1/3,
// 1/3). F has no entry, as it shows as two or more of A, B and C.
constexpr CentringPattern kPatterns[] = {
    {'A', {0, 6, 6}}, {'B', {6, 0, 6}}, {'C', {6, 6, 0}}, {'I', {6, 6, 6}},
    {'R', {8, 4, 4}}, {'R', {4, 8, 8}},
};

// The zero vector is left out because the caller already has that block. P and unknown letters
// give an empty list, which means no expansion.
std::vector<std::array<float, 3>> centring_of_letter(char letter) {
    const float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
    switch (letter) {
        case 'A': return {{0, h, h}};
        case 'B': return {{h, 0, h}};
        case 'C': return {{h, h, 0}};
        case 'I': return {{h, h, h}};
        case 'F': return {{0, h, h}, {h, 0, h}, {h, h, 0}};
        case 'R': return {{t2, t1, t1}, {t1, t2, t2}};
        default: return {};
    }
}

}  // namespace

void expand_symops_latt(std::vector<symmetry_operator>& list, int& count, int centrosymmetric,
                        char letter) {
    // Entries beyond count are dropped, so the copies appended below follow directly on the given
    // operators.
    list.resize(std::size_t(count));
    if (centrosymmetric == 1) {
        for (int k = 0; k < count; ++k) {
            // The inversion at the origin applied after the operator:
            // -(R x + t) turns the translation as well as the rotation.
            symmetry_operator op = list[std::size_t(k)];
            for (int& e : op.rotation) e = -e;
            for (float& t : op.translation) t = reduce_translation(-t);
            list.push_back(op);
        }
        count *= 2;
    }
    // The size is fixed before the loop, so each vector shifts the original block and not the
    // copies already added. For F, 4 operators become 4 + 3 * 4 = 16.
    int base = count;
    for (const auto& v : centring_of_letter(letter)) {
        for (int k = 0; k < base; ++k) {
            symmetry_operator op = list[std::size_t(k)];
            for (int i = 0; i < 3; ++i) op.translation[i] = reduce_translation(op.translation[i] + v[i]);
            list.push_back(op);
        }
        count += base;
    }
}

// Vector 0 is taken as the zero vector and skipped, so a count of 1 means primitive. A count of 5
// or more gives 'Z', and vectors that fit no pattern give 'P'.
char lattice_symbol_from_centring(const std::array<float, 3>* vectors, int count) {
    if (count <= 1) return 'P';
    if (count >= 5) return 'Z';
    bool a = false, b = false, c = false, i = false, r = false;
    for (int k = 1; k < count; ++k) {
        int v[3];
        for (int j = 0; j < 3; ++j) v[j] = int(std::lround(12.0f * vectors[k][j]));
        for (const auto& p : kPatterns) {
            if (v[0] != p.twelfths[0] || v[1] != p.twelfths[1] || v[2] != p.twelfths[2]) continue;
            switch (p.letter) {
                case 'A': a = true; break;
                case 'B': b = true; break;
                case 'C': c = true; break;
                case 'I': i = true; break;
                default: r = true;
            }
        }
    }
    // Comes before the single letters, since a face-centred lattice sets a, b and c together and
    // would otherwise be reported as 'C'.
    if (int(a) + int(b) + int(c) >= 2) return 'F';
    if (r) return 'R';
    if (i) return 'I';
    if (c) return 'C';
    if (b) return 'B';
    if (a) return 'A';
    return 'P';
}

// ---------------------------------------------------------------- LIMITS

LimitText parse_asu_limits(std::string_view text) {
    LimitText out;
    // For "0<=y<=1/4" the first '<' stores 0 as the lower limit and stops the reading of digits,
    // so the 'y' is passed over. The second '<' starts it again, and 1 and 4 give the upper limit
    // 0.25. Both '=' signs mark their side as inclusive.
    float num = 0.0f, den = 1.0f;
    bool neg = false, slash = false, reading = true, lower_done = false;
    auto value = [&] {
        float v = slash ? num / den : num;
        return neg ? -v : v;
    };
    for (char ch : text) {
        if (ch == ' ' || ch == ';') continue;
        if (ch == '-') {
            neg = true;
        } else if (ch == '/') {
            slash = true;
        } else if (ch == '<') {
            if (!lower_done) {
                out.lower = value();
                num = 0.0f;
                den = 1.0f;
                neg = slash = false;
                reading = false;
                lower_done = true;
            } else {
                reading = true;
            }
        } else if (ch == '=') {
            // The reading flag tells the sides apart: it is off between the two '<' signs, so an
            // '=' there belongs to the lower limit.
            if (reading) {
                out.upper_inclusive = 1;
            } else {
                out.lower_inclusive = 1;
            }
        } else if (reading) {
            // A digit replaces the value before it, so numerator and denominator are single
            // digits, as in 1/4 or 2/3.
            float d = (ch >= '0' && ch <= '9') ? float(ch - '0') : 0.0f;
            (slash ? den : num) = d;
        }
    }
    // The upper limit has no sign after it to close it, so it is taken at the end of the text. A
    // text without '<' gives its value here and sets no lower limit.
    out.upper = value();
    return out;
}

}  // namespace spginfom
