// A Hall symbol with a change of basis: the operators its lattice and
// matrix symbols make, under the change of basis in parentheses that
// follows them.
#include <cmath>
#include <cstdlib>

#include "core/crystal/spginfo.hpp"
#include "core/crystal/symcheck.hpp"
#include "core/util/charclass.hpp"
#include "core/util/textutil.hpp"

namespace spginfom {

namespace {

// Translations are kept in 24ths of the axes, which hold every translation
// of the table and of the changes of basis the symbols write (1/8, 1/6,
// 1/12), so that products are exact.
constexpr int kParts = 24;

struct ExactOperator {
    std::array<int, 9> r{};  // row order: r[3 * i + j]
    std::array<int, 3> t{};  // in 24ths, 0 .. 23
};

int wrap(int v) { return ((v % kParts) + kParts) % kParts; }

symmetry_operator operator_of(const ExactOperator& e) {
    symmetry_operator op;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.rotation[std::size_t(i + 3 * j)] = e.r[std::size_t(3 * i + j)];
        op.translation[std::size_t(i)] = float(e.t[std::size_t(i)]) / float(kParts);
    }
    return op;
}

// a after b.
ExactOperator product(const ExactOperator& a, const ExactOperator& b) {
    ExactOperator p;
    for (int i = 0; i < 3; ++i) {
        int t = a.t[std::size_t(i)];
        for (int j = 0; j < 3; ++j) {
            int s = 0;
            for (int k = 0; k < 3; ++k) s += a.r[std::size_t(3 * i + k)] * b.r[std::size_t(3 * k + j)];
            p.r[std::size_t(3 * i + j)] = s;
            t += a.r[std::size_t(3 * i + j)] * b.t[std::size_t(j)];
        }
        p.t[std::size_t(i)] = wrap(t);
    }
    return p;
}

int determinant(const std::array<int, 9>& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The inverse of an operator whose rotation has determinant +-1.
ExactOperator inverse(const ExactOperator& c, int det) {
    const std::array<int, 9>& m = c.r;
    ExactOperator inv;
    inv.r = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
             m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
             m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    for (int& v : inv.r) v *= det;
    for (int i = 0; i < 3; ++i) {
        int t = 0;
        for (int j = 0; j < 3; ++j) t -= inv.r[std::size_t(3 * i + j)] * c.t[std::size_t(j)];
        inv.t[std::size_t(i)] = wrap(t);
    }
    return inv;
}

// Rotations of the matrix symbols, rows in order: about a, b, c (orders 1,
// 2, 3, 4, 6), the two-folds along the face diagonals normal to each axis
// (' and "), and the three-fold along a+b+c (*).
using Rows = std::array<int, 9>;
constexpr Rows kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

bool principal_rotation(int order, int axis, Rows& r) {
    static const Rows rot[3][4] = {
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0, 0, -1, 0, 1, -1}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
         {1, 0, 0, 0, 1, -1, 0, 1, 0}},
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {-1, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0},
         {0, 0, 1, 0, 1, 0, -1, 0, 1}},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, -1, 0, 1, 0, 0, 0, 0, 1},
         {1, -1, 0, 1, 0, 0, 0, 0, 1}},
    };
    const int slot = order == 2 ? 0 : order == 3 ? 1 : order == 4 ? 2 : order == 6 ? 3 : -1;
    if (order == 1) {
        r = kIdentity;
        return true;
    }
    if (slot < 0) return false;
    r = rot[axis][slot];
    return true;
}

Rows diagonal_rotation(int axis, bool second) {
    static const Rows rot[3][2] = {
        {{-1, 0, 0, 0, 0, -1, 0, -1, 0}, {-1, 0, 0, 0, 0, 1, 0, 1, 0}},
        {{0, 0, -1, 0, -1, 0, -1, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0}},
        {{0, -1, 0, -1, 0, 0, 0, 0, -1}, {0, 1, 0, 1, 0, 0, 0, 0, -1}},
    };
    return rot[axis][second ? 1 : 0];
}

