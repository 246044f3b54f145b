/*
 * Generates the unique reflections of a cell and space group within a range of s² = 1/(4d²). The
 * group is first reduced to a GenerationSymmetry; the main loop then walks the index triples,
 * drops absent ones, maps the others to a representative of their class and takes each class once.
 * When too many are found, those with the smallest s² are kept. The list is filled at the end, and
 * positions and sorting follow only for a positive first wavelength. The two entry points below
 * convert 2θ limits or a smallest d into s² limits.
 */
#include "core/calc/reflgen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/calc/reflpos.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/numerics/angles.hpp"

namespace reflection_type_util {

namespace {

struct CentringCondition {
    int a, b, c, m;
};

// Conditions a·h + b·k + c·l ≡ 0 (mod m) per centring code 1..7.
const std::vector<CentringCondition>& centring_conditions(int code) {
    // The code is the index, and codes 0 and 1 have no condition. Code 6 needs all three sums
    // even: (1,1,1) passes, (1,0,0) fails. Code 7 lets (1,0,1) through because −1 + 0 + 1 = 0.
    static const std::vector<CentringCondition> table[8] = {
        {},
        {},
        {{0, 1, 1, 2}},
        {{1, 0, 1, 2}},
        {{1, 1, 0, 2}},
        {{1, 1, 1, 2}},
        {{0, 1, 1, 2}, {1, 0, 1, 2}, {1, 1, 0, 2}},
        {{-1, 1, 1, 3}},
    };
    return table[(code >= 1 && code <= 7) ? code : 1];
}

// The returned codes index the table above, so the two must be changed together. A letter without
// a case is treated as having no centring condition.
int centring_code(char letter) {
    switch (letter) {
        case 'A': return 2;
        case 'B': return 3;
        case 'C': return 4;
        case 'I': return 5;
        case 'F': return 6;
        case 'R': return 7;
        default: return 1;
    }
}

// h·R with h a row vector and R in column order: h'_m = Σ_i h_i R(i, m).
using spginfom::indices_times_rotation;

inline Hkl negated(const Hkl& h) { return {-h[0], -h[1], -h[2]}; }

// The divisors turn 1/d² into s²: squares take a quarter, and cross terms, which occur twice in
// the metric, take a half. For a cubic cell of 4 Å, g11 is 1/64 and (2,0,0) gives 1/16, which is d
// = 2 Å.
struct HklMetric {
    float g11, g22, g33, g12, g13, g23;  // G*11/4, G*22/4, G*33/4, G*12/2, G*13/2, G*23/2
    float q(const Hkl& h) const {
        const float x = float(h[0]), y = float(h[1]), z = float(h[2]);
        return x * x * g11 + y * y * g22 + z * z * g33 + x * y * g12 + x * z * g13 + y * z * g23;
    }
};

HklMetric hkl_metric(const Cell6& cell) {
    const unit_cell::Mat3 g = unit_cell::reciprocal_metric_from_parameters(cell);
    using unit_cell::at;
    return {at(g, 0, 0) / 4.0f, at(g, 1, 1) / 4.0f, at(g, 2, 2) / 4.0f,
            at(g, 0, 1) / 2.0f, at(g, 0, 2) / 2.0f, at(g, 1, 2) / 2.0f};
}

// Hash of an index triple for the set of classes already taken; the set
// compares the triples themselves, so any index range is kept apart.
struct HklHash {
    std::size_t operator()(const Hkl& h) const noexcept {
        std::uint64_t x = 0;
        for (int v : h) x = (x ^ std::uint64_t(std::uint32_t(v))) * 0x100000001b3ULL;
        // The upper half is folded in because the table's mask looks at low bits only.
        return std::size_t(x ^ (x >> 32));
    }
};

// The set of classes already taken: open addressing over a power-of-two
// table (no node per class to allocate; a few hundred thousand classes
// pass through it for a large cell).  Membership is all it answers.
class HklSet {
public:
    bool contains(const Hkl& h) const {
        if (slots_.empty()) return false;
        // The probe ends at a free slot, and one always exists because insert keeps the table at
        // most half full.
        for (std::size_t i = HklHash{}(h) & mask_;; i = (i + 1) & mask_) {
            if (!used_[i]) return false;
            if (slots_[i] == h) return true;
        }
    }
    void insert(const Hkl& h) {
        // With 64 slots the 33rd class triggers the growth. The test must come before the probe,
        // since an empty table has no slot to look at.
        if (2 * (size_ + 1) > slots_.size()) grow();
        std::size_t i = HklHash{}(h) & mask_;
        for (; used_[i]; i = (i + 1) & mask_)
            if (slots_[i] == h) return;
        used_[i] = 1;
        slots_[i] = h;
        ++size_;
    }
    void clear() {
        // Only the marks are reset. Old triples stay in their slots but are not read while
        // unmarked, and the table keeps its size for the next use.
        std::fill(used_.begin(), used_.end(), char(0));
        size_ = 0;
    }

private:
    void grow() {
        const std::vector<Hkl> old = std::move(slots_);
        const std::vector<char> old_used = std::move(used_);
        // Starting at 64 and doubling keeps the size a power of two, which the mask n − 1 depends
        // on.
        const std::size_t n = std::max<std::size_t>(64, 2 * old.size());
        slots_.assign(n, Hkl{});
        used_.assign(n, 0);
        mask_ = n - 1;
        size_ = 0;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (old_used[i]) insert(old[i]);
    }
    std::vector<Hkl> slots_;
    std::vector<char> used_;
    std::size_t mask_ = 0, size_ = 0;
};

// hkl is the class representative, while s2 was computed from the member the loop met first.
struct Candidate {
    Hkl hkl;
    float s2;
    int phase_restriction;
    int mult;
};

// Keeps the `cap` candidates of smallest s² in their order; returns the s²
// of the largest kept one.
float prune_to_lowest(std::vector<Candidate>& cands, std::size_t cap) {
    std::vector<float> s2(cands.size());
    for (std::size_t i = 0; i < cands.size(); ++i) s2[i] = cands[i].s2;
    std::nth_element(s2.begin(), s2.begin() + std::ptrdiff_t(cap - 1), s2.end());
    const float t = s2[cap - 1];
    std::size_t below = 0;
    for (const Candidate& c : cands) below += c.s2 < t ? 1 : 0;
    // Candidates equal to the threshold fill the remaining places in the order found. With cap 3
    // and s² of 1, 2, 2, 2 the threshold is 2, one lies below, and the first two ties are kept.
    std::size_t ties_left = cap - below;
    std::vector<Candidate> kept;
    kept.reserve(cap);
    for (const Candidate& c : cands) {
        if (c.s2 < t) {
            kept.push_back(c);
        } else if (c.s2 == t && ties_left > 0) {
            kept.push_back(c);
            --ties_left;
        }
    }
    cands.swap(kept);
    return t;
}

}  // namespace

GenerationSymmetry generation_symmetry_setup(const spginfom::SPACEG_TYPE& group, const Cell6& cell) {
    GenerationSymmetry s;
    const int n_all = std::max(group.n_operators, 1);
    s.rotations.resize(std::size_t(n_all));
    s.translations.resize(std::size_t(n_all));
    for (int j = 0; j < n_all; ++j) {
        // A group without operators is treated as having the identity alone, so the later loops
        // have at least one rotation.
        if (group.n_operators < 1) {
            s.rotations[0] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            s.translations[0] = {0, 0, 0};
            break;
        }
        s.rotations[std::size_t(j)] = group.operators[std::size_t(j)].rotation;
        s.translations[std::size_t(j)] = group.operators[std::size_t(j)].translation;
    }
    s.crystal_system = spginfom::crystal_system_of_group(group, cell);
    s.unique_axis = s.crystal_system == 2 && group.n_operators > 1 ? spginfom::unique_axis_letter(group) : ' ';
    s.centring = centring_code(group.lattice_letter);
    // Clamped so that an index below n_sf is valid in both operator lists.
    s.n_sf = std::clamp(group.n_independent, 1, n_all);
    s.centrosymmetric = group.centrosymmetry == 1 ? 1 : 0;
    // The absence test reads rotations up to 2·n_sf − 1 when this flag is set. With 8 operators,
    // n_sf = 4 keeps the flag and n_sf = 5 clears it.
    if (s.centrosymmetric && 2 * s.n_sf > n_all) s.centrosymmetric = 0;
    return s;
}

bool is_systematically_absent(const Hkl& h, const GenerationSymmetry& sym) {
    // The origin is reported as absent, so it does not count as a reflection.
    if (h[0] == 0 && h[1] == 0 && h[2] == 0) return true;
    for (const CentringCondition& c : centring_conditions(sym.centring)) {
        // The remainder of a negative sum may be negative, for example −1 % 2 = −1, so the
        // comparison is with 0 rather than 1.
        if ((c.a * h[0] + c.b * h[1] + c.c * h[2]) % c.m != 0) return true;
    }
    const int passes = sym.centrosymmetric == 1 ? 2 : 1;
    for (int j = 1; j < sym.n_sf; ++j) {
        const auto& t = sym.translations[std::size_t(j)];
        // Without a translation there is no phase shift, and such an operator cannot extinguish a
        // reflection.
        if (std::fabs(t[0]) <= 1e-5f && std::fabs(t[1]) <= 1e-5f && std::fabs(t[2]) <= 1e-5f) continue;
        for (int pass = 0; pass < passes; ++pass) {
            // The second pass pairs the rotation at n_sf + j with the translation of j. The sign
            // of the shift is irrelevant because its absolute value is taken below.
            const auto& r = sym.rotations[std::size_t(pass == 0 ? j : sym.n_sf + j)];
            // Only an operator that maps h onto itself can cancel it. A screw axis with
            // translation (0, 1/2, 0) gives (0,1,0) a shift of 0.5, hence absent, and (0,2,0) a
            // shift of 1, hence present.
            if (indices_times_rotation(h, r) != h) continue;
            const float phi = std::fabs(spginfom::indices_times_translation(h, t));
            // Rounding to thousandths absorbs inexact fractions: 3 × 0.3333 = 0.9999 becomes 1000
            // and counts as a whole number.
            const long m = long(std::floor(1000.0f * phi + 0.5f));
            if (m % 1000 != 0) return true;
        }
    }
    return false;
}

// The representative is the largest triple, compared index by index, among h, its images and their
// negatives. Equivalent reflections and Friedel mates therefore end at the same triple: with the
// identity alone, (−1,0,0) becomes (1,0,0).
Representative reflection_representative(const Hkl& h, const GenerationSymmetry& sym) {
    Representative rep;
    rep.hkl = h;
    for (int j = 0; j < sym.n_sf; ++j) {
        const Hkl a = indices_times_rotation(h, sym.rotations[std::size_t(j)]);
        const Hkl b = negated(a);
        if (a > rep.hkl) rep.hkl = a;
        if (b > rep.hkl) rep.hkl = b;
    }
    if (sym.centrosymmetric == 1) {
        rep.phase_restriction = 13;
        return rep;
    }
    // Code 1 stays when no operator turns the representative into its negative; otherwise the
    // first such operator decides.
    rep.phase_restriction = 1;
    const Hkl minus = negated(rep.hkl);
    for (int j = 0; j < sym.n_sf; ++j) {
        if (indices_times_rotation(rep.hkl, sym.rotations[std::size_t(j)]) != minus) continue;
        const auto& t = sym.translations[std::size_t(j)];
        long n = 0;
        // Translations are counted in twelfths so that the shift can be handled as an integer.
        for (int i = 0; i < 3; ++i) n += long(rep.hkl[std::size_t(i)]) * std::lround(12.0f * t[std::size_t(i)]);
        // Brings negative sums into 0..11. A sum of 6 gives code 7, −3 becomes 9 and gives code
        // 10, and a multiple of 12 gives 13, the code of the centrosymmetric case.
        const long u = ((n % 12) + 12) % 12;
        rep.phase_restriction = u >= 1 ? int(u) + 1 : 13;
        break;
    }
    return rep;
}

// Counts the distinct images of h, with h and −h taken as one; mode 3 doubles the count to include
// both. For a fourfold axis along c, (1,0,0) has two distinct images and mode 3 returns 4.
Multiplicity reflection_multiplicity(const Hkl& h, const GenerationSymmetry& sym, int mode) {
    Multiplicity m;
    const int n = sym.n_sf;
    if (n <= 0) {
        m.mult = 0;
        return m;
    }
    // Work arrays kept per thread: the generator asks this of every class.
    thread_local std::vector<Hkl> images;
    thread_local std::vector<char> distinct;
    images.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) images[std::size_t(j)] = indices_times_rotation(h, sym.rotations[std::size_t(j)]);
    distinct.assign(std::size_t(n), 1);
    for (int a = 0; a + 1 < n; ++a) {
        // An image already struck out equals an earlier one or its negative, and that earlier one
        // has removed the same duplicates.
        if (!distinct[std::size_t(a)]) continue;
        const Hkl& ia = images[std::size_t(a)];
        const Hkl na = negated(ia);
        for (int b = a + 1; b < n; ++b) {
            if (!distinct[std::size_t(b)]) continue;
            if (images[std::size_t(b)] == ia || images[std::size_t(b)] == na) distinct[std::size_t(b)] = 0;
        }
    }
    m.mult = int(std::count(distinct.begin(), distinct.end(), char(1)));
    if (mode == 3) m.mult *= 2;
    const Hkl& i1 = images[0];
    const Hkl n1 = negated(i1);
    // Each later operator that repeats the first image adds one; its negative counts too, but only
    // with the centrosymmetric flag.
    for (int b = 1; b < n; ++b) {
        if (images[std::size_t(b)] == i1) m.fixing_count += 1.0f;
        if (sym.centrosymmetric != 0 && images[std::size_t(b)] == n1) m.fixing_count += 1.0f;
    }
    return m;
}

