#include "core/pattern/figure_of_merit.hpp"

#include "core/util/arrayutil.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace fommod {

// Work storage kept between calls and only ever grown, so that a run of
// thousands of calls allocates nothing once the largest card has been seen.
struct ScoreWork {
    std::vector<float> lineTth, lineInt;
    std::vector<int> lineMatch;       // observed peak (0-based) of each line, -1 none
    std::vector<float> obsTth, obsInt;
    std::vector<float> attributed;    // C_j
    std::vector<char> obsMatched;
    std::vector<int> matched;         // the matched peaks, ascending; the only nonzero entries above
    std::vector<int> matchedLines;    // the matched lines in order, and their deviations
    std::vector<float> deviations;
    void reserve_lines(int nLines) {
        if (int(lineTth.size()) < nLines) {
            lineTth.assign(nLines, 0.f);
            lineInt.assign(nLines, 0.f);
            lineMatch.assign(nLines, -1);
        }
    }
    void reserve_peaks(int nObs) {
        if (int(attributed.size()) < nObs) {
            attributed.assign(nObs, 0.f);
            obsMatched.assign(nObs, 0);
        }
    }
};

namespace {

// One set per thread: the search scores its cards on several threads.
thread_local ScoreWork work;

// a / b, or 0 when the denominator is 0 (or the quotient not finite).
float safe_div(float a, float b) {
    if (b == 0.f) return 0.f;
    const float q = a / b;
    return std::isfinite(q) ? q : 0.f;
}

// The card lines inside [lo, hi] into w.lineTth / w.lineInt, unmatched;
// their number.
template <typename TwoTheta>
int lines_in_window(ScoreWork& w, const TwoTheta* cardTwoTheta, const double* cardIntensity, int n, float lo,
                    float hi) {
    w.reserve_lines(n);
    int nIn = 0;
    for (int k = 0; k < n; ++k) {
        const float t = float(cardTwoTheta[k]);
        if (t >= lo && t <= hi) {
            w.lineTth[nIn] = t;
            w.lineInt[nIn] = float(cardIntensity[k]);
            w.lineMatch[nIn] = -1;
            ++nIn;
        }
    }
    return nIn;
}

// Each line matches at most its nearest observed peak (nearestPeak(2θ));
// may_match(2θ) false says no peak lies within Δ.  The number of matched
// lines; their deviations summed into devSum.
template <typename NearestPeak, typename MayMatch>
int match_lines(ScoreWork& w, int nIn, int nobs, double delta, const NearestPeak& nearestPeak,
               const MayMatch& may_match, float& devSum) {
    w.reserve_peaks(nobs);
    for (int j : w.matched) {  // the last card's
        w.attributed[j] = 0.f;
        w.obsMatched[j] = 0;
    }
    w.matched.clear();
    devSum = 0.f;
    int nm = 0;
    for (int k = 0; k < nIn; ++k) {
        if (!may_match(w.lineTth[k])) continue;
        const int j = nearestPeak(w.lineTth[k]);
        const float d = std::fabs(w.obsTth[j] - w.lineTth[k]);
        if (double(d) < delta) {
            devSum += d;
            w.lineMatch[k] = j;
            if (!w.obsMatched[j]) w.matched.push_back(j);
            w.obsMatched[j] = 1;
            w.attributed[j] += w.lineInt[k];
            ++nm;
        }
    }
    // Lines in ascending 2θ meet their peaks in ascending order.
    if (!std::is_sorted(w.matched.begin(), w.matched.end())) std::sort(w.matched.begin(), w.matched.end());
    return nm;
}

struct Weights {
    double position, intensity, phases, delta;
};

// The observed intensities summed in peak order.
float intensity_sum(const ScoreWork& w, int nobs) {
    float iall = 0.f;
    for (int j = 0; j < nobs; ++j) iall += w.obsInt[j];
    return iall;
}

// The figure from the matched lines (nm > 0) of match_lines; iall is
// intensity_sum(); nearestPoint(2θ) gives the pattern point nearest to a line.
template <typename NearestPoint>
void finish_score(ScoreWork& w, int nIn, int nobs, float iall, float devSum, int nm, const PatternView& pattern,
                 const NearestPoint& nearestPoint, const Weights& weights, double& fom, double& fomPeakPos,
                 double& fomIntensity, double& scale) {
    // The sums over the matched peaks, in peak order.
    const int m = int(w.matched.size());
    float sumCO = 0.f, sumCC = 0.f;
    for (int j : w.matched) {
        const float c = w.attributed[j];
        sumCO += c * w.obsInt[j];
        sumCC += c * c;
    }
    const float s = (sumCC == 0.f) ? 1.f : sumCO / sumCC;

    float pint = 0.f, im = 0.f, sm = 0.f;
    float devInt = 0.f;
    for (int j : w.matched) {
        const float o = w.obsInt[j];
        const float c = w.attributed[j] * s;
        w.attributed[j] = c;
        im += o;
        sm += c;
        devInt += safe_div(std::fabs(o - c), std::max(o, c));
    }
    if (s > 0.f) pint = 1.f - devInt / float(m);

    // Unmatched lines drowned by the pattern do not count against the card.
    int hidden = 0;
    float sall = 0.f;
    for (int k = 0; k < nIn; ++k) {
        sall += s * w.lineInt[k];
        if (w.lineMatch[k] >= 0 || pattern.npoints < 1) continue;
        const int p = nearestPoint(w.lineTth[k]);
        if (pattern.intensity[p] > s * w.lineInt[k]) ++hidden;
    }
    const int nEff = nIn - hidden;

    const long divisor = std::max(1L, std::lround(10.0 - 9.0 * weights.phases));
    const int nExp = std::max(1, int(nobs / divisor));

    const float ppos = 1.f - safe_div(devSum, float(nm) * float(weights.delta));
    const float pph = std::sqrt(safe_div(im, iall) * (float(m) / float(nobs)));
    const float f = (nm < nExp) ? std::sqrt(float(nm) / float(nExp)) : 1.f;
    const float pcard = std::sqrt(std::max(0.f, safe_div(f * float(nm) * sm, float(nEff) * sall)));

    const float w1 = float(weights.position), w2 = float(weights.intensity), w3 = float(weights.phases);
    float value;
    if (m >= 2)
        value = safe_div((w1 * ppos + w2 * pint + w3 * pph) * pcard, w1 + w2 + w3);
    else
        value = safe_div((w1 * ppos + w3 * pph) * pcard, w1 + w3);
    const float result = value > 0.f ? std::sqrt(value) : 0.f;

    fom = std::isfinite(result) ? double(result) : 0.0;
    fomPeakPos = ppos;
    fomIntensity = pint;
    scale = s;
}

float low_edge(const PatternView& pattern, double delta) { return float(double(pattern.firstTwoTheta) - delta); }
float high_edge(const PatternView& pattern, double delta) { return float(double(pattern.lastTwoTheta) + delta); }

}  // namespace

