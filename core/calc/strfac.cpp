#include "core/calc/strfac.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/calc/vecmath.hpp"
#include "core/crystal/element_data.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/units.hpp"
#include "core/numerics/angles.hpp"
#include "core/numerics/cpu_features.hpp"
#include "core/util/work_threads.hpp"

namespace strfacmod {

using reflection_type_util::REFLECTION_TYPE;

namespace {

// Beyond this bound on |h·x + t| the whole turns are dropped with
// std::nearbyint instead of the shift trick (see vecmath::round_small).
constexpr float kSmallTurns = 2097152.0f;  // 2^21

struct KernelOptions {
    bool anisotropic = true;  // β terms where β11 > 0
    bool dispersion = false;  // f + f' + i f''
    bool trace = false;       // "REF:" lines on the centrosymmetric dispersion path
};

// The atoms a kernel evaluates, in list order, their coordinates and β
// terms in arrays padded to whole groups of four (zeros past the end).
struct AtomTerms {
    std::vector<const atom_basic::ATOM_TYPE*> atoms;
    std::vector<int> numbers;  // 1-based place in the caller's list
    std::vector<std::size_t> species;
    std::vector<char> aniso;
    std::vector<float> x, y, z, b0, b1, b2, b3, b4, b5;
    std::vector<float> b_iso;  // of the isotropic atoms, 0 for the others
    std::vector<float> occupancy, doc_factor;  // of the atoms, unpadded
    float max_coordinate = 0.0f;
    bool any_aniso = false;
};

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t(3); }

AtomTerms atom_terms(const atom_basic::AtomList& atoms, const elements::ElementList& species, bool anisotropic) {
    AtomTerms t;
    int number = 0;
    for (const atom_basic::ATOM_TYPE& at : atoms) {
        ++number;
        const int z = atom_basic::atom_z(at);
        if (z < 1 || z > int(species.size())) continue;  // no species to scatter with
        t.atoms.push_back(&at);
        t.numbers.push_back(number);
        t.species.push_back(static_cast<std::size_t>(z - 1));
        const bool aniso = anisotropic && at.beta[0] > 0.0f;
        t.aniso.push_back(aniso ? 1 : 0);
        t.any_aniso = t.any_aniso || aniso;
        t.max_coordinate = std::max({t.max_coordinate, std::fabs(at.x), std::fabs(at.y), std::fabs(at.z)});
        t.occupancy.push_back(at.occupancy);
        t.doc_factor.push_back(at.doc_factor);
    }
    const std::size_t n = padded(t.atoms.size());
    for (auto* v : {&t.x, &t.y, &t.z, &t.b0, &t.b1, &t.b2, &t.b3, &t.b4, &t.b5, &t.b_iso}) v->assign(n, 0.0f);
    for (std::size_t a = 0; a < t.atoms.size(); ++a) {
        const atom_basic::ATOM_TYPE& at = *t.atoms[a];
        t.x[a] = at.x;
        t.y[a] = at.y;
        t.z[a] = at.z;
        // An isotropic atom keeps zero β terms: exp(-0) is exactly 1.
        if (t.aniso[a] == 0) {
            t.b_iso[a] = at.b_iso;
            continue;
        }
        t.b0[a] = at.beta[0];
        t.b1[a] = at.beta[1];
        t.b2[a] = at.beta[2];
        t.b3[a] = at.beta[3];
        t.b4[a] = at.beta[4];
        t.b5[a] = at.beta[5];
    }
    return t;
}

// |F| and its phase from the sums A and B of a reflection.  A centric group
// sums half its operators, so |F| is 2|A| (phase 0 or 180) without
// dispersion and twice the modulus with it.
void store_amplitude(REFLECTION_TYPE& r, float A, float B, bool centric, bool dispersion) {
    if (centric && !dispersion) {
        r.fc = A >= 0.0f ? 2.0f * A : -2.0f * A;
        r.ph = A >= 0.0f ? 0 : 180;
    } else if (centric) {
        r.fc = std::sqrt((2.0f * A) * (2.0f * A) + (2.0f * B) * (2.0f * B));
        r.ph = phase_degrees(A, B);
    } else {
        r.fc = std::sqrt(A * A + B * B);
        r.ph = phase_degrees(A, B);
    }
}

// A reflection's indices rotated by one operator, h·R, its shift h·t, and
// the index products of the anisotropic displacement factor (2 h1 h2 and so
// on; left 0 without anisotropic atoms).
struct RotatedIndex {
    float h1 = 0.0f, h2 = 0.0f, h3 = 0.0f, tau = 0.0f;
    float h11 = 0.0f, h22 = 0.0f, h33 = 0.0f, h12 = 0.0f, h13 = 0.0f, h23 = 0.0f;
};

RotatedIndex rotated_index(const REFLECTION_TYPE& r, const spginfom::symmetry_operator& op, bool aniso) {
    const std::array<int, 3> h{r.h, r.k, r.l};
    const std::array<int, 3> hr = spginfom::indices_times_rotation(h, op.rotation);
    RotatedIndex t;
    t.h1 = float(hr[0]);
    t.h2 = float(hr[1]);
    t.h3 = float(hr[2]);
    t.tau = spginfom::indices_times_translation(h, op.translation);
    if (aniso) {
        t.h11 = t.h1 * t.h1;
        t.h22 = t.h2 * t.h2;
        t.h33 = t.h3 * t.h3;
        t.h12 = 2.0f * t.h1 * t.h2;
        t.h13 = 2.0f * t.h1 * t.h3;
        t.h23 = 2.0f * t.h2 * t.h3;
    }
    return t;
}

// The largest phase, in turns, this operator can give over atoms whose
// coordinates stay within max_coordinate of the origin.
float turn_bound(const RotatedIndex& t, float max_coordinate) {
    return (std::fabs(t.h1) + std::fabs(t.h2) + std::fabs(t.h3)) * max_coordinate + std::fabs(t.tau);
}

// An operator's rotated indices, its shift, and the index products of the
// anisotropic displacement factor (2 h1 h2 and so on), each in all four
// lanes.
struct OperatorTerm {
    vecmath::f4 h1, h2, h3, tau;
    vecmath::f4 h11, h22, h33, h12, h13, h23;
};

// Per atom the sums over the operators, in operator order, of T·cos φ and
// T·sin φ, φ = 2π (h·x + t) taken down to [-π, π] and T the anisotropic
// displacement factor (1 without); four atoms at a time.
// Atoms [from, to) (whole groups of four), the sums stored from C[0], S[0].
template <bool Aniso, bool Sine, bool SmallTurns>
void operator_sums(const AtomTerms& at, std::size_t from, std::size_t to, const OperatorTerm* ops, std::size_t n_ops,
                   float* C, float* S) {
    using vecmath::f4;
    using vecmath::load;
    for (std::size_t a = from; a < to; a += 4) {
        const f4 x = load(&at.x[a]), y = load(&at.y[a]), z = load(&at.z[a]);
        f4 b0{}, b1{}, b2{}, b3{}, b4{}, b5{};
        if constexpr (Aniso) {
            b0 = load(&at.b0[a]);
            b1 = load(&at.b1[a]);
            b2 = load(&at.b2[a]);
            b3 = load(&at.b3[a]);
            b4 = load(&at.b4[a]);
            b5 = load(&at.b5[a]);
        }
        f4 c_sum{}, s_sum{};
        for (std::size_t o = 0; o < n_ops; ++o) {
            const OperatorTerm& t = ops[o];
            f4 turns = t.h1 * x + t.h2 * y + t.h3 * z + t.tau;
            // Whole turns dropped first: the same angle in [-π, π].
            if constexpr (SmallTurns) {
                turns -= vecmath::round_small(turns);
            } else {
                for (int k = 0; k < 4; ++k) turns[k] -= std::nearbyint(turns[k]);
            }
            const f4 phi = numutil::kTwoPiF * turns;
            f4 sn, cs;
            vecmath::sincos_reduced(phi, sn, cs);
            if constexpr (Aniso) {
                const f4 T = vecmath::exp_neg(b0 * t.h11 + b1 * t.h22 + b2 * t.h33 + b3 * t.h12 + b4 * t.h13 +
                                              b5 * t.h23);
                c_sum += T * cs;
                if constexpr (Sine) s_sum += T * sn;
            } else {
                c_sum += cs;
                if constexpr (Sine) s_sum += sn;
            }
        }
        vecmath::store(&C[a - from], c_sum);
        if constexpr (Sine) vecmath::store(&S[a - from], s_sum);
    }
}

template <bool Aniso, bool Sine>
void operator_sums(const AtomTerms& at, std::size_t from, std::size_t to, const OperatorTerm* ops, std::size_t n_ops,
                   float* C, float* S, bool small_turns) {
    if (small_turns)
        operator_sums<Aniso, Sine, true>(at, from, to, ops, n_ops, C, S);
    else
        operator_sums<Aniso, Sine, false>(at, from, to, ops, n_ops, C, S);
}

// The kernel without dispersion, reflections side by side: one lane per
// reflection, the atoms one after the other in list order.  Each lane goes
// through the operations the atom-lane form above gives that reflection,
// in the same order (the products h·x taken the other way round, which
// changes no bit), so every |F| and phase is the same to the last bit; but
// each reflection's sums over the atoms run in the vector instead of one
// by one, and nothing is stored between the operator sums and them.  The
// widest form the processor has is chosen at run time: 16 lanes (AVX-512)
// or 8 (AVX2).  On four lanes this form is slower than the atom-lane one
// (too few registers for the terms and the sums), so without the wider
// instructions the kernel stays with that.

// One block of reflections, lane by lane: the operators' terms
// [operator · lanes + lane], the scattering factors [species · lanes +
// lane], s², and on return the sums A and B.  Lanes past the block's
// reflections hold zeros.
struct BlockTerms {
    std::vector<float> h1, h2, h3, tau, h11, h22, h33, h12, h13, h23;
    std::vector<float> f, stl2, A, B;
};

template <class F, bool Aniso, bool Sine, bool SmallTurns>
[[gnu::always_inline]] inline void block_sums_body(const AtomTerms& at, std::size_t n_ops, float n_c,
                                                   BlockTerms& bt) {
    using vecmath::load_as;
    using vecmath::splat_as;
    constexpr std::size_t kLanes = vecmath::lane_count<F>;
    const F stl2 = load_as<F>(bt.stl2.data());
    F A{}, B{};
    const std::size_t na = at.atoms.size();
    for (std::size_t a = 0; a < na; ++a) {
        const F x = splat_as<F>(at.x[a]), y = splat_as<F>(at.y[a]), z = splat_as<F>(at.z[a]);
        F b0{}, b1{}, b2{}, b3{}, b4{}, b5{};
        if constexpr (Aniso) {
            b0 = splat_as<F>(at.b0[a]);
            b1 = splat_as<F>(at.b1[a]);
            b2 = splat_as<F>(at.b2[a]);
            b3 = splat_as<F>(at.b3[a]);
            b4 = splat_as<F>(at.b4[a]);
            b5 = splat_as<F>(at.b5[a]);
        }
        F c_sum{}, s_sum{};
        for (std::size_t o = 0; o < n_ops; ++o) {
            const std::size_t k = o * kLanes;
            F turns = load_as<F>(&bt.h1[k]) * x + load_as<F>(&bt.h2[k]) * y + load_as<F>(&bt.h3[k]) * z +
                      load_as<F>(&bt.tau[k]);
            if constexpr (SmallTurns) {
                turns -= vecmath::round_small(turns);
            } else {
                for (std::size_t l = 0; l < kLanes; ++l) turns[l] -= std::nearbyint(turns[l]);
            }
            const F phi = numutil::kTwoPiF * turns;
            F sn, cs;
            vecmath::sincos_reduced(phi, sn, cs);
            if constexpr (Aniso) {
                const F T = vecmath::exp_neg(b0 * load_as<F>(&bt.h11[k]) + b1 * load_as<F>(&bt.h22[k]) +
                                             b2 * load_as<F>(&bt.h33[k]) + b3 * load_as<F>(&bt.h12[k]) +
                                             b4 * load_as<F>(&bt.h13[k]) + b5 * load_as<F>(&bt.h23[k]));
                c_sum += T * cs;
                if constexpr (Sine) s_sum += T * sn;
            } else {
                c_sum += cs;
                if constexpr (Sine) s_sum += sn;
            }
        }
        // The atom's weight: n_c · occupancy · site fraction, times
        // exp(-B s²) first for an isotropic atom.
        F weight;
        if (at.aniso[a] != 0) {
            weight = splat_as<F>(n_c * at.occupancy[a] * at.doc_factor[a]);
        } else {
            const F dw = vecmath::exp_neg(splat_as<F>(at.b_iso[a]) * stl2);
            weight = dw * n_c * at.occupancy[a] * at.doc_factor[a];
        }
        const F w = load_as<F>(&bt.f[at.species[a] * kLanes]) * weight;
        A += w * c_sum;
        if constexpr (Sine) B += w * s_sum;
    }
    vecmath::store_as<F>(bt.A.data(), A);
    vecmath::store_as<F>(bt.B.data(), B);
}

// One width's forms of the block sums, by the atoms' displacement
// (anisotropic or not), the sums wanted (cosine alone or both) and the
// size of the turns.
struct BlockForms {
    using Sums = void (*)(const AtomTerms&, std::size_t, float, BlockTerms&);
    Sums sums[2][2][2];  // [aniso][sine][small turns]
    std::size_t lanes;
};

#define VELMO_BLOCK_FORMS(NAME, F, TARGET)                                                                    \
    template <bool Aniso, bool Sine, bool SmallTurns>                                                         \
    TARGET void NAME##_block_sums(const AtomTerms& at, std::size_t n_ops, float n_c, BlockTerms& bt) {       \
        block_sums_body<F, Aniso, Sine, SmallTurns>(at, n_ops, n_c, bt);                                      \
    }                                                                                                         \
    const BlockForms NAME##_forms = {                                                                         \
        {{{NAME##_block_sums<false, false, false>, NAME##_block_sums<false, false, true>},                    \
          {NAME##_block_sums<false, true, false>, NAME##_block_sums<false, true, true>}},                     \
         {{NAME##_block_sums<true, false, false>, NAME##_block_sums<true, false, true>},                      \
          {NAME##_block_sums<true, true, false>, NAME##_block_sums<true, true, true>}}},                      \
        vecmath::lane_count<F>};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMO_KERNEL_WIDE 1
VELMO_BLOCK_FORMS(avx2, vecmath::f8, __attribute__((target("avx2"))))
VELMO_BLOCK_FORMS(avx512, vecmath::f16, __attribute__((target("avx512f"))))
#endif
#undef VELMO_BLOCK_FORMS

// The widest block form the processor has within the core's vector width
// (numutil::vector_bytes), or none.
const BlockForms* block_forms() {
#if defined(VELMO_KERNEL_WIDE)
    const int bytes = numutil::vector_bytes();
    const numutil::CpuFeatures& cpu = numutil::cpu_features();
    if (bytes >= 64 && cpu.avx512f) return &avx512_forms;
    if (bytes >= 32 && cpu.avx2) return &avx2_forms;
#endif
    return nullptr;
}

// The reflections [begin, end) of the list without dispersion, as
// kernel_range below gives them, in the block form `forms`.
void kernel_range_lanes(const BlockForms& forms, ReflectionList& list, std::size_t begin, std::size_t end,
                        const AtomTerms& at, const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                        int radiation) {
    const std::size_t lanes = forms.lanes;
    const std::size_t n_sf = static_cast<std::size_t>(std::max(group.n_independent, 1));
    const float n_c = float(std::max(group.n_centring, 1));
    const bool kind1 = group.centrosymmetry == 1;
    const std::size_t n_species = species.size();
    BlockTerms bt;
    for (auto* v : {&bt.h1, &bt.h2, &bt.h3, &bt.tau, &bt.h11, &bt.h22, &bt.h33, &bt.h12, &bt.h13, &bt.h23})
        v->assign(n_sf * lanes, 0.0f);
    bt.f.assign(std::max<std::size_t>(n_species, 1) * lanes, 0.0f);
    bt.stl2.assign(lanes, 0.0f);
    bt.A.assign(lanes, 0.0f);
    bt.B.assign(lanes, 0.0f);
    const int aniso = at.any_aniso ? 1 : 0, sine = kind1 ? 0 : 1;
    for (std::size_t first = begin; first < end; first += lanes) {
        const std::size_t count = std::min(lanes, end - first);
        bool small = true;
        for (std::size_t b = 0; b < lanes; ++b) {
            if (b >= count) {
                // Lanes past the end: the terms of the zero reflection.
                for (std::size_t j = 0; j < n_sf; ++j) {
                    const std::size_t k = j * lanes + b;
                    bt.h1[k] = bt.h2[k] = bt.h3[k] = bt.tau[k] = 0.0f;
                    bt.h11[k] = bt.h22[k] = bt.h33[k] = bt.h12[k] = bt.h13[k] = bt.h23[k] = 0.0f;
                }
                for (std::size_t s = 0; s < n_species; ++s) bt.f[s * lanes + b] = 0.0f;
                bt.stl2[b] = 0.0f;
                continue;
            }
            const REFLECTION_TYPE& r = list[first + b];
            float bound = 0.0f;
            for (std::size_t j = 0; j < n_sf; ++j) {
                const RotatedIndex t = rotated_index(r, group.operators[j], at.any_aniso);
                const std::size_t k = j * lanes + b;
                bt.h1[k] = t.h1;
                bt.h2[k] = t.h2;
                bt.h3[k] = t.h3;
                bt.tau[k] = t.tau;
                if (at.any_aniso) {
                    bt.h11[k] = t.h11;
                    bt.h22[k] = t.h22;
                    bt.h33[k] = t.h33;
                    bt.h12[k] = t.h12;
                    bt.h13[k] = t.h13;
                    bt.h23[k] = t.h23;
                }
                bound = std::max(bound, turn_bound(t, at.max_coordinate));
            }
            // Within the shift trick's range both roundings give the same
            // whole number; one lane past it sends the block to nearbyint.
            small = small && bound < kSmallTurns;
            for (std::size_t s = 0; s < n_species; ++s)
                bt.f[s * lanes + b] = elements::scattering_factor3(species[s], r.stl2, radiation);
            bt.stl2[b] = r.stl2;
        }
        forms.sums[aniso][sine][small ? 1 : 0](at, n_sf, n_c, bt);
        for (std::size_t b = 0; b < count; ++b) store_amplitude(list[first + b], bt.A[b], bt.B[b], kind1, false);
    }
}

// Reflections per block and atoms per tile of the kernel: the atoms of a
// tile stay in the cache while the reflections of a block are summed over
// them.  Each reflection still sums its atoms in list order.
constexpr std::size_t kBlockReflections = 8;
constexpr std::size_t kTileAtoms = 512;

// The reflections [begin, end) of the list; each reflection's figures
// depend on that reflection alone.
void kernel_range(ReflectionList& list, std::size_t begin, std::size_t end, const AtomTerms& at,
                  const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation,
                  KernelOptions opt) {
    const std::size_t n_sf = static_cast<std::size_t>(std::max(group.n_independent, 1));
    const float n_c = float(std::max(group.n_centring, 1));
    const bool kind1 = group.centrosymmetry == 1;
    const bool cosine_only = kind1 && !opt.dispersion;
    const std::size_t na = at.atoms.size();
    const std::size_t n_padded = at.x.size();
    const std::size_t n_species = species.size();
    // The trace lists each reflection's atoms in turn: one reflection per
    // block, all atoms in one tile.
    const std::size_t block = opt.trace ? 1 : kBlockReflections;
    const std::size_t tile = opt.trace ? std::max<std::size_t>(n_padded, 4) : kTileAtoms;
    std::vector<OperatorTerm> ops(block * n_sf);
    std::vector<char> small(block);
    std::vector<float> A(block), B(block);
    std::vector<float> sums_c(tile), sums_s(tile), debye_waller(tile), f(block * n_species);
    for (std::size_t first = begin; first < end; first += block) {
        const std::size_t count = std::min(block, end - first);
        for (std::size_t b = 0; b < count; ++b) {
            const REFLECTION_TYPE& r = list[first + b];
            float bound = 0.0f;
            for (std::size_t j = 0; j < n_sf; ++j) {
                const RotatedIndex ri = rotated_index(r, group.operators[j], at.any_aniso);
                OperatorTerm& t = ops[b * n_sf + j];
                t.h1 = vecmath::splat(ri.h1);
                t.h2 = vecmath::splat(ri.h2);
                t.h3 = vecmath::splat(ri.h3);
                t.tau = vecmath::splat(ri.tau);
                if (at.any_aniso) {
                    t.h11 = vecmath::splat(ri.h11);
                    t.h22 = vecmath::splat(ri.h22);
                    t.h33 = vecmath::splat(ri.h33);
                    t.h12 = vecmath::splat(ri.h12);
                    t.h13 = vecmath::splat(ri.h13);
                    t.h23 = vecmath::splat(ri.h23);
                }
                bound = std::max(bound, turn_bound(ri, at.max_coordinate));
            }
            small[b] = bound < kSmallTurns ? 1 : 0;
            for (std::size_t k = 0; k < n_species; ++k)
                f[b * n_species + k] = elements::scattering_factor3(species[k], r.stl2, radiation);
            A[b] = 0.0f;
            B[b] = 0.0f;
        }
        for (std::size_t from = 0; from < n_padded; from += tile) {
            const std::size_t to = std::min(n_padded, from + tile);
            for (std::size_t b = 0; b < count; ++b) {
                const REFLECTION_TYPE& r = list[first + b];
                const OperatorTerm* t = &ops[b * n_sf];
                if (at.any_aniso) {
                    if (cosine_only)
                        operator_sums<true, false>(at, from, to, t, n_sf, sums_c.data(), sums_s.data(), small[b]);
                    else
                        operator_sums<true, true>(at, from, to, t, n_sf, sums_c.data(), sums_s.data(), small[b]);
                } else {
                    if (cosine_only)
                        operator_sums<false, false>(at, from, to, t, n_sf, sums_c.data(), sums_s.data(), small[b]);
                    else
                        operator_sums<false, true>(at, from, to, t, n_sf, sums_c.data(), sums_s.data(), small[b]);
                }
                // exp(-B s²) of the isotropic atoms (1 for the others: B is 0 there).
                for (std::size_t a = from; a < to; a += 4)
                    vecmath::store(&debye_waller[a - from], vecmath::exp_neg(vecmath::load(&at.b_iso[a]) * r.stl2));
                const float* fr = &f[b * n_species];
                auto weight = [&](std::size_t a) {
                    const atom_basic::ATOM_TYPE& atom = *at.atoms[a];
                    return at.aniso[a] != 0 ? n_c * atom.occupancy * atom.doc_factor
                                            : debye_waller[a - from] * n_c * atom.occupancy * atom.doc_factor;
                };
                float Ab = A[b], Bb = B[b];
                const std::size_t last = std::min(to, na);
                if (!opt.dispersion) {
                    for (std::size_t a = from; a < last; ++a) {
                        const float w = fr[at.species[a]] * weight(a);
                        Ab += w * sums_c[a - from];
                        if (!kind1) Bb += w * sums_s[a - from];
                    }
                } else {
                    for (std::size_t a = from; a < last; ++a) {
                        const std::size_t k = at.species[a];
                        const float w0 = weight(a);
                        const float wr = w0 * (fr[k] + species[k].f_prime);
                        const float wi = w0 * species[k].f_double_prime;
                        const float C = sums_c[a - from];
                        if (!kind1) {
                            const float S = sums_s[a - from];
                            Ab += wr * C - wi * S;
                            Bb += wr * S + wi * C;
                        } else {
                            Ab += wr * C;
                            Bb += wi * C;
                            if (opt.trace) {
                                // Developer trace of the sums, to the core's listing.
                                fileutil::unit_write_line(
                                    fileutil::kListingUnit,
                                    " REF: " + numfmt::int_text(int(first + b) + 1) + " " +
                                        numfmt::int_text(at.numbers[a]) + " " + numfmt::short_real(Ab, 6) + " " +
                                        numfmt::short_real(Bb, 6) + " " + numfmt::short_real(wr, 6) + " " +
                                        numfmt::short_real(wi, 6));
                            }
                        }
                    }
                }
                A[b] = Ab;
                B[b] = Bb;
            }
        }
        for (std::size_t b = 0; b < count; ++b) store_amplitude(list[first + b], A[b], B[b], kind1, opt.dispersion);
    }
}

// Terms (reflections x atoms x operators) past which the reflections are
// shared out over the kept threads: a few milliseconds of work, the
// structure-factor sums of a large structure (a protein's ten thousand
// atoms over fifty thousand reflections take seconds on one thread).
constexpr double kThreadedTerms = 2.0e7;
// Reflections per piece of work.
constexpr std::size_t kReflectionsPerPiece = 64;

void kernel(ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
            const elements::ElementList& species, int radiation, KernelOptions opt) {
    const AtomTerms at = atom_terms(atoms, species, opt.anisotropic);
    const double terms = double(list.size()) * double(at.x.size()) * double(std::max(group.n_independent, 1));
    // The trace writes its lines in reflection order: one thread.
    const BlockForms* forms = opt.dispersion || opt.trace ? nullptr : block_forms();
    auto range = [&](std::size_t begin, std::size_t end) {
        if (forms != nullptr)
            kernel_range_lanes(*forms, list, begin, end, at, group, species, radiation);
        else kernel_range(list, begin, end, at, group, species, radiation, opt);
    };
    if (opt.trace || terms < kThreadedTerms || list.size() < 2 * kReflectionsPerPiece) {
        range(0, list.size());
        return;
    }
    workthreads::run_ranges(list.size(), kReflectionsPerPiece, range);
}

}  // namespace

int kernel_lanes() {
    const BlockForms* forms = block_forms();
    return forms != nullptr ? int(forms->lanes) : 4;
}

int phase_degrees(float a, float b) {
    const float deg = std::atan2(b, a) * numutil::kRadToDegShort<float> + 360.5f;
    return int(deg) % 360;
}

void structure_factors_plain(ReflectionList& list, const atom_basic::AtomList& atoms,
                             const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation) {
    kernel(list, atoms, group, species, radiation, {true, false});
}

void structure_factors_ext(ReflectionList& list, const atom_basic::AtomList& atoms,
                           const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation) {
    kernel(list, atoms, group, species, radiation, {true, true, true});
}

void structure_factors_b_plain(ReflectionList& list, const atom_basic::AtomList& atoms,
                               const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                               int radiation) {
    kernel(list, atoms, group, species, radiation, {false, false});
}

void structure_factors_b_ext(ReflectionList& list, const atom_basic::AtomList& atoms,
                             const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                             int radiation) {
    kernel(list, atoms, group, species, radiation, {false, true});
}

void structure_factors(ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                       const elements::ElementList& species, int radiation, bool dispersion) {
    // As structure_factors_ext or structure_factors_plain: the dispersion
    // path traces its reflections.
    kernel(list, atoms, group, species, radiation, {true, dispersion, dispersion});
}

void structure_factors_b(ReflectionList& list, const atom_basic::AtomList& atoms,
                         const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation,
                         bool dispersion) {
    // As structure_factors_b_ext or structure_factors_b_plain.
    kernel(list, atoms, group, species, radiation, {false, dispersion});
}

void calc_structure_factors(ReflectionList& list, const atom_basic::AtomList& atoms,
                            const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation,
                            bool dispersion, std::optional<bool> anisotropic) {
    const bool aniso = anisotropic.value_or(false);
    auto run = [&](const atom_basic::AtomList& a) {
        if (aniso)
            structure_factors(list, a, group, species, radiation, dispersion);
        else
            structure_factors_b(list, a, group, species, radiation, dispersion);
    };
    const int n_species = int(species.size());
    auto usable = [&](const atom_basic::ATOM_TYPE& a) {
        const int k = atom_basic::atom_z(a);
        return atom_basic::atom_type_code(a) != 0 && k >= 1 && k <= n_species;
    };
    bool all_usable = true;
    for (const auto& a : atoms) all_usable = all_usable && usable(a);
    if (all_usable) {
        run(atoms);
        return;
    }
    atom_basic::AtomList kept;
    for (const auto& a : atoms)
        if (usable(a)) kept.push_back(a);
    if (kept.empty()) {
        for (REFLECTION_TYPE& r : list) {
            r.fc = 0.0f;
            r.ph = 0;
        }
        return;
    }
    run(kept);
}

}  // namespace strfacmod
