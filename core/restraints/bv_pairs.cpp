/*
 * Builds the square matrix of bond-valence parameters and distance windows for all pairs of
 * species. bond_valence_setup sizes it, fills each pair from the looked-up record and a window
 * rule chosen by the valence classes, and then closes windows that contradict better matches.
 * Cells (i, j) and (j, i) describe the same pair with its two halves exchanged, so code that
 * changes one must change the other. bond_valence_max gives the cutoff that the grid walks use.
 */
#include "core/restraints/bv_pairs.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "core/crystal/element_data.hpp"
#include "core/numerics/epsilon.hpp"

namespace bond_valence {

namespace {

// Window rules by the valence classes of the two species: 0 no bond,
// 1 cation with anion, 2 two anions below full charge, 3 and 5 two cations
// below their group valence, 4 lone-pair cation with transition cation
// (the record's window stays), 6 a neutral species.
constexpr int kWindowRule[7][7] = {
    {0, 0, 1, 1, 1, 1, 6}, {0, 2, 1, 1, 1, 1, 6}, {1, 1, 0, 0, 0, 4, 6}, {1, 1, 0, 3, 0, 4, 6},
    {1, 1, 0, 0, 0, 0, 6}, {1, 1, 4, 4, 0, 5, 6}, {6, 6, 6, 6, 6, 6, 6},
};

// Rule 2 uses these: r0 + b ln 2 is the length at valence 1/2, and r0 - b ln 3 the length at
// valence 3.
constexpr float kLn2 = 0.6931472f;
constexpr float kLn3 = 1.0986123f;

// Parameters and window hold for both directions; only the atomic numbers and valences change
// places.
BOND_VALENCE_T exchanged(const BOND_VALENCE_T& r) {
    BOND_VALENCE_T x = r;
    std::swap(x.z1, x.z2);
    std::swap(x.val1, x.val2);
    return x;
}

// Limits come from solving s = exp((r0 - d) / b) for d, so the smallest accepted valence gives
// rmax and the largest gives rmin. o and t are the valences of the record's first and second
// element.
void apply_window_rule(BOND_VALENCE_T& c, int rule, int class_a, int o, int t, float contact_sum) {
    const float r0 = c.r0, b = c.b;
    switch (rule) {
        case 0:
            // With rmin above rmax no distance fits. The rmax of exactly 0 also marks the pair as
            // closed for close_contradictory_windows.
            c.rmin = 1.0f;
            c.rmax = 0.0f;
            break;
        case 1: {
            const bool a_is_cation = !is_anion_class(class_a);
            const int zc = a_is_cation ? c.z1 : c.z2, za = a_is_cation ? c.z2 : c.z1;
            const int vc = a_is_cation ? o : t, va = a_is_cation ? t : o;
            const int ga = elements::periodic_group(za);
            const float s_low = (ga == 5 || ga == 6) ? 0.1f : 0.038f * static_cast<float>(vc);
            float s_high;
            if (zc == 6 && (za == 7 || za == 8)) s_high = 3.6f;
            else if (zc == 1) s_high = 2.0f;
            else s_high = static_cast<float>(std::abs(va)) * (1.0f + 0.1f * static_cast<float>(ga));
            // Where s_low follows the cation valence, a valence of 4 gives 0.152, and with b =
            // 0.37 the limit is r0 + 0.70 before the cap by the contact radii.
            c.rmax = r0 - b * std::log(s_low);
            if (c.rmax > contact_sum) c.rmax = contact_sum;
            c.rmin = r0 - b * std::log(s_high);
            // A large s_high with a short r0 can push the limit below zero: 0.5 - 0.37 ln 5 is
            // about -0.10 and becomes 0.6.
            if (c.rmin < 0.0f) c.rmin = 0.6f;
            break;
        }
        case 2:
            c.rmax = r0 + b * kLn2;
            c.rmin = r0 - b * kLn3;
            break;
        case 3:
        case 5:
            // The table gives these rules only to classes 4 and 6 paired with themselves, so both
            // valences are positive and the logarithms defined. Valences 2 and 4 give limits at s
            // = 0.6 and s = 4, that is r0 + 0.51 b and r0 - 1.39 b.
            c.rmax = r0 - b * std::log(0.15f * static_cast<float>(std::max(o, t)));
            c.rmin = r0 - b * std::log(2.0f * static_cast<float>(std::min(o, t)));
            break;
        case 6:
            c.rmin = 1.0f;
            c.rmax = 3.4f;
            break;
        default:  // rule 4: the looked-up window stays
            break;
    }
}

}  // namespace

int pair_matrix_order(const PairMatrix& pairs) {
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(pairs.size()))));
    // Ten records round to 3, but 9 is not 10, so the order is 0 and callers treat the matrix as
    // empty.
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(n) == pairs.size() ? n : 0;
}

