/*
 * Interpolates tabulated functions, integrates them, averages them over cells and fills evenly or
 * logarithmically spaced grids. A scheme pairs a kernel, giving the value between two neighbouring
 * points, with a segment rule that integrates the same curve. A query passes through the interval
 * search to the kernel; a bounded integral interpolates at its bounds and sums the rule over the
 * pieces, and the cell average takes such an integral per cell. Macros at the end give the
 * templates public names in float and double. Interpolations and grids clear the shared error flag
 * on entry, so read it before the next such call.
 */
#include "core/util/numarray.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/numerics/nrerror.hpp"
#include "core/numerics/sort.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"

namespace numarray {

bool numarray_error_flag = false;
std::string numarray_error_message;

void numarray_error_clear() {
    numarray_error_flag = false;
    numarray_error_message.clear();
}

void numarray_error_set(std::string_view message) {
    numarray_error_flag = true;
    numarray_error_message.assign(message);
}

namespace {

// Messages of the interpolations are kept in a text of 100 characters.
constexpr std::size_t kMessageWidth = 100;

// Pads shorter texts with blanks to the full width; a longer one is stored whole, not cut.
void set_padded_error(std::string text) {
    if (text.size() < kMessageWidth) text.resize(kMessageWidth, ' ');
    numarray_error_set(text);
}

// Scientific notation, four decimals, right-aligned in 11 characters.
std::string sci11(double v) { return textutil::upper_case(numfmt::exp_text(v, 4, 11)); }

void set_out_of_bounds(double q, double lo, double hi) {
    set_padded_error("ERROR: Interpolation out of bounds : " + sci11(q) + " in [" + sci11(lo) + ":" +
                   sci11(hi) + "]");
}

// log10 e: the single-precision constant is one unit in the last place
// below the nearest float, the constant the tables' values are computed with.
template <class T> constexpr T kLog10e = T(0.43429448190325176);
template <> constexpr float kLog10e<float> = 0.4342944622039795f;

// |1 + b| below this makes a power-law segment a 1/x segment (compared in double).
constexpr double kPowerLawThreshold = 1.000000013351432e-10;

// The interval of the table that holds v (as table_bisect), or -1 when v
// lies outside the table or is not a number.
template <class T> int interval_inside(std::span<const T> x, T v) {
    const int j = numutil::table_bisect(x, v);
    const int n = int(x.size());
    // An empty table must leave here, before x[0] is read. The two end points count as inside.
    if (n == 0 || v == x[0] || v == x[n - 1]) return j;
    // Taking min and max of the ends lets the same test serve tables that run downwards.
    if (v < std::min(x[0], x[n - 1]) || v > std::max(x[0], x[n - 1])) return -1;
    // NaN compares false with everything and so passes the range test above; it needs its own
    // check.
    if (std::isnan(v)) return -1;
    return j;
}

// Straight line through the two points: (1,10) and (3,20) at xq = 2 give 10 + 10 * 1 / 2 = 15. The
// abscissae must differ.
template <class T> T kernel_lin(T x1, T y1, T x2, T y2, T xq) {
    return y1 + (y2 - y1) * (xq - x1) / (x2 - x1);
}

// Linear in x and logarithmic in y: (0,1) and (2,100) at xq = 1 give the exponent 0 + 1 * 2 / 2 =
// 1, hence 10. The ordinates must not be negative.
template <class T> T kernel_linlog(T x1, T y1, T x2, T y2, T xq) {
    // Zero has no logarithm, so a segment with a zero at either end is taken as 0 over its whole
    // length.
    if (y1 == 0 || y2 == 0) return 0;
    const T l1 = std::log10(y1), l2 = std::log10(y2);
    return std::pow(T(10), l1 + (xq - x1) * (l2 - l1) / (x2 - x1));
}

// Logarithmic in x and linear in y: (1,0) and (100,10) at xq = 10 give 0 + 10 * 1 / 2 = 5.
// Abscissae and query must be positive.
template <class T> T kernel_loglin(T x1, T y1, T x2, T y2, T xq) {
    return y1 + (y2 - y1) * (std::log10(xq) - std::log10(x1)) / (std::log10(x2) - std::log10(x1));
}

// A power law between the points: (1,1) and (100,10000) follow x squared, so xq = 10 gives the
// exponent 0 + 1 * 4 / 2 = 2, hence 100. A zero ordinate gives 0, as in kernel_linlog.
template <class T> T kernel_loglog(T x1, T y1, T x2, T y2, T xq) {
    if (y1 == 0 || y2 == 0) return 0;
    const T l1 = std::log10(y1), l2 = std::log10(y2);
    const T lx1 = std::log10(x1);
    return std::pow(T(10), l1 + (std::log10(xq) - lx1) * (l2 - l1) / (std::log10(x2) - lx1));
}

// The tests run in a fixed order: NaN query, empty table, query outside the table. With
// bounds_error set, the last two return 0 and raise the error flag, so a caller must look at the
// flag to tell this from a true 0; otherwise they return fill_value and leave the flag clear. A
// NaN query raises the flag and returns NaN in both modes.
template <class T>
T interp1(std::span<const T> x, std::span<const T> y, T xq, Kernel<T> kernel, bool bounds_error,
          T fill_value) {
    const bool fillMode = !bounds_error;
    numarray_error_clear();
    const int n = int(x.size());
    if (std::isnan(xq)) {
        // A query that is not a number has no value to interpolate.
        set_padded_error("ERROR: Interpolation at a value that is not a number");
        return std::numeric_limits<T>::quiet_NaN();
    }
    if (n == 0) {
        if (fillMode) return fill_value;
        set_padded_error("ERROR: Interpolation in a table without points");
        return 0;
    }
    const int j = interval_inside(x, xq);
    if (j < 0) {
        if (fillMode) return fill_value;
        set_out_of_bounds(xq, x[0], x[n - 1]);
        return 0;
    }
    // The kernel reads point j + 1, so j may be at most n - 2.
    if (j <= n - 2) return kernel(x[j], y[j], x[j + 1], y[j + 1], xq);
    return y[n - 1];  // one-point table at its own abscissa
}

template <class T>
std::vector<T> interp_many(std::span<const T> x, std::span<const T> y, std::span<const T> xq,
                          Kernel<T> kernel, bool bounds_error, T fill_value) {
    std::vector<T> out;
    out.reserve(xq.size());
    for (T q : xq) out.push_back(interp1(x, y, q, kernel, bounds_error, fill_value));
    return out;
}

// Bilinear interpolation: rows of z follow x and columns follow y, and a mismatch in size goes to
// fatal_stop before the query is looked at. The x axis is tested first, so when both coordinates
// lie outside, the message reports x.
template <class T>
T interp2(std::span<const T> x, std::span<const T> y, const numutil::Matrix<T>& z, T xq, T yq,
          bool bounds_error, T fill_value) {
    const bool fillMode = !bounds_error;
    numarray_error_clear();
    const int n = int(x.size()), m = int(y.size());
    if (z.rows != n) numutil::fatal_stop("", "x does not match array", "x does not match array");
    if (z.cols != m) numutil::fatal_stop("", "y does not match array", "y does not match array");
    if (std::isnan(xq) || std::isnan(yq)) {
        set_padded_error("ERROR: Interpolation at a value that is not a number");
        return std::numeric_limits<T>::quiet_NaN();
    }
    // Both axes need a following point, because i + 1 and j + 1 are read below.
    if (n < 2 || m < 2) {
        set_padded_error("ERROR: Interpolation grid needs two points on each axis");
        return std::numeric_limits<T>::quiet_NaN();
    }
    const int i = interval_inside(x, xq);
    if (i < 0) {
        if (fillMode) return fill_value;
        set_out_of_bounds(xq, x[0], x[n - 1]);
        return 0;
    }
    const int j = interval_inside(y, yq);
    if (j < 0) {
        if (fillMode) return fill_value;
        set_out_of_bounds(yq, y[0], y[m - 1]);
        return 0;
    }
    // Each corner is weighted by the distance to the opposite sides. On a unit cell with z(0,0) =
    // 0, z(1,0) = 10, z(0,1) = 20 and z(1,1) = 30, the centre gives 0.5 * 25 + 0.5 * 5 = 15.
    const T x1 = x[i], x2 = x[i + 1], y1 = y[j], y2 = y[j + 1];
    return ((yq - y1) * ((xq - x1) * z(i + 1, j + 1) + (x2 - xq) * z(i, j + 1)) +
            (y2 - yq) * ((xq - x1) * z(i + 1, j) + (x2 - xq) * z(i, j))) /
           ((y2 - y1) * (x2 - x1));
}

// Splits the range into a first piece, whole inner segments and a last piece. For y = x at 0, 1,
// 2, 3 between 0.5 and 2.5 with the linear scheme, the pieces are 0.375, 1.5 and 1.125, together
// 3. The table must ascend and xmin must not exceed xmax. The interpolation and the rule should
// belong to the same scheme.
template <class T>
T integrate(std::span<const T> x, std::span<const T> y, T xmin, T xmax,
            Interpolation<T> interpolation, SegmentRule<T> rule) {
    const int n = int(x.size());
    if (n == 0) return 0;
    // A range wholly outside the table contributes nothing.
    if (xmin > x[n - 1] || xmax < x[0]) return 0;
    // A bound beyond the table keeps the value 0, and the stretch from there to the table's end
    // goes to the rule as a segment with that 0 at one end.
    T ylo = 0, yhi = 0;
    int i1 = -1, i2 = n - 1;  // the segments of the two bounds; -1 and n-1 beyond the ends
    // Written as a negation so that a NaN bound enters the branch and carries NaN into the result,
    // instead of counting as a bound beyond the table.
    if (!(xmin <= x[0])) {
        ylo = interpolation(x, y, xmin, true, T(0));
        i1 = interval_inside(x, xmin);
    }
    if (!(xmax >= x[n - 1])) {
        yhi = interpolation(x, y, xmax, true, T(0));
        i2 = interval_inside(x, xmax);
    }
    // Both bounds lie in one segment, so no table point separates them and a single application of
    // the rule covers the range.
    if (i1 >= i2) return rule(xmin, ylo, xmax, yhi);
    const T first = rule(xmin, ylo, x[i1 + 1], y[i1 + 1]);
    T inner = 0;
    for (int k = i1 + 1; k <= i2 - 1; ++k) inner += rule(x[k], y[k], x[k + 1], y[k + 1]);
    const T last = rule(x[i2], y[i2], xmax, yhi);
    return (first + inner) + last;
}

// Cells meet at the midpoints of neighbouring new points, while the first and last cells stop at
// their own points. For xnew = 1, 3, 7 with arithmetic midpoints the cells are [1,2], [2,5] and
// [5,7]. Neighbouring points must differ, since each integral is divided by the cell's width, and
// ynew needs room for as many values as xnew.
template <class T>
void cell_average(std::span<const T> x, std::span<const T> y, std::span<const T> xnew,
                 std::span<T> ynew, Midpoint<T> midpoint, BoundedIntegral<T> integral) {
    const std::size_t m = xnew.size();
    for (std::size_t i = 0; i < m; ++i) {
        const T lo = i == 0 ? xnew[0] : midpoint(xnew[i - 1], xnew[i]);
        const T hi = i == m - 1 ? xnew[m - 1] : midpoint(xnew[i], xnew[i + 1]);
        ynew[i] = integral(x, y, lo, hi) / (hi - lo);
    }
}

// Trapezoid: (0,1) and (2,3) give 4 * 0.5 * 2 = 4.
template <class T> T rule_lin(T x1, T y1, T x2, T y2) { return (y1 + y2) * T(0.5) * (x2 - x1); }

// Integral of the exponential through both points. The factor log10 e turns the decimal logarithm
// into a natural one: (0,1) and (1,10) give 0.4343 * 1 * 9 / 1 = 3.909. One zero ordinate makes
// the logarithm infinite and the result 0, in agreement with kernel_linlog.
template <class T> T rule_linlog(T x1, T y1, T x2, T y2) {
    if (x1 == x2) return 0;
    // Equal ordinates would give 0 / 0 in the formula below.
    if (y1 == y2) return y1 * (x2 - x1);
    return kLog10e<T> * (x2 - x1) * (y2 - y1) / std::log10(y2 / y1);
}

// Here s is the rise of y per decade of x, and the antiderivative of log10 x is x * log10 x - x *
// log10 e. For (1,0) and (10,1), s = 1 and the result is -0.4343 * 9 + 10 = 6.091.
template <class T> T rule_loglin(T x1, T y1, T x2, T y2) {
    // A segment without width would make s a division by log10 1 = 0.
    if (x1 == x2) return 0;
    const T lx1 = std::log10(x1), lx2 = std::log10(x2);
    const T s = (y1 - y2) / std::log10(x1 / x2);
    return (y1 + s * (-kLog10e<T> - lx1)) * (x2 - x1) + s * (x2 * lx2 - x1 * lx1);
}

// Integral of the power law with exponent b: (1,1) and (2,4) give b = 2 and (2 * 4 - 1) / 3 =
// 2.333.
template <class T> T rule_loglog(T x1, T y1, T x2, T y2) {
    if (x1 == x2 || y2 == 0 || y1 == 0) return 0;
    const T b = std::log10(y1 / y2) / std::log10(x1 / x2);
    // At b = -1 the general formula divides by zero, and close to it cancellation spoils the
    // quotient; the curve is then y = x1 * y1 / x, whose integral is a logarithm. (1,1) and
    // (10,0.1) give ln 10 = 2.303.
    if (std::fabs(1.0 + double(b)) < kPowerLawThreshold) return x1 * y1 * std::log(x2 / x1);
    return y1 * (x2 * std::pow(x2 / x1, b) - x1) / (T(1) + b);
}

template <class T> T whole_integral(std::span<const T> x, std::span<const T> y, SegmentRule<T> rule) {
    T sum = 0;
    // Starting at 1 keeps i - 1 valid; a table of no points or one point sums to 0.
    for (std::size_t i = 1; i < x.size(); ++i) sum += rule(x[i - 1], y[i - 1], x[i], y[i]);
    return sum;
}

// Entry i is the integral from the first point to point i, so entry 0 stays 0 and the last one
// equals whole_integral. An empty table gives an empty result.
template <class T>
std::vector<T> cumulative(std::span<const T> x, std::span<const T> y, SegmentRule<T> rule) {
    std::vector<T> c(x.size());
    for (std::size_t i = 1; i < x.size(); ++i) c[i] = c[i - 1] + rule(x[i - 1], y[i - 1], x[i], y[i]);
    return c;
}

template <class T> void lin_grid(T xmin, T xmax, std::span<T> x) {
    numarray_error_clear();
    const std::size_t n = x.size();
    if (n == 0) return;
    if (n == 1) {
        // The negated comparison also rejects NaN limits. The single value is left as it was.
        if (!(xmin == xmax)) {
            numarray_error_set("ERROR: Cannot call linspace with n=1 and xmin /= xmax");
            return;
        }
        x[0] = xmin;
        return;
    }
    // Five points from 0 to 10 have f = 0.25 and become 0, 2.5, 5, 7.5, 10. The last value comes
    // from the same formula, so rounding may leave it slightly off xmax.
    const T f = T(1) / T(n - 1);
    const T d = xmax - xmin;
    for (std::size_t i = 0; i < n; ++i) x[i] = xmin + d * T(i) * f;
}

// Spaces the exponents evenly and then raises 10 to them: four points from 1 to 1000 have the
// exponents 0 to 3 and become 1, 10, 100, 1000. Both limits must be positive.
template <class T> void log_grid(T xmin, T xmax, std::span<T> x) {
    numarray_error_clear();
    // Tested on the limits themselves, before lin_grid sees their logarithms, so that the message
    // names logspace.
    if (x.size() == 1 && !(xmin == xmax)) {
        numarray_error_set("ERROR: Cannot call logspace with n=1 and xmin /= xmax");
        return;
    }
    lin_grid(std::log10(xmin), std::log10(xmax), x);
    // Reached with the flag set when a single point has equal limits whose logarithm is NaN, such
    // as -1; x then holds no exponents to raise.
    if (numarray_error_flag) return;
    for (T& v : x) v = std::pow(T(10), v);
}

}  // namespace

// The two precisions of every operation share the templates above.
#define NUMARRAY_MEMBERS(T)                                                                        \
    int locate_interval(std::span<const T> x, T v) { return interval_inside(x, v); }               \
    T interp_kernel_lin(T x1, T y1, T x2, T y2, T xq) { return kernel_lin(x1, y1, x2, y2, xq); }    \
    T interp_kernel_linlog(T x1, T y1, T x2, T y2, T xq) {                                         \
        return kernel_linlog(x1, y1, x2, y2, xq);                                                   \
    }                                                                                              \
    T interp_kernel_loglin(T x1, T y1, T x2, T y2, T xq) {                                         \
        return kernel_loglin(x1, y1, x2, y2, xq);                                                   \
    }                                                                                              \
    T interp_kernel_loglog(T x1, T y1, T x2, T y2, T xq) {                                         \
        return kernel_loglog(x1, y1, x2, y2, xq);                                                   \
    }                                                                                              \
    T interpolate_1d(std::span<const T> x, std::span<const T> y, T xq, Kernel<T> kernel,           \
                     bool bounds_error, T fill_value) {                                            \
        return interp1(x, y, xq, kernel, bounds_error, fill_value);                                \
    }                                                                                              \
    NUMARRAY_SCHEME(T, linear, kernel_lin)                                                          \
    NUMARRAY_SCHEME(T, linlog, kernel_linlog)                                                       \
    NUMARRAY_SCHEME(T, loglin, kernel_loglin)                                                       \
    NUMARRAY_SCHEME(T, loglog, kernel_loglog)                                                       \
    T interpolate_2d(std::span<const T> x, std::span<const T> y, const numutil::Matrix<T>& z,     \
                     T xq, T yq, bool bounds_error, T fill_value) {                                \
        return interp2(x, y, z, xq, yq, bounds_error, fill_value);                                 \
    }                                                                                              \
    T integrate_1d(std::span<const T> x, std::span<const T> y, T xmin, T xmax,                     \
                   Interpolation<T> interpolation, SegmentRule<T> rule) {                          \
        return integrate(x, y, xmin, xmax, interpolation, rule);                                   \
    }                                                                                              \
    T midpoint_lin(T a, T b) { return (a + b) / T(2); }                                            \
    T midpoint_log(T a, T b) { return std::sqrt(a * b); }                                          \
    void cell_average_by_rule(std::span<const T> x, std::span<const T> y,                          \
                              std::span<const T> xnew, std::span<T> ynew, Midpoint<T> midpoint,    \
                              BoundedIntegral<T> integral) {                                       \
        cell_average(x, y, xnew, ynew, midpoint, integral);                                         \
    }                                                                                              \
    T segment_integral_lin(T x1, T y1, T x2, T y2) { return rule_lin(x1, y1, x2, y2); }             \
    T segment_integral_linlog(T x1, T y1, T x2, T y2) { return rule_linlog(x1, y1, x2, y2); }       \
    T segment_integral_loglin(T x1, T y1, T x2, T y2) { return rule_loglin(x1, y1, x2, y2); }       \
    T segment_integral_loglog(T x1, T y1, T x2, T y2) { return rule_loglog(x1, y1, x2, y2); }       \
    T integral_by_rule(std::span<const T> x, std::span<const T> y, SegmentRule<T> rule) {          \
        return whole_integral(x, y, rule);                                                          \
    }                                                                                              \
    std::vector<T> cumulative_integral_by_rule(std::span<const T> x, std::span<const T> y,         \
                                               SegmentRule<T> rule) {                              \
        return cumulative(x, y, rule);                                                             \
    }                                                                                              \
    NUMARRAY_INTEGRALS(T, lin, linear, rule_lin, midpoint_lin)                                      \
    NUMARRAY_INTEGRALS(T, linlog, linlog, rule_linlog, midpoint_lin)                                \
    NUMARRAY_INTEGRALS(T, loglin, loglin, rule_loglin, midpoint_log)                                \
    NUMARRAY_INTEGRALS(T, loglog, loglog, rule_loglog, midpoint_log)                                \
    void linspace(T xmin, T xmax, std::span<T> x) { lin_grid(xmin, xmax, x); }                      \
    void logspace(T xmin, T xmax, std::span<T> x) { log_grid(xmin, xmax, x); }

// One-value and many-value interpolation of a scheme.
#define NUMARRAY_SCHEME(T, name, kernel)                                                           \
    T interp_##name(std::span<const T> x, std::span<const T> y, T xq, bool bounds_error,           \
                    T fill_value) {                                                                \
        return interp1<T>(x, y, xq, kernel<T>, bounds_error, fill_value);                          \
    }                                                                                              \
    std::vector<T> interp_##name(std::span<const T> x, std::span<const T> y,                       \
                                 std::span<const T> xq, bool bounds_error, T fill_value) {         \
        return interp_many<T>(x, y, xq, kernel<T>, bounds_error, fill_value);                       \
    }

