/*
 * Arithmetic helpers that work on their arguments alone and share no state. The inverses form one
 * chain: a determinant is computed first, is_singular judges it, and cofactors from the next
 * smaller determinant fill the result. The integer tests go through to_int32 so that huge or NaN
 * input stays defined. Factorials, binomials and Bézier points run in double, the curve taking its
 * weights from binomial_coefficient.
 */
#include "core/util/smallmath.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "core/numerics/epsilon.hpp"

namespace smallmath {

namespace {

// Conversion of a float to a 32-bit integer as the run time does it for
// values out of range: the most negative integer.
int to_int32(float v) {
    // Both bounds are exact floats, and 2^31 itself is excluded because INT_MAX is 2^31 - 1. The
    // negated form also catches NaN, which fails both comparisons; casting such values directly
    // would be undefined.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT_MIN;
    return int(v);
}

// Side length from the element count: 4 gives 2, 9 gives 3, and everything else counts as 4×4, so
// use it only with N of 4, 9 or 16.
template <std::size_t N> constexpr int order() {
    return N == 4 ? 2 : N == 9 ? 3 : 4;
}

template <std::size_t N> float at(const std::array<float, N>& m, int i, int j) {
    return m[std::size_t(i + order<N>() * j)];
}

// The (n-1)×(n-1) matrix of m without row r and column c.
template <std::size_t N, std::size_t M>
std::array<float, M> minor_of(const std::array<float, N>& m, int r, int c) {
    constexpr int n = order<N>();
    std::array<float, M> out{};
    int k = 0;
    for (int j = 0; j < n; ++j) {
        if (j == c) continue;
        for (int i = 0; i < n; ++i) {
            if (i == r) continue;
            out[std::size_t(k++)] = at(m, i, j);
        }
    }
    // minor stored column by column: k runs over rows fastest
    return out;
}

// Singular when the determinant is 0 or small against the product of the
// row norms (Hadamard's bound |det| <= prod |row i|), so the test does not
// depend on the scale of the entries.
template <std::size_t N> bool is_singular(const std::array<float, N>& m, float d) {
    // The norms are accumulated in double, so squaring large or tiny float entries neither
    // overflows nor vanishes.
    constexpr int n = order<N>();
    if (d == 0) return true;
    double bound = 1;
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += double(at(m, i, j)) * double(at(m, i, j));
        bound *= std::sqrt(s);
    }
    return std::fabs(double(d)) < double(numutil::kEpsilonF) * bound;
}

// minorDet must be the determinant for matrices one order smaller, M being (n-1)². ok may be null;
// the zero matrix is then the only sign of a singular input.
template <std::size_t N, std::size_t M>
std::array<float, N> inverse_by_cofactors(const std::array<float, N>& m, float d, bool* ok,
                                        float (*minorDet)(const std::array<float, M>&)) {
    constexpr int n = order<N>();
    std::array<float, N> out{};
    if (is_singular(m, d)) {
        if (ok) *ok = false;
        return out;
    }
    const float r = 1.0f / d;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // result(i, j) = cofactor of m(j, i) times 1/det
            const float sign = ((i + j) % 2 == 0) ? 1.0f : -1.0f;
            // Row and column are swapped in the minor, which gives the transposed cofactors an
            // inverse needs. For 2×2, out(0, 1) drops row 1 and column 0, leaving -m(0, 1) / det.
            out[std::size_t(i + n * j)] = sign * minorDet(minor_of<N, M>(m, j, i)) * r;
        }
    if (ok) *ok = true;
    return out;
}

float det1(const std::array<float, 1>& m) { return m[0]; }

}  // namespace

bool is_nan(float x) { return std::isnan(x); }

bool is_not_finite(float x) { return !std::isfinite(x); }

// Out of range input becomes -2^31 and so differs from x: 2^31 gives false, as does NaN.
bool is_integer_value(float x) { return float(to_int32(std::ceil(x))) == x; }

bool is_near_integer(float x, float tol) {
    const int k = to_int32(std::round(x));
    return std::fabs(float(k) - x) <= tol;
}

