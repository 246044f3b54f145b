// Window loops shared by the profile kinds.  Each kind supplies how one
// reflection's window is prepared (its peak constants, offsets and asymmetry
// factors in the kind's work arrays) and what one point of it contributes;
// the loops own the ranges, the windows and the order of the sums.
// Internal to the calculated pattern.
#pragma once

#include "core/calc/profile_common.hpp"
#include "core/numerics/epsilon.hpp"

namespace profile_function {

// The calculated profile of reflections `refl` at every wavelength into
// `profile` (cleared first), over the points x has in common with it.
// `peak(c, r, k, j, x)` works out reflection k's peak at wavelength j, keeps
// its constants in c and its FWHM in r, prepares its window and returns it;
// `term(I, i)` is then the contribution of window point i for the
// reflection's intensity I (|F|^2 times its weight).
template <class PeakOf, class TermAt>
void profile_sum_over(std::span<REFLECTION_TYPE> refl, std::span<const float> x, std::span<const float> moduli,
                      std::span<float> profile, int nwl, std::span<const float> ratios, int phase, PeakOf peak,
                      TermAt term) {
    std::fill(profile.begin(), profile.end(), 0.0f);
    const int nw = wavelength_count(nwl);
    const int nref = int(refl.size());
    PD_PHASE_INFO& c = constants_for(phase, nref, nw);
    x = x.first(std::min(x.size(), profile.size()));
    for (int j = 0; j < nw; ++j) {
        const float ratio = ratio_of(ratios, j);
        for (int k = 0; k < nref; ++k) {
            REFLECTION_TYPE& r = refl[std::size_t(k)];
            const Window w = peak(c, r, k, j, x);
            const float F = k < int(moduli.size()) ? moduli[std::size_t(k)] : 0.0f;
            const float I = F * F * weight_no_f(r, j, ratio);
            for (int i = 0; i < w.size(); ++i) profile[std::size_t(w.first + i)] += term(I, i);
        }
    }
}

// Spreads the per-reflection terms of reflections first..last (0-based) over
// the points of their windows into `sums` (cleared first; columns 3 and 4 of
// each term).  `window(c, k, j, ratio)` prepares reflection k at wavelength j
// and returns its window; `value(i)` is then the profile value at window
// point i.
template <class WindowOf, class ValueAt>
void spread_terms_over(std::span<const REFLECTION_TYPE> refl, int first, int last,
                       const numutil::Matrix<Term5>& terms, numutil::Matrix<Term5>& sums, int nwl,
                       std::span<const float> ratios, int phase, WindowOf window, ValueAt value) {
    std::fill(sums.data.begin(), sums.data.end(), Term5{});
    const int nw = wavelength_count(nwl);
    first = std::max(first, 0);
    last = std::min(last, int(refl.size()) - 1);
    if (last < first) return;
    const PD_PHASE_INFO* c = constants_read(phase, last, nw);
    if (!c) return;
    const int ncol = std::min(sums.cols, terms.cols);
    for (int j = 0; j < nw; ++j) {
        const float ratio = ratio_of(ratios, j);
        for (int k = first; k <= last; ++k) {
            const Window w = window(*c, k, j, ratio);
            if (w.size() < 1 || ncol < 1 || k >= terms.rows) continue;
            for (int i = 0; i < w.size() && w.first + i < sums.rows; ++i) {
                const float pi = value(i);
                for (int col = 0; col < ncol; ++col) {
                    Term5& s = sums(w.first + i, col);
                    const Term5& t = terms(k, col);
                    s[3] += pi * t[3];
                    s[4] += pi * t[4];
                }
            }
        }
    }
}

// New intensities of reflections first..last by sharing the net observed
// counts of each window point among the reflections in the ratio of their
// calculated contributions.  `window(c, k)` prepares reflection k at the
// first wavelength and returns its window; `share(i, net, calculated)` is
// then the reflection's share of point i.  An intensity below the float
// epsilon becomes 0; returns how many did.
template <class WindowOf, class ShareAt>
int extract_by_shares(std::span<const REFLECTION_TYPE> refl, int first, int last, std::span<const float> old_int,
                      std::span<float> new_int, std::span<const float> observed, std::span<const float> calculated,
                      std::span<const float> x, std::span<const float> background, int phase, WindowOf window,
                      ShareAt share) {
    first = std::max(first, 0);
    last = std::min({last, int(refl.size()) - 1, int(old_int.size()) - 1, int(new_int.size()) - 1});
    if (last < first) return 0;
    const PD_PHASE_INFO* c = constants_read(phase, last, 1);
    if (!c) return 0;
    const int npts = int(std::min({calculated.size(), observed.size(), background.size(), x.size()}));
    int zeroed = 0;
    for (int k = first; k <= last; ++k) {
        Window w = window(*c, k);
        w.last = std::min(w.last, npts - 1);
        float sum = 0.0f;
        for (int i = 0; i < w.size(); ++i) {
            const std::size_t q = std::size_t(w.first + i);
            const float net = observed[q] - background[q];
            if (calculated[q] > numutil::kEpsilonF && net >= 0.0f) sum += share(i, net, calculated[q]);
        }
        float v = sum * old_int[std::size_t(k)];
        if (v < numutil::kEpsilonF) {
            v = 0.0f;
            ++zeroed;
        }
        new_int[std::size_t(k)] = v;
    }
    return zeroed;
}

// The curve of reflection k over the union of its wavelengths' windows, on
// top of `base`: the abscissae into `curve_x`, base plus every wavelength's
// peak into `curve_y`.  `window(c, j, x)` prepares wavelength j and returns
// its window; `value(i)` is then the peak's value at window point i.
template <class WindowOf, class ValueAt>
void reflection_curve_over(int k, std::span<const float> x, std::span<const float> base, int nwl, int phase,
                           std::vector<float>& curve_x, std::vector<float>& curve_y, int& status, WindowOf window,
                           ValueAt value) {
    curve_x.clear();
    curve_y.clear();
    status = 0;
    const int nw = wavelength_count(nwl);
    const int npts = int(std::min(x.size(), base.size()));
    if (nw < 1 || npts < 1 || k < 0) return;
    const PD_PHASE_INFO* c = constants_read(phase, k, nw);
    if (!c) return;
    x = x.first(std::size_t(npts));
    Window all{npts, -1};
    for (int j = 0; j < nw; ++j) {
        const Window w = window(*c, j, x);
        if (w.size() < 1) continue;
        all.first = std::min(all.first, w.first);
        all.last = std::max(all.last, w.last);
    }
    if (all.size() < 1) return;
    curve_x.assign(x.begin() + all.first, x.begin() + all.last + 1);
    curve_y.assign(base.begin() + all.first, base.begin() + all.last + 1);
    for (int j = 0; j < nw; ++j) {
        const Window w = window(*c, j, x);
        for (int i = 0; i < w.size(); ++i) curve_y[std::size_t(w.first - all.first + i)] += value(i);
    }
}

}  // namespace profile_function
