/*
 * Computes the logarithm of the gamma function and, from it, the regularized incomplete gamma
 * functions. A power series gives the lower function P, a continued fraction the upper function Q,
 * and the gammq routines choose between them by comparing x with a + 1. Scalar and vector forms
 * share the same iteration steps; the vector forms advance all unfinished elements together.
 * Iterations that do not converge end in nrerror.
 */
#include "core/numerics/gamma.hpp"

#include <cmath>
#include <string_view>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/debugsink.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/numerics/nrerror.hpp"

namespace numutil {

namespace {

constexpr double kC[7] = {1.000000000190015,     76.18009172947146,  -86.50532032941678,
                          24.01409824083091,     -1.231739572450155, 0.001208650973866179,
                          -5.395239384953e-06};
constexpr double kStp = 2.5066282746310007;  // sqrt(2 pi) as stored
// The product kStp * kC[0], multiplied out beforehand for the scalar form; it must change along
// with either factor.
constexpr double kStpC0 = 2.5066282751072975;

constexpr int kItmax = 100;
constexpr float kFpmin = 9.8607613e-32f; // 2^-103

// The allowance grows with the square root of a: a = 100 gives 100 + 100 = 200 steps. Very large
// or NaN values take a fixed cap, which keeps the conversion to int in range.
int iteration_limit(float a) {
    const float r = std::sqrt(std::fabs(a));
    if (!(r < 1.0e7f)) return kItmax + 100000000;
    return kItmax + int(std::ceil(10.0f * r));
}

void trace_argument(float xx) {
    if (debug_sink_active()) debug_record("xx", xx);
}

// One step of the series; returns true when converged.
struct SeriesState {
    // Partial sum of x^n / (a (a+1) ... (a+n)). For a = 1, x = 1 the terms are 1, 1/2, 1/6 and so
    // on.
    float ap, sum, del;
    void start(float a) {
        ap = a;
        sum = 1.0f / a;
        del = sum;
    }
    bool step(float x) {
        ap = ap + 1.0f;
        del = del * x / ap;
        sum = sum + del;
        // A NaN term fails this comparison, so the caller runs to its limit and reports failure.
        return std::fabs(del) < std::fabs(sum) * kEpsilonF;
    }
};

// One step (i = 1, 2, ...) of the modified Lentz evaluation.
struct FractionState {
    float b, c, d, h;
    void start(float a, float x) {
        // With x >= a + 1, as the gammq routines arrange, b starts at about 2 or more and its
        // reciprocal is harmless.
        b = x + 1.0f - a;
        c = 1.0f / kFpmin;
        d = 1.0f / b;
        h = d;
    }
    bool step(float a, int i) {
        // For a = 1 the first numerator is 0, so the fraction ends at h = 1/x, and the callers'
        // prefactor x exp(-x) turns that into exp(-x).
        const float an = -float(i) * (float(i) - a);
        b = b + 2.0f;
        d = an * d + b;
        // A denominator near zero is replaced by the tiny kFpmin, whose reciprocal is still a
        // finite float; c gets the same floor because the next step divides by it.
        d = (std::fabs(d) < kFpmin) ? 1.0f / kFpmin : 1.0f / d;
        c = b + an / c;
        if (std::fabs(c) < kFpmin) c = kFpmin;
        const float del = d * c;
        h = h * del;
        return std::fabs(del - 1.0f) <= kEpsilonF;
    }
};

}  // namespace

float gammln_s(float xx) {
    trace_argument(xx);
    assert1(xx > 0.0f, "gammln_s arg");
    const double x = xx;
    const std::vector<double> den = arith_prog_d(x + 1.0, 1.0, 6);
    double q[6];
    for (int j = 0; j < 6; ++j) q[j] = kC[j + 1] / den[j];
    // The terms are added in pairs, whereas gammln_v adds them one after another, so the two forms
    // may differ in the last bits.
    const double s = ((q[0] + q[1]) + (q[2] + q[3])) + (q[4] + q[5]);
    const double t = (x + 0.5) * std::log(x + 5.5) - (x + 5.5);
    return float(std::log((kStp * s + kStpC0) / x) + t);
}

std::vector<float> gammln_v(std::span<const float> xx) {
    std::vector<float> out(xx.size());
    if (xx.empty()) return out;
    bool ok = true;
    // Written as v > 0 so that NaN is rejected as well.
    for (float v : xx) ok = ok && (v > 0.0f);
    assert1(ok, "gammln_v arg");
    for (std::size_t i = 0; i < xx.size(); ++i) {
        const double x = xx[i];
        const double t = (x + 0.5) * std::log(x + 5.5) - (x + 5.5);
        double ser = kC[0];
        double y = x;
        for (int j = 1; j <= 6; ++j) {
            y = y + 1.0;
            ser = ser + kC[j] / y;
        }
        out[i] = float(std::log(kStp * ser / x) + t);
    }
    return out;
}

float gser_s(float a, float x, float* gln) {
    // Returns before the logarithm of zero is taken, and also before *gln is written. The vector
    // form, in contrast, fills gln for such elements too.
    if (x == 0.0f) return 0.0f;
    SeriesState s;
    s.start(a);
    const int limit = iteration_limit(a);
    bool converged = false;
    for (int i = 0; i < limit && !converged; ++i) converged = s.step(x);
    if (!converged) nrerror("a too large, ITMAX too small in gser_s");
    const float g = gammln_s(a);
    if (gln) *gln = g;
    // The prefactor x^a exp(-x) / Gamma(a) is formed from logarithms, since the power and Gamma(a)
    // can each overflow where their quotient does not.
    return s.sum * std::exp(a * std::log(x) - (x + g));
}

float gcf_s(float a, float x, float* gln) {
    if (x == 0.0f) return 1.0f;
    FractionState f;
    f.start(a, x);
    const int limit = iteration_limit(a);
    bool converged = false;
    for (int i = 1; i <= limit && !converged; ++i) converged = f.step(a, i);
    if (!converged) nrerror("a too large, ITMAX too small in gcf_s");
    const float g = gammln_s(a);
    if (gln) *gln = g;
    return f.h * std::exp(a * std::log(x) - (x + g));
}

float gammq_s(float a, float x) {
    assert2(x >= 0.0f, a > 0.0f, "gammq_s args");
    // The series converges quickly below a + 1 and the fraction above it. For a = 2, x = 2.5 takes
    // 1 - P and x = 3 takes the fraction; x = 0 gives 1.
    if (x < a + 1.0f) return 1.0f - gser_s(a, x);
    return gcf_s(a, x);
}

namespace {

// Runs the per-element iteration of the vector forms: elements with x == 0
// are done from the start, the others step once per pass until their own
// test holds, and are frozen from then on.
template <class State, class Start, class Step>
std::vector<State> run_passes(std::span<const float> a, std::span<const float> x,
                             std::vector<char>& zero, Start start, Step step,
                             std::string_view failure) {
    const std::size_t n = x.size();
    std::vector<State> st(n);
    std::vector<char> done(n);
    // One limit serves the whole vector, the largest that any iterated element asks for.
    int limit = kItmax;
    for (std::size_t i = 0; i < n; ++i) {
        zero[i] = (x[i] == 0.0f);
        done[i] = zero[i];
        if (!zero[i]) {
            start(st[i], a[i], x[i]);
            limit = std::max(limit, iteration_limit(a[i]));
        }
    }
    bool all = false;
    for (int k = 1; k <= limit && !all; ++k) {
        // Assumes completion until an element still has to go on; a vector with zeros only is
        // finished after the first pass.
        all = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (done[i]) continue;
            if (step(st[i], a[i], x[i], k)) done[i] = 1;
            else all = false;
        }
    }
    if (!all) nrerror(failure);
    return st;
}

template <class State, class Start, class Step, class Value>
std::vector<float> vector_form(std::span<const float> a, std::span<const float> x, std::span<float>* gln,
                              std::string_view tag, float zeroValue, Start start, Step step,
                              Value value, std::string_view failure) {
    const int n = assert_eq2(int(a.size()), int(x.size()), tag);
    std::vector<float> res(static_cast<std::size_t>(n), 0.0f);
    if (n == 0) return res;
    std::vector<char> zero(static_cast<std::size_t>(n));
    const std::vector<State> st = run_passes<State>(a, x, zero, start, step, failure);
    // gln may be longer than the input; the elements past n are left alone.
    if (gln && int(gln->size()) < n) nrerror("gser: Not enough space for gln");
    // Covers all of a, so each a must be positive even where x is 0 and the result is a fixed
    // value.
    const std::vector<float> g = gammln_v(a);
    if (gln)
        for (int i = 0; i < n; ++i) (*gln)[i] = g[i];
    for (int i = 0; i < n; ++i)
        res[i] = zero[i] ? zeroValue : value(st[i]) * std::exp(a[i] * std::log(x[i]) - (x[i] + g[i]));
    return res;
}

}  // namespace

