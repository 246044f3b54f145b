/*
 * Evaluates a peak as an asymmetry factor times a mix of a Lorentzian and a Gaussian of equal
 * width, for the pattern sum, its derivatives, intensity extraction and single curves. prepare
 * fills the file's shared buffers for one peak, and the point loops read them until the next
 * prepare overwrites them, so calls must not overlap. tchpv_profile stores H in the reflection and
 * η in the phase table; the atom derivatives, extraction and single curve read them back, so the
 * profile has to run first. tchpv_derivatives works the widths out again from the parameters.
 */
#include "core/calc/tchpv.hpp"

#include "core/calc/anglefactors.hpp"
#include "core/calc/profile_common.hpp"
#include "core/calc/profile_loops.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/util/units.hpp"

namespace profile_function {

namespace {

// The order fixes the indices used with pv: 0 to 5 are U, V, W, Z, X, Y, with Z ahead of X and Y.
// The width columns in tchpv_derivatives follow the same order.
constexpr ParamDefaults kTchDefaults{
    {"U", "V", "W", "Z", "X", "Y", "asym1", "asym2", "asym3", "asym4"},
    {0, 0, 0.01f, 0, 0.01f, 0, 0, 0, 0, 0}};

// Entry n multiplies hg^(5−n)·hl^n. The outer entries are 1, so with hl = 0 the sum is hg^5 and
// its fifth root gives back hg; likewise for hl when hg = 0.
constexpr std::array<float, 6> kTch{1.0f, 2.69269f, 2.42843f, 4.47163f, 0.07842f, 1.0f};
constexpr float kFloor = 1.0e-7f;

std::vector<float> asym_factors;
numutil::MatrixF asym_derivatives;
std::vector<float> offsets;

float tch_polynomial(float hg, float hl) {
    float p = 0.0f;
    for (int n = 0; n <= 5; ++n) p += kTch[std::size_t(n)] * std::pow(hg, float(5 - n)) * std::pow(hl, float(n));
    return p;
}

// q is hl/H. The coefficients add up to 1, so q = 0 gives a pure Gaussian and q = 1 a pure
// Lorentzian; q = 0.5 gives about 0.578. tchpv_derivatives holds the derivative of this cubic as
// literal numbers, so the two must change together.
float eta_of(float q) { return 1.36603f * q - 0.47719f * q * q + 0.11116f * q * q * q; }

struct Peak {
    float H, eta;
};

// At d = ±H/2 the bracket is 1 + 1 = 2, half the height at the centre, so H is the full width at
// half maximum.
float lorentz(float H, float d) { return numutil::kTwoOverPiF / (H * (1.0f + 4.0f * d * d / (H * H))); }
float gauss(float H, float d) { return (kGaussNorm / H) * std::exp(-kFourLn2 * d * d / (H * H)); }
float phi(const Peak& p, float d) { return p.eta * lorentz(p.H, d) + (1.0f - p.eta) * gauss(p.H, d); }

// Sets up the buffers for wavelength j of one reflection; entry i then belongs to point w.first +
// i of x. The offsets come first because the asymmetry is computed from them. With D given, its
// rows receive the asymmetry derivatives as well.
Window prepare(const PROFILE_FUNCTION_T& s, const REFLECTION_TYPE& r, int j, float H, std::span<const float> x,
               numutil::MatrixF* D = nullptr) {
    const float tt = r.two_theta[std::size_t(j)];
    const Window w = peak_window(x, tt, window_half_width(r, H));
    window_offsets(x, w, tt, offsets);
    grow(asym_factors, std::max<std::size_t>(x.size(), offsets.size()));
    if (D) grow_rows(*D, int(offsets.size()));
    profile_asymmetry(2, asym_factors, offsets, tt, H, asym_of(s), std::nullopt, D);
    return w;
}

}  // namespace

void tchpv_init_params(PROFILE_FUNCTION_T& s) { set_params(s, kTchDefaults); }

// With the default parameters at 2θ = 90, tanθ = 1, so hg = √0.01 = 0.1 and hl = 0.01. The
// polynomial gives about 1.298e-5, its fifth root H about 0.105, and η about 0.125.
TchWidths tchpv_widths(const PROFILE_FUNCTION_T& s, float tt) {
    const float th = tt * numutil::kHalfDegToRadShortF;
    const float t = std::tan(th), c = std::cos(th);
    float hg2 = pv(s, 0) * t * t + pv(s, 1) * t + pv(s, 2) + pv(s, 3) / (c * c);
    // V may be negative, so the sum can drop below zero; the floor keeps the square root real.
    if (hg2 < numutil::kEpsilonF) hg2 = kFloor;
    TchWidths w{};
    w.hg = std::sqrt(hg2);
    w.hl = pv(s, 4) * t + pv(s, 5) / c;
    float P = tch_polynomial(w.hg, w.hl);
    // A negative P would make the fractional power NaN. The floor also bounds the width from
    // below: 1e-7 to the power 0.2 is about 0.04.
    if (P < numutil::kEpsilonF) P = kFloor;
    w.H = std::pow(P, 0.2f);
    w.eta = eta_of(w.hl / w.H);
    return w;
}

void tchpv_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> refl, std::span<const float> x,
                   std::span<const float> moduli, std::span<float> profile, int nwl, std::span<const float> ratios,
                   int phase, int& status) {
    grow(asym_factors, x.size());
    status = 0;
    if (wavelength_count(nwl) < 1) {
        std::fill(profile.begin(), profile.end(), 0.0f);
        return;
    }
    Peak p{};
    // The first lambda sets up one peak and the second evaluates it at a window point. They share
    // p and the buffers, so the setup must come before the points of its peak.
    profile_sum_over(
        refl, x, moduli, profile, nwl, ratios, phase,
        [&](PD_PHASE_INFO& c, REFLECTION_TYPE& r, int k, int j, std::span<const float> xs) {
            const TchWidths wd = tchpv_widths(set, r.two_theta[std::size_t(j)]);
            r.fwhm[std::size_t(j)] = wd.H;
            c.c(k, j, 0) = wd.eta;
            p = Peak{wd.H, wd.eta};
            return prepare(set, r, j, wd.H, xs);
        },
        [&](float I, int i) { return I * asym_factors[std::size_t(i)] * phi(p, offsets[std::size_t(i)]); });
}

