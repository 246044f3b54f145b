#include "core/calc/pvoigt.hpp"

#include <string>

#include "core/calc/profile_common.hpp"
#include "core/calc/profile_loops.hpp"
#include "core/util/units.hpp"

namespace profile_function {

namespace {

std::vector<float> asym_factors;
std::vector<float> offsets;

struct Peak {
    float eta, inv_h2, H;
};

float lorentz(float H, float q) { return numutil::kTwoOverPiF / (H * (1.0f + 4.0f * q)); }
float gauss(float H, float q) { return (kGaussNorm / H) * std::exp(-kFourLn2 * q); }
// q = Δ²/H²
float unit_peak(const Peak& p, float d) {
    const float q = d * d * p.inv_h2;
    return p.eta * lorentz(p.H, q) + (1.0f - p.eta) * gauss(p.H, q);
}

Window prepare(const PROFILE_FUNCTION_T& s, const REFLECTION_TYPE& r, int j, const Peak& p,
               std::span<const float> x) {
    const float tt = r.two_theta[std::size_t(j)];
    const Window w = peak_window(x, tt, window_half_width(r, p.H));
    window_offsets(x, w, tt, offsets);
    grow(asym_factors, std::max<std::size_t>(x.size(), offsets.size()));
    profile_asymmetry(2, asym_factors, offsets, tt, p.H, asym_of(s));
    return w;
}

Peak peak_from(const PD_PHASE_INFO& c, int k, int j, float H) { return {c.c(k, j, 0), c.c(k, j, 1), H}; }

}  // namespace

void pvoigt_init_params(PROFILE_FUNCTION_T& s) {
    const char* names[] = {"U", "V", "W", "eta0", "eta1", "eta2", "asym1", "asym2", "asym3", "asym4"};
    const float values[] = {0, 0, 0.01f, 0.5f, 0, 0, 0, 0, 0, 0};
    set_params(s, names, values);
}

void pvoigt_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> refl, std::span<const float> x,
                    std::span<const float> moduli, std::span<float> profile, int nwl, std::span<const float> ratios,
                    int phase, int& status) {
    grow(asym_factors, x.size());
    status = 0;
    const int nref = int(refl.size());
    int counted = 0;
    Peak p{};
    profile_sum_over(
        refl, x, moduli, profile, nwl, ratios, phase,
        [&](PD_PHASE_INFO& c, REFLECTION_TYPE& r, int k, int j, std::span<const float> xs) {
            const float t = std::tan(r.two_theta[std::size_t(j)] * numutil::kHalfDegToRadShortF);
            p = Peak{};
            p.eta = pv(set, 3) + pv(set, 4) * t + pv(set, 5) * t * t;
            if (p.eta < 0.0f || p.eta > 1.0f) ++counted;
            float h2 = (pv(set, 0) * t + pv(set, 1)) * t + pv(set, 2);
            if (h2 < 1.0e-4f) {
                h2 = 1.0e-4f;
                ++counted;
            }
            p.inv_h2 = 1.0f / h2;
            p.H = std::sqrt(h2);
            c.c(k, j, 0) = p.eta;
            c.c(k, j, 1) = p.inv_h2;
            r.fwhm[std::size_t(j)] = p.H;
            return prepare(set, r, j, p, xs);
        },
        [&](float I, int i) { return I * unit_peak(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)]; });
    if (nref > 0 && float(counted) / float(nref) > 0.4f) status = 1;
}

void pvoigt_spread_terms(std::span<const REFLECTION_TYPE> refl, const PROFILE_FUNCTION_T& set, int first, int last,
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
            p = peak_from(c, k, j, r.fwhm[std::size_t(j)]);
            const Window w = prepare(set, r, j, p, x);
            amp = scale * weight_no_f(r, j, ratio);
            return w;
        },
        [&](int i) { return amp * unit_peak(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)]; });
}

int pvoigt_extract_intensities(std::span<const REFLECTION_TYPE> refl, int first, int last,
                               std::span<const float> calc_int, std::span<float> obs_int,
                               const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                               std::span<const float> calculated, std::span<const float> x,
                               std::span<const float> background, int phase) {
    grow(asym_factors, x.size());
    Peak p{};
    const int zeroed = extract_by_shares(
        refl, first, last, calc_int, obs_int, observed, calculated, x, background, phase,
        [&](const PD_PHASE_INFO& c, int k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            p = peak_from(c, k, 0, r.fwhm[0]);
            return prepare(set, r, 0, p, x);
        },
        [&](int i, float net, float calc) {
            return scale * unit_peak(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)] * net / calc;
        });
    // A diagnostic for the listing, not for the console of a user.
    if (zeroed > 0) fileutil::unit_write_line(fileutil::kListingUnit, " IOBS NEGATIVI n= " + std::to_string(zeroed));
    return zeroed;
}

void pvoigt_single_peak(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& r, int k, std::span<const float> x,
                        std::span<const float> pattern, float scale, int nwl, std::span<const float> ratios,
                        int phase, std::vector<float>& positions, std::vector<float>& peak, int& status) {
    grow(asym_factors, x.size());
    Peak p{};
    float amp = 0.0f;
    reflection_curve_over(
        k, x, pattern, nwl, phase, positions, peak, status,
        [&](const PD_PHASE_INFO& c, int j, std::span<const float> xs) {
            p = peak_from(c, k, j, r.fwhm[std::size_t(j)]);
            amp = scale * r.fc * r.fc * weight_no_f(r, j, ratio_of(ratios, j));
            return prepare(set, r, j, p, xs);
        },
        [&](int i) { return amp * unit_peak(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)]; });
}

}  // namespace profile_function
