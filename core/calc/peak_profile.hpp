// The operations of a profile kind made of one peak shape, written once
// for Pearson VII and pseudo-Voigt: the phase's profile, the spreading of
// per-reflection terms, the Le Bail partition and the curve of one
// reflection.  The kind is its Peak type, which says how a peak is worked
// out from the parameter set and kept in the phase's constants, how it is
// read back, and what it is worth at an offset; each kind has its own work
// arrays.  Internal to the calculated pattern.
//
// A Peak provides, with d an offset from the peak in degrees 2θ:
//   static Peak of(set, two_theta, doubts)  works the peak out, adding to
//                                           doubts for each doubtful value
//   static int status(doubts, nref)         the profile's status for them
//   static Peak kept(constants, k, j, H)    the peak read back
//   void keep(constants, k, j) const        its constants stored
//   float H                                 its full width
//   asymmetry_shape()                       the shape argument of profile_asymmetry
//   at(d)                                   the unit peak P(d)
//   shape(d), height(a)                     P(d) as a × height times shape, in
//                                           the kind's own order of products
//   spread_amplitude(r, j, ratio, scale)    the factor of shape(d) when terms
//                                           are spread
// The products keep each kind's order of operations, so the results are
// those of the kind's own formulas to the last bit.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "core/calc/profile_loops.hpp"

namespace profile_function {

template <class Peak>
struct PeakProfile {
    // Module work arrays of the kind (they only grow).
    inline static std::vector<float> asym_factors;
    inline static std::vector<float> offsets;

    // Window of the peak of r at wavelength j, its offsets and asymmetry
    // factors into the work arrays.
    static Window prepare(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& r, int j, const Peak& p,
                          std::span<const float> x) {
        const float tt = r.two_theta[std::size_t(j)];
        const Window w = peak_window(x, tt, window_half_width(r, p.H));
        window_offsets(x, w, tt, offsets);
        grow(asym_factors, std::max<std::size_t>(x.size(), offsets.size()));
        profile_asymmetry(2, asym_factors, offsets, tt, p.H, asym_of(set), p.asymmetry_shape());
        return w;
    }

    static float offset(int i) { return offsets[std::size_t(i)]; }
    static float asymmetry(int i) { return asym_factors[std::size_t(i)]; }

    static void profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> refl, std::span<const float> x,
                        std::span<const float> moduli, std::span<float> profile, int nwl, std::span<const float> ratios,
                        int phase, int& status) {
        grow(asym_factors, x.size());
        status = 0;
        int doubts = 0;
        Peak p{};
        profile_sum_over(
            refl, x, moduli, profile, nwl, ratios, phase,
            [&](PD_PHASE_INFO& c, REFLECTION_TYPE& r, int k, int j, std::span<const float> xs) {
                p = Peak::of(set, r.two_theta[std::size_t(j)], doubts);
                p.keep(c, k, j);
                r.fwhm[std::size_t(j)] = p.H;
                return prepare(set, r, j, p, xs);
            },
            [&](float I, int i) { return I * p.at(offset(i)) * asymmetry(i); });
        status = Peak::status(doubts, int(refl.size()));
    }

    static void spread_terms(std::span<const REFLECTION_TYPE> refl, const PROFILE_FUNCTION_T& set, int first, int last,
                             std::span<const float> x, const numutil::Matrix<Term5>& terms,
                             numutil::Matrix<Term5>& sums, int nwl, std::span<const float> ratios, float scale,
                             int phase) {
        grow(asym_factors, x.size());
        Peak p{};
        float amp = 0.0f;
        spread_terms_over(
            refl, first, last, terms, sums, nwl, ratios, phase,
            [&](const PD_PHASE_INFO& c, int k, int j, float ratio) {
                const REFLECTION_TYPE& r = refl[std::size_t(k)];
                p = Peak::kept(c, k, j, r.fwhm[std::size_t(j)]);
                const Window w = prepare(set, r, j, p, x);
                amp = p.spread_amplitude(r, j, ratio, scale);
                return w;
            },
            [&](int i) { return amp * p.shape(offset(i)) * asymmetry(i); });
    }

    static int extract_intensities(std::span<const REFLECTION_TYPE> refl, int first, int last,
                                   std::span<const float> calc_int, std::span<float> obs_int,
                                   const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                                   std::span<const float> calculated, std::span<const float> x,
                                   std::span<const float> background, int phase) {
        grow(asym_factors, x.size());
        Peak p{};
        return extract_by_shares(
            refl, first, last, calc_int, obs_int, observed, calculated, x, background, phase,
            [&](const PD_PHASE_INFO& c, int k) {
                const REFLECTION_TYPE& r = refl[std::size_t(k)];
                p = Peak::kept(c, k, 0, r.fwhm[0]);
                return prepare(set, r, 0, p, x);
            },
            [&](int i, float net, float calc) {
                return p.height(scale) * p.shape(offset(i)) * asymmetry(i) * net / calc;
            });
    }

    static void single_peak(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& r, int k, std::span<const float> x,
                            std::span<const float> pattern, float scale, int nwl, std::span<const float> ratios,
                            int phase, std::vector<float>& positions, std::vector<float>& peak, int& status) {
        grow(asym_factors, x.size());
        Peak p{};
        float amp = 0.0f;
        reflection_curve_over(
            k, x, pattern, nwl, phase, positions, peak, status,
            [&](const PD_PHASE_INFO& c, int j, std::span<const float> xs) {
                p = Peak::kept(c, k, j, r.fwhm[std::size_t(j)]);
                amp = p.height(scale * r.fc * r.fc * weight_no_f(r, j, ratio_of(ratios, j)));
                return prepare(set, r, j, p, xs);
            },
            [&](int i) { return amp * p.shape(offset(i)) * asymmetry(i); });
    }
};

}  // namespace profile_function
