/*
 * Computes means and spreads, either value by value through an accumulator or over a whole array.
 * The accumulator needs a reset before reuse; the clipped mean builds on the array routine.
 */
#include "core/util/stats.hpp"

#include <cmath>

namespace stats {

void stats_reset(RUNNING_STATS_TYPE& acc) {
    // shift may stay stale, since a zero count makes stats_add replace it.
    acc.count = 0;
    acc.sum = 0;
    acc.sumsq = 0;
}

void stats_add(RUNNING_STATS_TYPE& acc, double v) {
    if (acc.count == 0) acc.shift = v;
    ++acc.count;
    const double d = v - acc.shift;
    acc.sum += d;
    acc.sumsq += d * d;
}

double stats_mean(const RUNNING_STATS_TYPE& acc) { return acc.sum / acc.count + acc.shift; }

double stats_variance(const RUNNING_STATS_TYPE& acc) {
    // The shift cancels out here. Values 1001, 1002, 1003 store sum 3 and sumsq 5, giving (5 -
    // 9/3)/2 = 1.
    return (acc.sumsq - acc.sum * acc.sum / acc.count) / (acc.count - 1);
}

int stats_count(const RUNNING_STATS_TYPE& acc) { return acc.count; }

void array_mean_variance(std::span<const float> x, float& mean, float& variance) {
    const float n = float(x.size());
    float s = 0.0f;
    for (float v : x) s += v;
    mean = s / n;
    float sd = 0.0f, sd2 = 0.0f;
    for (float v : x) {
        const float d = v - mean;
        sd += d;
        sd2 += d * d;
    }
    variance = (sd2 - sd * sd / n) / (n - 1.0f);
}

void clipped_mean(std::span<const float> x, float k, float& result, int* rejected) {
    float m = 0.0f, v = 0.0f;
    array_mean_variance(x, m, v);
    const float limit = std::sqrt(v) * k;
    int c = 0;
    float s = 0.0f;
    // A single value has a NaN limit, so none is kept and m is returned.
    for (float xi : x)
        if (std::fabs(xi - m) <= limit) {
            ++c;
            s += xi;
        }
    result = c > 0 ? s / float(c) : m;
    if (rejected) *rejected = int(x.size()) - c;
}

float sum_scaled_r_factor(std::span<const float> a, std::span<const float> b) {
    float h = 0.0f, g = 0.0f;
    for (float v : a) h += v;
    for (float v : b) g += v;
    // Both sums must be nonzero. a = 1, 3 and b = 1, 1 scale b to 2, 2 and give 100·2/4 = 50.
    const float r = 1.0f / g;
    float s = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) s += std::fabs(a[i] - r * (h * b[i]));
    return 100.0f * s / h;
}

}  // namespace stats
