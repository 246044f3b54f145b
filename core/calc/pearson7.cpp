/*
 * Supplies the Pearson VII peak to the shared profile template and adds a routine that fills
 * matrix columns with unit-intensity peaks. The profile call comes first: it works out each peak
 * from the parameter set, stores its constants in the phase's table and its width in the
 * reflection. The other calls read these back, so a changed width parameter has no effect on them
 * until the profile is run again. The offsets and asymmetry factors sit in static work arrays that
 * each prepared peak overwrites, so they must be used before the next one is prepared.
 */
#include "core/calc/pearson7.hpp"

#include "core/calc/peak_profile.hpp"
#include "core/calc/profile_common.hpp"
#include "core/numerics/epsilon.hpp"

namespace profile_function {

namespace {

// U = V = 0 and W = 0.01 give a width of 0.1 at every angle, and beta0 alone gives m = 2.
constexpr ParamDefaults kPearson7Defaults{
    {"U", "V", "W", "beta0", "beta1", "beta2", "asym1", "asym2", "asym3", "asym4"},
    {0, 0, 0.01f, 2.0f, 0, 0, 0, 0, 0, 0}};

// The lower bound keeps m − 0.5 above 0, which the gamma function of the normalisation needs. An m
// of 0.3 becomes 0.51 and sets the flag.
float limit_m(float m, bool& limited) {
    limited = m < 0.51f || m > 20.0f;
    return std::clamp(m, 0.51f, 20.0f);
}

// tt is 2θ in degrees and must not be 0. With betas 2, 10 and 0, m is 2.5 at 20°.
float shape_m(const PROFILE_FUNCTION_T& s, float tt) { return pv(s, 3) + pv(s, 4) / tt + pv(s, 5) / (tt * tt); }

// The Pearson VII peak: P(Δ) = g·N·(1 + C·Δ²)^(−m).
struct Pearson7Peak {
    float m, g, N, C, H;

    // A limited m and a floored width are one doubt together.
    static Pearson7Peak of(const PROFILE_FUNCTION_T& s, float tt, int& doubts) {
        Pearson7Peak p{};
        bool limited = false;
        p.m = limit_m(shape_m(s, tt), limited);
        // Γ(m)/Γ(m − 1/2), taken through logarithms; with N it gives the symmetric peak unit area.
        p.g = std::exp(std::lgamma(p.m) - std::lgamma(p.m - 0.5f));
        const float t = std::tan(tt * numutil::kHalfDegToRadShortF);
        // Squared width U·tan²θ + V·tanθ + W. A result too small or negative would spoil the root
        // and the divisions by H below, so it is replaced and H becomes 0.01.
        float h2 = (pv(s, 0) * t + pv(s, 1)) * t + pv(s, 2);
        bool floored = false;
        if (h2 < numutil::kEpsilonF) {
            h2 = 1.0e-4f;
            floored = true;
        }
        p.H = std::sqrt(h2);
        const float a = std::pow(2.0f, 1.0f / p.m);
        p.N = (2.0f / p.H) * std::sqrt((a - 1.0f) * numutil::kOneOverPiF);
        // Makes H the full width at half height: at Δ = H/2 the bracket is 1 + (a − 1) = 2^(1/m),
        // and its power −m is 1/2.
        p.C = 4.0f * (a - 1.0f) / h2;
        if (limited || floored) ++doubts;
        return p;
    }
    // Any doubtful peak makes the profile doubtful.
    static int status(int doubts, int) { return doubts > 0 ? 1 : 0; }

    static Pearson7Peak kept(const PD_PHASE_INFO& c, int k, int j, float H) {
        // The slot order here must match keep(), while the braces follow the member order m, g, N,
        // C, H. The width has no slot and comes from the caller.
        return {c.c(k, j, 3), c.c(k, j, 0), c.c(k, j, 1), c.c(k, j, 2), H};
    }
    void keep(PD_PHASE_INFO& c, int k, int j) const {
        c.c(k, j, 0) = g;
        c.c(k, j, 1) = N;
        c.c(k, j, 2) = C;
        c.c(k, j, 3) = m;
    }

