// Change-of-basis texts of the settings and the cell checks for a group.
#include <cmath>

#include "core/crystal/spginfo.hpp"

namespace spginfom {

// Scans one term such as "1/2a-1/2b+1/4" from left to right. A number directly before a letter is
// that letter's coefficient and any other number is the constant, so this term gives the column
// {0.5, -0.5, 0} and the shift 0.25. Letters must be lower case; characters outside the tests are
// passed over.
void parse_basis_item(std::string_view item, float* column, float& shift) {
    column[0] = column[1] = column[2] = 0.0f;
    shift = 0.0f;
    float sign = 1.0f;
    bool have_fraction = false;
    float fraction = 0.0f;
    for (std::size_t i = 0; i < item.size(); ++i) {
        const char ch = item[i];
        if (ch == '+' || ch == '-') {
            sign = ch == '+' ? 1.0f : -1.0f;
        } else if (ch == 'a' || ch == 'b' || ch == 'c') {
            // The fraction already carries its sign, so only a bare letter takes the sign itself:
            // "-b" stores -1.
            column[ch - 'a'] = have_fraction ? fraction : sign;
            have_fraction = false;
            sign = 1.0f;
        } else if (ch >= '0' && ch <= '9') {
            // The numerator is a single digit; only the denominator may have several, as in 5/12.
            float num = float(ch - '0'), den = 1.0f;
            if (i + 2 < item.size() + 1 && i + 1 < item.size() && item[i + 1] == '/') {
                std::size_t j = i + 2;
                float d = 0.0f;
                while (j < item.size() && item[j] >= '0' && item[j] <= '9') d = 10.0f * d + float(item[j++] - '0');
                den = d;
                // Stops on the last digit of the denominator, because the loop's own increment
                // then steps past it.
                i = j - 1;
            }
            fraction = num * sign / den;
            bool letter_follows = i + 1 < item.size() && (item[i + 1] == 'a' || item[i + 1] == 'b' || item[i + 1] == 'c');
            if (letter_follows) {
                have_fraction = true;
            } else {
                shift = fraction;
                have_fraction = false;
            }
        }
    }
}

// Each word fills three consecutive matrix values and one shift. Commas count as blanks, so a term
// must not contain blanks itself. Words after the third are ignored, and missing ones leave their
// column and shift at zero.
void parse_basis_transform(std::string_view text, Mat3& matrix, Vec3& shifts) {
    matrix = {};
    shifts = {};
    std::string t(text);
    for (char& c : t)
        if (c == ',') c = ' ';
    std::size_t i = 0;
    int word = 0;
    while (i < t.size() && word < 3) {
        while (i < t.size() && t[i] == ' ') ++i;
        std::size_t j = i;
        while (j < t.size() && t[j] != ' ') ++j;
        if (j > i) {
            parse_basis_item(std::string_view(t).substr(i, j - i), &matrix[std::size_t(3 * word)], shifts[std::size_t(word)]);
            ++word;
        }
        i = j;
    }
}

void spaceg_std_coord_transform(const SPACEG_TYPE& g, Mat3& matrix, Vec3& shifts) {
    parse_basis_transform(g.basis_from_standard, matrix, shifts);
}

void spaceg_std_basis_transform(const SPACEG_TYPE& g, Mat3& matrix, Vec3& shifts) {
    parse_basis_transform(g.basis_to_standard, matrix, shifts);
}

// ---------------------------------------------------------------- CELL CHECKS

void complete_cell_for_system(int system, Cell6& p, const symmetry_operator* second) {
    auto given = [&](int i) { return p[std::size_t(i)] > 0.0f; };
    auto hexagonal = [&] {
        // Either a or b may be the one supplied; when both are, a wins.
        if (!given(0)) {
            p[0] = p[1];
        } else {
            p[1] = p[0];
        }
        p[3] = p[4] = 90.0f;
        p[5] = 120.0f;
    };
    switch (system) {
        case 2:
            if (second) {
                // A two-fold axis or mirror has equal diagonal elements on the two axes normal to
                // the unique one. With b unique the diagonal is (-1, 1, -1), elements 0 and 2
                // agree, and alpha and gamma become 90 while beta stays.
                if (second->r(0, 0) == second->r(1, 1)) {
                    p[3] = p[4] = 90.0f;
                } else if (second->r(0, 0) == second->r(2, 2)) {
                    p[3] = p[5] = 90.0f;
                } else if (second->r(1, 1) == second->r(2, 2)) {
                    p[4] = p[5] = 90.0f;
                }
            } else if (given(3)) {
                p[3] = p[4] = 90.0f;
            } else if (given(4)) {
                p[3] = p[5] = 90.0f;
            } else if (given(5)) {
                p[4] = p[5] = 90.0f;
            }
            break;
        case 3: p[3] = p[4] = p[5] = 90.0f; break;
        case 4:
            p[1] = p[0];
            p[3] = p[4] = p[5] = 90.0f;
            break;
        // The given values choose between hexagonal and rhombohedral axes: a = 5, c = 13 becomes 5
        // 5 13 90 90 120, whereas a = 5, alpha = 85 becomes 5 5 5 85 85 85. Fewer than two values,
        // or values fitting neither, leave the cell as it is.
        case 5: {
            int n = 0;
            for (int i = 0; i < 6; ++i) n += given(i);
            if (n < 2) break;
            float sum = 0.0f;
            int terms = 0;
            if (given(0) && given(1)) sum += std::fabs(p[0] - p[1]), ++terms;
            if (given(3)) sum += std::fabs(p[3] - 90.0f), ++terms;
            if (given(4)) sum += std::fabs(p[4] - 90.0f), ++terms;
            if (given(5)) sum += std::fabs(p[5] - 120.0f), ++terms;
            // A length in the plane plus c is enough when nothing else is given; otherwise the
            // given values must agree with a = b, 90, 90, 120 to a summed 0.01.
            if (given(2) && (given(0) || given(1)) && (n == 2 || (terms > 0 && sum < 0.01f))) {
                hexagonal();
                break;
            }
            bool length = given(0) || given(1) || given(2), angle = given(3) || given(4) || given(5);
            if (!length || !angle) break;
            // With more than two values, all given lengths must agree with each other and so must
            // all given angles, again to a summed 0.01. A single length and angle have nothing to
            // compare.
            if (n != 2) {
                float rs = 0.0f;
                int pairs = 0;
                static const int pr[6][2] = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
                for (const auto& q : pr)
                    if (given(q[0]) && given(q[1])) rs += std::fabs(p[std::size_t(q[0])] - p[std::size_t(q[1])]), ++pairs;
                if (pairs == 0 || rs >= 0.01f) break;
            }
            p[1] = p[2] = p[0];
            p[4] = p[5] = p[3];
            break;
        }
        case 6: hexagonal(); break;
        case 7:
            p[1] = p[2] = p[0];
            p[3] = p[4] = p[5] = 90.0f;
            break;
        default: break;
    }
}

// Lengths are rewritten as well as angles, for instance b = a in a tetragonal cell. With fewer
// than two operators a monoclinic cell is completed from its given angles alone.
void cell_fill_system_angles(const SPACEG_TYPE& g, Cell6& cell) {
    complete_cell_for_system(g.crystal_system, cell, g.n_operators >= 2 ? &g.operators[1] : nullptr);
}

// Length and angle deviations are added into one sum, so several small ones can fail together:
// 0.006 in b and 0.006 in gamma exceed a tolerance of 0.01. c is not tested.
bool cell_fits_hexagonal(const Cell6& p, float tol) {
    return std::fabs(p[0] - p[1]) + std::fabs(p[5] - 120.0f) + std::fabs(p[3] - 90.0f) + std::fabs(p[4] - 90.0f) < tol;
}

// Comparing a and b with c, and alpha and beta with gamma, covers all three of each kind. A cubic
// cell passes too.
bool cell_fits_rhombohedral(const Cell6& p, float tol) {
    return std::fabs(p[0] - p[2]) + std::fabs(p[1] - p[2]) + std::fabs(p[3] - p[5]) + std::fabs(p[4] - p[5]) < tol;
}

// The setting suffix is tested before the number. A record with neither suffix and a number
// outside 168..194 passes whatever its cell.
bool cell_fits_trigonal_setting(const SPACEG_TYPE& g, const Cell6& p) {
    if (g.hm_symbol.find(":R") != std::string::npos) return cell_fits_rhombohedral(p, 0.01f);
    if (g.hm_symbol.find(":H") != std::string::npos || (g.number >= 168 && g.number <= 194))
        return cell_fits_hexagonal(p, 0.01f);
    return true;
}

// Gives one code per cell parameter: 0 leaves it free, -1 ties it to the first length or angle,
// and -90 or -120 fixes the angle at that value. The flag becomes 1 only for a trigonal cell that
// fits neither kind of axes, and the codes then stay all zero.
void cell_angles_for_system(const SPACEG_TYPE& g, const Cell6& p, std::array<int, 6>& codes, int& flag) {
    flag = 0;
    codes = {0, 0, 0, 0, 0, 0};
    switch (g.crystal_system) {
        case 2:
            if (!g.defined) {
                // Without operators to show the unique axis, each angle within 0.01 of 90 is taken
                // as fixed.
                for (int i = 3; i < 6; ++i) codes[std::size_t(i)] = std::fabs(p[std::size_t(i)] - 90.0f) <= 0.01f ? -90 : 0;
            } else {
                // A defined monoclinic record needs its second operator here, as its diagonal
                // picks the free angle.
                const symmetry_operator& op = g.operators[1];
                if (op.r(0, 0) == op.r(1, 1)) {
                    codes = {0, 0, 0, -90, -90, 0};
                } else if (op.r(0, 0) == op.r(2, 2)) {
                    codes = {0, 0, 0, -90, 0, -90};
                } else if (op.r(1, 1) == op.r(2, 2)) {
                    codes = {0, 0, 0, 0, -90, -90};
                }
            }
            break;
        case 3: codes = {0, 0, 0, -90, -90, -90}; break;
        case 4: codes = {0, -1, 0, -90, -90, -90}; break;
        case 5:
            // The order of these two tests does not matter: one needs gamma near 120 with alpha
            // near 90, the other needs them equal.
            if (cell_fits_hexagonal(p, 0.01f)) {
                codes = {0, -1, 0, -90, -90, -120};
            } else if (cell_fits_rhombohedral(p, 0.01f)) {
                codes = {0, -1, -1, 0, -1, -1};
            } else {
                flag = 1;
            }
            break;
        case 6: codes = {0, -1, 0, -90, -90, -120}; break;
        case 7: codes = {0, -1, -1, -90, -90, -90}; break;
        default: break;
    }
}

}  // namespace spginfom