// Elements of b beyond a.size() are ignored, and an empty a equals any b.
bool int_vectors_equal(std::span<const int> a, std::span<const int> b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool int_arrays_equal(const numutil::Matrix<int>& a, const numutil::Matrix<int>& b) {
    for (int j = 0; j < a.cols; ++j)
        for (int i = 0; i < a.rows; ++i)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

bool real_arrays_close(std::span<const float> a, std::span<const float> b) {
    // The negated comparison makes NaN count as different. Two equal infinities differ too, since
    // their difference is NaN.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) < kCloseTolerance)) return false;
    return true;
}

bool real_matrices_close(const numutil::MatrixF& a, const numutil::MatrixF& b) {
    for (int j = 0; j < a.cols; ++j)
        for (int i = 0; i < a.rows; ++i)
            if (!(std::fabs(a(i, j) - b(i, j)) < kCloseTolerance)) return false;
    return true;
}

// Needs x1 != x2, as a vertical line has no finite slope. Points (1, 2) and (3, 6) give slope 2,
// intercept 0.
Line line_through_points(float x1, float y1, float x2, float y2) {
    Line l;
    l.slope = (y2 - y1) / (x2 - x1);
    l.intercept = y1 - l.slope * x1;
    return l;
}

std::array<float, 2> intersect_lines(Line l1, Line l2, int& parallel) {
    if (std::fabs(l1.slope - l2.slope) <= numutil::kEpsilonF) {
        parallel = 1;
        return {0.0f, 0.0f};
    }
    parallel = 0;
    // For y = 2x + 1 and y = -x + 4, r = 1/3, x = (4 - 1)/3 = 1 and y = (4·2 + 1·1)/3 = 3.
    const float r = 1.0f / (l1.slope - l2.slope);
    return {(l2.intercept - l1.intercept) * r,
            (l2.intercept * l1.slope - l1.intercept * l2.slope) * r};
}

float trapezoid_integral(std::span<const float> x, std::span<const float> y, int i1, int i2) {
    if (i1 == i2) return y[std::size_t(i1)];
    if (i1 > i2) return 0.0f;
    float s = 0.0f;
    // Twice the area is summed and halved once at the end; spacing may be uneven. x = 0, 1, 3 with
    // y = 2, 4, 0 gives (6 + 8)/2 = 7.
    for (int k = i1 + 1; k <= i2; ++k) s += (x[k] - x[k - 1]) * (y[k - 1] + y[k]);
    return s / 2.0f;
}

std::vector<float> sequence_gradient(std::span<const float> x) {
    const std::size_t n = x.size();
    std::vector<float> g(n, 0.0f);
    // Fewer than two values have no difference, and n - 2 below would wrap around. For 1, 4, 9 the
    // result is 3, 4, 5.
    if (n < 2) return g;
    g[0] = x[1] - x[0];
    g[n - 1] = x[n - 1] - x[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) g[i] = (x[i + 1] - x[i - 1]) / 2.0f;
    return g;
}

float det2(const Mat2& m) { return m[0] * m[3] - m[1] * m[2]; }

float det3(const Mat3& m) {
    // Shifts to 1-based indices so that the six products read as in the rule of Sarrus.
    auto a = [&](int i, int j) { return at(m, i - 1, j - 1); };
    return a(1, 1) * a(2, 2) * a(3, 3) + a(1, 2) * a(2, 3) * a(3, 1) + a(1, 3) * a(2, 1) * a(3, 2) -
           a(1, 1) * a(2, 3) * a(3, 2) - a(1, 2) * a(2, 1) * a(3, 3) - a(1, 3) * a(2, 2) * a(3, 1);
}

float det4(const Mat4& m) {
    // Cofactor expansion along the first row.
    float d = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const float c = det3(minor_of<16, 9>(m, 0, j));
        d += (j % 2 == 0 ? 1.0f : -1.0f) * at(m, 0, j) * c;
    }
    return d;
}

Mat2 inverse2(const Mat2& m, bool* ok) { return inverse_by_cofactors<4, 1>(m, det2(m), ok, det1); }

Mat3 inverse3(const Mat3& m, bool* ok) { return inverse_by_cofactors<9, 4>(m, det3(m), ok, det2); }

Mat4 inverse4(const Mat4& m, bool* ok) { return inverse_by_cofactors<16, 9>(m, det4(m), ok, det3); }

void complex3d_from_interleaved(std::span<const float> r, std::span<std::complex<float>> c,
                                int e1, int e2, int e3) {
    if (e1 < 1 || e2 < 1 || e3 < 1) return;
    // Widening e1 first keeps the whole product in size_t, so large extents do not overflow int. r
    // must hold 2n floats and c n values.
    const std::size_t n = std::size_t(e1) * e2 * e3;
    for (std::size_t m = 0; m < n; ++m) c[m] = {r[2 * m], r[2 * m + 1]};
}

void interleaved_from_complex3d(std::span<const std::complex<float>> c, std::span<float> r,
                                int e1, int e2, int e3) {
    if (e1 < 1 || e2 < 1 || e3 < 1) return;
    const std::size_t n = std::size_t(e1) * e2 * e3;
    for (std::size_t m = 0; m < n; ++m) {
        r[2 * m] = c[m].real();
        r[2 * m + 1] = c[m].imag();
    }
}

double safe_exp(double x) {
    // ln of the largest finite double and of the smallest normal one.
    if (x > 709.782712893384) return DBL_MAX;
    if (x < -708.3964185322641) return 0.0;
    // NaN passes both thresholds and is returned as NaN. The two tests after it catch a result
    // that rounding near a threshold pushes out of range.
    const double y = std::exp(x);
    if (std::isinf(y)) return DBL_MAX;
    if (y < DBL_MIN) return 0.0;
    return y;
}

float safe_expf(float x) {
    if (x > 88.72283172607421875f) return FLT_MAX;  // the float just below ln FLT_MAX
    if (x < -87.33654022216796875f) return 0.0f;    // the float just above ln FLT_MIN
    const float y = std::exp(x);
    if (std::isinf(y)) return FLT_MAX;
    if (y < FLT_MIN) return 0.0f;
    return y;
}

float clamped_expf(float x) {
    if (x > 88.72284f) return 3.4028235e38f;
    if (x < -87.33655f) return 0.0f;
    return std::exp(x);
}

double factorial_real(double x) {
    // Without this test NaN would fall into the next line and give 1.
    if (std::isnan(x)) return x;
    if (!(x > 0)) return 1.0;
    // Above 400 the product overflows whatever the smallest factor is.
    if (x > 400) return std::numeric_limits<double>::infinity();
    // x is at most 400 here, so stepping down by 1 stores at most 400 factors. For 3.5 they are
    // 3.5, 2.5, 1.5, 0.5, multiplied from 0.5 up to 6.5625.
    std::array<double, 402> factors;
    int n = 0;
    for (double f = x; f > 0; f = f - 1) factors[std::size_t(n++)] = f;
    double p = 1.0;
    for (int i = n - 1; i >= 0; --i) p = factors[std::size_t(i)] * p;
    return p;
}

double factorial(int n) {
    if (n <= 0) return 1.0;
    // The largest factor is applied last, matching the order in factorial_real. Results above 170!
    // become infinity.
    return double(n) * factorial_real(double(n - 1));
}

double binomial_coefficient(int n, int k) {
    if (n < 0 || k < 0 || k > n) return 0.0;
    // C(n, k) = C(n, n - k), so the shorter loop is taken.
    if (k > n / 2) k = n - k;
    double c = 1.0;
    // After step j, c is C(n - 0, j), a whole number, because the multiplication comes before the
    // division. C(5, 3) runs with k = 2: 5, then 5·4/2 = 10.
    for (int j = 1; j <= k; ++j) c = c * double(n - j + 1) / double(j);
    return c;
}

PointD bezier_point(std::span<const PointD> p, double t) {
    PointD out;
    const int n = int(p.size());
    if (n <= 0) return out;
    const int d = n - 1;
    for (int i = 0; i <= d; ++i) {
        // Bernstein weight; for three points at t = 0.5 the weights are 0.25, 0.5, 0.25. pow(0, 0)
        // is 1, so t = 0 and t = 1 give the first and last control points.
        const double b =
            binomial_coefficient(d, i) * std::pow(t, double(i)) * std::pow(1.0 - t, double(d - i));
        out.x += b * p[std::size_t(i)].x;
        out.y += b * p[std::size_t(i)].y;
    }
    return out;
}

}  // namespace smallmath
