#include "core/numerics/svd.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/float_lanes.hpp"
#include "core/numerics/nrerror.hpp"

namespace numutil {

namespace {

template <class T>
T hyp(T a, T b) {
    const T absa = std::fabs(a), absb = std::fabs(b);
    if (absa > absb) {
        const T r = absb / absa;
        return absa * std::sqrt(T(1) + r * r);
    }
    if (b == T(0)) return T(0);
    const T r = absa / absb;
    return absb * std::sqrt(T(1) + r * r);
}

// sign(x, f): |x| with the sign of f, a zero f counting as not negative.
template <class T>
T sign(T x, T f) {
    return f < T(0) ? -std::fabs(x) : std::fabs(x);
}

// The diagonalisation of the bidiagonal form (diagonal w(1..n), above it
// e(2..n)) by implicitly shifted QR: the rotations of U's and V's columns p
// and r by (c, s) go to rotateU(p, r, c, s) and rotateV(p, r, c, s), a
// singular value made positive flips V's column k by negateV(k).
template <class T, class W, class E, class RotateU, class RotateV, class NegateV>
void diagonalise_bidiagonal(int n, T anorm, W&& w, E&& e, RotateU&& rotateU, RotateV&& rotateV, NegateV&& negateV,
                            std::string_view noConvergence) {
    auto negligible = [&](T x) { return std::fabs(x) + anorm == anorm; };
    for (int k = n; k >= 1; --k) {
        for (int its = 1;; ++its) {
            int l = k;
            for (; l >= 1; --l) {
                if (negligible(e(l))) break;
                if (negligible(w(l - 1))) {
                    const int nm = l - 1;
                    T c = 0, s = 1;
                    for (int i = l; i <= k; ++i) {
                        const T f = s * e(i);
                        e(i) = c * e(i);
                        if (negligible(f)) break;
                        const T gi = w(i);
                        const T h = hyp(f, gi);
                        w(i) = h;
                        c = gi / h;
                        s = -f / h;
                        rotateU(nm, i, c, s);
                    }
                    break;
                }
            }
            T z = w(k);
            if (l == k) {
                if (z < T(0)) {
                    w(k) = -z;
                    negateV(k);
                }
                break;
            }
            if (its == 30) nrerror(noConvergence);
            T x = w(l);
            const int nm = k - 1;
            T y = w(nm);
            T gg = e(nm);
            T h = e(k);
            T f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (T(2) * h * y);
            gg = hyp(f, T(1));
            f = ((x - z) * (x + z) + h * ((y / (f + sign(gg, f))) - h)) / x;
            T c = 1, s = 1;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                gg = e(i);
                y = w(i);
                h = s * gg;
                gg = c * gg;
                z = hyp(f, h);
                e(j) = z;
                c = f / z;
                s = h / z;
                f = x * c + gg * s;
                gg = gg * c - x * s;
                h = y * s;
                y = y * c;
                rotateV(j, i, c, s);
                z = hyp(f, h);
                w(j) = z;
                if (z != T(0)) {
                    c = f / z;
                    s = h / z;
                }
                f = c * gg + s * y;
                x = c * y - s * gg;
                rotateU(j, i, c, s);
            }
            e(l) = 0;
            e(k) = f;
            w(k) = x;
        }
    }
}

// The algorithm is written with 1-based indices, as in its usual statement;
// the accessors below map them onto the 0-based storage.
// N > 0: the number of columns fixed at compile time (the small fits of the
// peak search have three), so the column loops unroll; the arithmetic and
// its order are the same as for any other N.
template <class T, int N>
void svdcmp_cols(Matrix<T>& am, std::span<T> wv, Matrix<T>& vm, std::string_view noConvergence) {
    const int n = N > 0 ? N : am.cols;
    const int m = am.rows;
    T* const ad = am.data.data();
    T* const vd = vm.data.data();
    T* const wd = wv.data();
    auto A = [ad, m](int i, int j) -> T& { return ad[(i - 1) + std::ptrdiff_t(j - 1) * m]; };
    auto V = [vd, ld = n](int i, int j) -> T& { return vd[(i - 1) + std::ptrdiff_t(j - 1) * ld]; };
    auto w = [wd](int i) -> T& { return wd[i - 1]; };
    // Work arrays kept per thread: the peak search decomposes thousands of
    // small matrices in a row.
    thread_local std::vector<T> rv1s, tmp, xs, ys;
    rv1s.assign(std::size_t(n) + 1, T(0));
    tmp.assign(std::size_t(std::max(m, n)) + 1, T(0));
    if (xs.size() < std::size_t(std::max(m, n))) {
        xs.resize(std::size_t(std::max(m, n)));
        ys.resize(std::size_t(std::max(m, n)));
    }
    T* const xp = xs.data();
    T* const yp = ys.data();
    auto e = [&](int i) -> T& { return rv1s[i]; };
    auto t = [&](int i) -> T& { return tmp[i]; };
    // Rank-one update block(k, j) += x(k) * y(j): both vectors are copied
    // before the block changes (they may lie in it).
    auto addOuter = [&](auto&& blk, int k0, int k1, auto&& x, int j0, int j1, auto&& y) {
        if (k1 < k0 || j1 < j0) return;
        for (int k = k0; k <= k1; ++k) xp[k - k0] = x(k);
        for (int j = j0; j <= j1; ++j) yp[j - j0] = y(j);
        for (int j = j0; j <= j1; ++j)
            for (int k = k0; k <= k1; ++k) blk(k, j) = blk(k, j) + xp[k - k0] * yp[j - j0];
    };

    // Householder reduction to bidiagonal form.
    T g = 0, scale = 0;
    // The reflector of x(k0..k1): scale the sum of their magnitudes; unless
    // that is zero, x divided by it, g its signed length, x(k0) = f - g and
    // the reflector's h returned.
    auto reflect = [&](auto&& x, int k0, int k1) -> T {
        for (int k = k0; k <= k1; ++k) scale += std::fabs(x(k));
        if (scale == T(0)) return T(0);
        T s = 0;
        for (int k = k0; k <= k1; ++k) {
            x(k) = x(k) / scale;
            s += x(k) * x(k);
        }
        const T f = x(k0);
        g = -sign(std::sqrt(s), f);
        const T h = f * g - s;
        x(k0) = f - g;
        return h;
    };
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        e(i) = scale * g;
        g = 0;
        scale = 0;
        if (i <= m) {
            const T h = reflect([&](int k) -> T& { return A(k, i); }, i, m);
            if (scale != T(0)) {
                for (int j = l; j <= n; ++j) {
                    T q = 0;
                    for (int k = i; k <= m; ++k) q += A(k, i) * A(k, j);
                    t(j) = q / h;
                }
                addOuter(A, i, m, [&](int k) { return A(k, i); }, l, n, t);
                for (int k = i; k <= m; ++k) A(k, i) = scale * A(k, i);
            }
        }
        w(i) = scale * g;
        g = 0;
        scale = 0;
        if (i <= m && i < n) {
            const T h = reflect([&](int k) -> T& { return A(i, k); }, l, n);
            if (scale != T(0)) {
                for (int k = l; k <= n; ++k) e(k) = A(i, k) / h;
                for (int j = l; j <= m; ++j) {
                    T q = 0;
                    for (int k = l; k <= n; ++k) q += A(j, k) * A(i, k);
                    t(j) = q;
                }
                addOuter(A, l, m, t, l, n, e);
                for (int k = l; k <= n; ++k) A(i, k) = scale * A(i, k);
            }
        }
    }
    T anorm = -std::numeric_limits<T>::infinity();
    for (int i = 1; i <= n; ++i) {
        const T v = std::fabs(w(i)) + std::fabs(e(i));
        if (v > anorm) anorm = v;
    }

    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            const int l = i + 1;
            const T gg = e(l);
            if (gg != T(0)) {
                const T div = A(i, l) * gg;
                for (int k = l; k <= n; ++k) V(k, i) = A(i, k) / div;
                for (int j = l; j <= n; ++j) {
                    T q = 0;
                    for (int k = l; k <= n; ++k) q += A(i, k) * V(k, j);
                    t(j) = q;
                }
                addOuter(V, l, n, [&](int k) { return V(k, i); }, l, n, t);
            }
            for (int k = l; k <= n; ++k) {
                V(i, k) = 0;
                V(k, i) = 0;
            }
        }
        V(i, i) = 1;
    }

    // Accumulation of the left-hand transformations.
    for (int i = std::min(m, n); i >= 1; --i) {
        const int l = i + 1;
        const T gg = w(i);
        for (int k = l; k <= n; ++k) A(i, k) = 0;
        if (gg != T(0)) {
            for (int j = l; j <= n; ++j) {
                T q = 0;
                for (int k = l; k <= m; ++k) q += A(k, i) * A(k, j);
                t(j) = (q / A(i, i)) / gg;
            }
            addOuter(A, i, m, [&](int k) { return A(k, i); }, l, n, t);
            for (int k = i; k <= m; ++k) A(k, i) = A(k, i) / gg;
        } else {
            for (int k = i; k <= m; ++k) A(k, i) = 0;
        }
        A(i, i) = A(i, i) + T(1);
    }

    // Rotation of columns p and r of a matrix over rows 1..rows.
    auto rotate = [](auto&& M, int rows, int p, int r, T c, T s) {
        for (int row = 1; row <= rows; ++row) {
            const T elem_p = M(row, p), elem_r = M(row, r);
            M(row, p) = c * elem_p + s * elem_r;
            M(row, r) = c * elem_r - s * elem_p;
        }
    };

    // Diagonalisation of the bidiagonal form.
    diagonalise_bidiagonal<T>(
        n, anorm, w, e, [&](int p, int r, T c, T s) { rotate(A, m, p, r, c, s); },
        [&](int p, int r, T c, T s) { rotate(V, n, p, r, c, s); },
        [&](int k) {
            for (int row = 1; row <= n; ++row) V(row, k) = -V(row, k);
        },
        noConvergence);
}

