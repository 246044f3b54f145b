/*
 * Checks symmetry operators through their whole life: parsed from text, written back, compared,
 * expanded by inversion and centring, and applied to points and reflection indices. Most tests
 * build their input with one small parsing helper, so a parser regression shows up in nearly all
 * of them. Operators hold the rotation as nine integers, column by column, and the translation as
 * fractions of the cell that parsing reduces into [0, 1). The tests share no mutable state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "core/crystal/symop.hpp"

using namespace spginfom;

namespace {
using R9 = std::array<int, 9>;
constexpr R9 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// Nothing here checks that the text parsed, so pass only valid operators; refused texts are tested
// through parse_symop_terms.
symmetry_operator op_of(const char* text) {
    symmetry_operator op;
    parse_symop(text, op);
    return op;
}
}  // namespace

TEST(SymmetryOperators, ParsingGrammar) {
    struct Case {
        const char* text;
        int ops;  // 0: the parse fails
    } cases[] = {
        {"x,y,z", 1}, {"X,Y,Z", 1}, {"  x , y , z  ", 1}, {"x,y,z,-x,-y,-z", 2}, {"x,y,z*-x,-y,-z", 2},
        {"x;y;z", 0}, {"x,y", 0}, {"x+1/0,y,z", 0}, {"x,y,z,", 0}, {"x+0,y,z", 0}, {"x,,z", 0}, {"x,y,z-", 0},
    };
    for (const Case& c : cases) {
        std::vector<AugmentedMatrix> m;
        // Starting from -1 means a valid text passes only if the parser itself sets the error
        // count to 0.
        int slot = 1, errors = -1;
        parse_symop_terms(c.text, 1, slot, m, errors);
        EXPECT_EQ(errors == 0, c.ops > 0) << c.text;
        // The slot starts at 1 and ends at the number of operators read, so "x,y,z*-x,-y,-z" gives
        // 2. It is not checked after a failed parse.
        if (c.ops > 0) { EXPECT_EQ(slot, c.ops) << c.text; }
    }
    int errors = 0;
    std::vector<AugmentedMatrix> m;
    int slot = 1;
    parse_symop_terms("x;y;z", 1, slot, m, errors);
    EXPECT_EQ(errors, 3);  // two bad characters, plus one for the failure

    symmetry_operator op = op_of("-y+1/2, x, z+1/4");
    // Column order: the first row, -y, is (0, -1, 0), so its -1 lands at index 3, while the x of
    // the second row lands at index 1.
    EXPECT_EQ(op.rotation, (R9{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(op.translation, (std::array<float, 3>{0.5f, 0, 0.25f}));
    op = op_of("1/2-x,x-y,0.25+z");
    EXPECT_EQ(op.rotation, (R9{-1, 1, 0, 0, -1, 0, 0, 0, 1}));
    EXPECT_EQ(op.translation, (std::array<float, 3>{0.5f, 0, 0.25f}));
    EXPECT_EQ(op_of("x+x,y,z").rotation, kIdentity);  // the second term replaces the first
    // With no sign between them, y still replaces x, so the first row becomes plain y.
    EXPECT_EQ(op_of("xy,y,z").rotation, (R9{0, 0, 0, 1, 1, 0, 0, 0, 1}));
    // -1/2 is reduced by adding one whole cell, giving 1/2.
    EXPECT_EQ(op_of("-x-1/2,y,z").translation[0], 0.5f);
    EXPECT_EQ(op_of("x+1,y,z").translation[0], 0.0f);
    EXPECT_EQ(op_of("x+5/4,y,z").translation[0], 0.25f);
    // A divisor of two digits is one number (kept within the rounding of
    // the reduction into [0, 1)).
    op = op_of("x+1/12,y-5/12,z+7/24");
    EXPECT_NEAR(op.translation[0], 1.0f / 12.0f, 2e-6f);
    EXPECT_NEAR(op.translation[1], 7.0f / 12.0f, 2e-6f);
    EXPECT_NEAR(op.translation[2], 7.0f / 24.0f, 2e-6f);
    EXPECT_NEAR(op_of("x+1/10,y,z").translation[0], 0.1f, 2e-6f);
}

TEST(SymmetryOperators, TextsAndEquality) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"x,y,z", "x, y, z"},
        {"-x+1/2,y+1/2,-z", "-x+1/2, y+1/2, -z"},
        {"x-y,x,z+1/6", "x-y, x, z+1/6"},
        {"-y+3/4,x+1/4,z+1/4", "-y+3/4, x+1/4, z+1/4"},
        {"1/2,y,z", "1/2, y, z"},
        {"-1/3+x,y,z", "x+2/3, y, z"},
        {"2x,y,z", "2x, y, z"},
        {"x+1/8,y,z", "x+1/8, y, z"},
    };
    for (const Case& c : cases) EXPECT_EQ(symop_to_text(op_of(c.in)), c.out) << c.in;

    symmetry_operator zero_row = op_of("x,y,z");
    // Clearing index 0 empties the first row; with no translation either, the text must still show
    // a "0" for that coordinate.
    zero_row.rotation = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(symop_to_text(zero_row), "0, y, z");

    symmetry_operator a = op_of("x,y,z"), b = a;
    // This is only 0.0001 from the identity modulo the lattice, but the comparison takes the plain
    // difference, 0.9999.
    b.translation[0] = 0.9999f;
    EXPECT_FALSE(symop_equal(a, b));  // no wrap-around
    b.translation[0] = 0.00019f;
    EXPECT_TRUE(symop_equal(a, b));
    symmetry_operator two[2] = {op_of("x,y,z"), op_of("-x,-y,-z")};
    symmetry_operator swapped[2] = {two[1], two[0]};
    // Order does not matter, but the counts must agree.
    EXPECT_TRUE(symop_lists_equal(2, two, 2, swapped));
    EXPECT_FALSE(symop_lists_equal(2, two, 1, swapped));
}

TEST(SymmetryOperators, LattExpansionAndLatticeLetters) {
    std::vector<symmetry_operator> ops = {op_of("x,y,z"), op_of("-x,y,-z"), op_of("x,-y,z"), op_of("-x,-y,-z")};
    int n = 4;
    // Inversion doubles the 4 operators to 8 and the four F centring vectors make 32. Repeats are
    // kept: the input already has -x,-y,-z, and the inverted identity at index 4 equals it. Each
    // later block of 8 repeats the first with one centring vector added.
    expand_symops_latt(ops, n, 1, 'F');
    ASSERT_EQ(n, 32);
    ASSERT_EQ(ops.size(), 32u);
    EXPECT_EQ(ops[4].rotation, (R9{-1, 0, 0, 0, -1, 0, 0, 0, -1}));
    EXPECT_EQ(ops[8].translation, (std::array<float, 3>{0, 0.5f, 0.5f}));
    EXPECT_EQ(ops[16].translation, (std::array<float, 3>{0.5f, 0, 0.5f}));
    EXPECT_EQ(ops[24].translation, (std::array<float, 3>{0.5f, 0.5f, 0}));
    // The inverted copy of x+1/4,-y+1/4,z+3/4 is -x-1/4,y-1/4,-z-3/4.
    ops = {op_of("x+1/4,-y+1/4,z+3/4")};
    n = 1;
    expand_symops_latt(ops, n, 1, 'P');
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ops[1].rotation, (R9{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
    // After reduction into the cell, -1/4 becomes 3/4 and -3/4 becomes 1/4.
    EXPECT_EQ(ops[1].translation, (std::array<float, 3>{0.75f, 0.75f, 0.25f}));
    n = 1;
    // The previous call grew the vector, so it is cut back to match n before the next expansion.
    ops.resize(1);
    // Without inversion, a primitive lattice adds nothing; the lattice letter may be lower case.
    expand_symops_latt(ops, n, 0, 'p');
    EXPECT_EQ(n, 1);

    const float h = 0.5f, t = 1 / 3.0f, u = 2 / 3.0f;
    // The zero vector counts as a centring vector, so the first entry alone means P and the first
    // two, with (0, 1/2, 1/2), mean A.
    std::array<float, 3> f[4] = {{0, 0, 0}, {0, h, h}, {h, 0, h}, {h, h, 0}};
    std::array<float, 3> i[2] = {{0, 0, 0}, {h, h, h}};
    std::array<float, 3> r[3] = {{0, 0, 0}, {u, t, t}, {t, u, u}};
    EXPECT_EQ(lattice_symbol_from_centring(f, 4), 'F');
    EXPECT_EQ(lattice_symbol_from_centring(i, 2), 'I');
    EXPECT_EQ(lattice_symbol_from_centring(r, 3), 'R');
    EXPECT_EQ(lattice_symbol_from_centring(f, 1), 'P');
    EXPECT_EQ(lattice_symbol_from_centring(f, 2), 'A');
}

TEST(SymmetryOperators, LimitTexts) {
    struct Case {
        const char* text;
        float lo, hi;
        // 1 where the bound itself belongs to the range (<=), 0 where it is strict (<).
        int li, ui;
    } cases[] = {
        {"0<=x<1", 0, 1, 1, 0}, {"0<=y<=1/4;", 0, 0.25f, 1, 1}, {"-1/8<=z<=3/8", -0.125f, 0.375f, 1, 1},
        {"0<x<1/2", 0, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        LimitText l = parse_asu_limits(c.text);
        EXPECT_FLOAT_EQ(l.lower, c.lo) << c.text;
        EXPECT_FLOAT_EQ(l.upper, c.hi) << c.text;
        EXPECT_EQ(l.lower_inclusive, c.li) << c.text;
        EXPECT_EQ(l.upper_inclusive, c.ui) << c.text;
    }
}

// The image R·r + t stays where the operator puts it: no reduction into the
// cell, rotation rows applied to the right coordinates, translation added.
TEST(SymmetryOperators, ImageOfAPoint) {
    struct Case {
        const char* op;
        std::array<float, 3> r, image;
    } cases[] = {
        {"x,y,z", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
        {"-x+1/2,y,-z", {0.9f, 0.25f, 0.75f}, {-0.4f, 0.25f, -0.75f}},
        {"-y,x-y,z+1/3", {0.1f, 0.2f, 0.3f}, {-0.2f, -0.1f, 0.3f + 1.0f / 3.0f}},
        {"z,x+1/2,y+1/2", {0.1f, 0.2f, 0.3f}, {0.3f, 0.6f, 0.7f}},
    };
    for (const Case& c : cases) {
        // For -x+1/2 at x = 0.9 the image is -0.4; reducing it into the cell would give 0.6 and
        // fail.
        const auto y = apply_symop_to_point(c.r, op_of(c.op));
        // 1e-6: a parsed translation such as 1/3 is kept reduced, a few units
        // of the last place from the nearest float
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(y[i], c.image[i], 1e-6f) << c.op << " coordinate " << i;
    }
}

// A reflection's indices go the other way: h·R is the row vector times R
// (the transpose of R·r, which differs for the hexagonal three-fold), and
// the phase shift is h·t in turns.
TEST(SymmetryOperators, ImageOfAReflection) {
    struct Case {
        const char* op;
        std::array<int, 3> image;
        float shift;
    } cases[] = {
        {"x,y,z", {1, 2, 3}, 0.0f},
        {"-x+1/2,y,-z", {-1, 2, -3}, 0.5f},
        {"-y,x-y,z+1/3", {2, -3, 3}, 1.0f},
        {"z,x+1/2,y+1/2", {2, 3, 1}, 2.5f},
    };
    const std::array<int, 3> h{1, 2, 3};
    for (const Case& c : cases) {
        const symmetry_operator op = op_of(c.op);
        // For -y,x-y,z+1/3 the columns give 2, -1-2 = -3 and 3, whereas R times the column (1, 2,
        // 3) would give (-2, -1, 3).
        EXPECT_EQ(indices_times_rotation(h, op.rotation), c.image) << c.op;
        // Whole turns are kept: 3 times 1/3 is expected as 1, not 0, and 2/2 + 3/2 as 2.5.
        EXPECT_NEAR(indices_times_translation(h, op.translation), c.shift, 1e-6f) << c.op;
    }
}