void compute_figure_of_merit(const double* cardTwoTheta, const double* cardIntensity, int n,
                             double& fom, double weightPosition, double weightIntensity,
                             double weightPhases, double delta, double& fomPeakPos,
                             double& fomIntensity, double& scale, const double* obsTwoTheta,
                             const double* obsIntensity, int nobs,
                             const PatternView& pattern) {
    fom = fomPeakPos = fomIntensity = scale = 0;
    if (n < 1 || nobs < 1) return;

    const int nIn = lines_in_window(work, cardTwoTheta, cardIntensity, n, low_edge(pattern, delta),
                                  high_edge(pattern, delta));
    if (nIn == 0) return;

    work.obsTth.resize(std::size_t(nobs));
    work.obsInt.resize(std::size_t(nobs));
    for (int j = 0; j < nobs; ++j) {
        work.obsTth[j] = float(obsTwoTheta[j]);
        work.obsInt[j] = float(obsIntensity[j]);
    }

    const std::span<const float> peaks(work.obsTth.data(), std::size_t(nobs));
    float devSum = 0.f;
    const int nm = match_lines(
        work, nIn, nobs, delta, [&](float t) { return arrayutil::nearest_index(peaks, t); },
        [](float) { return true; }, devSum);
    if (nm == 0) return;
    const std::span<const float> points(pattern.twoTheta, std::size_t(std::max(pattern.npoints, 0)));
    finish_score(work, nIn, nobs, intensity_sum(work, nobs), devSum, nm, pattern,
                [&](float t) { return arrayutil::nearest_index(points, t); },
                {weightPosition, weightIntensity, weightPhases, delta}, fom, fomPeakPos, fomIntensity, scale);
}