template <class T>
void svdcmp(Matrix<T>& am, std::span<T> wv, Matrix<T>& vm, std::string_view tag,
            std::string_view noConvergence) {
    const int n = assert_eq4(am.cols, vm.rows, vm.cols, int(wv.size()), tag);
    if (n == 0) return;
    if (n == 3) svdcmp_cols<T, 3>(am, wv, vm, noConvergence);
    else svdcmp_cols<T, 0>(am, wv, vm, noConvergence);
}

template <class T>
void svbksb(const Matrix<T>& u, std::span<const T> w, const Matrix<T>& v, std::span<const T> b,
            std::span<T> x, std::string_view mtag, std::string_view ntag) {
    const int m = assert_eq2(u.rows, int(b.size()), mtag);
    const int n = assert_eqn({u.cols, v.rows, v.cols, int(w.size()), int(x.size())}, ntag);
    thread_local std::vector<T> tmp;
    tmp.assign(static_cast<std::size_t>(n), T(0));
    for (int j = 0; j < n; ++j) {
        T c = 0;
        for (int i = 0; i < m; ++i) c += b[i] * u(i, j);
        tmp[j] = (w[j] != T(0)) ? c / w[j] : T(0);
    }
    for (int i = 0; i < n; ++i) {
        T s = 0;
        for (int j = 0; j < n; ++j) s += v(i, j) * tmp[j];
        x[i] = s;
    }
}

}  // namespace

