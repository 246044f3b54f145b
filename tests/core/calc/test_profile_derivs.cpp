// Derivative columns of the three profile kinds against central
// differences of the profile itself: zero shift, width and shape terms,
// asymmetry, the cubic cell edge, preferred orientation and roughness.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "calc_test_support.hpp"
#include "core/calc/anglefactors.hpp"
#include "core/calc/roughness.hpp"
#include "profile_test_support.hpp"

using namespace proftest;
using namespace profile_function;

namespace {

constexpr float kLambda = 1.54056f;
// A scale other than 1 goes both into the patterns and into the derivative inputs, so a column
// that left it out would be off by 30 %.
constexpr float kScale = 0.7f;
const std::vector<float> kUnitRatio{1.0f};

// The edge travels with the reflections, because the derivative inputs need the same cell that the
// positions were computed from.
struct Peaks {
    std::vector<REFLECTION_TYPE> refl;
    float a = 4.0f;
};

// Reflections of a primitive cubic cell of edge a at Cu Kα1, with the
// angle factor of the cards (polarisation constant 0.8).
Peaks cubic(float a, int roughness_type = 0, RoughnessParams rp = {}) {
    Peaks p;
    p.a = a;
    const int hkl[][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}};
    for (const auto& m : hkl) {
        // This is 1/d = √(h² + k² + l²)/a. With a = 4 the (100) line has s = 0.25 and lies near
        // 22.2°, and the (200) line has s = 0.5 and lies near 45.3°, so all four peaks fall inside
        // the 15° to 50° grid of the tests.
        const float s = std::sqrt(float(m[0] * m[0] + m[1] * m[1] + m[2] * m[2])) / a;
        const float tt = 2.0f * std::asin(kLambda * s / 2.0f) * 57.29578f;
        REFLECTION_TYPE r = reflection_at(tt, 6, reflection_type_util::angle_factor(tt, 0, false));
        r.h = m[0];
        r.k = m[1];
        r.l = m[2];
        // The moduli are 4 for the first three reflections and 5 for (200), so a column that
        // ignored the modulus of its own reflection could not match.
        r.fc = 3.0f + float(m[0]);
        r.window = 1000.0f;  // every window spans the grid: no window edge moves under a step
        p.refl.push_back(r);
    }
    // Type 0 leaves corr at its default. Otherwise the factors are computed from the finished
    // positions, which is why this follows the loop, and both entries of corr receive the same
    // value.
    if (roughness_type) {
        std::vector<float> tt, f(p.refl.size());
        for (const auto& r : p.refl) tt.push_back(r.two_theta[0]);
        surface_roughness_correction(f, tt, roughness_type, rp);
        for (std::size_t i = 0; i < f.size(); ++i) p.refl[i].corr = {f[i], f[i]};
    }
    return p;
}

// The peaks are taken by value, so whatever profile_of writes into the records stays in this copy
// and the next step of a difference starts from the same state.
std::vector<float> pattern(Kind k, const PROFILE_FUNCTION_T& s, Peaks p, const std::vector<float>& x) {
    int status = 0;
    std::vector<float> y = profile_of(k, s, p.refl, x, status, 0);
    for (float& v : y) v *= kScale;
    return y;
}

