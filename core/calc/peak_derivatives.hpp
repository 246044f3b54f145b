// The derivative frame of the Pearson VII and pseudo-Voigt kinds, written
// once: the loops over wavelengths, reflections and window points, the
// chain through 2θ for the cell, and the zero-shift, width, shape,
// asymmetry, cell and preferred-orientation terms.  The kind supplies its
// peak's derivatives and where its own outputs go.  Internal to the
// calculated pattern.
//
// A Kind provides:
//   Peak                                   made as Peak(constants, k, j, H)
//                                          from what the profile kept, with
//     asymmetry_shape()                    the shape argument of profile_asymmetry
//     shape_slope(set, 2θ, t, cos θ)       d(shape parameter)/dθ
//     shape_columns(E, 2θ, t)              E into the three shape-term columns
//     at(d) -> Point                       the derivatives at offset d:
//       P, dP_dH, dP_dshape                P(d) and its derivatives
//       slope(A)                           A × ∂P/∂2θ in the kind's own order
//       dP_dth()                           ∂P/∂θ (radians), for the cell
//   last_reflection(last)                  last bounded by the kind's inputs
//   modulus(k, r)                          F of reflection k
//   has_po_column()                        whether the po output takes every point
//   add_po(pt, v)                          v into the po output at point pt
//   wavelength(j, first, last, refl)       set-up before wavelength j
//   add_point(pt, k, r, j, sAP, F2, ratio) further terms at a point, sAP being
//                                          scale × A × P
// The products keep each kind's order of operations, so the results are
// those of the kind's own formulas to the last bit.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/calc/anglefactors.hpp"
#include "core/calc/profile_common.hpp"

namespace profile_function {

// The outputs every kind fills; cell is cleared first.
struct PeakDerivativeColumns {
    std::vector<float>* zero_shift = nullptr;  // one per point
    numutil::MatrixF* width = nullptr;         // points x 3: U V W
    numutil::MatrixF* shape = nullptr;         // points x 7: three shape terms, asym1..4
    numutil::MatrixF* cell = nullptr;          // points x 6: a b c α β γ
};

// Adds the derivatives of scale × the last profile of the phase over
// reflections first..last (0-based).
template <class Kind>
void peak_derivatives_over(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                           std::span<const REFLECTION_TYPE> refl, const Pearson7DerivativeInputs& in,
                           const PeakDerivativeColumns& out, Kind& kind) {
    // Work arrays of the kind (they only grow).
    static std::vector<float> asym_factors;
    static numutil::MatrixF asym_derivatives;
    static std::vector<float> offsets;
    const int npts = int(x.size());
    grow_rows(asym_derivatives, npts);
    grow(asym_factors, x.size());
    if (out.cell) std::fill(out.cell->data.begin(), out.cell->data.end(), 0.0f);
    const int nw = wavelength_count(in.nwl);
    first = std::max(first, 0);
    last = kind.last_reflection(std::min(last, int(refl.size()) - 1));
    if (last < first || !constants_read(in.phase, last, nw)) return;
    const PD_PHASE_INFO& c = pd_phase_table[std::size_t(in.phase)];
    const auto fits = [&](const numutil::MatrixF* m, int cols) { return m && m->rows >= npts && m->cols >= cols; };
    const bool zero = out.zero_shift && int(out.zero_shift->size()) >= npts;
    const bool prof = in.refine_profile && fits(out.width, 3) && fits(out.shape, 7);
    const bool cell = in.refine_cell && fits(out.cell, 6) && in.spacegroup;
    const bool po = in.po_column >= 1 && kind.has_po_column() && int(in.po_derivatives.size()) > last;
    const float cpol = (in.no_polarisation || in.polarisation_kind == 1) ? 0.0f : 0.8f;
    const float U = pv(set, 0), V = pv(set, 1);
    const float s = in.scale;
    for (int j = 0; j < nw; ++j) {
        const std::size_t jc = std::size_t(j);
        const float ratio = ratio_of(in.ratios, j);
        kind.wavelength(j, first, last, refl);
        for (int k = first; k <= last; ++k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            const float tt = r.two_theta[jc];
            const float H = r.fwhm[jc];
            const typename Kind::Peak peak(c, k, j, H);
            const float th = tt * numutil::kHalfDegToRadShortF;
            const float sn = std::sin(th), cs = std::cos(th), t = sn / cs;
            const float F = kind.modulus(k, r);
            const float F2 = F * F;
            const float base = float(r.mult) * ratio * r.lp[jc] * r.corr[jc];
            const float I = F2 * base * r.po;
            const Window w = peak_window(x, tt, window_half_width(r, H));
            window_offsets(x, w, tt, offsets);
            profile_asymmetry(2, asym_factors, offsets, tt, H, asym_of(set), peak.asymmetry_shape(), &asym_derivatives);
            std::array<float, 6> gcell{};
            float dshape_dth = 0.0f, dH_dth = 0.0f, dI_dth = 0.0f;
            if (cell) {
                const float dlp = reflection_type_util::theta_factor_derivative(tt, cpol);
                gcell = reflection_type_util::twotheta_cell_derivatives(*in.spacegroup, in.cell, r.h, r.k, r.l, tt,
                                                                        in.lambda);
                for (float& v : gcell) v *= s;
                dshape_dth = peak.shape_slope(set, tt, t, cs);
                dH_dth = ((2.0f * U * t + V) / (cs * cs)) / (2.0f * H);
                const float Gk = k < int(in.fsq_theta.size()) ? in.fsq_theta[std::size_t(k)] : 0.0f;
                dI_dth = r.po * float(r.mult) * r.corr[jc] * ratio * (r.lp[jc] * Gk + F2 * dlp);
            }
            for (int i = 0; i < w.size(); ++i) {
                const int pt = w.first + i;
                const float A = asym_factors[std::size_t(i)];
                const auto D = [&](int col) { return asym_derivatives(i, col); };
                const auto p = peak.at(offsets[std::size_t(i)]);
                const float P = p.P;
                if (zero) (*out.zero_shift)[std::size_t(pt)] += -s * I * (p.slope(A) - P * D(1));
                if (prof) {
                    const float B = s * I * (A * p.dP_dH + P * D(2)) / (2.0f * H);
                    (*out.width)(pt, 0) += B * t * t;
                    (*out.width)(pt, 1) += B * t;
                    (*out.width)(pt, 2) += B;
                    const std::array<float, 3> E = peak.shape_columns(s * I * A * p.dP_dshape, tt, t);
                    for (int n = 0; n < 3; ++n) (*out.shape)(pt, n) += E[std::size_t(n)];
                    for (int n = 0; n < 4; ++n) (*out.shape)(pt, 3 + n) += s * I * P * D(3 + n);
                }
                if (cell) {
                    const float T = I * (A * (p.dP_dth() + p.dP_dshape * dshape_dth + p.dP_dH * dH_dth) +
                                         P * (D(2) * dH_dth + D(0))) +
                                    A * P * dI_dth;
                    for (int n = 0; n < 6; ++n) (*out.cell)(pt, n) += T * gcell[std::size_t(n)];
                }
                const float sAP = s * A * P;
                if (po) kind.add_po(pt, sAP * F2 * base * in.po_derivatives[std::size_t(k)]);
                kind.add_point(pt, k, r, jc, sAP, F2, ratio);
            }
        }
    }
}

}  // namespace profile_function
