/*
 * Checks LU decomposition with back substitution, and the computation of Savitzky-Golay filter
 * weights. ludcmp replaces the matrix by its factors, notes the row exchanges in indx and their
 * sign in d; lubksb then needs that same matrix and indx, and overwrites b with the solution. One
 * decomposition can serve several right-hand sides. The savgol tests share only the stop helper
 * and compare weights with exact fractions.
 */
#include "core/numerics/lu.hpp"

#include <gtest/gtest.h>

#include "stop_helper.hpp"

using namespace numutil;

namespace {
// Builds a matrix from nested braces. The column count comes from the first row, so there must be
// at least one row and none may be longer than the first.
MatrixF rowsOf(std::initializer_list<std::initializer_list<float>> rows) {
    const int n = int(rows.size());
    MatrixF a(n, int(rows.begin()->size()));
    int i = 0;
    for (auto r : rows) {
        int j = 0;
        for (float v : r) a(i, j++) = v;
        ++i;
    }
    return a;
}
}  // namespace

TEST(LU, SolvesAHandCheckedSystem) {
    // 2x + y + z = 5, 4x - 6y = -2, -2x + 7y + 2z = 9  ->  x = (1, 1, 2)
    MatrixF a = rowsOf({{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}});
    std::vector<int> indx(3);
    float d = 0;
    // Starts at 9 so that the 0 checked below must have been written by the call.
    int status = 9;
    ludcmp(a, indx, d, &status);
    EXPECT_EQ(status, 0);
    std::vector<float> b{5, -2, 9};
    lubksb(a, indx, b);
    EXPECT_NEAR(b[0], 1.0f, 1e-5f);
    EXPECT_NEAR(b[1], 1.0f, 1e-5f);
    EXPECT_NEAR(b[2], 2.0f, 1e-5f);
    // A right-hand side with leading zeros gives the same as full substitution.
    std::vector<float> b2{0, 0, 1};
    lubksb(a, indx, b2);
    // Third column of the inverse: det = -16 ... solved independently.
    EXPECT_NEAR(2 * b2[0] + b2[1] + b2[2], 0.0f, 1e-6f);
    EXPECT_NEAR(4 * b2[0] - 6 * b2[1], 0.0f, 1e-6f);
    EXPECT_NEAR(-2 * b2[0] + 7 * b2[1] + 2 * b2[2], 1.0f, 1e-6f);
}

TEST(LU, PivotsByScaledMagnitudeAndKeepsTiesOnTheUpperRow) {
    // Each row is scaled by its largest element, so the first column competes as 1/1000 against
    // 1/1 and the lower row wins. That one exchange makes d = -1, and indx holds the row swapped
    // in at each step.
    MatrixF a = rowsOf({{1, 1000}, {1, 1}});
    std::vector<int> indx(2);
    float d;
    ludcmp(a, indx, d);
    EXPECT_EQ(indx, (std::vector<int>{1, 1}));
    EXPECT_EQ(d, -1.0f);
    // Both rows scale to 0.5, and on a tie the upper one stays, so d remains 1. The multiplier is
    // 1, and the last pivot is 2 - 1 * 2 = 0.
    MatrixF tie = rowsOf({{1, 2}, {1, 2}});
    ludcmp(tie, indx, d);
    EXPECT_EQ(indx, (std::vector<int>{0, 1}));
    EXPECT_EQ(d, 1.0f);
    EXPECT_EQ(tie(1, 0), 1.0f);
    EXPECT_EQ(tie(1, 1), 1.0e-20f);  // zero pivot replaced, status stays 0
}

