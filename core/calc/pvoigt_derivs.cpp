// Derivatives of a phase's pseudo-Voigt pattern, the twin of the Pearson
// VII derivatives: F is the reflection's fc, there are no roughness terms
// and the preferred-orientation derivative goes to a column of its own.
#include "core/calc/anglefactors.hpp"
#include "core/calc/profile_common.hpp"
#include "core/calc/pvoigt.hpp"

namespace profile_function {

namespace {
std::vector<float> asym_factors;
numutil::MatrixF asym_derivatives;
std::vector<float> offsets;
}  // namespace

void pvoigt_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                        std::span<const REFLECTION_TYPE> refl, const Pearson7DerivativeInputs& in,
                        const PvoigtDerivativeOutputs& out) {
    const int npts = int(x.size());
    grow_rows(asym_derivatives, npts);
    grow(asym_factors, x.size());
    if (out.cell) std::fill(out.cell->data.begin(), out.cell->data.end(), 0.0f);
    if (out.po) std::fill(out.po->begin(), out.po->end(), 0.0f);
    const int nw = wavelength_count(in.nwl);
    first = std::max(first, 0);
    last = std::min(last, int(refl.size()) - 1);
    if (last < first || !constants_read(in.phase, last, nw)) return;
    const PD_PHASE_INFO& c = pd_phase_table[std::size_t(in.phase)];
    const auto fits = [&](const numutil::MatrixF* m, int cols) { return m && m->rows >= npts && m->cols >= cols; };
    const bool zero = out.zero_shift && int(out.zero_shift->size()) >= npts;
    const bool prof = in.refine_profile && fits(out.width, 3) && fits(out.shape, 7);
    const bool cell = in.refine_cell && fits(out.cell, 6) && in.spacegroup;
    const bool po = in.po_column >= 1 && out.po && int(out.po->size()) >= npts && int(in.po_derivatives.size()) > last;
    const float cpol = (in.no_polarisation || in.polarisation_kind == 1) ? 0.0f : 0.8f;
    const float U = pv(set, 0), V = pv(set, 1), e1 = pv(set, 4), e2 = pv(set, 5);
    const float s = in.scale;
    for (int j = 0; j < nw; ++j) {
        const std::size_t jc = std::size_t(j);
        const float ratio = ratio_of(in.ratios, j);
        for (int k = first; k <= last; ++k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            const float tt = r.two_theta[jc];
            const float eta = c.c(k, j, 0);
            const float H = r.fwhm[jc];
            const float H2 = H * H;
            const float th = tt * numutil::kHalfDegToRadShortF;
            const float sn = std::sin(th), cs = std::cos(th), t = sn / cs;
            const float F2 = r.fc * r.fc;
            const float base = float(r.mult) * ratio * r.lp[jc] * r.corr[jc];
            const float I = F2 * base * r.po;
            const Window w = peak_window(x, tt, window_half_width(r, H));
            window_offsets(x, w, tt, offsets);
            profile_asymmetry(2, asym_factors, offsets, tt, H, asym_of(set), std::nullopt, &asym_derivatives);
            std::array<float, 6> gcell{};
            float deta_dth = 0.0f, dH_dth = 0.0f, dI_dth = 0.0f;
            if (cell) {
                const float dlp = reflection_type_util::theta_factor_derivative(tt, cpol);
                gcell = reflection_type_util::twotheta_cell_derivatives(*in.spacegroup, in.cell, r.h, r.k, r.l, tt,
                                                                        in.lambda);
                for (float& v : gcell) v *= s;
                deta_dth = (e1 + 2.0f * e2 * t) / (cs * cs);
                dH_dth = ((2.0f * U * t + V) / (cs * cs)) / (2.0f * H);
                const float Gk = k < int(in.fsq_theta.size()) ? in.fsq_theta[std::size_t(k)] : 0.0f;
                dI_dth = r.po * float(r.mult) * r.corr[jc] * ratio * (r.lp[jc] * Gk + F2 * dlp);
            }
            for (int i = 0; i < w.size(); ++i) {
                const int pt = w.first + i;
                const float d = offsets[std::size_t(i)];
                const float A = asym_factors[std::size_t(i)];
                const auto D = [&](int col) { return asym_derivatives(i, col); };
                const float Q = 1.0f + 4.0f * d * d / H2;
                const float L = numutil::kTwoOverPiF / (H * Q);
                const float G = (kGaussNorm / H) * std::exp(-kFourLn2 * d * d / H2);
                const float P = eta * L + (1.0f - eta) * G;
                const float dP_deta = L - G;
                const float dP_dH =
                    (eta * L * (8.0f * d * d - H2 * Q) / Q + (1.0f - eta) * G * (kEightLn2 * d * d - H2)) / (H2 * H);
                const float dP_d2t = 2.0f * d * (4.0f * eta * L / (H2 * Q) + 4.0f * 0.6931472f * (1.0f - eta) * G / H2);
                if (zero) (*out.zero_shift)[std::size_t(pt)] += -s * I * (A * dP_d2t - P * D(1));
                if (prof) {
                    const float B = s * I * (A * dP_dH + P * D(2)) / (2.0f * H);
                    (*out.width)(pt, 0) += B * t * t;
                    (*out.width)(pt, 1) += B * t;
                    (*out.width)(pt, 2) += B;
                    const float E = s * I * A * dP_deta;
                    (*out.shape)(pt, 0) += E;
                    (*out.shape)(pt, 1) += E * t;
                    (*out.shape)(pt, 2) += E * t * t;
                    for (int n = 0; n < 4; ++n) (*out.shape)(pt, 3 + n) += s * I * P * D(3 + n);
                }
                if (cell) {
                    const float dP_dth =
                        k720OverPi * d * (4.0f * eta * L / Q + 4.0f * 0.6931472f * (1.0f - eta) * G) / H2;
                    const float T = I * (A * (dP_dth + dP_deta * deta_dth + dP_dH * dH_dth) +
                                         P * (D(2) * dH_dth + D(0))) +
                                    A * P * dI_dth;
                    for (int n = 0; n < 6; ++n) (*out.cell)(pt, n) += T * gcell[std::size_t(n)];
                }
                if (po) (*out.po)[std::size_t(pt)] += s * A * P * F2 * base * in.po_derivatives[std::size_t(k)];
            }
        }
    }
}

}  // namespace profile_function