// Differentiates each peak's S·A·F, with A the asymmetry factor and F the mixed shape, by the
// chain rule from H and η back to the parameters.
void tchpv_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                       std::span<const REFLECTION_TYPE> refl, const TchDerivativeInputs& in,
                       const TchDerivativeOutputs& out) {
    grow_rows(asym_derivatives, int(x.size()));
    grow(asym_factors, x.size());
    const float p_lp = (in.no_polarisation || in.lp_mode == 1) ? 0.0f : 0.8f;
    if (out.cell) std::fill(out.cell->data.begin(), out.cell->data.end(), 0.0f);
    if (out.weighted) std::fill(out.weighted->begin(), out.weighted->end(), 0.0f);
    const int npts = int(x.size());
    // A group of outputs whose matrices are too small is skipped without a message. The width and
    // asymmetry matrices go together: if either is absent or too small, neither is filled.
    const bool cell_flag = (in.cell_flag & 1) != 0 && out.cell && in.spacegroup && out.cell->rows >= npts &&
                           out.cell->cols >= 6;
    const bool width_flag = (in.width_flag & 1) != 0 && out.width && out.asym && out.width->rows >= npts &&
                            out.width->cols >= 6 && out.asym->rows >= npts && out.asym->cols >= 4;
    const int nw = wavelength_count(in.nwl);
    first = std::max(first, 0);
    last = std::min(last, int(refl.size()) - 1);
    const float U = pv(set, 0), V = pv(set, 1), Z = pv(set, 3), X = pv(set, 4), Y = pv(set, 5);
    const float s = in.scale;
    for (int j = 0; j < nw; ++j) {
        const float gval = j < int(in.g_values.size()) ? in.g_values[std::size_t(j)] : 0.0f;
        for (int k = first; k <= last; ++k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            const std::size_t jc = std::size_t(j);
            const float tt = r.two_theta[jc];
            const float th = tt * numutil::kHalfDegToRadShortF;
            const float t = std::tan(th), c = std::cos(th), sn = std::sin(th);
            float hg2 = U * t * t + V * t + pv(set, 2) + Z / (c * c);
            if (hg2 < numutil::kEpsilonF) hg2 = kFloor;
            const float hg = std::sqrt(hg2);
            const float hl = X * t + Y / c;
            float P = tch_polynomial(hg, hl);
            if (P < 0.0f) {
                fileutil::unit_write_line(fileutil::kListingUnit, " WARN DERIVATE");
                P = kFloor;
            }
            const float H = std::pow(P, 0.2f);
            const float q = hl / H;
            const Peak pk{H, eta_of(q)};
            // H = P^(1/5), so dH/dP = P^(−4/5)/5. The loops below give ∂P/∂hg and ∂P/∂hl; each
            // leaves out the term without its variable, which also avoids pow(0, −1) when hl = 0.
            const float pre = 0.2f * std::pow(P, -0.8f);
            float sg = 0.0f, sl = 0.0f;
            for (int n = 0; n <= 4; ++n)
                sg += float(5 - n) * kTch[std::size_t(n)] * std::pow(hg, float(4 - n)) * std::pow(hl, float(n));
            for (int n = 1; n <= 5; ++n)
                sl += float(n) * kTch[std::size_t(n)] * std::pow(hg, float(5 - n)) * std::pow(hl, float(n - 1));
            const float dH_dHG = pre * sg, dH_dHL = pre * sl;
            // Derivative of eta_of: 2 · 0.47719 = 0.95438 and 3 · 0.11116 = 0.33348. As q = hl/H,
            // η also moves with H at fixed hl, which deta_dH covers.
            const float etap = 1.36603f - 0.95438f * q + 0.33348f * q * q;
            const float deta_dH = -(hl / (H * H)) * etap;
            // S0 leaves out the scale because gcell is multiplied by it below; using S in the cell
            // term would apply the scale twice.
            const float S0 = r.po * r.fc * r.fc * r.lp[jc] * r.corr[jc] * float(r.mult);
            const float S = s * S0;
            float dH_dth = 0.0f, deta_dth = 0.0f, Vth = 0.0f;
            std::array<float, 6> gcell{};
            if (cell_flag) {
                // By θ, tanθ gives 1/cos²θ and 1/cosθ gives sinθ/cos²θ. In hg² the Z term becomes
                // 2Z·tanθ/cos²θ, so U and Z share one factor.
                const float dHL_dth = (X + Y * sn) / (c * c);
                dH_dth = dH_dHL * dHL_dth + dH_dHG * (2.0f * (U + Z) * t + V) / (2.0f * hg * c * c);
                deta_dth = etap * (dHL_dth / H - (hl / (H * H)) * dH_dth);
                const float dlp = reflection_type_util::theta_factor_derivative(tt, p_lp);
                gcell = reflection_type_util::twotheta_cell_derivatives(*in.spacegroup, in.cell, r.h, r.k, r.l, tt,
                                                                        in.lambda);
                for (float& g : gcell) g *= s;
                const float ah = k < int(in.a_values.size()) ? in.a_values[std::size_t(k)] : 0.0f;
                Vth = r.po * float(r.mult) * r.corr[jc] * (r.lp[jc] * ah * gval + r.fc * r.fc * dlp);
            }
            // Needs H for the window. As used below, the derivative columns are 0 for θ, 1 for Δ,
            // 2 for H and 3 to 6 for the asymmetry parameters.
            const Window w = prepare(set, r, j, H, x, &asym_derivatives);
            const float bh = k < int(in.b_values.size()) ? in.b_values[std::size_t(k)] : 0.0f;
            for (int i = 0; i < w.size(); ++i) {
                const int pt = w.first + i;
                const float d = offsets[std::size_t(i)];
                const float A = asym_factors[std::size_t(i)];
                const float L = lorentz(H, d), G = gauss(H, d);
                const float F = pk.eta * L + (1.0f - pk.eta) * G;
                const float den = 1.0f + 4.0f * d * d / (H * H);
                // B is defined so that ∂F/∂d = −2·d·B, which serves both the shift and the cell
                // derivatives.
                const float B = pk.eta * L * (4.0f / (H * H)) / den + (1.0f - pk.eta) * G * kFourLn2 / (H * H);
                const float dF_deta = L - G;
                const float dF_dH = (pk.eta * L * (4.0f * d * d - H * H) / den +
                                     (1.0f - pk.eta) * G * (kEightLn2 * d * d - H * H)) /
                                    (H * H * H);
                auto Dc = [&](int col) { return asym_derivatives(i, col); };
                if (out.delta && pt < int(out.delta->size()))
                    (*out.delta)[std::size_t(pt)] += S * (F * Dc(1) - 2.0f * d * B * A);
                if (width_flag) {
                    // T is the full change of A·F with H, including the part of η that follows H.
                    // The Gaussian parameters act on hg², hence the division by 2·hg.
                    const float T = F * Dc(2) + A * (dF_dH + dF_deta * deta_dH);
                    const float gfac = S * T * dH_dHG / (2.0f * hg);
                    const float terms[4] = {t * t, t, 1.0f, 1.0f / (c * c)};
                    for (int n = 0; n < 4; ++n) (*out.width)(pt, n) += gfac * terms[n];
                    // hl reaches η by two routes: through H, already in T, and directly through q,
                    // whose derivative is 1/H. The direct route is added here.
                    const float lfac = S * (T * dH_dHL + A * dF_deta * etap / H);
                    (*out.width)(pt, 4) += lfac * t;
                    (*out.width)(pt, 5) += lfac / c;
                    for (int n = 0; n < 4; ++n) (*out.asym)(pt, n) += S * F * Dc(3 + n);
                }
                if (cell_flag) {
                    // The offset falls by 2 · 180/π degrees per radian of θ, so −2·d·B times
                    // −360/π gives 720/π · d·B.
                    const float Pth = k720OverPi * d * B;
                    const float Tth = S0 * (A * (dH_dth * dF_dH + dF_deta * deta_dth + Pth) + F * (dH_dth * Dc(2) + Dc(0))) +
                                      F * A * Vth;
                    for (int n = 0; n < 6; ++n) (*out.cell)(pt, n) += Tth * gcell[std::size_t(n)];
                }
                if (in.count > 0 && out.weighted && pt < int(out.weighted->size()))
                    (*out.weighted)[std::size_t(pt)] +=
                        F * A * r.fc * r.fc * r.lp[jc] * r.corr[jc] * float(r.mult) * s * bh;
            }
        }
    }
}

