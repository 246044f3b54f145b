/*
 * Judges bonds by the tabulated length windows of orders 1 to 3, supplies ideal lengths, and tests
 * bonds against patterns and lists. bond_order_from_distance and bond_order_by_length share one
 * search but differ when no window fits: the first reports order 0, the second falls back to 1.
 * The last two functions look up a value per atom and reject bonds whose atoms lie outside that
 * lookup.
 */
#include "core/connect/bond_order.hpp"

#include <algorithm>
#include <cmath>

#include "core/connect/bond_table.hpp"
#include "core/crystal/elements.hpp"

namespace connect_mod {

namespace {
// Best order by the midpoint closest to d among the windows holding it; the
// scan stops at the first undefined order.
int best_order(int z1, int z2, float d, float& ideal, float& best) {
    // When no window holds d, `ideal` is left untouched, so callers set it beforehand. Where
    // windows overlap, midpoints 1.54 and 1.34 with d = 1.42 give deviations 0.12 and 0.08, hence
    // order 2; a tie keeps the lower order.
    int order = 0;
    best = 100.0f;
    for (int k = 1; k <= 3; ++k) {
        const float hi = bond_table_max(k, z1, z2);
        if (!(hi > 0.0f)) break;
        if (bond_table_min(k, z1, z2) <= d && d <= hi) {
            const float m = bond_table_value(k, z1, z2);
            const float e = std::fabs(m - d);
            if (e < best) {
                order = k;
                ideal = m;
                best = e;
            }
        }
    }
    return order;
}

// `ok` is needed because 0 may also be a stored value.
int at(const std::vector<int>& a, int n, bool& ok) {
    ok = n >= 1 && n <= static_cast<int>(a.size());
    return ok ? a[static_cast<std::size_t>(n - 1)] : 0;
}
}  // namespace

void bond_order_from_distance(int z1, int z2, float d, int& order, float& ideal, float* deviation) {
    order = 0;
    ideal = 0.0f;
    if (z1 == 0 || z2 == 0) {
        if (deviation) *deviation = 0.0f;
        return;
    }
    float best = 100.0f;
    order = best_order(z1, z2, d, ideal, best);
    // Without a fitting window `best` is still the starting value 100, so 0 is reported instead;
    // check `order` before reading it as a perfect match.
    if (deviation) *deviation = order > 0 ? best : 0.0f;
}

int bond_order_by_length(const BOND_TYPE& bond, int z1, int z2) {
    float ideal = 0.0f, best = 0.0f;
    const int k = best_order(z1, z2, bond.length, ideal, best);
    return k > 0 ? k : 1;
}

// Compares with the tabulated value of order k, not with its window. An order without a value
// never matches, however large `tol` is.
bool bond_matches_order(const BOND_TYPE& bond, int k, int z1, int z2, float tol) {
    if (k >= 4) return false;
    const float m = bond_table_value(k, z1, z2);
    return m > 0.0f && std::fabs(bond.length - m) <= tol;
}

// Falls back to the sum of the two element radii when the table has no single bond for the pair.
float ideal_bond_length(int z1, int z2) {
    const int n = static_cast<int>(elements::element_table.size()) - 1;  // entry 0 is the placeholder
    if (z1 <= 0 || z2 <= 0 || z1 > n || z2 > n) return 0.0f;
    const float m = bond_table_value(1, z1, z2);
    if (m != 0.0f) return m;
    return elements::element_get_by_z(z1).radius + elements::element_get_by_z(z2).radius;
}

// In `pattern` atom1 and atom2 hold kinds, not atom numbers. With kinds {6, 8, 6}, bond 2-3
// matches a pattern 6-8 in either direction.
bool same_bond_kind(const BOND_TYPE& bond, const BOND_TYPE& pattern, const std::vector<int>& kinds) {
    if (bond.kind != pattern.kind) return false;
    bool ok1 = false, ok2 = false;
    const int k1 = at(kinds, bond.atom1, ok1), k2 = at(kinds, bond.atom2, ok2);
    if (!ok1 || !ok2) return false;
    return (k1 == pattern.atom1 && k2 == pattern.atom2) || (k1 == pattern.atom2 && k2 == pattern.atom1);
}

// Both mapped ends must be in `list`: with map {1, 1, 2} and list {1}, bond 1-2 passes and bond
// 2-3 does not.
bool bond_within_list(const BOND_TYPE& bond, const std::vector<int>& list, const std::vector<int>& map) {
    if (list.empty()) return false;
    bool ok1 = false, ok2 = false;
    const int m1 = at(map, bond.atom1, ok1), m2 = at(map, bond.atom2, ok2);
    if (!ok1 || !ok2) return false;
    return std::find(list.begin(), list.end(), m1) != list.end() && std::find(list.begin(), list.end(), m2) != list.end();
}

}  // namespace connect_mod