// Returns 1 to 7, and the caller subtracts one to index kWindowRule, so the numbering and the
// table must change together. In the last line, group 14 with valence 4 is class 5 and with
// valence 2 class 6; in groups 1 and 2 any positive valence gives class 5.
int valence_class(int z, int valence) {
    const int g = elements::periodic_group(z);
    if (valence < 0) return valence <= g - 18 ? 1 : 2;
    if (valence == 0) return 7;
    if (g >= 3 && g <= 12) return valence >= g ? 3 : 4;
    return valence >= g - 10 ? 5 : 6;
}

// Inverse of the valence formula: s = 1 gives r0, and s must be positive.
float bv_bond_length(float s, const BOND_VALENCE_T& record) { return record.r0 - record.b * std::log(s); }

// A charge of 0 counts as not given.
int species_valence(const elements::ELEMENT_TYPE& species) {
    return species.charge != 0 ? species.charge : elements::main_oxidation_state(species.atomic_number);
}

void bond_window_of_pair(PairMatrix& pairs, const elements::ElementList& species, int i, int j) {
    const int n = pair_matrix_order(pairs);
    if (i < 0 || j < 0 || i >= n || j >= n || i >= static_cast<int>(species.size()) ||
        j >= static_cast<int>(species.size()))
        return;
    const int vi = species_valence(species[i]), vj = species_valence(species[j]);
    BOND_VALENCE_T rec;
    bval_lookup(rec, species[i].atomic_number, species[j].atomic_number, vi, vj);
    // A record with match code 1 keeps the window that came with it.
    if (rec.match_code != 1) {
        // A 9 in the record is not used as a valence; the species' own valence takes its place
        // when the class is chosen.
        const int o = rec.val1 == 9 ? vi : rec.val1;
        const int t = rec.val2 == 9 ? vj : rec.val2;
        const int ca = valence_class(rec.z1, o), cb = valence_class(rec.z2, t);
        const float contact_sum = species[i].contact_radius + species[j].contact_radius;
        apply_window_rule(rec, kWindowRule[ca - 1][cb - 1], ca, o, t, contact_sum);
    }
    pair_cell(pairs, n, i, j) = rec;
    pair_cell(pairs, n, j, i) = exchanged(rec);
}

// Only pairs with j >= i are visited, since each call also writes the mirror cell. The matrix must
// already have its size, otherwise the calls return without effect.
void bond_valence_pairs(const elements::ElementList& species, PairMatrix& pairs) {
    const int n = static_cast<int>(species.size());
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) bond_window_of_pair(pairs, species, i, j);
}

void pack_pair_triangle(const PairMatrix& pairs, std::vector<BOND_VALENCE_T>& packed) {
    packed.clear();
    const int n = pair_matrix_order(pairs);
    if (n == 0) return;
    packed.assign(static_cast<std::size_t>(n) * (n + 1) / 2, BOND_VALENCE_T{});
    // Columns of the upper triangle follow one another: for order 3, cell (1, 2) goes to 3 + 1 = 4
    // of 6 entries.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) packed[j * (j + 1) / 2 + i] = pair_cell(pairs, n, i, j);
}