ExactOperator translation_only(int x, int y, int z) {
    ExactOperator e;
    e.r = kIdentity;
    e.t = {wrap(x), wrap(y), wrap(z)};
    return e;
}

// The generators of a Hall symbol without change of basis: the lattice
// letter (after "-" for a centre of symmetry at the origin) and up to four
// matrix symbols [-]N[axis][translations], the axis as the symbol's rules
// take it when not written (c for the first, a for a two-fold after a two-
// or four-fold, a-b after a three- or six-fold, a+b+c for a three-fold after
// the first).  False for a text that is no such symbol.
bool hall_generators(std::string_view text, std::vector<ExactOperator>& gens) {
    std::vector<std::string> words;
    for (std::size_t p = 0; p < text.size();) {
        while (p < text.size() && charclass::is_blank_or_tab(text[p])) ++p;
        std::size_t q = p;
        while (q < text.size() && !charclass::is_blank_or_tab(text[q])) ++q;
        if (q > p) words.emplace_back(text.substr(p, q - p));
        p = q;
    }
    if (words.size() < 2 || words.size() > 5) return false;
    std::string lattice = words[0];
    const bool centric = lattice[0] == '-';
    if (centric) lattice.erase(0, 1);
    if (lattice.size() != 1) return false;
    const int h = kParts / 2, third = kParts / 3;
    switch (textutil::to_upper_ascii(lattice[0])) {
    case 'P': break;
    case 'A': gens.push_back(translation_only(0, h, h)); break;
    case 'B': gens.push_back(translation_only(h, 0, h)); break;
    case 'C': gens.push_back(translation_only(h, h, 0)); break;
    case 'I': gens.push_back(translation_only(h, h, h)); break;
    case 'R': gens.push_back(translation_only(2 * third, third, third)); break;
    case 'S': gens.push_back(translation_only(third, third, 2 * third)); break;
    case 'T': gens.push_back(translation_only(third, 2 * third, third)); break;
    case 'F':
        gens.push_back(translation_only(0, h, h));
        gens.push_back(translation_only(h, 0, h));
        break;
    default: return false;
    }
    if (centric) {
        ExactOperator inv;
        inv.r = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
        gens.push_back(inv);
    }
    int previous_order = 0, previous_axis = 2;
    for (std::size_t w = 1; w < words.size(); ++w) {
        const std::string& word = words[w];
        std::size_t p = 0;
        const bool improper = word[p] == '-';
        if (improper) ++p;
        if (p >= word.size() || !charclass::is_digit(word[p])) return false;
        const int order = word[p++] - '0';
        int screw = 0;
        if (p < word.size() && charclass::is_digit(word[p])) screw = word[p++] - '0';
        int axis = -1;      // 0, 1, 2: a, b, c
        char diagonal = 0;  // ', " or *
        std::array<int, 3> shift{};
        for (; p < word.size(); ++p) {
            const char c = textutil::to_lower_ascii(word[p]);
            if (c == 'x' || c == 'y' || c == 'z') {
                if (axis >= 0) return false;
                axis = c - 'x';
            } else if (c == '\'' || c == '"' || c == '*') {
                if (diagonal) return false;
                diagonal = c;
            } else {
                static const char letters[] = "abcnuvwd";
                static const int vectors[8][3] = {{h, 0, 0}, {0, h, 0}, {0, 0, h}, {h, h, h},
                                                  {h / 2, 0, 0}, {0, h / 2, 0}, {0, 0, h / 2}, {h / 2, h / 2, h / 2}};
                const char* at = std::char_traits<char>::find(letters, 8, c);
                if (!at) return false;
                for (int i = 0; i < 3; ++i) shift[std::size_t(i)] += vectors[at - letters][i];
            }
        }
        if (!diagonal && axis < 0) {
            if (w == 1) axis = 2;
            else if (w == 2 && order == 2 && (previous_order == 2 || previous_order == 4)) axis = 0;
            else if (w == 2 && order == 2 && (previous_order == 3 || previous_order == 6)) diagonal = '\'';
            else if (order == 3 && w > 1) diagonal = '*';
            else if (order != 1) return false;
        }
        ExactOperator m;
        if (diagonal == '*') {
            if (order != 3 || axis >= 0 || screw != 0) return false;
            m.r = {0, 0, 1, 1, 0, 0, 0, 1, 0};
        } else if (diagonal) {
            if (order != 2 || screw != 0) return false;
            m.r = diagonal_rotation(axis >= 0 ? axis : previous_axis, diagonal == '"');
        } else {
            if (axis < 0) axis = 2;
            if (!principal_rotation(order, axis, m.r)) return false;
            if (screw != 0) {
                if (screw >= order) return false;
                shift[std::size_t(axis)] += kParts * screw / order;
            }
        }
        if (improper)
            for (int& v : m.r) v = -v;
        for (int i = 0; i < 3; ++i) m.t[std::size_t(i)] = wrap(shift[std::size_t(i)]);
        gens.push_back(m);
        previous_order = order;
        if (axis >= 0 && !diagonal) previous_axis = axis;
    }
    return true;
}