TEST(LU, ZeroRowLeavesEverythingUntouched) {
    MatrixF a = rowsOf({{0, 0}, {1, 2}});
    const MatrixF before = a;
    // Sentinels: a row of zeros has no largest element to scale by, so the call must give up
    // before touching the matrix or indx. Only d is already set to 1 by then.
    std::vector<int> indx{7, 7};
    float d = 5;
    int status = 0;
    ludcmp(a, indx, d, &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(a.data, before.data);
    EXPECT_EQ(indx, (std::vector<int>{7, 7}));
    EXPECT_EQ(d, 1.0f);
    // Without a status argument the caller could not tell: a fatal stop.
    auto [line, stop] = stopOf([&] { ludcmp(a, indx, d); });
    EXPECT_EQ(line, "nrerror: singular matrix in ludcmp");
    EXPECT_EQ(indx, (std::vector<int>{7, 7}));
}

TEST(LU, EdgeSizesAndChecks) {
    MatrixF empty;
    std::vector<int> none;
    float d = 0;
    int status = 3;
    ludcmp(empty, none, d, &status);
    EXPECT_EQ(d, 1.0f);
    EXPECT_EQ(status, 0);
    MatrixF one = rowsOf({{4}});
    std::vector<int> i1(1);
    ludcmp(one, i1, d);
    std::vector<float> b{2};
    lubksb(one, i1, b);
    EXPECT_EQ(b[0], 0.5f);

    MatrixF a(2, 2, 1.0f);
    std::vector<int> indx3(3);
    EXPECT_EQ(stopOf([&] { ludcmp(a, indx3, d); }).first, sizeTag("ludcmp"));
    EXPECT_EQ(stopOf([&] { ludcmp(a, indx3, d); }).second, "program terminated by assert_eq3");
    EXPECT_EQ(stopOf([&] { lubksb(a, indx3, b); }).first, sizeTag("lubksb"));
    std::vector<int> indx2{0, 1};
    // One value for an order-2 system; the length check has to come before b is changed.
    std::vector<float> shortB{1};
    EXPECT_EQ(stopOf([&] { lubksb(a, indx2, shortB); }).first, assertTag("lubksb: b too short"));
    EXPECT_EQ(shortB[0], 1.0f);
}

TEST(Savgol, KnownWeights) {
    // Weights are stored in wrap-around order: offset 0, then -1 down to -nl, then nr down to 1.
    // In the slope case with nl = nr = 2 the slots hold offsets 0, -1, -2, 2, 1, hence 0, -0.1,
    // -0.2, 0.2, 0.1. With three points and degree 2 the parabola passes through every point, so
    // the centre gets weight 1.
    const struct {
        int nl, nr, ld, m;
        std::vector<float> expected;
    } cases[] = {
        {0, 0, 0, 0, {1.0f}},
        {2, 2, 0, 2, {17 / 35.f, 12 / 35.f, -3 / 35.f, -3 / 35.f, 12 / 35.f}},
        {2, 2, 1, 2, {0.0f, -0.1f, -0.2f, 0.2f, 0.1f}},
        {0, 2, 0, 1, {5 / 6.f, -1 / 6.f, 1 / 3.f}},
        {1, 1, 0, 2, {1.0f, 0.0f, 0.0f}},
        // Cubic coefficient over 7 points (exact fractions computed apart).
        {3, 3, 3, 3, {0.0f, 1 / 36.f, 1 / 36.f, -1 / 36.f, 1 / 36.f, -1 / 36.f, -1 / 36.f}},
    };
    for (const auto& c : cases) {
        // Two extra slots holding 99 follow the nl + nr + 1 weights; the first of them is checked
        // to catch a write past the end.
        std::vector<float> out(c.expected.size() + 2, 99.0f);
        savgol(out, c.nl, c.nr, c.ld, c.m);
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(out[k], c.expected[k], 2e-6f) << c.nl << c.nr << c.ld << c.m << " k=" << k;
        EXPECT_EQ(out[c.expected.size()], 99.0f);  // beyond np untouched
    }
}

TEST(Savgol, RefusesBadArgumentsBeforeWriting) {
    std::vector<float> c(8, 7.0f);
    // In turn: degree 3 with only three points, a derivative order above the degree, a negative
    // nl, a negative order, and nine weights for eight slots.
    const struct { int nl, nr, ld, m; const char* tag; } bad[] = {
        {1, 1, 0, 3, "savgol args"},
        {2, 2, 3, 2, "savgol args"},
        {-1, 2, 0, 1, "savgol args"},
        {2, 2, -1, 2, "savgol args"},
        {4, 4, 0, 2, "savgol: c too short"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(stopOf([&] { savgol(c, b.nl, b.nr, b.ld, b.m); }).first, assertTag(b.tag));
        EXPECT_EQ(c, std::vector<float>(8, 7.0f));
    }
    EXPECT_EQ(stopOf([&] { savgol(c, 1, 1, 0, 3); }).second, "program terminated by assert4");
}