// max |column − central difference| within tol of the column's largest value.
void expect_column(const std::vector<float>& col, const std::function<std::vector<float>(float)>& f, float h,
                   float tol, const char* what) {
    // f receives the offset from the base value, not the value itself, so each caller adds h to
    // its own parameter.
    const std::vector<float> up = f(h), dn = f(-h);
    float big = 0, worst = 0;
    for (std::size_t i = 0; i < col.size(); ++i) {
        const float fd = (up[i] - dn[i]) / (2 * h);
        // The yardstick is the largest finite difference and not the column. A column left at zero
        // therefore fails, because its worst error would equal the yardstick itself.
        big = std::max(big, std::fabs(fd));
        worst = std::max(worst, std::fabs(col[i] - fd));
    }
    // Without this check a parameter that has no effect on the pattern would pass with zero
    // against zero.
    EXPECT_GT(big, 0.0f) << what;
    EXPECT_LE(worst, tol * big) << what << " largest " << big;
    // Only a failing column is searched again, to report the grid point of the largest deviation
    // with both values.
    if (worst > tol * big) {
        std::size_t imax = 0;
        for (std::size_t i = 0; i < col.size(); ++i)
            if (std::fabs(col[i] - (up[i] - dn[i]) / (2 * h)) >
                std::fabs(col[imax] - (up[imax] - dn[imax]) / (2 * h)))
                imax = i;
        ADD_FAILURE() << what << " at " << imax << ": column " << col[imax] << " difference "
                      << (up[imax] - dn[imax]) / (2 * h);
    }
}

std::vector<float> column(const numutil::MatrixF& m, int c) { return {m.column(c), m.column(c) + m.rows}; }
// Double matrices are copied element by element and narrowed to float, so the same comparison
// serves both kinds of matrix.
std::vector<float> column(const numutil::MatrixD& m, int c) {
    std::vector<float> v;
    for (int i = 0; i < m.rows; ++i) v.push_back(float(m(i, c)));
    return v;
}

// The set is a copy, so the caller's stays as it was. Each pair gives a parameter index and its
// new value.
PROFILE_FUNCTION_T with(PROFILE_FUNCTION_T s, std::initializer_list<std::pair<int, float>> values) {
    for (auto [i, v] : values) s.params[std::size_t(i)].value = v;
    return s;
}

}  // namespace

TEST(ProfileDerivatives, AngleFactorDerivativeIsThatOfTheCardFactor) {
    for (float tt : {20.0f, 45.0f, 80.0f, 120.0f}) {
        const float h = 0.01f;
        // The constant is 2 · 57.29578: the difference is per degree of 2θ, and the derivative is
        // per radian of θ, which is half of 2θ. For mode 0 the polarisation argument must be 0.8,
        // or the two sides describe different factors.
        const float fd = (reflection_type_util::angle_factor(tt + h, 0, false) -
                          reflection_type_util::angle_factor(tt - h, 0, false)) /
                         (2 * h) * 114.59156f;
        EXPECT_NEAR(reflection_type_util::theta_factor_derivative(tt, 0.8f), fd, 2e-3f * std::fabs(fd)) << tt;
    }
}

