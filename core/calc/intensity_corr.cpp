/*
 * Fills in or uses the correction factors kept with each reflection: an orientation factor
 * averaged over symmetry equivalents, the product of the stored factors, F scaled to |E|, and
 * remapped indices. Both public orientation functions run one internal loop and differ in how many
 * reflections they cover and whether the slope is kept. The weight reads whatever po, lp and corr
 * hold, so po has to be set first. Remapping changes h, k and l alone.
 */
#include "core/calc/intensity_corr.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/element_data.hpp"
#include "core/crystal/geometry.hpp"
#include "core/numerics/angles.hpp"

namespace reflection_type_util {

namespace {


std::array<float, 3> rotated(const REFLECTION_TYPE& r, const spginfom::symmetry_operator& op) {
    const std::array<int, 3> hr = spginfom::indices_times_rotation({r.h, r.k, r.l}, op.rotation);
    return {float(hr[0]), float(hr[1]), float(hr[2])};
}

// Covers the first n reflections or the whole list, whichever is shorter. derivs may be null;
// otherwise it needs room for that many values.
void march_dollase(ReflectionList& list, std::size_t n, float r, const std::array<int, 3>& dir,
                   const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group, float* derivs) {
    const unit_cell::Vec3 d{float(dir[0]), float(dir[1]), float(dir[2])};
    const int nsf = std::max(group.n_independent, 0);
    for (std::size_t i = 0; i < n && i < list.size(); ++i) {
        REFLECTION_TYPE& ref = list[i];
        float sum = 0.0f, dsum = 0.0f;
        int used = 0;
        for (int j = 0; j < nsf; ++j) {
            const auto hp = rotated(ref, group.operators[std::size_t(j)]);
            const float alpha =
                geometry::angle_vectors_metric(hp, d, cell.recip_metric) * numutil::kDegToRadShort<float>;
            const float c = std::cos(alpha), s = std::sin(alpha);
            // For r = 0.5, α = 0 gives t = 0.25 and a term of 8, while α = 90° gives t = 2 and
            // about 0.35.
            const float t = (r * c) * (r * c) + s * s / r;
            // Written as a negation so that a NaN is dropped along with a negative t, which a
            // negative r can produce.
            if (!(t >= 0.0f)) continue;
            sum += std::pow(t, -1.5f);
            // Sums t^(−5/2)·dt/dr; the factor −3/2 from the power is applied once, after the loop.
            dsum += std::pow(t, -2.5f) * (2.0f * r * c * c - s * s / (r * r));
            ++used;
        }
        ref.po = used > 0 ? sum / float(used) : 1.0f;
        if (derivs) derivs[i] = used > 0 ? -1.5f * dsum / float(used) : 0.0f;
    }
}

// Operators among the first N_sf mapping h onto itself (or onto −h for an
// inversion centre at the origin), the identity included.
int fixing_count(const REFLECTION_TYPE& r, const spginfom::SPACEG_TYPE& g) {
    int n = 0;
    const bool centro = g.centrosymmetry == 1;
    for (int j = 0; j < std::max(g.n_independent, 1); ++j) {
        const auto hp = rotated(r, g.operators[std::size_t(j)]);
        const bool same = hp[0] == float(r.h) && hp[1] == float(r.k) && hp[2] == float(r.l);
        const bool opposite = hp[0] == float(-r.h) && hp[1] == float(-r.k) && hp[2] == float(-r.l);
        // An operator giving −h counts when the centre can turn it back to h. For 0 0 0 both tests
        // hold, yet the operator counts once.
        if (same || (centro && opposite)) ++n;
    }
    return std::max(n, 1);
}

}  // namespace

void march_dollase_factor(ReflectionList& list, float r, const std::array<int, 3>& direction,
                          const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group) {
    march_dollase(list, list.size(), r, direction, cell, group, nullptr);
}

void march_dollase_factor_derivative(ReflectionList& list, float r, const std::array<int, 3>& direction,
                                     const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                                     std::span<float> derivs) {
    // Entries past the end of the list stay 0, and reflections past derivs.size() keep the po they
    // had.
    std::fill(derivs.begin(), derivs.end(), 0.0f);
    march_dollase(list, derivs.size(), r, direction, cell, group, derivs.data());
}

float reflection_weight(const REFLECTION_TYPE& r, int w) {
    const std::size_t c = std::size_t(std::clamp(w, 0, 1));
    return float(r.mult) * r.po * r.lp[c] * r.corr[c];
}

void normalised_structure_factors(const ReflectionList& list, const spginfom::SPACEG_TYPE& group,
                                  const elements::ElementList& species, float B, float K, int radiation,
                                  std::span<float>* e_obs, std::span<float>* e_calc) {
    if (!e_obs && !e_calc) return;
    const float n_c = float(std::max(group.n_centring, 1));
    std::vector<float> den(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const REFLECTION_TYPE& r = list[i];
        const std::vector<float> f = elements::scattering_factor(species, r.stl2, radiation);
        float sum = 0.0f;
        for (std::size_t k = 0; k < species.size() && k < f.size(); ++k)
            sum += species[k].number_in_cell * f[k] * f[k];
        den[i] = std::sqrt(n_c * float(fixing_count(r, group)) * sum * std::exp(-2.0f * B * r.stl2));
    }
    auto ratio = [&](float v, std::size_t i) { return den[i] > 0.0f ? v / den[i] : 0.0f; };
    if (e_obs) {
        float wsum = 0.0f, msum = 0.0f;
        for (std::size_t i = 0; i < list.size() && i < e_obs->size(); ++i) {
            const float e = ratio(list[i].fo, i);
            (*e_obs)[i] = e;
            if (den[i] > 0.0f) {
                wsum += float(list[i].mult) * e * e;
                msum += float(list[i].mult);
            }
        }
        // K = 4 halves the observed values. Without K, E = 1 with multiplicity 2 and E = 3 with
        // multiplicity 6 give 56/8 = 7, so both are divided by √7.
        const float scale = K > 0.0f ? K : (msum > 0.0f ? wsum / msum : 0.0f);
        const float f = scale > 0.0f ? 1.0f / std::sqrt(scale) : 1.0f;
        for (std::size_t i = 0; i < list.size() && i < e_obs->size(); ++i) (*e_obs)[i] *= f;
    }
    if (e_calc)
        for (std::size_t i = 0; i < list.size() && i < e_calc->size(); ++i) (*e_calc)[i] = ratio(list[i].fc, i);
}

void transform_reflection_indices(ReflectionList& list, const std::array<float, 9>& M) {
    for (REFLECTION_TYPE& r : list) {
        const float h = float(r.h), k = float(r.k), l = float(r.l);
        // All three new indices are formed before one is stored, since each needs the old h, k and
        // l. M = {0,1,0, 1,0,0, 0,0,−1} takes (1, 2, 3) to (2, 1, −3).
        const float nh = h * M[0] + k * M[1] + l * M[2];
        const float nk = h * M[3] + k * M[4] + l * M[5];
        const float nl = h * M[6] + k * M[7] + l * M[8];
        r.h = int(std::lround(nh));
        r.k = int(std::lround(nk));
        r.l = int(std::lround(nl));
    }
}

}  // namespace reflection_type_util