void svdcmp_sp(MatrixF& a, std::span<float> w, MatrixF& v) {
    svdcmp<float>(a, w, v, "svdcmp_sp", "svdcmp_sp: no convergence in svdcmp");
}
void svdcmp_dp(MatrixD& a, std::span<double> w, MatrixD& v) {
    svdcmp<double>(a, w, v, "svdcmp_dp", "svdcmp_dp: no convergence in svdcmp");
}

float hypot_safe_sp(float a, float b) { return hyp(a, b); }
double hypot_safe_dp(double a, double b) { return hyp(a, b); }

void svbksb_sp(const MatrixF& u, std::span<const float> w, const MatrixF& v,
               std::span<const float> b, std::span<float> x) {
    svbksb<float>(u, w, v, b, x, "svbksb_sp: mdum", "svbksb_sp: ndum");
}
void svbksb_dp(const MatrixD& u, std::span<const double> w, const MatrixD& v,
               std::span<const double> b, std::span<double> x) {
    svbksb<double>(u, w, v, b, x, "svbksb_dp: mdum", "svbksb_dp: ndum");
}

std::vector<float> poly_basis(float x, int k) { return geom_prog_r(1.0f, x, k); }

namespace {

// Every singular value below 1.0e-5 of the largest set to exactly 0.
void truncate_singular_values(std::span<float> w) {
    constexpr float kSvRelTol = 1.0e-5f;
    float wmax = -std::numeric_limits<float>::infinity();
    for (float wj : w) wmax = std::max(wmax, wj);
    const float thresh = kSvRelTol * wmax;
    for (float& wj : w)
        if (wj < thresh) wj = 0.0f;
}

// The fit with the basis values of point i written into row(i, ·) of the
// design matrix by fill_row(x, i, design).  Work arrays kept per thread.
template <class FillRow>
void svdfit_rows(std::span<const float> x, std::span<const float> y, std::span<const float> sigma,
                 std::span<float> a, MatrixF& v, std::span<float> w, float& chi2, const FillRow& fill_row) {
    const int n = assert_eq3(int(x.size()), int(y.size()), int(sigma.size()), "svdfit: n");
    const int ma = assert_eq4(int(a.size()), v.rows, v.cols, int(w.size()), "svdfit: ma");
    thread_local std::vector<float> r, b, resid;
    thread_local MatrixF design, u;
    r.resize(static_cast<std::size_t>(n));
    b.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        r[i] = 1.0f / sigma[i];
        b[i] = y[i] * r[i];
    }
    design.resize(n, ma);
    for (int i = 0; i < n; ++i) fill_row(x[i], i, design);
    for (int k = 0; k < ma; ++k)
        for (int i = 0; i < n; ++i) design(i, k) = design(i, k) * r[i];
    u.rows = design.rows;
    u.cols = design.cols;
    u.data.assign(design.data.begin(), design.data.end());
    svdcmp_sp(u, w, v);
    truncate_singular_values(w);
    svbksb_sp(u, w, v, b, a);
    resid.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float s = 0.0f;
        for (int k = 0; k < ma; ++k) s += design(i, k) * a[k];
        resid[i] = s - b[i];
    }
    const float len = vector_norm(resid);
    chi2 = len * len;
}

}  // namespace

