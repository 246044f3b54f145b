// Derivatives of a phase's Pearson VII pattern (scale × profile) with
// respect to the zero shift, the width and shape terms, the asymmetry
// coefficients, the cell, a preferred-orientation and the two roughness
// parameters.  The shape parameter m is differentiated as if unlimited.

#include "core/calc/anglefactors.hpp"
#include "core/calc/pearson7.hpp"
#include "core/calc/profile_common.hpp"
#include "core/calc/roughness.hpp"
#include "core/util/digamma.hpp"
#include "core/numerics/angles.hpp"

namespace profile_function {

namespace {
std::vector<float> asym_factors;
numutil::MatrixF asym_derivatives;
std::vector<float> offsets;
constexpr float kLn2 = 0.6931472f;
}  // namespace

void pearson7_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                          std::span<const REFLECTION_TYPE> refl, const Pearson7DerivativeInputs& in,
                          const Pearson7DerivativeOutputs& out) {
    const int npts = int(x.size());
    grow_rows(asym_derivatives, npts);
    grow(asym_factors, x.size());
    if (out.cell) std::fill(out.cell->data.begin(), out.cell->data.end(), 0.0f);
    const int nw = wavelength_count(in.nwl);
    first = std::max(first, 0);
    last = std::min({last, int(refl.size()) - 1, int(in.moduli.size()) - 1});
    if (last < first || !constants_read(in.phase, last, nw)) return;
    const PD_PHASE_INFO& c = pd_phase_table[std::size_t(in.phase)];
    const auto fits = [&](const auto* m, int cols) { return m && m->rows >= npts && m->cols >= cols; };
    const bool zero = out.zero_shift && int(out.zero_shift->size()) >= npts;
    const bool prof = in.refine_profile && fits(out.width, 3) && fits(out.shape, 7);
    const bool cell = in.refine_cell && fits(out.cell, 6) && in.spacegroup;
    const bool po_col = in.po_column >= 1 && fits(out.params, in.po_column) &&
                        int(in.po_derivatives.size()) > last;
    const float cpol = (in.no_polarisation || in.polarisation_kind == 1) ? 0.0f : 0.8f;
    const float U = pv(set, 0), V = pv(set, 1), b1 = pv(set, 4), b2 = pv(set, 5);
    const float s = in.scale;
    const bool rough = in.roughness_type >= 1 && (in.roughness_columns[0] > 0 || in.roughness_columns[1] > 0);
    const int nr = last - first + 1;
    std::vector<float> rtt, rpd, rxd;
    for (int j = 0; j < nw; ++j) {
        const std::size_t jc = std::size_t(j);
        const float ratio = ratio_of(in.ratios, j);
        bool have_rough = false;
        if (rough && (in.roughness_type == 3 || in.roughness_type == 4)) {
            rtt.resize(std::size_t(nr));
            rpd.assign(std::size_t(2 * nr), 0.0f);
            rxd.assign(std::size_t(nr), 0.0f);
            for (int k = first; k <= last; ++k) rtt[std::size_t(k - first)] = refl[std::size_t(k)].two_theta[jc];
            surface_roughness_with_derivatives(rtt, in.roughness_type, in.roughness, rpd, rxd);
            have_rough = true;
        }
        for (int k = first; k <= last; ++k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            const float tt = r.two_theta[jc];
            const float m = c.c(k, j, 3), g = c.c(k, j, 0), N = c.c(k, j, 1), C = c.c(k, j, 2);
            const float H = r.fwhm[jc];
            const float a = std::pow(2.0f, 1.0f / m);
            int code = 0;
            const float gp = g * float(smallmath::MMPSI(double(m), code) - smallmath::MMPSI(double(m) - 0.5, code));
            const float th = tt * numutil::kHalfDegToRadShortF;
            const float sn = std::sin(th), cs = std::cos(th), t = sn / cs;
            const float F = in.moduli[std::size_t(k)];
            const float F2 = F * F;
            const float base = float(r.mult) * ratio * r.lp[jc] * r.corr[jc];
            const float I = F2 * base * r.po;
            const Window w = peak_window(x, tt, window_half_width(r, H));
            window_offsets(x, w, tt, offsets);
            profile_asymmetry(2, asym_factors, offsets, tt, H, asym_of(set), m, &asym_derivatives);
            std::array<float, 6> gcell{};
            float dm_dth = 0.0f, dH_dth = 0.0f, dI_dth = 0.0f;
            if (cell) {
                const float dlp = reflection_type_util::theta_factor_derivative(tt, cpol);
                gcell = reflection_type_util::twotheta_cell_derivatives(*in.spacegroup, in.cell, r.h, r.k, r.l, tt,
                                                                        in.lambda);
                for (float& v : gcell) v *= s;
                dm_dth = numutil::k360OverPi<float> * (-b1 / (tt * tt) - 2.0f * b2 / (tt * tt * tt));
                dH_dth = ((2.0f * U * t + V) / (cs * cs)) / (2.0f * H);
                const float Gk = k < int(in.fsq_theta.size()) ? in.fsq_theta[std::size_t(k)] : 0.0f;
                dI_dth = r.po * float(r.mult) * r.corr[jc] * ratio * (r.lp[jc] * Gk + F2 * dlp);
            }
            const float sq = std::sqrt((a - 1.0f) / numutil::kPiF);
            for (int i = 0; i < w.size(); ++i) {
                const int pt = w.first + i;
                const float d = offsets[std::size_t(i)];
                const float A = asym_factors[std::size_t(i)];
                const auto D = [&](int col) { return asym_derivatives(i, col); };
                const float S = 1.0f + C * d * d;
                const float Sm = std::pow(S, -m);
                const float P = g * N * Sm;
                const float dP_dH = (P / H) * (8.0f * m * (a - 1.0f) * d * d / (S * H * H) - 1.0f);
                const float dP_dm =
                    gp * N * Sm - g * (Sm / S) / (numutil::kPiF * H * H * H * m * m * sq) *
                                      ((S * H * H - 8.0f * m * (a - 1.0f) * d * d) * a * kLn2 +
                                       2.0f * (a - 1.0f) * H * H * m * m * S * std::log(S));
                if (zero) (*out.zero_shift)[std::size_t(pt)] += -s * I * (A * P * 2.0f * m * C * d / S - P * D(1));
                if (prof) {
                    const float B = s * I * (A * dP_dH + P * D(2)) / (2.0f * H);
                    (*out.width)(pt, 0) += B * t * t;
                    (*out.width)(pt, 1) += B * t;
                    (*out.width)(pt, 2) += B;
                    const float E = s * I * A * dP_dm;
                    (*out.shape)(pt, 0) += E;
                    (*out.shape)(pt, 1) += E / tt;
                    (*out.shape)(pt, 2) += E / (tt * tt);
                    for (int n = 0; n < 4; ++n) (*out.shape)(pt, 3 + n) += s * I * P * D(3 + n);
                }
                if (cell) {
                    const float dP_dth = 1833.4648f * g * m * (a - 1.0f) * sq * d * (Sm / S) / (H * H * H);
                    const float T = I * (A * (dP_dth + dP_dm * dm_dth + dP_dH * dH_dth) + P * (D(2) * dH_dth + D(0))) +
                                    A * P * dI_dth;
                    for (int n = 0; n < 6; ++n) (*out.cell)(pt, n) += T * gcell[std::size_t(n)];
                }
                if (po_col)
                    (*out.params)(pt, in.po_column - 1) +=
                        double(s * A * P * F2 * base * in.po_derivatives[std::size_t(k)]);
                if (have_rough) {
                    for (int q = 0; q < 2; ++q) {
                        const int col = in.roughness_columns[std::size_t(q)];
                        if (col <= 0 || !fits(out.params, col)) continue;
                        const float dr = rpd[std::size_t(2 * (k - first) + q)];
                        (*out.params)(pt, col - 1) += double(s * A * P * r.po * F2 * ratio * r.lp[jc] *
                                                             float(r.mult) * dr);
                    }
                }
            }
        }
    }
}

}  // namespace profile_function