void unpack_pair_triangle(const std::vector<BOND_VALENCE_T>& packed, PairMatrix& pairs) {
    pairs.clear();
    if (packed.empty()) return;
    const float c = static_cast<float>(packed.size());
    // Solves n (n + 1) / 2 = c for the order: 6 records give 0.5 * 7 - 0.5 = 3.
    const int n = std::max(0, static_cast<int>(0.5f * std::sqrt(8.0f * c + 1.0f) - 0.5f));
    pairs.assign(static_cast<std::size_t>(n) * n, BOND_VALENCE_T{});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            const BOND_VALENCE_T& r = packed[j * (j + 1) / 2 + i];
            pair_cell(pairs, n, i, j) = r;
            // The mirror describes species j bonded to i: its halves exchanged.
            if (i != j) pair_cell(pairs, n, j, i) = exchanged(r);
        }
}

// Looks at the open pairs of each species in turn. If the species appears with both positive and
// negative valences and at least one of those pairs has match code 2, its pairs with codes other
// than 2 and 4 are closed. A pair closed for one species is already passed over for the next.
void close_contradictory_windows(const elements::ElementList& species, PairMatrix& pairs) {
    std::vector<BOND_VALENCE_T> packed;
    pack_pair_triangle(pairs, packed);
    if (packed.empty()) return;
    bool changed = false;
    std::vector<int> valences, positions;
    for (const elements::ELEMENT_TYPE& s : species) {
        const int z = s.atomic_number;
        valences.clear();
        positions.clear();
        for (int k = 0; k < static_cast<int>(packed.size()); ++k) {
            const BOND_VALENCE_T& r = packed[k];
            if (r.rmax == 0.0f) continue;
            int v;
            if (z == r.z1) v = r.val1;
            else if (z == r.z2) v = r.val2;
            else continue;
            if (v == 9 || v == 0) continue;
            valences.push_back(v);
            positions.push_back(k);
        }
        if (valences.size() < 2) continue;
        bool opposite = false, exact = false;
        // Comparing with the first valence is enough: if two entries differ in sign, one of them
        // differs from the first.
        for (std::size_t m = 1; m < valences.size(); ++m) opposite = opposite || valences[0] * valences[m] < 0;
        for (int k : positions) exact = exact || packed[k].match_code == 2;
        if (!opposite || !exact) continue;
        for (int k : positions)
            if (packed[k].match_code != 2 && packed[k].match_code != 4) {
                packed[k].rmax = 0.0f;
                changed = true;
            }
    }
    // The work was done on a packed copy, so it must be written back, which also renews the mirror
    // cells.
    if (changed) unpack_pair_triangle(packed, pairs);
}

void bond_valence_setup(const elements::ElementList& species, PairMatrix& pairs) {
    const int n = static_cast<int>(species.size());
    if (n == 0) return;
    // A matrix of the right order is kept, including parameters set by read_valence_input. To
    // rebuild it for other species of the same count, it has to be cleared first.
    if (pair_matrix_order(pairs) == n) return;
    pairs.assign(static_cast<std::size_t>(n) * n, BOND_VALENCE_T{});
    bond_valence_pairs(species, pairs);
    close_contradictory_windows(species, pairs);
}

float bond_valence_max(const PairMatrix& pairs) {
    float m = -std::numeric_limits<float>::infinity();
    for (const BOND_VALENCE_T& c : pairs) m = std::max(m, c.rmax);
    // An empty matrix or one whose windows are all closed gives the default cut-off.
    if (pairs.empty() || std::fabs(m) < numutil::kEpsilonF) return 3.0f;
    return m;
}

void print_bond_valence_params(const PairMatrix& pairs, std::ostream& out) {
    const int n = pair_matrix_order(pairs);
    bool first = true;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const BOND_VALENCE_T& c = pair_cell(pairs, n, i, j);
            // Cells without a record are passed over and do not use up the first flag, which goes
            // with the first entry that is really printed.
            if (c.z1 == 0) continue;
            print_bval_entry(c, out, first);
            first = false;
        }
}

}  // namespace bond_valence