// The group the generators make, identity first; false when it grows
// beyond the operators a space group has.
bool close_group(const std::vector<ExactOperator>& gens, std::vector<ExactOperator>& group) {
    ExactOperator identity;
    identity.r = kIdentity;
    group.assign(1, identity);
    auto known = [&](const ExactOperator& e) {
        for (const ExactOperator& g : group)
            if (g.r == e.r && g.t == e.t) return true;
        return false;
    };
    for (std::size_t k = 0; k < group.size(); ++k) {
        for (const ExactOperator& gen : gens) {
            const ExactOperator p = product(gen, group[k]);
            for (int v : p.r)
                if (v < -1 || v > 1) return false;
            if (known(p)) continue;
            if (int(group.size()) >= kMaxOperators) return false;
            group.push_back(p);
        }
    }
    return true;
}

// One row of a change of basis written as an operator ("x-1/4", "-x+z",
// "y+5/12"): whole coefficients of x, y and z and a constant of a whole
// number of 24ths, into row `i` of `c`.  Read here rather than by the
// operator parser of the files, which takes decimals, rounds coefficients
// of x, y and z to whole numbers and keeps translations in floats: a change
// of basis must be written in whole coefficients and an exact number of
// 24ths.
bool parse_basis_row(std::string_view row, ExactOperator& c, int i) {
    std::array<int, 3> coefficients{};
    int constant = 0;
    bool any = false;
    std::size_t p = 0;
    const auto blanks = [&] {
        while (p < row.size() && charclass::is_blank_or_tab(row[p])) ++p;
    };
    const auto whole = [&](int& value) {
        const std::size_t from = p;
        value = 0;
        while (p < row.size() && charclass::is_digit(row[p]) && p - from < 6) value = 10 * value + (row[p++] - '0');
        return p > from && !(p < row.size() && charclass::is_digit(row[p]));
    };
    for (blanks(); p < row.size(); blanks()) {
        int sign = 1;
        if (row[p] == '+' || row[p] == '-') {
            sign = row[p++] == '-' ? -1 : 1;
            blanks();
        } else if (any) {
            return false;
        }
        int numerator = 1, denominator = 1;
        const bool number = p < row.size() && charclass::is_digit(row[p]);
        if (number && !whole(numerator)) return false;
        if (number && p < row.size() && row[p] == '/') {
            ++p;
            if (!whole(denominator) || denominator == 0) return false;
        }
        blanks();
        const char letter = p < row.size() ? textutil::to_lower_ascii(row[p]) : '\0';
        if (letter == 'x' || letter == 'y' || letter == 'z') {
            if (denominator != 1) return false;
            coefficients[std::size_t(letter - 'x')] += sign * numerator;
            ++p;
        } else {
            if (!number || kParts % denominator != 0) return false;
            constant += sign * numerator * (kParts / denominator);
        }
        any = true;
    }
    if (!any) return false;
    for (int j = 0; j < 3; ++j) c.r[std::size_t(3 * i + j)] = coefficients[std::size_t(j)];
    c.t[std::size_t(i)] = wrap(constant);
    return true;
}

