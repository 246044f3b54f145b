// Numeric-array toolkit: interpolation and integration of tabulated
// functions, evenly or logarithmically spaced grids, and three small
// predicates.  Its equal bins and histograms are binning.hpp.
//
// A tabulated function is two arrays of one precision, abscissae x and
// ordinates y, of n = x.size() points (y must hold at least n values; its
// size is not tested).  Interpolation accepts x ascending or descending;
// bounded integration and cell averages need x ascending.  Four schemes are
// named by the x axis first and the y axis second, "log" meaning log10:
//
//   scheme   y between two points    kernel / segment rule / midpoint
//   lin      y linear in x           *_lin     / *_lin     / midpoint_lin
//   linlog   log y linear in x       *_linlog  / *_linlog  / midpoint_lin
//   loglin   y linear in log x       *_loglin  / *_loglin  / midpoint_log
//   loglog   log y linear in log x   *_loglog  / *_loglog  / midpoint_log
//
// Every operation exists for float and for double under one name, with all
// arithmetic in the precision of its arguments.  Indices are 0-based.
//
// The toolkit keeps one error state for the whole process (both precisions,
// every operation): numarray_error_flag and numarray_error_message.  Each
// interpolation and each grid clears it on entry, so after a call it speaks
// of that call alone; callers read the two fields directly.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/numerics/matrix.hpp"