void svdfit(std::span<const float> x, std::span<const float> y, std::span<const float> sigma,
            std::span<float> a, MatrixF& v, std::span<float> w, float& chi2, const SvdBasis& basis) {
    svdfit_rows(x, y, sigma, a, v, w, chi2, [&](float xi, int i, MatrixF& design) {
        const std::vector<float> row = basis(xi, design.cols);
        assert_eq2(int(row.size()), design.cols, "svdfit: basis");
        for (int k = 0; k < design.cols; ++k) design(i, k) = row[k];
    });
}

namespace {

// Row i of a polynomial design matrix: 1, x, x^2, ... as poly_basis forms
// them (each term the one before times x).
void polynomial_row(float xi, int i, MatrixF& design) {
    const int k = design.cols;
    if (k > 4) {
        const std::vector<float> row = poly_basis(xi, k);
        for (int j = 0; j < k; ++j) design(i, j) = row[j];
        return;
    }
    float term = 1.0f;
    for (int j = 0; j < k; ++j) {
        if (j > 0) term = xi * term;
        design(i, j) = term;
    }
}

}  // namespace

void svdfit_polynomial(std::span<const float> x, std::span<const float> y, std::span<const float> sigma,
                       std::span<float> a, MatrixF& v, std::span<float> w, float& chi2) {
    svdfit_rows(x, y, sigma, a, v, w, chi2, polynomial_row);
}