void tchpv_atom_derivatives(std::span<const REFLECTION_TYPE> refl, const PROFILE_FUNCTION_T& set, int first,
                            int last, std::span<const float> x, std::span<const float> fsq, int natoms,
                            std::span<float> out, int nwl, std::span<const float> ratios, float scale, int phase) {
    grow(asym_factors, x.size());
    // Clearing before the checks means that an early return leaves zeros, not old derivatives.
    std::fill(out.begin(), out.end(), 0.0f);
    const int nw = wavelength_count(nwl);
    const int nref = int(refl.size());
    first = std::max(first, 0);
    last = std::min(last, nref - 1);
    const std::size_t npts = x.size();
    if (last < first || natoms < 1 || !constants_read(phase, last, nw)) return;
    if (fsq.size() < std::size_t(5) * std::size_t(nref) * std::size_t(natoms) ||
        out.size() < std::size_t(5) * npts * std::size_t(natoms))
        return;
    const PD_PHASE_INFO& c = pd_phase_table[std::size_t(phase)];
    for (int j = 0; j < nw; ++j) {
        for (int k = first; k <= last; ++k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            const Peak p{r.fwhm[std::size_t(j)], c.c(k, j, 0)};
            const Window w = prepare(set, r, j, p.H, x);
            // The weight carries no F², since fsq already holds its derivative.
            const float K = weight_no_f(r, j, ratio_of(ratios, j)) * scale;
            for (int i = 0; i < w.size(); ++i) {
                const float v = K * asym_factors[std::size_t(i)] * phi(p, offsets[std::size_t(i)]);
                const std::size_t pt = std::size_t(w.first + i);
                // The atom index runs slowest: with nref = 10, component q = 3 of reflection k = 2
                // and atom m = 1 is read at 3 + 5·(2 + 10·1) = 63.
                for (int m = 0; m < natoms; ++m)
                    for (int q = 0; q < 5; ++q)
                        out[std::size_t(q) + 5 * (pt + npts * std::size_t(m))] +=
                            v * fsq[std::size_t(q) + 5 * (std::size_t(k) + std::size_t(nref) * std::size_t(m))];
            }
        }
    }
}

