// Test problems for the least-squares solvers: residual functions written
// once as templates and evaluated on doubles or on forward-mode dual numbers,
// which give exact Jacobians.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace nlsqtest {

inline constexpr int kMaxParams = 8;

// Value and gradient with respect to up to kMaxParams parameters.
struct Dual {
    double v = 0.0;
    std::array<double, kMaxParams> d{};
    Dual() = default;
    Dual(double value) : v(value) {}  // NOLINT: constants mix freely
};

inline Dual operator+(Dual a, const Dual& b) {
    a.v += b.v;
    for (int i = 0; i < kMaxParams; ++i) a.d[i] += b.d[i];
    return a;
}
inline Dual operator-(Dual a, const Dual& b) {
    a.v -= b.v;
    for (int i = 0; i < kMaxParams; ++i) a.d[i] -= b.d[i];
    return a;
}
inline Dual operator-(Dual a) {
    a.v = -a.v;
    for (double& x : a.d) x = -x;
    return a;
}
inline Dual operator*(const Dual& a, const Dual& b) {
    Dual r(a.v * b.v);
    for (int i = 0; i < kMaxParams; ++i) r.d[i] = a.d[i] * b.v + a.v * b.d[i];
    return r;
}
inline Dual operator/(const Dual& a, const Dual& b) {
    Dual r(a.v / b.v);
    for (int i = 0; i < kMaxParams; ++i) r.d[i] = (a.d[i] - r.v * b.d[i]) / b.v;
    return r;
}
inline Dual chain(const Dual& a, double value, double slope) {
    Dual r(value);
    for (int i = 0; i < kMaxParams; ++i) r.d[i] = slope * a.d[i];
    return r;
}
inline Dual exp(const Dual& a) { const double e = std::exp(a.v); return chain(a, e, e); }
inline Dual sin(const Dual& a) { return chain(a, std::sin(a.v), std::cos(a.v)); }
inline Dual cos(const Dual& a) { return chain(a, std::cos(a.v), -std::sin(a.v)); }
inline Dual sqrt(const Dual& a) { const double s = std::sqrt(a.v); return chain(a, s, 0.5 / s); }
inline Dual log(const Dual& a) { return chain(a, std::log(a.v), 1.0 / a.v); }
inline Dual atan(const Dual& a) { return chain(a, std::atan(a.v), 1.0 / (1.0 + a.v * a.v)); }
inline Dual pow(const Dual& a, double e) { return chain(a, std::pow(a.v, e), e * std::pow(a.v, e - 1.0)); }
using std::atan;
using std::cos;
using std::exp;
using std::log;
using std::pow;
using std::sin;
using std::sqrt;

struct Problem {
    std::string name;
    int p = 0;
    int m = 0;
    std::vector<double> x0;
    double sumsq = 0.0;  // published minimum of sum r_i^2
    std::function<void(const double* x, double* r)> residuals;
    std::function<void(const double* x, double* j)> jacobian;  // m x p by columns
};

template <class F>
Problem makeProblem(std::string name, int p, int m, std::vector<double> x0, double sumsq, F f) {
    Problem pr;
    pr.name = std::move(name);
    pr.p = p;
    pr.m = m;
    pr.x0 = std::move(x0);
    pr.sumsq = sumsq;
    pr.residuals = [f, p, m](const double* x, double* r) {
        std::vector<double> xv(x, x + p), rv(static_cast<std::size_t>(m));
        f(xv, rv);
        for (int i = 0; i < m; ++i) r[i] = rv[std::size_t(i)];
    };
    pr.jacobian = [f, p, m](const double* x, double* j) {
        std::vector<Dual> xv(static_cast<std::size_t>(p)), rv(static_cast<std::size_t>(m));
        for (int k = 0; k < p; ++k) {
            xv[std::size_t(k)].v = x[k];
            xv[std::size_t(k)].d[std::size_t(k)] = 1.0;
        }
        f(xv, rv);
        for (int k = 0; k < p; ++k)
            for (int i = 0; i < m; ++i) j[i + k * m] = rv[std::size_t(i)].d[std::size_t(k)];
    };
    return pr;
}

// Test problems of More, Garbow and Hillstrom (ACM TOMS 7, 1981) and
// nonlinear regression problems of the NIST Statistical Reference Datasets.
std::vector<Problem> mghProblems();
std::vector<Problem> strdProblems();
// 14-point exponential fixture (Misra1a), shared by the driver tests.
Problem misra1a(double b1, double b2);

}  // namespace nlsqtest
