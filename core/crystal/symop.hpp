// Symmetry operators x -> R.x + t of the space-group module: the operator
// record, its action on a point and on a reflection's indices, its text
// form in both directions, equality, the SHELX LATT expansion, the lattice
// letter of a set of centring vectors and the limit texts of the
// space-group library.
//
// Indexing: rotation element (i, j), both 0-based, is rotation[i + 3*j]
// (column order).  parse_symop_terms takes and returns 1-based character
// positions and slot numbers, as its callers count them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace spginfom {

struct symmetry_operator {
    std::array<int, 9> rotation{};     // column order: R11, R21, R31, R12, ...
    std::array<float, 3> translation{};  // each in [0, 1) (symop_reduce_translation)

    int r(int i, int j) const { return rotation[i + 3 * j]; }
};

// Work form of one operator: 4x4, column order; column 3 (0-based) holds the
// translation, row 3 is (0, 0, 0, 1).
using AugmentedMatrix = std::array<float, 16>;

// Reduction of one translation into [0, 1): (t + 10) - trunc(t + 10), for
// t >= -10 (below, the result stays negative).  Not geometry::cell_fraction:
// the offset rounds t to the float spacing at 10, and every stored operator,
// centring test and image was computed with that rounding.
float reduce_translation(float t);

// Parses operators from `text` starting at 1-based character `start` into
// consecutive slots of `matrices` beginning at 1-based `slot` (the list grows
// as needed).  On success `errors` is 0 and `slot` holds the number of the
// last complete operator; on failure `errors` is the count of bad characters
// plus one.
void parse_symop_terms(std::string_view text, int start, int& slot,
                       std::vector<AugmentedMatrix>& matrices, int& errors);

// One operator from its text; the operator is filled even on errors.
void parse_symop(std::string_view text, symmetry_operator& op, int* errors = nullptr);

// One text line per matrix ("-x+1/2, y, z" style before normalisation).
void symop_matrix_to_text(int count, const std::vector<AugmentedMatrix>& matrices,
                          std::vector<std::string>& texts);

// Normalised text: "x, y, z", "-x+1/2, y+1/2, -z", "x-y, x, z+1/6".
std::string symop_to_text(const symmetry_operator& op);

AugmentedMatrix symop_to_matrix(const symmetry_operator& op);

// The image R·r + t of a point, not reduced into the cell.  Each coordinate
// is summed left to right, R_i1 r1 + R_i2 r2 + R_i3 r3, then t_i: the order
// every stored position and card was computed with.
inline std::array<float, 3> apply_symop_to_point(const std::array<float, 3>& r, const symmetry_operator& op) {
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[std::size_t(i)] = float(op.r(i, 0)) * r[0] + float(op.r(i, 1)) * r[1] + float(op.r(i, 2)) * r[2] +
                              op.translation[std::size_t(i)];
    return out;
}

// The indices h of a reflection turned by the rotation of an operator, h·R:
// component j is h1 R_1j + h2 R_2j + h3 R_3j, in integers.
inline std::array<int, 3> indices_times_rotation(const std::array<int, 3>& h, const std::array<int, 9>& rotation) {
    const auto& R = rotation;
    return {h[0] * R[0] + h[1] * R[1] + h[2] * R[2], h[0] * R[3] + h[1] * R[4] + h[2] * R[5],
            h[0] * R[6] + h[1] * R[7] + h[2] * R[8]};
}

// The phase shift h·t (turns) an operator's translation gives the
// reflection h, summed left to right: h1 t1 + h2 t2 + h3 t3.
inline float indices_times_translation(const std::array<int, 3>& h, const std::array<float, 3>& t) {
    return float(h[0]) * t[0] + float(h[1]) * t[1] + float(h[2]) * t[2];
}

bool symop_equal(const symmetry_operator& a, const symmetry_operator& b);
bool symop_lists_equal(int count_a, const symmetry_operator* list_a, int count_b,
                       const symmetry_operator* list_b);

// Reduces the three translations in place; returns the third.
float symop_reduce_translation(symmetry_operator& op);

// SHELX LATT expansion: inverted copies when centrosymmetric == 1, then one
// copy per centring vector of `letter`.  The list grows to the final count.
void expand_symops_latt(std::vector<symmetry_operator>& list, int& count, int centrosymmetric,
                        char letter);

// Lattice letter P, A, B, C, I, F, R (Z for more than four vectors).
char lattice_symbol_from_centring(const std::array<float, 3>* vectors, int count);

struct LimitText {
    float lower = 0, upper = 0;
    int lower_inclusive = 0, upper_inclusive = 0;
};

// One limit text such as "0<=x<1" or "-1/8<=z<=3/8".
LimitText parse_asu_limits(std::string_view text);

}  // namespace spginfom