float hkl_s2(const Cell6& cell, const Hkl& h) { return hkl_metric(cell).q(h); }

float stl_from_hkl(const Cell6& cell, const Hkl& h) { return std::sqrt(hkl_s2(cell, h)); }

GenerationOutcome generate_reflections(float s2_min, float s2_max, const Cell6& cell,
                                       const GenerationSymmetry& sym, std::span<const float> wavelengths,
                                       ReflectionList& list) {
    GenerationOutcome out;
    const HklMetric metric = hkl_metric(cell);

    // A very large cell holds far more classes in range than are kept: the
    // sphere is first shrunk to one that still holds many times the classes
    // kept (lattice points ≈ 4/3·π·r³·V), so that the loops stay bounded.
    const float volume = unit_cell::cell_volume(cell);
    bool sane = std::isfinite(volume) && volume > 0.0f;
    // Covers lengths and angles alike. A rejected cell empties the list and returns the outcome as
    // constructed, before any loop bound is derived from it.
    for (float p : cell) sane = sane && std::isfinite(p) && p > 0.0f && p < 1.0e5f;
    if (!sane) {
        reflections_resize(list, 0);
        return out;
    }
    const double target = 16.0 * double(kMaxReflections) * double(sym.rotations.size());
    if (volume > 0.0f && s2_max > 0.0f) {
        // The sphere's radius is 1/d = 2·√s², so s² = 0.25 means a radius of 1 Å⁻¹.
        const double r0 = 2.0 * std::sqrt(double(s2_max));
        const double points = 4.0 / 3.0 * numutil::kPiShortD * r0 * r0 * r0 * double(volume);
        if (points > target) {
            const double r1 = std::cbrt(3.0 * target / (4.0 * numutil::kPiShortD * double(volume)));
            s2_max = float(r1 * r1 / 4.0);
            // Set even if fewer classes than the limit are finally kept, because the requested
            // range was not fully searched.
            out.truncated = true;
        }
    }
    if (!(s2_max >= s2_min)) s2_max = s2_min;  // also a cell that gives no finite metric

    // Loop bounds from the limiting sphere: |h| ≤ 2·√s²max · a (and so on).
    const float r = 2.0f * std::sqrt(std::max(s2_max, 0.0f));
    // For a = 10 Å and s² up to 0.25 the radius is 1 and h runs to 11; the extra one guards
    // against rounding down.
    const std::array<int, 3> top = {int(r * cell[0]) + 1, int(r * cell[1]) + 1, int(r * cell[2]) + 1};
    std::array<bool, 3> from_zero{false, false, false};
    // Starting an index at 0 avoids visiting many equivalent triples. The representative and the
    // set of taken classes remove the duplicates that are left. A system without a case keeps the
    // full range on all three axes.
    switch (sym.crystal_system) {
        case 1: case 7: from_zero = {true, false, false}; break;
        case 2:
            if (sym.unique_axis == 'a' || sym.unique_axis == 'b') from_zero = {true, true, false};
            else if (sym.unique_axis == 'c') from_zero = {true, false, true};
            break;
        case 3: case 4: case 6: from_zero = {true, true, true}; break;
        case 5: from_zero = {true, false, true}; break;
        default: break;
    }
    std::array<int, 3> low{};
    for (int i = 0; i < 3; ++i) low[std::size_t(i)] = from_zero[std::size_t(i)] ? 0 : -top[std::size_t(i)];

    const std::size_t cap = std::size_t(kMaxReflections);
    // Kept per thread with their room, from one list to the next: a build
    // generates the reflections of every card.
    thread_local std::vector<Candidate> cands;
    thread_local HklSet keys;
    cands.clear();
    keys.clear();
    float upper = s2_max;
    bool strict = false;  // after a pruning only s² below the cut is accepted
    const int last = sym.n_sf - 1;

    for (int h = low[0]; h <= top[0]; ++h) {
        for (int k = low[1]; k <= top[1]; ++k) {
            if (sym.crystal_system == 5 && k < 0 && std::abs(h) < std::abs(k)) continue;
            for (int l = low[2]; l <= top[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                if (sym.crystal_system == 6 && h > k && k > l) continue;
                const Hkl hkl{h, k, l};
                const float s2 = metric.q(hkl);
                // Written as a negation so that an s² that is not a number is rejected too. This
                // cheap test comes before the symmetry work, which would otherwise run for every
                // triple in the box.
                if (!(s2 >= s2_min && s2 <= upper) || (strict && s2 >= upper)) continue;
                if (is_systematically_absent(hkl, sym)) continue;
                const Representative rep = reflection_representative(hkl, sym);
                if (keys.contains(rep.hkl)) continue;
                // Rejects a triple whose image under the last independent operator leaves the
                // range, which can happen when the cell does not fit the symmetry. The class is
                // not marked as taken, so another of its members may still enter.
                const float s2_last = metric.q(indices_times_rotation(hkl, sym.rotations[std::size_t(last)]));
                if (s2_last < s2_min || s2_last > s2_max) continue;
                keys.insert(rep.hkl);
                cands.push_back({rep.hkl, s2, rep.phase_restriction, reflection_multiplicity(rep.hkl, sym, 3).mult});
                // Waiting for twice the limit bounds the memory while keeping prunings rare: each
                // further one needs at least cap new candidates.
                if (cands.size() >= 2 * cap) {
                    upper = prune_to_lowest(cands, cap);
                    strict = true;
                    out.truncated = true;
                    // Dropped classes need not be remembered, since strict now refuses everything
                    // at or above the cut. The kept ones are entered again so that their other
                    // members are still recognised.
                    keys.clear();
                    for (const Candidate& c : cands) keys.insert(c.hkl);
                }
            }
        }
    }
    // The loop may end with anything between cap and 2·cap candidates, so a last pruning enforces
    // the limit.
    if (cands.size() > cap) {
        prune_to_lowest(cands, cap);
        out.truncated = true;
    }

    out.n = int(cands.size());
    // Records already in the list survive the resize, so a field not assigned below keeps its
    // earlier value.
    reflections_resize(list, out.n);
    for (std::size_t i = 0; i < cands.size(); ++i) {
        REFLECTION_TYPE& rec = list[i];
        const Candidate& c = cands[i];
        rec.h = c.hkl[0];
        rec.k = c.hkl[1];
        rec.l = c.hkl[2];
        rec.mult = c.mult;
        rec.phase_restriction = c.phase_restriction;
        rec.ph = 0;
        // The largest absolute index per axis is taken over all images, not just the
        // representative: (3,1,0) with an image (1,−3,0) raises both the first and the second
        // limit to 3.
        for (int j = 0; j < sym.n_sf; ++j) {
            const Hkl a = indices_times_rotation(c.hkl, sym.rotations[std::size_t(j)]);
            for (int m = 0; m < 3; ++m)
                out.largest[std::size_t(m)] = std::max(out.largest[std::size_t(m)], std::abs(a[std::size_t(m)]));
        }
    }
    // Without a positive first wavelength the list stays in the order the candidates were found,
    // with no positions calculated.
    if (out.n >= 1 && !wavelengths.empty() && wavelengths[0] > 0.0f) {
        reflections_twotheta(list, cell, wavelengths);
        sort_reflections(list, 1);
    }
    return out;
}

namespace {
float d_at(float two_theta, float lambda) { return numutil::d_from_2theta(two_theta, lambda); }
}  // namespace

GenerationOutcome generate_reflections_for_phase(float two_theta_min, float two_theta_max, const Cell6& cell,
                                                 const spginfom::SPACEG_TYPE& group,
                                                 std::span<const float> wavelengths, ReflectionList& list) {
    const float lambda = wavelengths.empty() ? 0.0f : wavelengths[0];
    const float d1 = d_at(two_theta_min, lambda);
    const float d2 = d_at(two_theta_max, lambda);
    // The smaller angle has the larger d and so gives the lower limit; d = 2 Å gives 1/16.
    const float s2_min = 1.0f / ((2.0f * d1) * (2.0f * d1));
    const float s2_max = 1.0f / ((2.0f * d2) * (2.0f * d2));
    return generate_reflections(s2_min, s2_max, cell, generation_symmetry_setup(group, cell), wavelengths, list);
}

GenerationOutcome generate_reflections_alt(float dmin, const Cell6& cell, const spginfom::SPACEG_TYPE& group,
                                           std::span<const float> wavelengths, ReflectionList& list) {
    std::vector<float> negative(wavelengths.begin(), wavelengths.end());
    // A negative first wavelength makes generate_reflections skip positions and sorting, so
    // positive input yields a list in generation order.
    for (float& w : negative) w = -w;
    if (negative.empty()) negative.push_back(-1.0f);
    const float s2_max = 1.0f / ((2.0f * dmin) * (2.0f * dmin));
    // The lower limit of 0 admits every d above dmin; the origin is skipped in the loop itself.
    return generate_reflections(0.0f, s2_max, cell, generation_symmetry_setup(group, cell), negative, list);
}

}  // namespace reflection_type_util