// The change of basis between the parentheses: an operator in the form
// "x-1/4,y+1/4,z" or "z,x,y", or an origin shift of three whole numbers of
// twelfths of the axes ("0 0 1").  False when it is neither, or its
// rotation does not map the lattice onto itself.
bool parse_change_of_basis(std::string_view text, ExactOperator& c, int& det) {
    if (text.find_first_of("xyzXYZ") != std::string_view::npos) {
        std::size_t begin = 0;
        for (int i = 0; i < 3; ++i) {
            const std::size_t comma = i < 2 ? text.find(',', begin) : text.size();
            if (comma == std::string_view::npos) return false;
            if (!parse_basis_row(text.substr(begin, comma - begin), c, i)) return false;
            begin = comma + 1;
        }
    } else {
        c.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::string rest(text);
        for (int i = 0; i < 3; ++i) {
            const char* begin = rest.c_str();
            while (charclass::is_blank_or_tab(*begin)) ++begin;
            char* end = nullptr;
            const long v = std::strtol(begin, &end, 10);
            if (end == begin || std::labs(v) > 1000) return false;
            c.t[std::size_t(i)] = wrap(int(v) * (kParts / 12));
            rest = end;
        }
        for (char ch : rest)
            if (!charclass::is_blank_or_tab(ch)) return false;
    }
    det = determinant(c.r);
    return det == 1 || det == -1;
}

}  // namespace

bool hall_symbol_with_basis(std::string_view symbol, std::vector<symmetry_operator>& ops, int& reference,
                            bool& keeps_hand) {
    ops.clear();
    const std::string text = trim(symbol);
    const std::size_t open = text.find('(');
    if (open == std::string::npos || text.size() < open + 2 || text.back() != ')') return false;
    const std::string bare = trim(std::string_view(text).substr(0, open));
    const std::string_view inner = std::string_view(text).substr(open + 1, text.size() - open - 2);
    if (bare.empty() || inner.find_first_of("()") != std::string_view::npos) return false;
    ExactOperator c;
    int det = 0;
    if (!parse_change_of_basis(inner, c, det)) return false;
    std::vector<ExactOperator> group;
    std::vector<ExactOperator> gens;
    if (!hall_generators(bare, gens) || !close_group(gens, group)) return false;
    // The group before the change of basis: the record of the table with
    // its operators, else with them origin aside.
    std::vector<symmetry_operator> plain;
    for (const ExactOperator& e : group) plain.push_back(operator_of(e));
    const int n = int(plain.size());
    const SPACEG_TYPE* ref = nullptr;
    for (const SPACEG_TYPE& rec : spacegroup_table) {
        if (rec.n_operators == n && same_operator_set(plain.data(), n, rec.operators.data(), n)) {
            ref = &rec;
            break;
        }
    }
    for (const SPACEG_TYPE& rec : spacegroup_table) {
        if (ref) break;
        if (rec.n_operators == n && same_operator_set_up_to_origin(plain.data(), n, rec.operators.data(), n))
            ref = &rec;
    }
    if (!ref) return false;
    // The operators S of the symbol before the parentheses become C S C^-1.
    const ExactOperator c_inv = inverse(c, det);
    // A rotation on the new axes with an entry beyond +-1 maps no lattice
    // of a crystal onto itself (P 4 (x+y,y,z)).
    for (const ExactOperator& s : group) {
        const ExactOperator t = product(c, product(s, c_inv));
        for (int v : t.r)
            if (v < -1 || v > 1) return false;
        ops.push_back(operator_of(t));
    }
    reference = int(ref - spacegroup_table.data());
    keeps_hand = det == 1;
    return true;
}

}  // namespace spginfom
