// Machine constants, vector and packed-triangle kernels of NL2SOL.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/nlsq/nl2sol_routines.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/util/numfmt.hpp"

namespace nlsq {

// Ends the run on a subscript outside an array, as range_error does for a block of elements. The
// kernels further down count from 1 and keep triangles packed by rows, which is what these limits
// refer to.
void index_error(const char* name, long long index, long long size) {
    numutil::fatal_stop("nl2sol: ",
                        std::string("subscript ") + std::to_string(index) + " outside " + name + " of length " +
                            std::to_string(size),
                        "program terminated by nl2sol");
}

void range_error(const char* name, long long first, long long length, long long size) {
    numutil::fatal_stop("nl2sol: ",
                        std::string("elements ") + std::to_string(first) + " ... " +
                            std::to_string(first + length - 1) + " outside " + name + " of length " +
                            std::to_string(size),
                        "program terminated by nl2sol");
}

long long nl2sol_iv_length(int p) { return 60LL + p; }

// n = 3 and p = 2 need 93 + 6 + 9 + 39 = 147. Of pl and 3 * pl + 33 one is even, so the halving is
// exact.
long long nl2sol_v_length(int n, int p) {
    const long long nl = n, pl = p;
    return 93 + nl * pl + 3 * nl + pl * (3 * pl + 33) / 2;
}

// In order: the smallest normalised double, its square root, the machine epsilon, its square root,
// the square root of the largest double, and the largest double. A k outside 1 ... 6 prints a
// message and yields 0.
double rmdcon(int k) {
    static const double table[6] = {2.2250738585072014e-308, 1.4916681462400413e-154, 2.220446049250313e-16,
                                    1.4901161193847656e-08,  1.3407807929942596e+154, 1.7976931348623157e+308};
    if (k >= 1 && k <= 6) return table[k - 1];
    std::fputs((" ** Illegal argument, k = " + numfmt::int_text(k) + " to FUNCTION rmdcon **\n").c_str(), stderr);
    return 0.0;
}

int imdcon(int k) {
    static const int table[3] = {6, 0, 5};
    if (k < 1 || k > 3) index_error("imdcon table", k, 3);
    return table[k - 1];
}

bool stopx() { return false; }

namespace {
double dotprdEta = 0.0;  // sqrt of the smallest normalised number, for dotprd
double v2normEta = 0.0;  // the same, kept apart for v2norm
}  // namespace

// Leaves out products too small for a normalised number. For 1e-200 and 1e-120 the product 1e-320,
// divided by dotprdEta, is still below dotprdEta, so it is skipped.
double dotprd(int p, DRef x, DRef y) {
    if (p <= 0) return 0.0;
    if (dotprdEta == 0.0) dotprdEta = rmdcon(2);
    const double inv = 1.0 / dotprdEta;
    double sum = 0.0;
    for (int i = 1; i <= p; ++i) {
        const double xi = x(i), yi = y(i);
        const double t = std::max(std::fabs(xi), std::fabs(yi));
        if (t > 1.0) {
            sum += xi * yi;
            continue;
        }
        if (t < dotprdEta) continue;
        const double prod = xi * yi;
        if (std::fabs(prod) * inv < dotprdEta) continue;
        sum += prod;
    }
    return sum;
}

// Divides by the largest magnitude so far, so that no square overflows. For (3, 4), scale goes
// from 3 to 4, t becomes 1 + 0.75^2 = 1.5625, and the result is 4 * 1.25 = 5.
double v2norm(int p, DRef x) {
    if (p <= 0) return 0.0;
    int i = 1;
    while (i <= p && x(i) == 0.0) ++i;
    if (i > p) return 0.0;
    double scale = std::fabs(x(i));
    if (i == p) return scale;
    if (v2normEta == 0.0) v2normEta = rmdcon(2);
    double t = 1.0;
    for (int j = i + 1; j <= p; ++j) {
        const double a = std::fabs(x(j));
        if (a > scale) {
            double r = scale / a;
            if (r <= v2normEta) r = 0.0;
            t = 1.0 + t * r * r;
            scale = a;
        } else {
            const double r = a / scale;
            if (r > v2normEta) t += r * r;
        }
    }
    return scale * std::sqrt(t);
}

void vaxpy(int p, DRef w, double a, DRef x, DRef y) {
    for (int i = 1; i <= p; ++i) w(i) = std::fma(a, x(i), y(i));
}

void vcopy(int p, DRef y, DRef x) {
    for (int i = 1; i <= p; ++i) y(i) = x(i);
}

void vscopy(int p, DRef y, double s) {
    for (int i = 1; i <= p; ++i) y(i) = s;
}

// The first pass uses the stored lower triangle, the second adds its mirror image. With S rows (2)
// and (1, 3) and x = (1, 1), y goes from (2, 4) to (3, 4). y must not share storage with x, which
// the second pass still reads.
void slvmul(int p, DRef y, DRef s, DRef x) {
    for (int i = 1; i <= p; ++i) y(i) = dotprd(i, s.sub(packed(i, 1), i), x);
    for (int i = 2; i <= p; ++i) {
        const double xi = x(i);
        const long long row = packed(i, 0);
        for (int k = 1; k < i; ++k) y(k) += s(row + k) * xi;
    }
}

// Solves L x = y forwards. Leading zeros of y give zeros in x, and x may be y itself, as covclc
// relies on.
void livmul(int n, DRef x, DRef l, DRef y) {
    if (n <= 0) return;
    int k = 1;
    for (; k <= n; ++k) {
        if (y(k) != 0.0) break;
        x(k) = 0.0;
    }
    if (k > n) return;
    x(k) = y(k) / l(packed(k, k));
    for (int i = k + 1; i <= n; ++i) {
        const double t = dotprd(i - 1, l.sub(packed(i, 1), i - 1), x);
        x(i) = (y(i) - t) / l(packed(i, i));
    }
}

// Solves L^T x = y from the last element back, taking each finished x(i) out of the earlier ones
// so that L is read by rows; x may be y.
void litvmu(int n, DRef x, DRef l, DRef y) {
    if (n <= 0) return;
    for (int i = 1; i <= n; ++i) x(i) = y(i);
    for (int i = n; i >= 1; --i) {
        const double xi = x(i) / l(packed(i, i));
        x(i) = xi;
        if (i == 1) return;
        if (xi == 0.0) continue;
        const long long row = packed(i, 0);
        for (int j = 1; j < i; ++j) x(j) -= xi * l(row + j);
    }
}

// Inverts L. Working from the last row up and from right to left reads each old element before it
// is replaced, so lin may be l.
void linvrt(int n, DRef lin, DRef l) {
    for (int i = n; i >= 1; --i) {
        lin(packed(i, i)) = 1.0 / l(packed(i, i));
        for (int j = i - 1; j >= 1; --j) {
            double sum = 0.0;
            for (int k = j + 1; k <= i; ++k) sum += lin(packed(i, k)) * l(packed(k, j));
            lin(packed(i, j)) = -sum / l(packed(j, j));
        }
    }
}

// Forms L^T L; rows (2) and (1, 3) give (5) and (3, 9). Row i is read in full before it is
// overwritten, so a may be l.
void ltsqar(int n, DRef a, DRef l) {
    for (int i = 1; i <= n; ++i) {
        const long long row = packed(i, 0);
        for (int j = 1; j < i; ++j) {
            const double lj = l(row + j);
            for (int k = 1; k <= j; ++k) a(packed(j, k)) += lj * l(row + k);
        }
        const double lii = l(row + i);
        for (int j = 1; j <= i; ++j) a(row + j) = lii * l(row + j);
    }
}

// Computes rows n1 to n of the Cholesky factor, taking earlier rows of l as done; a may be l. Rows
// (4) and (2, 5) give (2) and (1, 2). A pivot that is not positive is stored on the diagonal, and
// irc names its row.
void lsqrt(int n1, int n, DRef l, DRef a, int& irc) {
    irc = 0;
    if (n < n1) return;
    for (int i = n1; i <= n; ++i) {
        const long long rowi = packed(i, 0);
        double td = 0.0;
        for (int j = 1; j < i; ++j) {
            const long long rowj = packed(j, 0);
            double t = 0.0;
            for (int k = 1; k < j; ++k) t += l(rowi + k) * l(rowj + k);
            t = (a(rowi + j) - t) / l(rowj + j);
            l(rowi + j) = t;
            td += t * t;
        }
        const double t = a(rowi + i) - td;
        if (t <= 0.0) {
            l(rowi + i) = t;
            irc = i;
            return;
        }
        l(rowi + i) = std::sqrt(t);
    }
}

// The state lasts between calls, so an estimate by lsvmin depends on the calls before it.
int& lsvmin_seed() {
    static int ix = 2;
    return ix;
}

void lsvmin(int p, DRef l, DRef x, DRef y, double& svmin) {
    for (int i = 1; i <= p; ++i) {
        x(i) = 0.0;
        if (l(packed(i, i)) == 0.0) {
            svmin = 0.0;
            return;
        }
    }
    int ix = lsvmin_seed();
    // A multiple of 9973 would make each later draw 0.
    if (ix % 9973 == 0) ix = 2;
    const double scale = 0.5 / 9973.0;
    for (int j = p; j >= 1; --j) {
        ix = (3432 * ix) % 9973;
        // b lies from 0.5 up to below 1: ix = 2 leads to 6864 and b of about 0.844.
        const double b = std::fma(double(ix), scale, 0.5);
        const long long row = packed(j, 0);
        double xplus = b - x(j);
        double xminus = -b - x(j);
        double splus = std::fabs(xplus);
        double sminus = std::fabs(xminus);
        const double t = 1.0 / l(row + j);
        xplus *= t;
        xminus *= t;
        for (int i = 1; i < j; ++i) {
            const double lji = l(row + i);
            splus += std::fabs(x(i) + lji * xplus);
            sminus += std::fabs(x(i) + lji * xminus);
        }
        // Takes the sign of b that makes the solution of L^T x = b grow more, which steers x
        // towards the smallest singular value.
        const double xj = splus < sminus ? xminus : xplus;
        x(j) = xj;
        for (int i = 1; i < j; ++i) x(i) += l(row + i) * xj;
    }
    lsvmin_seed() = ix;
    const double t = 1.0 / v2norm(p, x);
    for (int i = 1; i <= p; ++i) x(i) *= t;
    // Solves L y = x for the unit vector x. Its norm is at most the reciprocal of the smallest
    // singular value, so apart from rounding svmin does not fall below that value.
    for (int j = 1; j <= p; ++j) {
        const long long row = packed(j, 0);
        double s = 0.0;
        for (int i = 1; i < j; ++i) s += l(row + i) * y(i);
        y(j) = (x(j) - s) / l(row + j);
    }
    svmin = 1.0 / v2norm(p, y);
}

}  // namespace nlsq
