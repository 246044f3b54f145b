/*
 * Computes how |F|² of each reflection changes with an atom's coordinates, displacement parameter
 * and occupancy, and on request with θ. The public functions differ in whether anomalous
 * scattering is included and share one kernel. For a reflection, the kernel first collects the
 * contributions of the atoms to the real part A and imaginary part B together with their
 * derivatives. The chain rule can follow only when A and B are complete, which is why the rows are
 * kept until then.
 */
#include "core/calc/fsq_derivs.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/element_data.hpp"
#include "core/numerics/angles.hpp"

namespace strfacmod {

namespace {

void derivatives(const ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                 const elements::ElementList& species, float lambda, int radiation, bool anomalous,
                 std::span<float> out, std::span<float>* theta) {
    const std::size_t nref = list.size(), nat = atoms.size();
    if (nref == 0) return;
    const bool kind1 = group.centrosymmetry == 1;
    const int n_ops = std::max(group.n_independent, 1);  // half the primitive operators for -1 at the origin
    const float n_c = float(std::max(group.n_centring, 1));
    // Too small an output span switches the atom derivatives off without an error; 100 reflections
    // and 20 atoms need 10000 floats. The θ derivatives are still formed.
    const bool full = out.size() >= 5 * nref * nat;
    struct Op {
        float h[3], tau;
    };
    std::vector<Op> ops(static_cast<std::size_t>(n_ops));
    // One atom's share of A and B. Entries 0 to 2 of dA and dB are for x, y and z, 3 is for the
    // displacement parameter and 4 for the occupancy; g is the relative change with θ.
    struct Row {
        float A, B, dA[5], dB[5], g;
    };
    std::vector<Row> rows(nat);
    for (std::size_t i = 0; i < nref; ++i) {
        const auto& r = list[i];
        const std::array<int, 3> h{r.h, r.k, r.l};
        for (int j = 0; j < n_ops; ++j) {
            const auto& op = group.operators[std::size_t(j)];
            const std::array<int, 3> hr = spginfom::indices_times_rotation(h, op.rotation);
            Op& o = ops[std::size_t(j)];
            for (std::size_t m = 0; m < 3; ++m) o.h[m] = float(hr[m]);
            o.tau = spginfom::indices_times_translation(h, op.translation);
        }
        const std::vector<float> f = elements::scattering_factor(species, r.stl2, radiation);
        const float sin2 = r.stl2 * lambda * lambda;
        // sin 2θ = 2 sin θ cos θ; with stl2 = 0.25 and λ = 1 this is 2 · 0.5 · 0.866 = 0.866. The
        // max keeps rounding above 1 from giving the root of a negative number.
        const float sin2t = 2.0f * std::sqrt(sin2) * std::sqrt(std::max(0.0f, 1.0f - sin2));
        float A = 0.0f, B = 0.0f, dAth = 0.0f, dBth = 0.0f;
        for (std::size_t a = 0; a < nat; ++a) {
            const auto& at = atoms[a];
            Row& row = rows[a];
            // Cleared before the species test, so a skipped atom yields zeros and not the values
            // of the previous reflection.
            row = Row{};
            const int z = atom_basic::atom_z(at);
            if (z < 1 || z > int(species.size())) continue;
            const std::size_t k = std::size_t(z - 1);
            const float T = std::exp(-at.b_iso * r.stl2);
            const float fr = anomalous ? f[k] + species[k].f_prime : f[k];
            const float fi = anomalous ? species[k].f_double_prime : 0.0f;
            // ur and ui leave out the occupancy, so the derivative by it needs no division and
            // also holds at occupancy 0.
            const float ur = n_c * fr * T * at.doc_factor, ui = n_c * fi * T * at.doc_factor;
            const float wr = ur * at.occupancy, wi = ui * at.occupancy;
            float C = 0, S = 0, Cm[3] = {0, 0, 0}, Sm[3] = {0, 0, 0};
            for (const Op& o : ops) {
                float turns = o.h[0] * at.x + o.h[1] * at.y + o.h[2] * at.z + o.tau;
                // Dropping whole turns keeps the argument small, where single precision is better:
                // 3.75 turns become -0.25.
                turns -= std::nearbyint(turns);
                float sn, cs;
                ::sincosf(numutil::kTwoPiF * turns, &sn, &cs);
                C += cs;
                S += sn;
                for (int m = 0; m < 3; ++m) {
                    Cm[m] += o.h[m] * cs;
                    Sm[m] += o.h[m] * sn;
                }
            }
            if (!kind1) {
                // Real and imaginary parts of (wr + i·wi)(C + i·S). The coordinate derivatives
                // below use the index-weighted sums, since a phase changes by 2π times the rotated
                // index.
                row.A = wr * C - wi * S;
                row.B = wr * S + wi * C;
                for (int m = 0; m < 3; ++m) {
                    row.dA[m] = -numutil::kTwoPiF * (wr * Sm[m] + wi * Cm[m]);
                    row.dB[m] = numutil::kTwoPiF * (wr * Cm[m] - wi * Sm[m]);
                }
                row.dA[4] = ur * C - ui * S;
                row.dB[4] = ur * S + ui * C;
            } else {
                // Inversion pairs cancel the sines and double the cosines, so half the operators
                // suffice. B then comes from the anomalous part alone.
                row.A = 2.0f * wr * C;
                row.B = 2.0f * wi * C;
                for (int m = 0; m < 3; ++m) {
                    row.dA[m] = -numutil::kFourPiF * wr * Sm[m];
                    row.dB[m] = -numutil::kFourPiF * wi * Sm[m];
                }
                row.dA[4] = 2.0f * ur * C;
                row.dB[4] = 2.0f * ui * C;
            }
            // The displacement parameter enters only through exp(-B·stl2), so its derivative is
            // -stl2 times the contribution.
            row.dA[3] = -r.stl2 * row.A;
            row.dB[3] = -r.stl2 * row.B;
            // Derivative of the exponent -B sin²θ/λ² by θ in radians. The change of the scattering
            // factor with angle is not included.
            row.g = -at.b_iso * sin2t / (lambda * lambda);
            A += row.A;
            B += row.B;
            dAth += row.g * row.A;
            dBth += row.g * row.B;
        }
        // Chain rule on A² + B². The parameter runs fastest, then the reflection, then the atom:
        // with 100 reflections, y of atom 2 at reflection 3 is at 1 + 5 · (3 + 200) = 1016.
        if (full)
            for (std::size_t a = 0; a < nat; ++a)
                for (int m = 0; m < 5; ++m)
                    out[std::size_t(m) + 5 * (i + nref * a)] = 2.0f * (A * rows[a].dA[m] + B * rows[a].dB[m]);
        if (theta && theta->size() > i) (*theta)[i] = 2.0f * (A * dAth + B * dBth);
    }
}

}  // namespace

void fsq_derivatives(const ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                     const elements::ElementList& species, float lambda, int radiation, std::span<float> derivs,
                     std::span<float>* theta_derivs) {
    derivatives(list, atoms, group, species, lambda, radiation, false, derivs, theta_derivs);
}

void fsq_derivatives_anomalous(const ReflectionList& list, const atom_basic::AtomList& atoms,
                               const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, float lambda,
                               int radiation, std::span<float> derivs, std::span<float>* theta_derivs) {
    derivatives(list, atoms, group, species, lambda, radiation, true, derivs, theta_derivs);
}

void fsq_derivatives_dispatch(const ReflectionList& list, const atom_basic::AtomList& atoms,
                              const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, float lambda,
                              int radiation, bool anomalous, std::span<float> derivs, std::span<float>* theta_derivs) {
    if (anomalous)
        fsq_derivatives_anomalous(list, atoms, group, species, lambda, radiation, derivs, theta_derivs);
    else
        fsq_derivatives(list, atoms, group, species, lambda, radiation, derivs, theta_derivs);
}

}  // namespace strfacmod