// ---------------------------------------------------------------- ONE PATTERN, MANY CARDS

PatternScorer::PatternScorer(const double* obsTwoTheta, const double* obsIntensity, int nobs,
                             const PatternView& pattern, double weightPosition, double weightIntensity,
                             double weightPhases, double delta)
    : pattern_(pattern), nobs_(std::max(nobs, 0)), weightPosition_(weightPosition),
      weightIntensity_(weightIntensity), weightPhases_(weightPhases), delta_(delta),
      low_(low_edge(pattern, delta)), high_(high_edge(pattern, delta)), work_(std::make_unique<ScoreWork>()) {
    work_->obsTth.resize(std::size_t(nobs_));
    work_->obsInt.resize(std::size_t(nobs_));
    for (int j = 0; j < nobs_; ++j) {
        work_->obsTth[j] = float(obsTwoTheta[j]);
        work_->obsInt[j] = float(obsIntensity[j]);
    }
    iall_ = intensity_sum(*work_, nobs_);
    peaks_ = arrayutil::NearestLookup(work_->obsTth.data(), nobs_);
    points_ = arrayutil::NearestLookup(pattern.twoTheta, std::max(pattern.npoints, 0));

    // Bins of Δ/2 over the window, each marked when a peak may lie within
    // Δ of a line in it: one more bin on each side and a margin far above
    // the rounding of the single-precision difference.
    const double width = delta / 2, margin = 1e-3;
    const double bins = std::ceil((double(high_) - double(low_)) / width) + 1;
    if (!(width > 0) || !std::isfinite(bins) || bins > double(1 << 20) || bins < 1) return;
    perBin_ = 1 / width;  // a bin found one off by its rounding is covered by the extra bins
    near_.assign(std::size_t(bins), 0);
    for (float peak : work_->obsTth) {
        if (!std::isfinite(peak)) {  // cannot be placed: every line looks for its peak
            near_.clear();
            return;
        }
        const double from = std::floor((double(peak) - delta - margin - double(low_)) / width) - 1;
        const double to = std::floor((double(peak) + delta + margin - double(low_)) / width) + 1;
        for (double b = std::max(from, 0.0); b <= std::min(to, bins - 1); ++b) near_[std::size_t(b)] = 1;
    }

    // The table of the nearest peak: bins far narrower than Δ.  A line's
    // bin as computed lies within one of its true bin; a bin holds the peak
    // nearest to every 2θ from two bins below it to three above when it is
    // the same peak at both ends (the nearest peak only moves up with 2θ),
    // else kSearch.
    const std::vector<float>& peaks = work_->obsTth;
    if (nobs_ < 1) return;
    for (int j = 0; j < nobs_; ++j)
        if (!std::isfinite(peaks[std::size_t(j)]) || (j > 0 && !(peaks[std::size_t(j - 1)] <= peaks[std::size_t(j)])))
            return;
    const int tableBins = 16384;
    const double span = double(high_) - double(low_);
    if (!(span > 0) || !std::isfinite(span)) return;
    perTableBin_ = tableBins / span;
    nearest_.assign(std::size_t(tableBins), kSearch);
    for (int b = 0; b < tableBins; ++b) {
        const float lower = float(double(low_) + (b - 2) / perTableBin_);
        const float upper = float(double(low_) + (b + 3) / perTableBin_);
        const int j = peaks_(lower);
        if (j < kSearch && j == peaks_(upper)) nearest_[std::size_t(b)] = std::uint8_t(j);
    }
}



PatternScorer::~PatternScorer() = default;

