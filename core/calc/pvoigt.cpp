/*
 * Supplies the pseudo-Voigt peak to the generic PeakProfile operations. PvoigtPeak works out η and
 * the width from a parameter set, can store η and 1/H² among the phase's constants, and can be
 * rebuilt from them when the caller provides the width. The constants must therefore be stored
 * before a peak is restored from them. The public functions forward to the template, and
 * extraction also reports how many intensities were set to 0.
 */
#include "core/calc/pvoigt.hpp"

#include <string>

#include "core/calc/peak_profile.hpp"
#include "core/calc/profile_common.hpp"
#include "core/util/units.hpp"

namespace profile_function {

namespace {

// U = V = 0 and W = 0.01 start with a constant width of 0.1°, and η = 0.5 mixes both shapes
// equally.
constexpr ParamDefaults kPvoigtDefaults{
    {"U", "V", "W", "eta0", "eta1", "eta2", "asym1", "asym2", "asym3", "asym4"},
    {0, 0, 0.01f, 0.5f, 0, 0, 0, 0, 0, 0}};

// q is (Δ/H)². At q = 0.25 the bracket is 2, which is half the height at q = 0.
float lorentz(float H, float q) { return numutil::kTwoOverPiF / (H * (1.0f + 4.0f * q)); }
float gauss(float H, float q) { return (kGaussNorm / H) * std::exp(-kFourLn2 * q); }

// The pseudo-Voigt peak: P(Δ) = η·L(Δ) + (1 − η)·G(Δ); its height is in the
// shape.
struct PvoigtPeak {
    float eta, inv_h2, H;

    // η outside 0..1 and a floored width are a doubt each.
    static PvoigtPeak of(const PROFILE_FUNCTION_T& s, float tt, int& doubts) {
        const float t = std::tan(tt * numutil::kHalfDegToRadShortF);
        PvoigtPeak p{};
        p.eta = pv(s, 3) + pv(s, 4) * t + pv(s, 5) * t * t;
        // The value is counted but used as it is; one of the two parts then gets a negative share.
        if (p.eta < 0.0f || p.eta > 1.0f) ++doubts;
        float h2 = (pv(s, 0) * t + pv(s, 1)) * t + pv(s, 2);
        if (h2 < 1.0e-4f) {
            h2 = 1.0e-4f;
            ++doubts;
        }
        p.inv_h2 = 1.0f / h2;
        p.H = std::sqrt(h2);
        return p;
    }
    // Doubtful when more than 40 % of the reflections had a doubt.
    static int status(int doubts, int nref) { return nref > 0 && float(doubts) / float(nref) > 0.4f ? 1 : 0; }

    // H comes from the caller while 1/H² comes from the constants, so both must stem from the same
    // calculation of the width; at() uses one for the heights and the other for q.
    static PvoigtPeak kept(const PD_PHASE_INFO& c, int k, int j, float H) { return {c.c(k, j, 0), c.c(k, j, 1), H}; }
    void keep(PD_PHASE_INFO& c, int k, int j) const {
        c.c(k, j, 0) = eta;
        c.c(k, j, 1) = inv_h2;
    }

    // This peak has no exponent to pass on to the asymmetry correction.
    std::optional<float> asymmetry_shape() const { return std::nullopt; }
    // q = Δ²/H²
    float at(float d) const {
        const float q = d * d * inv_h2;
        return eta * lorentz(H, q) + (1.0f - eta) * gauss(H, q);
    }
    float shape(float d) const { return at(d); }
    // The factor 1/H is already inside at(), so the amplitude passes through unchanged.
    float height(float a) const { return a; }
    float spread_amplitude(const REFLECTION_TYPE& r, int j, float ratio, float scale) const {
        return scale * weight_no_f(r, j, ratio);
    }
};

using Pvoigt = PeakProfile<PvoigtPeak>;

}  // namespace

void pvoigt_init_params(PROFILE_FUNCTION_T& s) { set_params(s, kPvoigtDefaults); }

void pvoigt_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> refl, std::span<const float> x,
                    std::span<const float> moduli, std::span<float> profile, int nwl, std::span<const float> ratios,
                    int phase, int& status) {
    Pvoigt::profile(set, refl, x, moduli, profile, nwl, ratios, phase, status);
}

void pvoigt_spread_terms(std::span<const REFLECTION_TYPE> refl, const PROFILE_FUNCTION_T& set, int first, int last,
                         std::span<const float> x, const numutil::Matrix<Term5>& terms,
                         numutil::Matrix<Term5>& sums, int nwl, std::span<const float> ratios, float scale,
                         int phase) {
    Pvoigt::spread_terms(refl, set, first, last, x, terms, sums, nwl, ratios, scale, phase);
}

int pvoigt_extract_intensities(std::span<const REFLECTION_TYPE> refl, int first, int last,
                               std::span<const float> calc_int, std::span<float> obs_int,
                               const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                               std::span<const float> calculated, std::span<const float> x,
                               std::span<const float> background, int phase) {
    const int zeroed = Pvoigt::extract_intensities(refl, first, last, calc_int, obs_int, set, scale, observed,
                                                   calculated, x, background, phase);
    // A diagnostic for the listing, not for the console of a user.
    if (zeroed > 0) fileutil::unit_write_line(fileutil::kListingUnit, " IOBS NEGATIVI n= " + std::to_string(zeroed));
    return zeroed;
}

void pvoigt_single_peak(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& r, int k, std::span<const float> x,
                        std::span<const float> pattern, float scale, int nwl, std::span<const float> ratios,
                        int phase, std::vector<float>& positions, std::vector<float>& peak, int& status) {
    Pvoigt::single_peak(set, r, k, x, pattern, scale, nwl, ratios, phase, positions, peak, status);
}

}  // namespace profile_function