// Works with the first wavelength alone, reading its stored shape at index 0. The point term is
// net·scale·A·Φ/calc and leaves out the reflection's own intensity; the old intensities go to
// extract_by_shares separately.
void tchpv_extract_intensities(std::span<const REFLECTION_TYPE> refl, int first, int last,
                               std::span<const float> old_int, std::span<float> new_int,
                               const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                               std::span<const float> calculated, std::span<const float> x,
                               std::span<const float> background, int phase) {
    grow(asym_factors, x.size());
    Peak p{};
    extract_by_shares(
        refl, first, last, old_int, new_int, observed, calculated, x, background, phase,
        [&](const PD_PHASE_INFO& c, int k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            p = Peak{r.fwhm[0], c.c(k, 0, 0)};
            return prepare(set, r, 0, p.H, x);
        },
        [&](int i, float net, float calc) {
            return phi(p, offsets[std::size_t(i)]) * net * scale * asym_factors[std::size_t(i)] / calc;
        });
}

// K depends on the wavelength, so the setup lambda sets it together with p. Unlike the weight in
// the atom derivatives, it includes Fc². The offsets refer to xs, the grid passed to the lambda.
void tchpv_reflection_curve(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& r, int k,
                            std::span<const float> x, std::span<const float> base, float scale, int nwl,
                            std::span<const float> ratios, int phase, std::vector<float>& curve_x,
                            std::vector<float>& curve_y, int& status) {
    grow(asym_factors, x.size());
    Peak p{};
    float K = 0.0f;
    reflection_curve_over(
        k, x, base, nwl, phase, curve_x, curve_y, status,
        [&](const PD_PHASE_INFO& c, int j, std::span<const float> xs) {
            p = Peak{r.fwhm[std::size_t(j)], c.c(k, j, 0)};
            K = scale * r.fc * r.fc * weight_no_f(r, j, ratio_of(ratios, j));
            return prepare(set, r, j, p.H, xs);
        },
        [&](int i) { return K * asym_factors[std::size_t(i)] * phi(p, offsets[std::size_t(i)]); });
}

}  // namespace profile_function