namespace {

// The three-term fit of the peak search's windows (rows 1, t, t^2, unit
// weights, at most kQuadraticRows of them): the decomposition, the cut of
// the small singular values and the back-substitution of the general fit,
// each value formed by the same operations in the same order, so that the
// coefficients, v and w are the general fit's to the bit.  The columns are
// kept apart on the stack, and what the general code does through work
// arrays and loops of one to three terms is written out for three columns.
//
// The reduction to bidiagonal form and the two accumulations are written
// once for a lane type T: a float, or four floats (four fits of as many
// points side by side, each lane taking the steps of one fit alone: a sum
// over the rows is a chain of additions that waits on itself, and four of
// them go at the pace of one).  The diagonalisation, whose steps depend on
// the values, is done for each fit alone.
constexpr int kQuadraticRows = 256;

inline float lane_abs(float v) { return std::fabs(v); }
inline f4 lane_abs(f4 v) {
    return std::bit_cast<f4>(std::bit_cast<u4>(v) & u4{0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu});
}

inline float lane_sqrt(float v) { return std::sqrt(v); }
inline f4 lane_sqrt(f4 v) {
    for (int k = 0; k < 4; ++k) v[k] = std::sqrt(v[k]);
    return v;
}

// sign(x, f) of each lane.
inline float lane_sign(float x, float f) { return sign(x, f); }
inline f4 lane_sign(f4 x, f4 f) {
    for (int k = 0; k < 4; ++k) x[k] = sign(x[k], f[k]);
    return x;
}

// v where v > best, else best.
inline float lane_larger(float v, float best) { return v > best ? v : best; }
inline f4 lane_larger(f4 v, f4 best) {
    for (int k = 0; k < 4; ++k) best[k] = v[k] > best[k] ? v[k] : best[k];
    return best;
}

// 1 when every lane is not zero, 0 when every lane is zero, -1 otherwise.
inline int lanes_nonzero(float v) { return v != 0.0f ? 1 : 0; }
inline int lanes_nonzero(f4 v) {
    int count = 0;
    for (int k = 0; k < 4; ++k) count += v[k] != 0.0f ? 1 : 0;
    return count == 4 ? 1 : count == 0 ? 0 : -1;
}

template <class T>
struct QuadraticFit {
    T c1[kQuadraticRows + 1], c2[kQuadraticRows + 1], c3[kQuadraticRows + 1];  // rows 1..m of A
    T t[kQuadraticRows + 1];
    T w[4], e[4], V[4][4];  // 1-based, V[i][j]: row i, column j
    T anorm;
};

// The Householder reduction of the three columns c1..c3 of m rows to
// bidiagonal form, then the right-hand and the left-hand accumulations, as
// svdcmp_cols does them.  False (a four-lane fit only) where the lanes
// would take different branches at a zero: those fits are then done one by
// one.
template <class T>
bool bidiagonalise_quadratic(QuadraticFit<T>& q, int m) {
    T* const A[4] = {nullptr, q.c1, q.c2, q.c3};
    T* const c1 = q.c1;
    T* const c2 = q.c2;
    T* const c3 = q.c3;
    T* const t = q.t;
    T(&w)[4] = q.w;
    T(&e)[4] = q.e;
    T(&V)[4][4] = q.V;
    const T zero{};
    for (int i = 0; i < 4; ++i) {
        w[i] = e[i] = zero;
        for (int j = 0; j < 4; ++j) V[i][j] = zero;
    }

    T g = zero, scale = zero;
    for (int i = 1; i <= 3; ++i) {
        const int l = i + 1;
        T* const ci = A[i];
        e[i] = scale * g;
        g = zero;
        scale = zero;
        for (int k = i; k <= m; ++k) scale += lane_abs(ci[k]);
        const int column = lanes_nonzero(scale);
        if (column < 0) return false;
        if (column > 0) {
            T s = zero;
            for (int k = i; k <= m; ++k) {
                ci[k] = ci[k] / scale;
                s += ci[k] * ci[k];
            }
            const T f = ci[i];
            g = -lane_sign(lane_sqrt(s), f);
            const T h = f * g - s;
            ci[i] = f - g;
            if (i == 1) {
                T q2 = zero, q3 = zero;
                for (int k = 1; k <= m; ++k) {
                    q2 += c1[k] * c2[k];
                    q3 += c1[k] * c3[k];
                }
                const T t2 = q2 / h, t3 = q3 / h;
                for (int k = 1; k <= m; ++k) {
                    c2[k] = c2[k] + c1[k] * t2;
                    c3[k] = c3[k] + c1[k] * t3;
                }
            } else if (i == 2) {
                T qq = zero;
                for (int k = 2; k <= m; ++k) qq += c2[k] * c3[k];
                const T t3 = qq / h;
                for (int k = 2; k <= m; ++k) c3[k] = c3[k] + c2[k] * t3;
            }
            for (int k = i; k <= m; ++k) ci[k] = scale * ci[k];
        }
        w[i] = scale * g;
        g = zero;
        scale = zero;
        if (i == 3) continue;
        // Row i right of the diagonal: columns l..3.
        for (int k = l; k <= 3; ++k) scale += lane_abs(A[k][i]);
        const int row = lanes_nonzero(scale);
        if (row < 0) return false;
        if (row > 0) {
            T s = zero;
            for (int k = l; k <= 3; ++k) {
                A[k][i] = A[k][i] / scale;
                s += A[k][i] * A[k][i];
            }
            const T f = A[l][i];
            g = -lane_sign(lane_sqrt(s), f);
            const T h = f * g - s;
            A[l][i] = f - g;
            for (int k = l; k <= 3; ++k) e[k] = A[k][i] / h;
            if (i == 1) {
                const T r2 = c2[1], r3 = c3[1], e2 = e[2], e3 = e[3];
                for (int j = 2; j <= m; ++j) {
                    T qq = zero;
                    qq += c2[j] * r2;
                    qq += c3[j] * r3;
                    t[j] = qq;
                }
                for (int k = 2; k <= m; ++k) {
                    c2[k] = c2[k] + t[k] * e2;
                    c3[k] = c3[k] + t[k] * e3;
                }
            } else {
                const T r3 = c3[2], e3 = e[3];
                for (int j = 3; j <= m; ++j) {
                    T qq = zero;
                    qq += c3[j] * r3;
                    t[j] = qq;
                }
                for (int k = 3; k <= m; ++k) c3[k] = c3[k] + t[k] * e3;
            }
            for (int k = l; k <= 3; ++k) A[k][i] = scale * A[k][i];
        }
    }
    T anorm = zero - std::numeric_limits<float>::infinity();
    for (int i = 1; i <= 3; ++i) anorm = lane_larger(lane_abs(w[i]) + lane_abs(e[i]), anorm);
    q.anorm = anorm;

    // Accumulation of the right-hand transformations.
    const T one = zero + 1.0f;
    V[3][3] = one;
    for (int i = 2; i >= 1; --i) {
        const int l = i + 1;
        const int right = lanes_nonzero(e[l]);
        if (right < 0) return false;
        if (right > 0) {
            const T div = A[l][i] * e[l];
            for (int k = l; k <= 3; ++k) V[k][i] = A[k][i] / div;
            T tv[4];
            for (int j = l; j <= 3; ++j) {
                T qq = zero;
                for (int k = l; k <= 3; ++k) qq += A[k][i] * V[k][j];
                tv[j] = qq;
            }
            for (int j = l; j <= 3; ++j)
                for (int k = l; k <= 3; ++k) V[k][j] = V[k][j] + V[k][i] * tv[j];
        }
        for (int k = l; k <= 3; ++k) V[i][k] = V[k][i] = zero;
        V[i][i] = one;
    }

    // Accumulation of the left-hand transformations.
    const int w3 = lanes_nonzero(w[3]);
    if (w3 < 0) return false;
    if (w3 > 0) {
        for (int k = 3; k <= m; ++k) c3[k] = c3[k] / w[3];
    } else {
        for (int k = 3; k <= m; ++k) c3[k] = zero;
    }
    c3[3] = c3[3] + 1.0f;
    c3[2] = zero;
    const int w2 = lanes_nonzero(w[2]);
    if (w2 < 0) return false;
    if (w2 > 0) {
        T qq = zero;
        for (int k = 3; k <= m; ++k) qq += c2[k] * c3[k];
        const T t3 = (qq / c2[2]) / w[2];
        for (int k = 2; k <= m; ++k) c3[k] = c3[k] + c2[k] * t3;
        for (int k = 2; k <= m; ++k) c2[k] = c2[k] / w[2];
    } else {
        for (int k = 2; k <= m; ++k) c2[k] = zero;
    }
    c2[2] = c2[2] + 1.0f;
    c2[1] = zero;
    c3[1] = zero;
    const int w1 = lanes_nonzero(w[1]);
    if (w1 < 0) return false;
    if (w1 > 0) {
        T q2 = zero, q3 = zero;
        for (int k = 2; k <= m; ++k) {
            q2 += c1[k] * c2[k];
            q3 += c1[k] * c3[k];
        }
        const T t2 = (q2 / c1[1]) / w[1], t3 = (q3 / c1[1]) / w[1];
        for (int k = 1; k <= m; ++k) {
            c2[k] = c2[k] + c1[k] * t2;
            c3[k] = c3[k] + c1[k] * t3;
        }
        for (int k = 1; k <= m; ++k) c1[k] = c1[k] / w[1];
    } else {
        for (int k = 1; k <= m; ++k) c1[k] = zero;
    }
    c1[1] = c1[1] + 1.0f;
    return true;
}

// The diagonalisation of the bidiagonal form of one fit (svdcmp_cols'
// last step), the cut of the small singular values and the
// back-substitution of y, as the general fit does them.
void solve_quadratic(QuadraticFit<float>& q, int m, const float* y, float* a, MatrixF* vm, float* wv) {
    float* const A[4] = {nullptr, q.c1, q.c2, q.c3};
    float(&w)[4] = q.w;
    float(&e)[4] = q.e;
    float(&V)[4][4] = q.V;
    const float anorm = q.anorm;
    auto rotateA = [&](int p, int r, float c, float s) {
        float* const cp = A[p];
        float* const cr = A[r];
        for (int row = 1; row <= m; ++row) {
            const float ep = cp[row], er = cr[row];
            cp[row] = c * ep + s * er;
            cr[row] = c * er - s * ep;
        }
    };
    auto rotateV = [&](int p, int r, float c, float s) {
        for (int row = 1; row <= 3; ++row) {
            const float ep = V[row][p], er = V[row][r];
            V[row][p] = c * ep + s * er;
            V[row][r] = c * er - s * ep;
        }
    };

    diagonalise_bidiagonal<float>(
        3, anorm, [&](int i) -> float& { return w[i]; }, [&](int i) -> float& { return e[i]; }, rotateA, rotateV,
        [&](int k) {
            for (int row = 1; row <= 3; ++row) V[row][k] = -V[row][k];
        },
        "svdcmp_sp: no convergence in svdcmp");

    float ws[3] = {w[1], w[2], w[3]};
    truncate_singular_values(ws);
    // Back-substitution: U^T y row by row (each sum in the order of the rows).
    float u1 = 0, u2 = 0, u3 = 0;
    for (int k = 1; k <= m; ++k) {
        const float yk = y[k - 1];
        u1 += yk * q.c1[k];
        u2 += yk * q.c2[k];
        u3 += yk * q.c3[k];
    }
    const float uy[3] = {u1, u2, u3};
    float tmp[3];
    for (int j = 0; j < 3; ++j) tmp[j] = (ws[j] != 0.0f) ? uy[j] / ws[j] : 0.0f;
    for (int i = 0; i < 3; ++i) {
        float s = 0;
        for (int j = 0; j < 3; ++j) s += V[i + 1][j + 1] * tmp[j];
        a[i] = s;
    }
    if (wv)
        for (int j = 0; j < 3; ++j) wv[j] = ws[j];
    if (vm)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) (*vm)(i, j) = V[i + 1][j + 1];
}

