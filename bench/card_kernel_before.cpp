// The structure-factor kernel of one atom at a time (scalar sine, cosine
// and exponential per atom and operator), beside the one of four atoms at
// a time, so that card_bench --kernel times both in one run and compares
// them.
#include "card_kernel_before.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/crystal/element_data.hpp"
#include "core/util/units.hpp"

namespace strfac_before {

using reflection_type_util::REFLECTION_TYPE;
using reflection_type_util::ReflectionList;
using strfacmod::phase_degrees;

namespace {

constexpr float kTwoPi = 6.2831855f;

struct KernelOptions {
    bool anisotropic = true;  // β terms where β11 > 0
    bool dispersion = false;  // f + f' + i f''
    bool trace = false;       // "REF:" lines on the centrosymmetric dispersion path
};

struct OperatorTerm {
    // The reflection's indices carried through one operator, plus the phase shift of its
    // translation, in turns rather than radians.
    float h1, h2, h3, tau;
};

// For each reflection, tabulates the operator terms, sums every atom over them into C and S,
// weights these into the totals A and B, and overwrites r.fc and r.ph. The atoms and the group are
// only read.
void kernel(ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
            const elements::ElementList& species, int radiation, KernelOptions opt) {
    // A count of zero is raised to one, so group.operators must hold at least one entry even then.
    const int n_sf = std::max(group.n_independent, 1);
    const float n_c = float(std::max(group.n_centring, 1));
    const bool kind1 = group.centrosymmetry == 1;
    // Without dispersion a centrosymmetric sum needs no sines: S stays 0 and is not read later.
    const bool cosine_only = kind1 && !opt.dispersion;
    std::vector<OperatorTerm> ops(static_cast<std::size_t>(n_sf));
    int ref_number = 0;
    for (REFLECTION_TYPE& r : list) {
        ++ref_number;
        int atom_number = 0;
        for (int j = 0; j < n_sf; ++j) {
            const spginfom::symmetry_operator& op = group.operators[static_cast<std::size_t>(j)];
            const auto& R = op.rotation;
            OperatorTerm& t = ops[static_cast<std::size_t>(j)];
            // For (1 2 3), an operator with R[0] = -1, R[4] = 1, R[8] = -1 and zeros elsewhere
            // gives (-1, 2, -3); a translation of (0, 0.5, 0.5) gives tau = 2.5.
            t.h1 = float(r.h * R[0] + r.k * R[1] + r.l * R[2]);
            t.h2 = float(r.h * R[3] + r.k * R[4] + r.l * R[5]);
            t.h3 = float(r.h * R[6] + r.k * R[7] + r.l * R[8]);
            t.tau = float(r.h) * op.translation[0] + float(r.k) * op.translation[1] + float(r.l) * op.translation[2];
        }
        const std::vector<float> f = elements::scattering_factor(species, r.stl2, radiation);
        float A = 0.0f, B = 0.0f;
        for (const atom_basic::ATOM_TYPE& at : atoms) {
            // Counted before the skip below, so a traced number is the atom's place in the list
            // passed in.
            ++atom_number;
            const int z = atom_basic::atom_z(at);
            if (z < 1 || z > int(species.size())) continue;  // no species to scatter with
            const std::size_t k = static_cast<std::size_t>(z - 1);
            const auto& b = at.beta;
            // An atom whose b[0] is not positive falls back to b_iso, even with anisotropic set.
            const bool aniso = opt.anisotropic && b[0] > 0.0f;
            // The isotropic damping depends on stl2 alone and is taken once per atom; the
            // anisotropic one changes with the rotated indices, so it is left to T inside the
            // operator loop.
            const float w0 = aniso ? n_c * at.occupancy * at.doc_factor
                                   : std::exp(-at.b_iso * r.stl2) * n_c * at.occupancy * at.doc_factor;
            float C = 0.0f, S = 0.0f;
            for (const OperatorTerm& t : ops) {
                // Whole turns dropped first: the same angle, and a short argument
                // keeps sine and cosine on their fast path.
                float turns = t.h1 * at.x + t.h2 * at.y + t.h3 * at.z + t.tau;
                // 2.75 turns become -0.25, so phi stays within about -π to π.
                turns -= std::nearbyint(turns);
                const float phi = kTwoPi * turns;
                float T = 1.0f;
                if (aniso) {
                    T = std::exp(-(b[0] * t.h1 * t.h1 + b[1] * t.h2 * t.h2 + b[2] * t.h3 * t.h3 +
                                   2.0f * b[3] * t.h1 * t.h2 + 2.0f * b[4] * t.h1 * t.h3 +
                                   2.0f * b[5] * t.h2 * t.h3));
                }
                if (cosine_only) {
                    C += T * std::cos(phi);
                } else {
                    float sn, cs;
                    ::sincosf(phi, &sn, &cs);
                    C += T * cs;
                    S += T * sn;
                }
            }
            if (!opt.dispersion) {
                const float w = aniso ? f[k] * w0 : w0 * f[k];
                A += w * C;
                if (!kind1) B += w * S;
            } else {
                const float wr = w0 * (f[k] + species[k].f_prime);
                const float wi = w0 * species[k].f_double_prime;
                if (!kind1) {
                    // Real and imaginary parts of (wr + i wi)(C + i S).
                    A += wr * C - wi * S;
                    B += wr * S + wi * C;
                } else {
                    // The inverted copies cancel S, so only C is weighted; B then comes from f''
                    // alone.
                    A += wr * C;
                    B += wi * C;
                    if (opt.trace) {
                        // Developer trace of the sums, to the core's listing.
                        char line[160];
                        // A and B are running totals up to this atom, while wr and wi are its own
                        // weights.
                        std::snprintf(line, sizeof line, " REF: %d %d %g %g %g %g", ref_number, atom_number,
                                      double(A), double(B), double(wr), double(wi));
                        fileutil::unit_write_line(fileutil::kListingUnit, line);
                    }
                }
            }
        }
        if (kind1 && !opt.dispersion) {
            // The factor 2 adds the inverted copies. The sum is real, so its sign becomes the
            // phase: A = -3 gives fc = 6 and ph = 180.
            r.fc = A >= 0.0f ? 2.0f * A : -2.0f * A;
            r.ph = A >= 0.0f ? 0 : 180;
        } else if (kind1) {
            r.fc = std::sqrt((2.0f * A) * (2.0f * A) + (2.0f * B) * (2.0f * B));
            // Doubling both sums would not change the angle, so they go in undoubled.
            r.ph = phase_degrees(A, B);
        } else {
            r.fc = std::sqrt(A * A + B * B);
            r.ph = phase_degrees(A, B);
        }
    }
}

}  // namespace

// Filters out atoms that cannot scatter, then hands the rest to kernel; the results replace fc and
// ph in list.
void calc_structure_factors(ReflectionList& list, const atom_basic::AtomList& atoms,
                            const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation,
                            bool dispersion, bool anisotropic) {
    const bool aniso = anisotropic;
    auto run = [&](const atom_basic::AtomList& a) {
        // The trace follows dispersion here, while the isotropic call leaves it at its default,
        // off.
        if (aniso)
            kernel(list, a, group, species, radiation, {true, dispersion, dispersion});
        else
            kernel(list, a, group, species, radiation, {false, dispersion});
    };
    const int n_species = int(species.size());
    // Stricter than the kernel's own range check: an atom with type code 0 is dropped even if its
    // number has a species.
    auto usable = [&](const atom_basic::ATOM_TYPE& a) {
        const int k = atom_basic::atom_z(a);
        return atom_basic::atom_type_code(a) != 0 && k >= 1 && k <= n_species;
    };
    bool all_usable = true;
    for (const auto& a : atoms) all_usable = all_usable && usable(a);
    // The usual list is passed on without a copy. An empty one also comes this way, and its sums
    // stay zero.
    if (all_usable) {
        run(atoms);
        return;
    }
    atom_basic::AtomList kept;
    for (const auto& a : atoms)
        if (usable(a)) kept.push_back(a);
    // With no atom left, the reflections are still overwritten, so no earlier values remain in
    // them.
    if (kept.empty()) {
        for (REFLECTION_TYPE& r : list) {
            r.fc = 0.0f;
            r.ph = 0;
        }
        return;
    }
    run(kept);
}

}  // namespace strfac_before