// match_lines with the nearest peaks' table: every line takes its nearest
// peak as arrayutil::NearestLookup finds it.  A first pass finds each line's
// peak without a branch on where the line lies; the sums are then taken
// over the matched lines alone, in line order, as there (the lines that
// match nothing add zeros, which change no sum).
int PatternScorer::match_lines_at_once(ScoreWork& w, int nIn, float& devSum) const {
    w.reserve_peaks(nobs_);
    float* attributed = w.attributed.data();
    char* obsMatched = w.obsMatched.data();
    for (int j : w.matched) {  // the last card's
        attributed[j] = 0.f;
        obsMatched[j] = 0;
    }
    if (int(w.matchedLines.size()) < nIn) {
        w.matchedLines.resize(std::size_t(nIn));
        w.deviations.resize(std::size_t(nIn));
    }
    int* lines = w.matchedLines.data();
    float* deviations = w.deviations.data();
    const float* lineTth = w.lineTth.data();
    int* lineMatch = w.lineMatch.data();
    const float* obs = w.obsTth.data();
    const std::uint8_t* nearest = nearest_.data();
    const int lastBin = int(nearest_.size()) - 1;
    const double low = double(low_), perBin = perTableBin_, delta = delta_;
    int nm = 0;
    for (int k = 0; k < nIn; ++k) {
        const float t = lineTth[k];
        int j = nearest[std::clamp(int((double(t) - low) * perBin), 0, lastBin)];
        if (j == kSearch) j = peaks_(t);
        const float d = std::fabs(obs[j] - t);
        const bool match = double(d) < delta;
        lineMatch[k] = match ? j : -1;
        lines[nm] = k;
        deviations[nm] = d;
        nm += match;
    }
    w.matched.resize(std::size_t(nobs_) + 1);
    int* matched = w.matched.data();
    const float* lineInt = w.lineInt.data();
    float sum = 0.f;
    int nMatched = 0;
    for (int i = 0; i < nm; ++i) {
        const int k = lines[i], j = lineMatch[k];
        sum += deviations[i];
        attributed[j] += lineInt[k];
        matched[nMatched] = j;
        nMatched += !obsMatched[j];
        obsMatched[j] = 1;
    }
    w.matched.resize(std::size_t(nMatched));
    // Lines in ascending 2θ meet their peaks in ascending order.
    if (!std::is_sorted(w.matched.begin(), w.matched.end())) std::sort(w.matched.begin(), w.matched.end());
    devSum = sum;
    return nm;
}

void PatternScorer::score(const double* cardTwoTheta, const double* cardIntensity, int n, double& fom,
                          double& fomPeakPos, double& fomIntensity, double& scale) {
    score_lines(cardTwoTheta, cardIntensity, n, fom, fomPeakPos, fomIntensity, scale);
}

void PatternScorer::score(const float* cardTwoTheta, const double* cardIntensity, int n, double& fom,
                          double& fomPeakPos, double& fomIntensity, double& scale) {
    score_lines(cardTwoTheta, cardIntensity, n, fom, fomPeakPos, fomIntensity, scale);
}

template <typename TwoTheta>
void PatternScorer::score_lines(const TwoTheta* cardTwoTheta, const double* cardIntensity, int n, double& fom,
                                double& fomPeakPos, double& fomIntensity, double& scale) {
    fom = fomPeakPos = fomIntensity = scale = 0;
    if (n < 1 || nobs_ < 1) return;
    ScoreWork& w = *work_;
    const int nIn = lines_in_window(w, cardTwoTheta, cardIntensity, n, low_, high_);
    if (nIn == 0) return;
    float devSum = 0.f;
    const int nm = nearest_.empty()
                       ? match_lines(w, nIn, nobs_, delta_, peaks_, [this](float t) { return may_match(t); }, devSum)
                       : match_lines_at_once(w, nIn, devSum);
    if (nm == 0) return;
    finish_score(w, nIn, nobs_, iall_, devSum, nm, pattern_, points_,
                {weightPosition_, weightIntensity_, weightPhases_, delta_}, fom, fomPeakPos, fomIntensity,
                scale);
}

}  // namespace fommod