// Rows 1, x, x^2 of m points, row k's abscissa x_of(k - 1): one fit's
// numbers (T float) or four fits' (T f4).
template <class T, class Abscissa>
void fill_quadratic_rows(QuadraticFit<T>& q, int m, Abscissa x_of) {
    const T one = T{} + 1.0f;
    for (int k = 1; k <= m; ++k) {
        const T xi = x_of(k - 1);
        q.c1[k] = one;
        q.c2[k] = xi * 1.0f;
        q.c3[k] = xi * q.c2[k];
    }
}

// The three-term fit of m (3..kQuadraticRows) points; v and w only where
// vm and wv are given.
void svdfit_quadratic_unit(const float* x, const float* y, int m, float* a, MatrixF* vm, float* wv) {
    QuadraticFit<float> q;
    fill_quadratic_rows(q, m, [x](int i) { return x[i]; });
    bidiagonalise_quadratic(q, m);
    solve_quadratic(q, m, y, a, vm, wv);
}

}  // namespace

void svdfit_polynomial_unit(std::span<const float> x, std::span<const float> y, std::span<float> a, MatrixF& v,
                            std::span<float> w) {
    const int n = assert_eq2(int(x.size()), int(y.size()), "svdfit: n");
    const int ma = assert_eq4(int(a.size()), v.rows, v.cols, int(w.size()), "svdfit: ma");
    if (ma == 3 && n >= 3 && n <= kQuadraticRows) {
        svdfit_quadratic_unit(x.data(), y.data(), n, a.data(), &v, w.data());
        return;
    }
    thread_local MatrixF u;
    u.resize(n, ma);
    for (int i = 0; i < n; ++i) polynomial_row(x[i], i, u);
    svdcmp_sp(u, w, v);
    truncate_singular_values(w);
    svbksb_sp(u, w, v, y, a);
}