TEST(ProfileDerivatives, PearsonSevenColumnsAgreeWithCentralDifferences) {
    const spginfom::SPACEG_TYPE g = calc_group("P m -3 m");
    const std::vector<float> x = grid(15, 50, 0.005f);
    const RoughnessParams rp{0.3f, 0.2f};
    // All ten parameters are non-zero, so each term takes part in the profile while another one is
    // stepped.
    const PROFILE_FUNCTION_T s = with(defaults(Kind::Pearson7), {{0, 0.02f}, {1, -0.01f}, {2, 0.012f}, {3, 1.6f},
                                                                 {4, 10.0f}, {5, 50.0f}, {6, 0.05f}, {7, 0.03f},
                                                                 {8, 0.01f}, {9, 0.01f}});
    Peaks base = cubic(4.0f, 3, rp);
    auto run = [&](const Peaks& p, const PROFILE_FUNCTION_T& set, bool cell, int rough_type) {
        int status = 0;
        // The profile is computed first on a copy of the records, and its return value is dropped:
        // the call is made for what it leaves in them. The derivatives then read the same records.
        std::vector<REFLECTION_TYPE> r = p.refl;
        profile_of(Kind::Pearson7, set, r, x, status, 0);
        std::vector<float> moduli, zeros(r.size(), 0.0f), ones(r.size(), 1.0f);
        for (const auto& q : r) moduli.push_back(q.fc);
        Pearson7DerivativeInputs in;
        in.moduli = moduli;
        in.fsq_theta = zeros;
        // A derivative of 1 for each reflection means that the refined quantity moves every po by
        // the same amount, which is how the difference further down steps it.
        in.po_derivatives = ones;
        in.ratios = kUnitRatio;
        in.scale = kScale;
        in.refine_cell = cell;
        in.refine_profile = true;
        // Column numbers are one-based here: 2 is read back below as column 1 of the parameter
        // matrix, and 4 and 5 as columns 3 and 4.
        in.po_column = 2;
        in.roughness_type = rough_type;
        in.roughness_columns = {4, 5};
        in.roughness = rp;
        in.lambda = kLambda;
        in.cell = {p.a, p.a, p.a, 90, 90, 90};
        in.spacegroup = &g;
        struct Out {
            std::vector<float> zero;
            numutil::MatrixF width, shape, cellm;
            numutil::MatrixD params;
        };
        // The result is static so that the returned pointer outlives the call. Each run overwrites
        // it, so the columns of one run must be checked before the next run starts.
        static Out o;
        const int n = int(x.size());
        o.zero.assign(x.size(), 0.0f);
        o.width = numutil::MatrixF(n, 3);
        o.shape = numutil::MatrixF(n, 7);
        // The cell matrix starts at 9 instead of 0, so the later checks for zero show that the
        // routine clears columns it does not fill.
        o.cellm = numutil::MatrixF(n, 6, 9.0f);
        o.params = numutil::MatrixD(n, 5);
        // The reflection range is inclusive, hence the size less one as its end.
        pearson7_derivatives(set, 0, int(r.size()) - 1, x, r, in, {&o.zero, &o.width, &o.shape, &o.cellm, &o.params});
        return &o;
    };
    const auto* o = run(base, s, true, 3);
    const char* names[] = {"U", "V", "W", "beta0", "beta1", "beta2", "asym1", "asym2", "asym3", "asym4"};
    // Steps follow the size of the parameters: beta1 is 10 and moves by 0.5, beta2 is 50 and moves
    // by 5. Much smaller steps would drown in single-precision rounding.
    const float steps[] = {1e-3f, 1e-3f, 1e-3f, 1e-2f, 0.5f, 5.0f, 1e-3f, 1e-3f, 1e-3f, 1e-3f};
    for (int q = 0; q < 10; ++q) {
        // Parameters 0 to 2 are columns of the width matrix. Parameters 3 to 9 are shape columns 0
        // to 6, so beta0 at index 3 is shape column 0.
        const auto col = q < 3 ? column(o->width, q) : column(o->shape, q - 3);
        expect_column(col, [&](float h) {
            PROFILE_FUNCTION_T t = s;
            t.params[std::size_t(q)].value += h;
            return pattern(Kind::Pearson7, t, base, x);
        }, steps[q], 3e-2f, names[q]);
    }
    // The roughness factors are held fixed in the cell derivatives.
    expect_column(column(o->cellm, 0), [&](float h) {
        Peaks p = cubic(4.0f + h);
        // cubic() was called without a roughness type, so its records lack the factors of the
        // base. Copying them keeps the height right while positions and angle factors follow the
        // new edge.
        for (std::size_t i = 0; i < p.refl.size(); ++i) p.refl[i].corr = base.refl[i].corr;
        return pattern(Kind::Pearson7, s, p, x);
    }, 2e-4f, 3e-2f, "cell a");
    // In a cubic cell the one free edge is column 0. The other five must have been reset from 9 to
    // exactly zero.
    for (int c = 1; c < 6; ++c) EXPECT_EQ(column(o->cellm, c), std::vector<float>(x.size(), 0.0f)) << c;
    expect_column(column(o->params, 1), [&](float h) {
        Peaks p = base;
        for (auto& r : p.refl) r.po += h;
        return pattern(Kind::Pearson7, s, p, x);
    }, 1e-3f, 3e-2f, "preferred orientation");
    for (int q = 0; q < 2; ++q)
        expect_column(column(o->params, 3 + q), [&](float h) {
            // Rebuilding the peaks with the edge still at 4 changes nothing but the roughness
            // factors, so the difference isolates one coefficient at a time.
            RoughnessParams r = rp;
            r[std::size_t(q)] += h;
            return pattern(Kind::Pearson7, s, cubic(4.0f, 3, r), x);
        }, 1e-3f, 3e-2f, q == 0 ? "roughness a1" : "roughness a2");
    // Zero shift: peaks of fixed width and shape moved together.
    const PROFILE_FUNCTION_T flat = with(s, {{0, 0}, {1, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}});
    // Only parameters 2 and 3 stay non-zero in this set, so width and shape are the same at each
    // angle and moving a peak does not change its form.
    const auto* z = run(base, flat, false, 0);
    expect_column(z->zero, [&](float h) {
        Peaks p = base;
        // The peaks move down for a positive step: the zero-shift column has the sign of a shift
        // added to the measured angles, which is the opposite of moving the peaks.
        for (auto& r : p.refl) r.two_theta[0] -= h;
        return pattern(Kind::Pearson7, flat, p, x);
    }, 1e-3f, 3e-2f, "zero shift");
    for (float v : z->cellm.data) EXPECT_EQ(v, 0.0f);  // cleared, not refined
    EXPECT_EQ(column(z->params, 3), std::vector<float>(x.size(), 0.0f));  // roughness type 0
}