std::vector<float> gser_v(std::span<const float> a, std::span<const float> x, std::span<float>* gln) {
    // The step ignores the pass number because the state counts along in ap; the fraction below
    // needs it for its numerators.
    return vector_form<SeriesState>(
        a, x, gln, "gser_v", 0.0f, [](SeriesState& s, float ai, float) { s.start(ai); },
        [](SeriesState& s, float, float xi, int) { return s.step(xi); },
        [](const SeriesState& s) { return s.sum; }, "a too large, ITMAX too small in gser_v");
}

std::vector<float> gcf_v(std::span<const float> a, std::span<const float> x, std::span<float>* gln) {
    return vector_form<FractionState>(
        a, x, gln, "gcf_v", 1.0f, [](FractionState& f, float ai, float xi) { f.start(ai, xi); },
        [](FractionState& f, float ai, float, int k) { return f.step(ai, k); },
        [](const FractionState& f) { return f.h; }, "a too large, ITMAX too small in gcf_v");
}

std::vector<float> gammq_v(std::span<const float> a, std::span<const float> x) {
    const int n = assert_eq2(int(a.size()), int(x.size()), "gammq_v");
    bool xok = true, aok = true;
    for (int i = 0; i < n; ++i) {
        xok = xok && (x[i] >= 0.0f);
        aok = aok && (a[i] > 0.0f);
    }
    assert2(xok, aok, "gammq_v args");
    std::vector<char> mask(static_cast<std::size_t>(n));
    std::vector<float> xs(static_cast<std::size_t>(n)), xc(static_cast<std::size_t>(n));
    // Each element goes to one method and is given to the other as x = 0, which counts as done and
    // costs no steps. With a = {2, 2} and x = {1, 5}, xs is {1, 0} and xc is {0, 5}.
    for (int i = 0; i < n; ++i) {
        mask[i] = x[i] < a[i] + 1.0f;
        xs[i] = mask[i] ? x[i] : 0.0f;
        xc[i] = mask[i] ? 0.0f : x[i];
    }
    const std::vector<float> p = gser_v(a, xs);
    const std::vector<float> r = gcf_v(a, xc);
    std::vector<float> out(static_cast<std::size_t>(n));
    // The mask also discards the fixed values 0 and 1 that the method not chosen returned for its
    // zeroed elements.
    for (int i = 0; i < n; ++i) out[i] = mask[i] ? 1.0f - p[i] : r[i];
    return out;
}

}  // namespace numutil