void svdfit_quadratic_unit_lanes(int lanes, int n, const float* const x[], const float* const y[], float (*a)[3],
                                 std::exception_ptr failures[]) {
    auto oneByOne = [&] {
        for (int k = 0; k < lanes; ++k) {
            try {
                if (n < 3 || n > kQuadraticRows) {
                    MatrixF v(3, 3);
                    float w[3];
                    svdfit_polynomial_unit({x[k], std::size_t(n)}, {y[k], std::size_t(n)}, a[k], v, w);
                } else {
                    svdfit_quadratic_unit(x[k], y[k], n, a[k], nullptr, nullptr);
                }
            } catch (...) {
                failures[k] = std::current_exception();
            }
        }
    };
    if (lanes < 2 || lanes > 4 || n < 3 || n > kQuadraticRows) return oneByOne();
    // Lanes past the fits given repeat the first fit.
    QuadraticFit<f4> q4;
    fill_quadratic_rows(q4, n, [&](int i) {
        f4 xi;
        for (int k = 0; k < 4; ++k) xi[k] = x[k < lanes ? k : 0][i];
        return xi;
    });
    if (!bidiagonalise_quadratic(q4, n)) return oneByOne();
    QuadraticFit<float> q;
    for (int k = 0; k < lanes; ++k) {
        for (int r = 1; r <= n; ++r) {
            q.c1[r] = q4.c1[r][k];
            q.c2[r] = q4.c2[r][k];
            q.c3[r] = q4.c3[r][k];
        }
        for (int i = 0; i < 4; ++i) {
            q.w[i] = q4.w[i][k];
            q.e[i] = q4.e[i][k];
            for (int j = 0; j < 4; ++j) q.V[i][j] = q4.V[i][j][k];
        }
        q.anorm = q4.anorm[k];
        try {
            solve_quadratic(q, n, y[k], a[k], nullptr, nullptr);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    }
}

}  // namespace numutil