// This follows the Pearson VII test with the same input type, but without roughness, and with the
// preferred-orientation column in a vector of its own instead of a matrix.
TEST(ProfileDerivatives, PseudoVoigtColumnsAgreeWithCentralDifferences) {
    const spginfom::SPACEG_TYPE g = calc_group("P m -3 m");
    const std::vector<float> x = grid(15, 50, 0.005f);
    const PROFILE_FUNCTION_T s = with(defaults(Kind::PseudoVoigt), {{0, 0.02f}, {1, -0.01f}, {2, 0.012f}, {3, 0.4f},
                                                                    {4, 0.2f}, {5, 0.1f}, {6, 0.05f}, {7, 0.03f},
                                                                    {8, 0.01f}, {9, 0.01f}});
    const Peaks base = cubic(4.0f);
    int status = 0;
    std::vector<REFLECTION_TYPE> r = base.refl;
    // As above, this call prepares the records in r. It has to use the same set and grid as the
    // derivative call.
    profile_of(Kind::PseudoVoigt, s, r, x, status, 0);
    const std::vector<float> zeros(r.size(), 0.0f), ones(r.size(), 1.0f);
    Pearson7DerivativeInputs in;
    in.fsq_theta = zeros;
    in.po_derivatives = ones;
    in.ratios = kUnitRatio;
    in.scale = kScale;
    in.refine_cell = in.refine_profile = true;
    // The output is a single vector, so the one-based column number is 1.
    in.po_column = 1;
    in.lambda = kLambda;
    in.cell = {4, 4, 4, 90, 90, 90};
    in.spacegroup = &g;
    const int n = int(x.size());
    std::vector<float> zero(x.size()), po(x.size());
    numutil::MatrixF width(n, 3), shape(n, 7), cell(n, 6);
    pvoigt_derivatives(s, 0, int(r.size()) - 1, x, r, in, {&zero, &width, &shape, &cell, &po});
    // The three shape parameters at indices 3 to 5 are 0.4, 0.2 and 0.1 and move by 0.01, while
    // widths and asymmetries move by 0.001.
    const float steps[] = {1e-3f, 1e-3f, 1e-3f, 1e-2f, 1e-2f, 1e-2f, 1e-3f, 1e-3f, 1e-3f, 1e-3f};
    for (int q = 0; q < 10; ++q) {
        const auto col = q < 3 ? column(width, q) : column(shape, q - 3);
        expect_column(col, [&](float h) {
            PROFILE_FUNCTION_T t = s;
            t.params[std::size_t(q)].value += h;
            return pattern(Kind::PseudoVoigt, t, base, x);
        }, steps[q], 3e-2f, s.params[std::size_t(q)].name.c_str());
    }
    // No roughness is involved, so the peaks can be rebuilt at the new edge without carrying
    // factors over from the base.
    expect_column(column(cell, 0), [&](float h) { return pattern(Kind::PseudoVoigt, s, cubic(4.0f + h), x); }, 2e-4f,
                  3e-2f, "cell a");
    expect_column(po, [&](float h) {
        Peaks p = base;
        for (auto& q : p.refl) q.po += h;
        return pattern(Kind::PseudoVoigt, s, p, x);
    }, 1e-3f, 3e-2f, "preferred orientation");
}

