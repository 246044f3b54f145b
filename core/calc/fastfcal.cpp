/*
 * Forms |F|² from stored per-atom weights and trigonometric sums, so a change to a few atoms costs
 * little. build_sfactor_tables comes first and fills everything from the list. After that, moved
 * atoms go through sfactor_atom_sums and atoms with a new species, displacement or occupancy
 * through sfactor_update_weights; both end in form_fsq, which refreshes fc. The save and restore
 * functions let a trial change be undone, but they copy table entries and leave fc alone.
 */
#include "core/calc/fastfcal.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/crystal/element_data.hpp"
#include "core/numerics/angles.hpp"

namespace fastfcal {

namespace {

// Built once, on first use. Cosines fill entries 0 to 3599 and sines the next 3600, so the sine
// belonging to cosine entry i is at 3600 + i: for 90° these are entries 900 and 4500.
const std::array<float, 7200>& table() {
    static const std::array<float, 7200> t = [] {
        std::array<float, 7200> v{};
        for (int i = 0; i < 3600; ++i) {
            const double a = double(i) * 0.1 * numutil::kDegToRad<double>;
            v[std::size_t(i)] = float(std::cos(a));
            v[std::size_t(3600 + i)] = float(std::sin(a));
        }
        return v;
    }();
    return t;
}

bool kind1(const spginfom::SPACEG_TYPE& g) { return g.centrosymmetry == 1; }
int nsf(const spginfom::SPACEG_TYPE& g) { return std::max(g.n_independent, 1); }

// Positions outside the table are skipped by the callers, not reported.
bool in_range(int a, const SFACTOR_TYPE& t) { return a >= 0 && a < int(t.atom_weights.size()); }

// Adds up the whole table, including atoms that did not change, but needs no exponentials or
// cosines. With an inversion centre at the origin, one atom of weight 3 and cosine sum 1 gives A =
// 3 and fc = 36.
void form_fsq(ReflectionList& list, const spginfom::SPACEG_TYPE& g, const SfactorTables& tables) {
    for (std::size_t r = 0; r < list.size() && r < tables.size(); ++r) {
        const SFACTOR_TYPE& t = tables[r];
        float A = 0.0f, B = 0.0f;
        for (std::size_t a = 0; a < t.atom_weights.size(); ++a) {
            A += t.atom_weights[a] * t.cos_sums[a];
            // For kind1 groups sin_sums is never allocated, so it must not be read.
            if (!kind1(g)) B += t.atom_weights[a] * t.sin_sums[a];
        }
        // The inversion images double the cosine sum, as in the full kernel.
        list[r].fc = kind1(g) ? (2.0f * A) * (2.0f * A) : A * A + B * B;
    }
}

}  // namespace

float trig_table(int i) { return table()[std::size_t(std::clamp(i, 0, 7199))]; }

void build_sfactor_tables(ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& g,
                          const elements::ElementList& species, int radiation, SfactorTables& tables,
                          SfactorTables& saved, std::vector<int>& atom_species) {
    const std::size_t N = list.size(), M = atoms.size();
    const int n = nsf(g);
    // Storage is sized only when the tables are empty. If the number of reflections, atoms,
    // species or operators or the kind of group changes, free_sfactor_tables has to be called
    // before building again.
    if (tables.empty()) {
        tables.assign(N, SFACTOR_TYPE{});
        saved.assign(N, SFACTOR_TYPE{});
        for (std::size_t r = 0; r < N; ++r) {
            SFACTOR_TYPE& t = tables[r];
            t.species_factors.assign(species.size(), 0.0f);
            t.rotated_indices.assign(std::size_t(3 * n), 0.0f);
            t.phase_shifts.assign(std::size_t(n), 0.0f);
            t.cos_sums.assign(M, 0.0f);
            if (!kind1(g)) t.sin_sums.assign(M, 0.0f);
            t.atom_weights.assign(M, 0.0f);
            SFACTOR_TYPE& s = saved[r];
            s.rotated_indices.assign(std::size_t(3 * n), 0.0f);
            s.cos_sums.assign(M, 0.0f);
            if (!kind1(g)) s.sin_sums.assign(M, 0.0f);
            s.atom_weights.assign(M, 0.0f);
        }
    }
    // Index times coordinate is in turns. The exact cosine wants radians, the look-up table
    // degrees, so sfactor_atom_sums relies on the same kind1 choice as made here.
    const float unit = kind1(g) ? numutil::kTwoPiF : 360.0f;
    const float n_c = float(std::max(g.n_centring, 1));
    for (std::size_t r = 0; r < N && r < tables.size(); ++r) {
        SFACTOR_TYPE& t = tables[r];
        const auto& ref = list[r];
        const std::array<int, 3> h{ref.h, ref.k, ref.l};
        for (int j = 0; j < n && std::size_t(3 * j + 2) < t.rotated_indices.size(); ++j) {
            const auto& op = g.operators[std::size_t(j)];
            t.phase_shifts[std::size_t(j)] = unit * spginfom::indices_times_translation(h, op.translation);
            const std::array<int, 3> hr = spginfom::indices_times_rotation(h, op.rotation);
            // With the unit already multiplied in, a phase is a plain dot product with the
            // coordinates: index 2 and x = 0.25 give 720 · 0.25 = 180°.
            for (int m = 0; m < 3; ++m) t.rotated_indices[std::size_t(3 * j + m)] = unit * float(hr[std::size_t(m)]);
        }
        const std::vector<float> f = elements::scattering_factor(species, ref.stl2, radiation);
        // The number of lattice centrings is folded in here, so the operator sums need not run
        // over them: with 4 centrings, f = 10 is stored as 40.
        for (std::size_t k = 0; k < t.species_factors.size() && k < f.size(); ++k) t.species_factors[k] = n_c * f[k];
    }
    atom_species.resize(M);
    std::vector<int> numbers(M);
    for (std::size_t a = 0; a < M; ++a) {
        atom_species[a] = atom_basic::atom_z(atoms[a]);
        numbers[a] = int(a);
    }
    // Weights come before sums, because sfactor_atom_sums ends by forming |F|² from both. The sums
    // are then saved as the first state to return to; the weights are not, so sfactor_save_weights
    // must run before a restore of weights.
    sfactor_atom_weights(list, atoms, numbers, tables, atom_species);
    sfactor_atom_sums(list, atoms, numbers, g, tables);
    sfactor_save_sums(numbers, g, tables, saved);
}

namespace {
// With own_species the species is read from the atom as it is now; otherwise it comes from
// species_of, indexed by table position. A position past the end of that list counts as species 0.
void weights(const ReflectionList& list, const atom_basic::AtomList& atoms, std::span<const int> numbers,
             SfactorTables& tables, std::span<const int> species_of, bool own_species) {
    for (std::size_t r = 0; r < list.size() && r < tables.size(); ++r) {
        SFACTOR_TYPE& t = tables[r];
        for (std::size_t l = 0; l < numbers.size() && l < atoms.size(); ++l) {
            const int a = numbers[l];
            if (!in_range(a, t)) continue;
            const auto& at = atoms[l];
            const int z = own_species ? atom_basic::atom_z(at)
                                      : (a < int(species_of.size()) ? species_of[std::size_t(a)] : 0);
            // An atom without a species of the list scatters nothing.
            const float f = (z >= 1 && z <= int(t.species_factors.size())) ? t.species_factors[std::size_t(z - 1)] : 0.0f;
            // The exponential is the isotropic displacement factor exp(-B (sin θ/λ)²). With B = 1
            // and stl2 = 0.25 it is 0.779, so f = 10 and occupancy 0.5 give 3.89 before
            // doc_factor.
            t.atom_weights[std::size_t(a)] = std::exp(-list[r].stl2 * at.b_iso) * f * at.occupancy * at.doc_factor;
        }
    }
}
}  // namespace

// Does not refresh fc; a call that ends in form_fsq has to follow.
void sfactor_atom_weights(const ReflectionList& list, const atom_basic::AtomList& atoms, std::span<const int> numbers,
                          SfactorTables& tables, std::span<const int> atom_species) {
    weights(list, atoms, numbers, tables, atom_species, false);
}

void sfactor_update_weights(ReflectionList& list, const atom_basic::AtomList& atoms, std::span<const int> numbers,
                            const spginfom::SPACEG_TYPE& g, SfactorTables& tables) {
    weights(list, atoms, numbers, tables, {}, true);
    form_fsq(list, g, tables);
}

// Replaces the sums of the listed atoms rather than adding to them, so it can be repeated after
// each move. The weights must already be valid. With no atoms listed it just forms |F|² again.
void sfactor_atom_sums(ReflectionList& list, const atom_basic::AtomList& atoms, std::span<const int> numbers,
                       const spginfom::SPACEG_TYPE& g, SfactorTables& tables) {
    const int n = nsf(g);
    const auto& trig = table();
    for (std::size_t r = 0; r < list.size() && r < tables.size(); ++r) {
        SFACTOR_TYPE& t = tables[r];
        const int nops = std::min(n, int(t.phase_shifts.size()));
        for (std::size_t l = 0; l < numbers.size() && l < atoms.size(); ++l) {
            const int a = numbers[l];
            if (!in_range(a, t)) continue;
            const auto& at = atoms[l];
            float cs = 0.0f, sn = 0.0f;
            for (int j = 0; j < nops; ++j) {
                const float* h = &t.rotated_indices[std::size_t(3 * j)];
                const float phi0 = (at.x * h[0] + at.y * h[1]) + at.z * h[2];
                if (kind1(g)) {
                    cs += std::cos(phi0 + t.phase_shifts[std::size_t(j)]);
                } else {
                    // A true modulo brings any angle into [0°, 360°) before the look-up.
                    float v = std::fmod(phi0 + 36000.0f + t.phase_shifts[std::size_t(j)], 360.0f);
                    if (v < 0.0f) v += 360.0f;
                    // An angle of 123.47° takes entry 1234, that is 123.4°. The clamp matters when
                    // rounding brings v up to 360: entry 3600 is already the first sine.
                    const int i = std::clamp(int(10.0f * v), 0, 3599);
                    cs += trig[std::size_t(i)];
                    sn += trig[std::size_t(3600 + i)];
                }
            }
            t.cos_sums[std::size_t(a)] = cs;
            if (!kind1(g)) t.sin_sums[std::size_t(a)] = sn;
        }
    }
    form_fsq(list, g, tables);
}

void sfactor_save_sums(std::span<const int> numbers, const spginfom::SPACEG_TYPE& g, const SfactorTables& tables,
                       SfactorTables& saved) {
    for (std::size_t r = 0; r < tables.size() && r < saved.size(); ++r)
        for (int a : numbers) {
            if (!in_range(a, tables[r]) || a >= int(saved[r].cos_sums.size())) continue;
            saved[r].cos_sums[std::size_t(a)] = tables[r].cos_sums[std::size_t(a)];
            if (!kind1(g)) saved[r].sin_sums[std::size_t(a)] = tables[r].sin_sums[std::size_t(a)];
        }
}

// fc still belongs to the rejected state afterwards; it follows the restored sums at the next call
// that forms |F|².
void sfactor_restore_sums(std::span<const int> numbers, const spginfom::SPACEG_TYPE& g, SfactorTables& tables,
                          const SfactorTables& saved) {
    for (std::size_t r = 0; r < tables.size() && r < saved.size(); ++r)
        for (int a : numbers) {
            if (!in_range(a, tables[r]) || a >= int(saved[r].cos_sums.size())) continue;
            tables[r].cos_sums[std::size_t(a)] = saved[r].cos_sums[std::size_t(a)];
            if (!kind1(g)) tables[r].sin_sums[std::size_t(a)] = saved[r].sin_sums[std::size_t(a)];
        }
}

// Until this has run, the saved weights of freshly built tables are zero.
void sfactor_save_weights(std::span<const int> numbers, const SfactorTables& tables, SfactorTables& saved) {
    for (std::size_t r = 0; r < tables.size() && r < saved.size(); ++r)
        for (int a : numbers)
            if (in_range(a, tables[r]) && a < int(saved[r].atom_weights.size()))
                saved[r].atom_weights[std::size_t(a)] = tables[r].atom_weights[std::size_t(a)];
}

void sfactor_restore_weights(std::span<const int> numbers, SfactorTables& tables, const SfactorTables& saved) {
    for (std::size_t r = 0; r < tables.size() && r < saved.size(); ++r)
        for (int a : numbers)
            if (in_range(a, tables[r]) && a < int(saved[r].atom_weights.size()))
                tables[r].atom_weights[std::size_t(a)] = saved[r].atom_weights[std::size_t(a)];
}

// Emptying the tables is also what makes the next build allocate them afresh.
void free_sfactor_tables(SfactorTables& tables, SfactorTables& saved) {
    if (tables.empty()) return;
    tables.clear();
    saved.clear();
}

// cos is even and periodic, so x is reduced to [0, 2π] and q is its quadrant. The polynomial
// covers 0 to π/2, and the other quadrants are mirrored onto it: x = 2 gives q = 1 and -p(1.1416)
// = -0.4160, against a true -0.4161. At 0 the result is 0.9994, not 1.
float fast_cos(float x) {
    const float y = std::fabs(std::fmod(x, numutil::kTwoPiF));
    const int q = int(y * 0.63661975f);
    auto p = [](float u) { return 0.99940306f - 0.49558073f * u * u + 0.03679168f * u * u * u * u; };
    switch (q) {
        case 0: return p(y);
        case 1: return -p(numutil::kPiF - y);
        case 2: return -p(y - numutil::kPiF);
        default: return p(numutil::kTwoPiF - y);
    }
}

}  // namespace fastfcal
