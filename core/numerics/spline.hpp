// Interpolating cubic splines and the tridiagonal solver beneath them.
// Single precision.
#pragma once

#include <span>

namespace numutil {

// Second derivatives y2 of the cubic spline through (x, y).  yp1 and ypn are
// the first derivatives at x[0] and x[n-1]; a value above 0.99e30 asks for a
// natural end (second derivative zero).  The abscissae must be distinct and
// monotonic (not checked).  Fewer than two points is a fatal stop, before
// any storage is touched.
void spline(std::span<const float> x, std::span<const float> y, float yp1, float ypn,
            std::span<float> y2);

// Solves the tridiagonal system a[i-1] u[i-1] + b[i] u[i] + c[i] u[i+1] = r[i]
// without pivoting: a is the sub-diagonal from row 1 on (n-1 elements), c the
// super-diagonal (n-1), b, r and u have n elements.  A zero pivot is a fatal
// stop.
void tridag_ser(std::span<const float> a, std::span<const float> b, std::span<const float> c,
                std::span<const float> r, std::span<float> u);

// Value at t of the spline (x, y, y2 from spline).  Abscissae outside the
// table use the first or last interval.  Two equal abscissae around t, or a
// table of fewer than two points, is a fatal stop.
float splint(std::span<const float> x, std::span<const float> y, std::span<const float> y2, float t);

}  // namespace numutil