// This kind has its own input type, and its columns divide differently: six width parameters come
// first and then four asymmetries.
TEST(ProfileDerivatives, TchColumnsAgreeWithCentralDifferences) {
    const spginfom::SPACEG_TYPE g = calc_group("P m -3 m");
    const std::vector<float> x = grid(15, 50, 0.005f);
    const PROFILE_FUNCTION_T s = with(defaults(Kind::Tch), {{0, 0.02f}, {1, -0.01f}, {2, 0.012f}, {3, 0.003f},
                                                            {4, 0.05f}, {5, 0.02f}, {6, 0.05f}, {7, 0.03f},
                                                            {8, 0.01f}, {9, 0.01f}});
    const Peaks base = cubic(4.0f);
    int status = 0;
    std::vector<REFLECTION_TYPE> r = base.refl;
    profile_of(Kind::Tch, s, r, x, status, 0);
    TchDerivativeInputs in;
    const std::vector<float> zeros(r.size(), 0.0f), b(r.size(), 1.0f);
    in.a_values = zeros;
    // Unit weights make the weighted profile equal to the plain pattern, which the end of this
    // test relies on.
    in.b_values = b;
    in.g_values = kUnitRatio;
    in.scale = kScale;
    in.cell_flag = in.width_flag = 1;
    in.count = 1;
    in.lambda = kLambda;
    in.cell = {4, 4, 4, 90, 90, 90};
    in.spacegroup = &g;
    const int n = int(x.size());
    // The weighted profile starts at 5 to show that the routine overwrites it: adding to the old
    // content would leave each point 5 too high.
    std::vector<float> delta(x.size()), weighted(x.size(), 5.0f);
    numutil::MatrixF width(n, 6), asym(n, 4), cell(n, 6);
    tchpv_derivatives(s, 0, int(r.size()) - 1, x, r, in, {&delta, &width, &asym, &cell, &weighted});
    for (int q = 0; q < 10; ++q) {
        // The split lies at 6, not at 3 as for the other two kinds: parameter 6 is asymmetry
        // column 0.
        const auto col = q < 6 ? column(width, q) : column(asym, q - 6);
        expect_column(col, [&](float h) {
            PROFILE_FUNCTION_T t = s;
            t.params[std::size_t(q)].value += h;
            return pattern(Kind::Tch, t, base, x);
        }, 1e-3f, 3e-2f, s.params[std::size_t(q)].name.c_str());
    }
    expect_column(column(cell, 0), [&](float h) { return pattern(Kind::Tch, s, cubic(4.0f + h), x); }, 2e-4f, 3e-2f,
                  "cell a");
    // The weighted profile with unit weights is the pattern itself.
    const std::vector<float> y = pattern(Kind::Tch, s, base, x);
    // A sample of each 97th point is enough, since the stride visits peaks and background alike.
    // The added 1 gives an absolute tolerance where the pattern is close to zero.
    for (std::size_t i = 0; i < x.size(); i += 97) EXPECT_NEAR(weighted[i], y[i], 1e-4f * (1 + y[i]));
}