namespace numarray {

// ERROR STATE

extern bool numarray_error_flag;
extern std::string numarray_error_message;

void numarray_error_clear();
/// Sets the flag and keeps the message at its full length (trailing blanks kept).
void numarray_error_set(std::string_view message);

// OPERATION TYPES

template <class T> using Kernel = T (*)(T x1, T y1, T x2, T y2, T xq);
template <class T> using SegmentRule = T (*)(T x1, T y1, T x2, T y2);
template <class T> using Midpoint = T (*)(T a, T b);
// A one-value interpolation with its out-of-range options (interp_linear, ...).
template <class T>
using Interpolation = T (*)(std::span<const T> x, std::span<const T> y, T xq, bool bounds_error,
                            T fill_value);
// A bounded integral (integral_lin_between, ...).
template <class T>
using BoundedIntegral = T (*)(std::span<const T> x, std::span<const T> y, T lo, T hi);

// INTERVAL SEARCH
//
// locate_interval: the segment j (from point j to point j + 1, 0 <= j <= n-2)
// holding v; on an ascending table x[j] <= v < x[j+1], and v == x[n-1] falls in
// the last segment.  A one-point table gives 0 for its own abscissa.  −1 means
// outside the table, or a v that is not a number.

int locate_interval(std::span<const float> x, float v);
int locate_interval(std::span<const double> x, double v);

// INTERPOLATION
//
// Out of range: an error (result 0, error state set with a message of 100
// characters) unless bounds_error is false; then the result is fill_value.
// A query that is not a number gives NaN and sets the error state.

float interp_kernel_lin(float x1, float y1, float x2, float y2, float xq);
float interp_kernel_linlog(float x1, float y1, float x2, float y2, float xq);
float interp_kernel_loglin(float x1, float y1, float x2, float y2, float xq);
float interp_kernel_loglog(float x1, float y1, float x2, float y2, float xq);
double interp_kernel_lin(double x1, double y1, double x2, double y2, double xq);
double interp_kernel_linlog(double x1, double y1, double x2, double y2, double xq);
double interp_kernel_loglin(double x1, double y1, double x2, double y2, double xq);
double interp_kernel_loglog(double x1, double y1, double x2, double y2, double xq);

float interpolate_1d(std::span<const float> x, std::span<const float> y, float xq,
                     Kernel<float> kernel, bool bounds_error = true, float fill_value = 0);
double interpolate_1d(std::span<const double> x, std::span<const double> y, double xq,
                      Kernel<double> kernel, bool bounds_error = true, double fill_value = 0);

float interp_linear(std::span<const float> x, std::span<const float> y, float xq,
                    bool bounds_error = true, float fill_value = 0);
float interp_linlog(std::span<const float> x, std::span<const float> y, float xq,
                    bool bounds_error = true, float fill_value = 0);
float interp_loglin(std::span<const float> x, std::span<const float> y, float xq,
                    bool bounds_error = true, float fill_value = 0);
float interp_loglog(std::span<const float> x, std::span<const float> y, float xq,
                    bool bounds_error = true, float fill_value = 0);
double interp_linear(std::span<const double> x, std::span<const double> y, double xq,
                     bool bounds_error = true, double fill_value = 0);
double interp_linlog(std::span<const double> x, std::span<const double> y, double xq,
                     bool bounds_error = true, double fill_value = 0);
double interp_loglin(std::span<const double> x, std::span<const double> y, double xq,
                     bool bounds_error = true, double fill_value = 0);
double interp_loglog(std::span<const double> x, std::span<const double> y, double xq,
                     bool bounds_error = true, double fill_value = 0);

// Many queries: one result per query, in order; the error state afterwards
// is that of the last query.
std::vector<float> interp_linear(std::span<const float> x, std::span<const float> y,
                                 std::span<const float> xq, bool bounds_error = true,
                                 float fill_value = 0);
std::vector<float> interp_linlog(std::span<const float> x, std::span<const float> y,
                                 std::span<const float> xq, bool bounds_error = true,
                                 float fill_value = 0);
std::vector<float> interp_loglin(std::span<const float> x, std::span<const float> y,
                                 std::span<const float> xq, bool bounds_error = true,
                                 float fill_value = 0);
std::vector<float> interp_loglog(std::span<const float> x, std::span<const float> y,
                                 std::span<const float> xq, bool bounds_error = true,
                                 float fill_value = 0);
std::vector<double> interp_linear(std::span<const double> x, std::span<const double> y,
                                  std::span<const double> xq, bool bounds_error = true,
                                  double fill_value = 0);
std::vector<double> interp_linlog(std::span<const double> x, std::span<const double> y,
                                  std::span<const double> xq, bool bounds_error = true,
                                  double fill_value = 0);
std::vector<double> interp_loglin(std::span<const double> x, std::span<const double> y,
                                  std::span<const double> xq, bool bounds_error = true,
                                  double fill_value = 0);
std::vector<double> interp_loglog(std::span<const double> x, std::span<const double> y,
                                  std::span<const double> xq, bool bounds_error = true,
                                  double fill_value = 0);

// Bilinear interpolation in z (x.size() × y.size(), first index along x).
// Extents that do not match the axes are a programming error: fatal stop
// "x does not match array" or "y does not match array".
float interpolate_2d(std::span<const float> x, std::span<const float> y,
                     const numutil::MatrixF& z, float xq, float yq, bool bounds_error = true,
                     float fill_value = 0);
double interpolate_2d(std::span<const double> x, std::span<const double> y,
                      const numutil::MatrixD& z, double xq, double yq, bool bounds_error = true,
                      double fill_value = 0);

// BOUNDED INTEGRATION AND CELL AVERAGES
//
// integrate_1d: the integral from xmin to xmax on an ascending table, the
// end values interpolated; a bound beyond the table keeps its own abscissa
// with the value 0.  Called with both options of the interpolation at their
// defaults.

float integrate_1d(std::span<const float> x, std::span<const float> y, float xmin, float xmax,
                   Interpolation<float> interpolation, SegmentRule<float> rule);
double integrate_1d(std::span<const double> x, std::span<const double> y, double xmin,
                    double xmax, Interpolation<double> interpolation, SegmentRule<double> rule);

float midpoint_lin(float a, float b);   // (a + b) / 2
float midpoint_log(float a, float b);   // sqrt(a * b)
double midpoint_lin(double a, double b);
double midpoint_log(double a, double b);

// ynew[i] = the average of the function over the cell of xnew[i], reaching
// half-way to each neighbour (the first and last cells only inwards).
void cell_average_by_rule(std::span<const float> x, std::span<const float> y,
                          std::span<const float> xnew, std::span<float> ynew,
                          Midpoint<float> midpoint, BoundedIntegral<float> integral);
void cell_average_by_rule(std::span<const double> x, std::span<const double> y,
                          std::span<const double> xnew, std::span<double> ynew,
                          Midpoint<double> midpoint, BoundedIntegral<double> integral);
void cell_average_lin(std::span<const float> x, std::span<const float> y,
                      std::span<const float> xnew, std::span<float> ynew);
void cell_average_linlog(std::span<const float> x, std::span<const float> y,
                         std::span<const float> xnew, std::span<float> ynew);
void cell_average_loglin(std::span<const float> x, std::span<const float> y,
                         std::span<const float> xnew, std::span<float> ynew);
void cell_average_loglog(std::span<const float> x, std::span<const float> y,
                         std::span<const float> xnew, std::span<float> ynew);
void cell_average_lin(std::span<const double> x, std::span<const double> y,
                      std::span<const double> xnew, std::span<double> ynew);
void cell_average_linlog(std::span<const double> x, std::span<const double> y,
                         std::span<const double> xnew, std::span<double> ynew);
void cell_average_loglin(std::span<const double> x, std::span<const double> y,
                         std::span<const double> xnew, std::span<double> ynew);
void cell_average_loglog(std::span<const double> x, std::span<const double> y,
                         std::span<const double> xnew, std::span<double> ynew);

// INTEGRALS OF TABULATED FUNCTIONS
//
// Segment rules integrate one segment exactly under their scheme.  Whole-table
// and cumulative integrals take the points in array order (0 for fewer than
// two points) and leave the error state alone; the bounded ones are
// integrate_1d with the scheme's interpolation and rule.

float segment_integral_lin(float x1, float y1, float x2, float y2);
float segment_integral_linlog(float x1, float y1, float x2, float y2);
float segment_integral_loglin(float x1, float y1, float x2, float y2);
float segment_integral_loglog(float x1, float y1, float x2, float y2);
double segment_integral_lin(double x1, double y1, double x2, double y2);
double segment_integral_linlog(double x1, double y1, double x2, double y2);
double segment_integral_loglin(double x1, double y1, double x2, double y2);
double segment_integral_loglog(double x1, double y1, double x2, double y2);

float integral_by_rule(std::span<const float> x, std::span<const float> y, SegmentRule<float> rule);
double integral_by_rule(std::span<const double> x, std::span<const double> y,
                        SegmentRule<double> rule);
float integral_lin(std::span<const float> x, std::span<const float> y);
float integral_linlog(std::span<const float> x, std::span<const float> y);
float integral_loglin(std::span<const float> x, std::span<const float> y);
float integral_loglog(std::span<const float> x, std::span<const float> y);
double integral_lin(std::span<const double> x, std::span<const double> y);
double integral_linlog(std::span<const double> x, std::span<const double> y);
double integral_loglin(std::span<const double> x, std::span<const double> y);
double integral_loglog(std::span<const double> x, std::span<const double> y);

float integral_lin_between(std::span<const float> x, std::span<const float> y, float xmin, float xmax);
float integral_linlog_between(std::span<const float> x, std::span<const float> y, float xmin,
                              float xmax);
float integral_loglin_between(std::span<const float> x, std::span<const float> y, float xmin,
                              float xmax);
float integral_loglog_between(std::span<const float> x, std::span<const float> y, float xmin,
                              float xmax);
double integral_lin_between(std::span<const double> x, std::span<const double> y, double xmin,
                            double xmax);
double integral_linlog_between(std::span<const double> x, std::span<const double> y, double xmin,
                               double xmax);
double integral_loglin_between(std::span<const double> x, std::span<const double> y, double xmin,
                               double xmax);
double integral_loglog_between(std::span<const double> x, std::span<const double> y, double xmin,
                               double xmax);

// c[0] = 0, c[i] = c[i-1] + the segment from point i-1 to point i.
std::vector<float> cumulative_integral_by_rule(std::span<const float> x, std::span<const float> y,
                                               SegmentRule<float> rule);
std::vector<double> cumulative_integral_by_rule(std::span<const double> x,
                                                std::span<const double> y,
                                                SegmentRule<double> rule);
std::vector<float> cumulative_integral_lin(std::span<const float> x, std::span<const float> y);
std::vector<float> cumulative_integral_linlog(std::span<const float> x, std::span<const float> y);
std::vector<float> cumulative_integral_loglin(std::span<const float> x, std::span<const float> y);
std::vector<float> cumulative_integral_loglog(std::span<const float> x, std::span<const float> y);
std::vector<double> cumulative_integral_lin(std::span<const double> x, std::span<const double> y);
std::vector<double> cumulative_integral_linlog(std::span<const double> x,
                                               std::span<const double> y);
std::vector<double> cumulative_integral_loglin(std::span<const double> x,
                                               std::span<const double> y);
std::vector<double> cumulative_integral_loglog(std::span<const double> x,
                                               std::span<const double> y);

// GRIDS
//
// x.size() values from xmin towards xmax, evenly spaced (linspace) or with
// evenly spaced log10 (logspace).  n = 1 with unequal bounds (NaN counts as
// unequal) sets the error state and leaves x unchanged.

void linspace(float xmin, float xmax, std::span<float> x);
void linspace(double xmin, double xmax, std::span<double> x);
void logspace(float xmin, float xmax, std::span<float> x);
void logspace(double xmin, double xmax, std::span<double> x);

// PREDICATES

bool numarray_is_nan(float v);
bool numarray_is_nan(double v);
bool numarray_always_false();
/// True when i is odd.
bool numarray_low_bit_set(int i);

}  // namespace numarray
