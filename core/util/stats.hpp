// Small statistics: a running accumulator, the mean and sample variance of
// an array, a clipped mean and a scaled percentage discrepancy.
#pragma once

#include <optional>
#include <span>

namespace stats {

/// Running count, mean and variance; sums are kept about the first value
/// (shift) so that they stay small.  Reset before use.
struct RUNNING_STATS_TYPE {
    int count = 0;
    double sum = 0;    // sum of (value - shift)
    double sumsq = 0;  // sum of (value - shift)^2
    double shift = 0;  // the first value since the last reset
};

void stats_reset(RUNNING_STATS_TYPE& acc);
void stats_add(RUNNING_STATS_TYPE& acc, double v);
double stats_mean(const RUNNING_STATS_TYPE& acc);
/// Sample variance (division by count - 1).
double stats_variance(const RUNNING_STATS_TYPE& acc);
int stats_count(const RUNNING_STATS_TYPE& acc);

/// Mean and sample variance in single precision, with the correction term
/// for an inexact mean; not-a-numbers for too few values.
void array_mean_variance(std::span<const float> x, float& mean, float& variance);

/// The mean of the values within k standard deviations of the mean (one
/// pass); the plain mean when none is kept.
void clipped_mean(std::span<const float> x, float k, float& result, int* rejected = nullptr);

/// 100 * sum |a - b scaled to the sum of a| / sum a; b needs a.size() values.
float sum_scaled_r_factor(std::span<const float> a, std::span<const float> b);

}  // namespace stats