    std::optional<float> asymmetry_shape() const { return m; }
    float shape(float d) const { return std::pow(1.0f + C * d * d, -m); }
    float at(float d) const { return (g * N) * shape(d); }
    float height(float a) const { return a * g * N; }
    // F² is not part of this factor.
    float spread_amplitude(const REFLECTION_TYPE& r, int j, float ratio, float scale) const {
        return scale * r.po * float(r.mult) * g * N * ratio * r.lp[std::size_t(j)] * r.corr[std::size_t(j)];
    }
};

using Pearson7 = PeakProfile<Pearson7Peak>;

}  // namespace

void pearson7_init_params(PROFILE_FUNCTION_T& s) { set_params(s, kPearson7Defaults); }

void pearson7_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> refl, std::span<const float> x,
                      std::span<const float> moduli, std::span<float> profile, int nwl,
                      std::span<const float> ratios, int phase, int& status) {
    Pearson7::profile(set, refl, x, moduli, profile, nwl, ratios, phase, status);
}

// The shape parameter is worked out afresh from the set (and stored); the
// other constants are read back.
void pearson7_intensity_columns(const PROFILE_FUNCTION_T& set, std::span<const REFLECTION_TYPE> refl,
                                std::span<const int> columns, std::span<const float> x, float scale,
                                numutil::MatrixD& matrix, int nwl, float ratio2, int phase, int& status) {
    grow(Pearson7::asym_factors, x.size());
    status = 0;
    const int nw = wavelength_count(nwl);
    const int nref = int(std::min(refl.size(), columns.size()));
    // An empty list leaves here with status 0, which also keeps nref from being a zero divisor at
    // the end.
    if (nref == 0 || !constants_read(phase, nref - 1, nw)) return;
    PD_PHASE_INFO& c = pd_phase_table[std::size_t(phase)];
    int counted = 0;
    for (int j = 0; j < nw; ++j) {
        const float ratio = j == 0 ? 1.0f : ratio2;
        for (int k = 0; k < nref; ++k) {
            // Column numbers count from 1; 0 or less means the reflection has no column, and its
            // stored m is left alone.
            const int col = columns[std::size_t(k)] - 1;
            if (col < 0) continue;
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            bool limited = false;
            c.c(k, j, 3) = limit_m(shape_m(set, r.two_theta[std::size_t(j)]), limited);
            if (limited) ++counted;
            const Pearson7Peak p = Pearson7Peak::kept(c, k, j, r.fwhm[std::size_t(j)]);
            const Window w = Pearson7::prepare(set, r, j, p, x);
            // Comes after m is stored and counted, so a reflection whose column lies beyond the
            // matrix still affects the table and the status.
            if (col >= matrix.cols) continue;
            const float amp = scale * r.po * float(r.mult) * p.N * p.g * ratio * r.lp[std::size_t(j)] *
                              r.corr[std::size_t(j)];
            for (int i = 0; i < w.size() && w.first + i < matrix.rows; ++i)
                matrix(w.first + i, col) = double(amp * p.shape(Pearson7::offset(i)) * Pearson7::asymmetry(i));
        }
    }
    // Limited peaks are counted per wavelength but divided by the number of reflections. With 10
    // reflections, 5 limited peaks over two wavelengths give 0.5 and status 1, while 4 give status
    // 0.
    if (float(counted) / float(nref) > 0.4f) status = 1;
}

void pearson7_spread_terms(std::span<const REFLECTION_TYPE> refl, const PROFILE_FUNCTION_T& set, int first,
                           int last, std::span<const float> x, const numutil::Matrix<Term5>& terms,
                           numutil::Matrix<Term5>& sums, int nwl, std::span<const float> ratios, float scale,
                           int phase) {
    Pearson7::spread_terms(refl, set, first, last, x, terms, sums, nwl, ratios, scale, phase);
}

int pearson7_extract_intensities(std::span<const REFLECTION_TYPE> refl, int first, int last,
                                 std::span<const float> calc_int, std::span<float> obs_int,
                                 const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                                 std::span<const float> calculated, std::span<const float> x,
                                 std::span<const float> background, int phase) {
    return Pearson7::extract_intensities(refl, first, last, calc_int, obs_int, set, scale, observed, calculated, x,
                                         background, phase);
}

// k selects the stored constants while r supplies position, width and F, so both must mean the
// same reflection.
void pearson7_single_peak(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& r, int k, std::span<const float> x,
                          std::span<const float> pattern, float scale, int nwl, std::span<const float> ratios,
                          int phase, std::vector<float>& positions, std::vector<float>& peak, int& status) {
    Pearson7::single_peak(set, r, k, x, pattern, scale, nwl, ratios, phase, positions, peak, status);
}

}  // namespace profile_function
