/*
 * Replaces each element of a matrix by the Gaussian-weighted mean of its neighbours, read from a
 * copy so that smoothed values never feed later ones.
 */
#include "core/numerics/gaussian_smooth.hpp"

#include <algorithm>
#include <cmath>

namespace numutil {

void gaussian_smooth_2d(MatrixF& a, float sigma) {
    // w is a half-width: sigma = 1.5 gives lround(7.5) = 8, a window of 17 x 17 away from the
    // edges.
    const int w = int(std::lround(5.0f * sigma));
    const MatrixF copy = a;
    const float inv = 1.0f / sigma;
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < a.cols; ++j) {
            float s = 0.0f, wsum = 0.0f;
            for (int ii = std::max(0, i - w); ii <= std::min(a.rows - 1, i + w); ++ii)
                for (int jj = std::max(0, j - w); jj <= std::min(a.cols - 1, j + w); ++jj) {
                    const float dj = float(jj - j) * inv, di = float(ii - i) * inv;
                    const double g = std::exp(double(-0.5f * (dj * dj + di * di)));
                    s = float(double(s) + g * double(copy(ii, jj)));
                    wsum = float(double(wsum) + g);
                }
            a(i, j) = s / wsum;
        }
}

}  // namespace numutil
