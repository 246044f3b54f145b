#include "core/pattern/figure_of_merit.hpp"

#include "core/util/arrayutil.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace fommod {

namespace {

// Work storage kept between calls and only ever grown, so that a run of
// thousands of calls allocates nothing once the largest card has been seen.
struct Work {
    std::vector<float> lineTth, lineInt;
    std::vector<int> lineMatch;       // observed peak (0-based) of each line, -1 none
    std::vector<float> obsTth;
    std::vector<float> attributed;    // C_j
    std::vector<char> obsMatched;
    void reserve(int nLines, int nObs) {
        if (int(lineTth.size()) < nLines) {
            lineTth.assign(nLines, 0.f);
            lineInt.assign(nLines, 0.f);
            lineMatch.assign(nLines, -1);
        }
        if (int(obsTth.size()) < nObs) {
            obsTth.assign(nObs, 0.f);
            attributed.assign(nObs, 0.f);
            obsMatched.assign(nObs, 0);
        }
    }
};
// One set per thread: the search scores its cards on several threads.
thread_local Work work;

// a / b, or 0 when the denominator is 0 (or the quotient not finite).
float safeDiv(float a, float b) {
    if (b == 0.f) return 0.f;
    const float q = a / b;
    return std::isfinite(q) ? q : 0.f;
}

}  // namespace

void compute_figure_of_merit(const double* cardTwoTheta, const double* cardIntensity, int n,
                             double& fom, double weightPosition, double weightIntensity,
                             double weightPhases, double delta, double& fomPeakPos,
                             double& fomIntensity, double& scale, const double* obsTwoTheta,
                             const double* obsIntensity, int nobs,
                             const PatternView& pattern) {
    fom = fomPeakPos = fomIntensity = scale = 0;
    if (n < 1 || nobs < 1) return;

    const float lo = float(double(pattern.firstTwoTheta) - delta);
    const float hi = float(double(pattern.lastTwoTheta) + delta);
    work.reserve(n, nobs);

    int nIn = 0;
    for (int k = 0; k < n; ++k) {
        const float t = float(cardTwoTheta[k]);
        if (t >= lo && t <= hi) {
            work.lineTth[nIn] = t;
            work.lineInt[nIn] = float(cardIntensity[k]);
            work.lineMatch[nIn] = -1;
            ++nIn;
        }
    }
    if (nIn == 0) return;

    for (int j = 0; j < nobs; ++j) {
        work.obsTth[j] = float(obsTwoTheta[j]);
        work.attributed[j] = 0.f;
        work.obsMatched[j] = 0;
    }

    // Each line matches at most its nearest observed peak.
    float devSum = 0.f;
    int nm = 0;
    for (int k = 0; k < nIn; ++k) {
        const int j = arrayutil::nearest_index(std::span<const float>(work.obsTth.data(), nobs), work.lineTth[k]);
        const float d = std::fabs(work.obsTth[j] - work.lineTth[k]);
        if (double(d) < delta) {
            devSum += d;
            work.lineMatch[k] = j;
            work.obsMatched[j] = 1;
            work.attributed[j] += work.lineInt[k];
            ++nm;
        }
    }
    if (nm == 0) return;

    int m = 0;
    float sumCO = 0.f, sumCC = 0.f;
    for (int j = 0; j < nobs; ++j) {
        if (!work.obsMatched[j]) continue;
        ++m;
        const float c = work.attributed[j];
        sumCO += c * float(obsIntensity[j]);
        sumCC += c * c;
    }
    const float s = (sumCC == 0.f) ? 1.f : sumCO / sumCC;

    float pint = 0.f, im = 0.f, iall = 0.f, sm = 0.f;
    float devInt = 0.f;
    for (int j = 0; j < nobs; ++j) {
        const float o = float(obsIntensity[j]);
        iall += o;
        if (!work.obsMatched[j]) continue;
        const float c = work.attributed[j] * s;
        work.attributed[j] = c;
        im += o;
        sm += c;
        devInt += safeDiv(std::fabs(o - c), std::max(o, c));
    }
    if (s > 0.f) pint = 1.f - devInt / float(m);

    // Unmatched lines drowned by the pattern do not count against the card.
    int hidden = 0;
    float sall = 0.f;
    for (int k = 0; k < nIn; ++k) {
        sall += s * work.lineInt[k];
        if (work.lineMatch[k] >= 0 || pattern.npoints < 1) continue;
        const int p = arrayutil::nearest_index(
            std::span<const float>(pattern.twoTheta, std::size_t(pattern.npoints)), work.lineTth[k]);
        if (pattern.intensity[p] > s * work.lineInt[k]) ++hidden;
    }
    const int nEff = nIn - hidden;

    const long divisor = std::max(1L, std::lround(10.0 - 9.0 * weightPhases));
    const int nExp = std::max(1, int(nobs / divisor));

    const float ppos = 1.f - safeDiv(devSum, float(nm) * float(delta));
    const float pph = std::sqrt(safeDiv(im, iall) * (float(m) / float(nobs)));
    const float f = (nm < nExp) ? std::sqrt(float(nm) / float(nExp)) : 1.f;
    const float pcard = std::sqrt(std::max(0.f, safeDiv(f * float(nm) * sm, float(nEff) * sall)));

    const float w1 = float(weightPosition), w2 = float(weightIntensity), w3 = float(weightPhases);
    float value;
    if (m >= 2)
        value = safeDiv((w1 * ppos + w2 * pint + w3 * pph) * pcard, w1 + w2 + w3);
    else
        value = safeDiv((w1 * ppos + w3 * pph) * pcard, w1 + w3);
    const float result = value > 0.f ? std::sqrt(value) : 0.f;

    fom = std::isfinite(result) ? double(result) : 0.0;
    fomPeakPos = ppos;
    fomIntensity = pint;
    scale = s;
}

}  // namespace fommod
