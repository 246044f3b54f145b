// Peak asymmetry factors: the worked values of the three forms, the cases
// that must leave everything alone, and the derivative columns against
// central differences of the factor itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/calc/asymmetry.hpp"

using profile_function::AsymParams;
using profile_function::profile_asymmetry;

namespace {

// Evaluates one offset by handing over spans of length one. The start value -1 comes back
// unchanged when the type writes nothing, so that case cannot pass for the neutral factor 1.
float factor(int type, float x, float tt, float H, const AsymParams& p, float m = 2.0f) {
    float a = -1.0f;
    const float xs[1] = {x};
    profile_asymmetry(type, std::span<float>(&a, 1), xs, tt, H, p, m);
    return a;
}

// Returns the seven derivative columns of one offset. The matrix has a single row, so its data are
// the columns in order, and the fill of -5 shows up any column that was not written.
std::vector<float> row(int type, float x, float tt, float H, const AsymParams& p, float m = 2.0f) {
    numutil::MatrixF D(1, 7, -5.0f);
    float a = 0.0f;
    const float xs[1] = {x};
    profile_asymmetry(type, std::span<float>(&a, 1), xs, tt, H, p, m, &D);
    return D.data;
}

}  // namespace

TEST(Asymmetry, WorkedValuesOfTheThreeForms) {
    struct Case {
        int type;
        float x, tt, H;
        AsymParams p;
        float expected;
    };
    // The first row can be worked by hand: tan 45° is 1, so 1 - 0.1·1·1/1 = 0.9, and the offset -1
    // gives 1.1. For type 2 at x/H = 0.5 the first parameter adds 0.1·exp(-0.25)/tan 30° =
    // 0.134892. Mirrored offsets give factors that sum to 2, as 1.049246 and 0.950754 do for type
    // 3.
    const Case cases[] = {
        {1, 1.0f, 90.0f, 0.5f, {0.1f, 0, 0, 0}, 0.9f},
        {1, -1.0f, 90.0f, 0.5f, {0.1f, 0, 0, 0}, 1.1f},
        {2, 0.25f, 60.0f, 0.5f, {0.1f, 0, 0, 0}, 1.134892f},
        {2, -0.25f, 60.0f, 0.5f, {0.1f, 0, 0, 0}, 0.865108f},
        {2, 0.25f, 60.0f, 0.5f, {0, 0.1f, 0, 0}, 1.044964f},
        {2, 0.25f, 60.0f, 0.5f, {0, 0, 0.1f, 0}, 0.325539f},
        {3, 0.5f, 60.0f, 0.5f, {0.1f, 0, 0, 0}, 1.049246f},
        {3, -0.5f, 60.0f, 0.5f, {0.1f, 0, 0, 0}, 0.950754f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(factor(c.type, c.x, c.tt, c.H, c.p), c.expected, 2e-6) << "type " << c.type << " x " << c.x;
    // The peak centre and a set of zero parameters are neutral for each form, so the factor must
    // be 1 there whatever the other arguments.
    for (int type = 1; type <= 3; ++type) {
        EXPECT_FLOAT_EQ(factor(type, 0.0f, 40.0f, 0.3f, {0.2f, 0.1f, 0.05f, 0.02f}), 1.0f) << type;
        EXPECT_FLOAT_EQ(factor(type, 0.4f, 40.0f, 0.3f, {0, 0, 0, 0}), 1.0f) << type;
    }
}

TEST(Asymmetry, WorkedDerivativeRows) {
    const std::vector<float> r1 = row(1, 1.0f, 90.0f, 0.5f, {0.1f, 0, 0, 0});
    // Column 0 joins two effects. One radian of θ shifts the offset by -114.59 degrees, which with
    // the slope -0.2 gives 22.918, and the change of 1/tan θ at 45° adds 0.1/sin²θ = 0.2, together
    // 23.118.
    const float e1[7] = {23.1183f, -0.2f, 0, -1, 0, 0, 0};
    for (int c = 0; c < 7; ++c) EXPECT_NEAR(r1[std::size_t(c)], e1[c], 1e-4) << c;
    const std::vector<float> r2 = row(2, 0.25f, 60.0f, 0.5f, {0.1f, 0, 0, 0});
    // This table starts at column 1, hence the index c - 1 below. The form depends on x and H only
    // through x/H, so the H entry is -0.5 times the x entry: -0.5·0.269785 = -0.134892.
    const float e2[6] = {0.269785f, -0.134892f, 1.348923f, 0.449641f, -6.744613f, -2.248204f};
    for (int c = 1; c < 7; ++c) EXPECT_NEAR(r2[std::size_t(c)], e2[c - 1], 2e-5) << c;
    const std::vector<float> r3 = row(3, 0.5f, 60.0f, 0.5f, {0.1f, 0, 0, 0});
    EXPECT_NEAR(r3[1], 0.111214f, 1e-5);
    EXPECT_NEAR(r3[3], 0.492464f, 1e-5);
    // Type 3 uses the first parameter alone, and its other three columns must be written as zeros
    // over the fill of -5.
    for (int c = 4; c < 7; ++c) EXPECT_EQ(r3[std::size_t(c)], 0.0f);
}

TEST(Asymmetry, UnknownTypesAndEmptyOffsetsWriteNothing) {
    // The values lie on both sides of the valid range 1 to 3. The fills 7 and 3 must survive,
    // which shows that neither the factor nor the matrix is touched.
    for (int type : {0, 4, -1}) {
        std::vector<float> a{7.0f, 7.0f};
        numutil::MatrixF D(2, 7, 3.0f);
        const float xs[2] = {0.1f, -0.1f};
        profile_asymmetry(type, a, xs, 30.0f, 0.2f, {0.1f, 0.1f, 0.1f, 0.1f}, 2.0f, &D);
        EXPECT_EQ(a[0], 7.0f);
        EXPECT_EQ(D(1, 6), 3.0f);
    }
    // No offsets: the type 3 derivative form still clears D.
    numutil::MatrixF D(3, 7, 3.0f);
    std::vector<float> a{7.0f};
    // The factor array has room for one value but there are no offsets, so it keeps its 7, while
    // all three rows of D are cleared.
    profile_asymmetry(3, a, {}, 30.0f, 0.2f, {0.1f, 0, 0, 0}, 2.0f, &D);
    EXPECT_EQ(a[0], 7.0f);
    for (float v : D.data) EXPECT_EQ(v, 0.0f);
}

// Columns: 0 ∂/∂θ_peak (radians, offsets moving with the peak), 1 ∂/∂x,
// 2 ∂/∂H, 3..6 ∂/∂asym.  Central differences in double steps of a
// single-precision factor, so the tolerance is relative to the column.
TEST(Asymmetry, DerivativeColumnsAgreeWithCentralDifferences) {
    // Four different non-zero parameters make a swapped or dropped column visible, which equal
    // values could hide.
    const AsymParams p{0.08f, -0.05f, 0.03f, 0.02f};
    const float m = 1.7f;
    for (int type = 1; type <= 3; ++type) {
        // Offsets on both sides of the peak test both signs. The smallest, 0.07, is far larger
        // than the step 1e-3, so no difference reaches across the centre, where the first form
        // changes sign.
        for (float x : {-0.31f, -0.07f, 0.12f, 0.4f}) {
            const float tt = 35.0f, H = 0.22f;
            const std::vector<float> d = row(type, x, tt, H, p, m);
            const float h = 1e-3f;
            // Moving the peak by δ(2θ) moves every offset by −δ.
            const float dtt = (factor(type, x - h, tt + h, H, p, m) - factor(type, x + h, tt - h, H, p, m)) / (2 * h);
            const float dx = (factor(type, x + h, tt, H, p, m) - factor(type, x - h, tt, H, p, m)) / (2 * h);
            const float dH = (factor(type, x, tt, H + h, p, m) - factor(type, x, tt, H - h, p, m)) / (2 * h);
            // The difference is taken per degree of 2θ and the column is per radian of θ, so the
            // factor is 2·180/π = 114.59156.
            EXPECT_NEAR(d[0], dtt * 114.59156f, 2e-2f * (1 + std::fabs(d[0]))) << type << " x " << x;
            EXPECT_NEAR(d[1], dx, 2e-3f * (1 + std::fabs(d[1]))) << type << " x " << x;
            EXPECT_NEAR(d[2], dH, 2e-3f * (1 + std::fabs(d[2]))) << type << " x " << x;
            // Type 2 has four parameters to check and the other types have one.
            for (int q = 0; q < (type == 2 ? 4 : 1); ++q) {
                AsymParams up = p, dn = p;
                up[std::size_t(q)] += h;
                dn[std::size_t(q)] -= h;
                const float dq = (factor(type, x, tt, H, up, m) - factor(type, x, tt, H, dn, m)) / (2 * h);
                EXPECT_NEAR(d[std::size_t(3 + q)], dq, 2e-3f * (1 + std::fabs(dq))) << type << " asym" << q + 1;
            }
        }
    }
}