// Whole-table, bounded and cumulative integrals and the cell average of a scheme.
#define NUMARRAY_INTEGRALS(T, name, interp, rule, midpoint)                                        \
    T integral_##name(std::span<const T> x, std::span<const T> y) {                                \
        return whole_integral<T>(x, y, rule<T>);                                                    \
    }                                                                                              \
    T integral_##name##_between(std::span<const T> x, std::span<const T> y, T xmin, T xmax) {      \
        Interpolation<T> f = interp_##interp;                                                      \
        return integrate<T>(x, y, xmin, xmax, f, rule<T>);                                         \
    }                                                                                              \
    std::vector<T> cumulative_integral_##name(std::span<const T> x, std::span<const T> y) {        \
        return cumulative<T>(x, y, rule<T>);                                                       \
    }                                                                                              \
    void cell_average_##name(std::span<const T> x, std::span<const T> y,                           \
                             std::span<const T> xnew, std::span<T> ynew) {                         \
        Midpoint<T> mid = midpoint;                                                                \
        BoundedIntegral<T> bounded = integral_##name##_between;                                    \
        cell_average<T>(x, y, xnew, ynew, mid, bounded);                                            \
    }

// Expanding once per precision creates overload pairs. The scheme macros are expanded here too, so
// they must be defined above this line. Inside them, locals of type Interpolation<T>, Midpoint<T>
// and BoundedIntegral<T> pick the right overload when a function's name is passed on.
NUMARRAY_MEMBERS(float)
NUMARRAY_MEMBERS(double)

#undef NUMARRAY_MEMBERS
#undef NUMARRAY_SCHEME
#undef NUMARRAY_INTEGRALS

// PREDICATES

bool numarray_is_nan(float v) { return std::isnan(v); }
bool numarray_is_nan(double v) { return std::isnan(v); }

bool numarray_always_false() { return false; }

// True for odd numbers, negative ones included: 6 gives false, -3 gives true.
bool numarray_low_bit_set(int i) { return (i & 1) != 0; }

}  // namespace numarray
