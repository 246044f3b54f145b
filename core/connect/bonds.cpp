/*
 * Edits bond lists in place and answers questions about them by scanning from the front. Pair
 * comparisons go through joins, so the direction in which a bond was entered does not matter.
 * Removal works either by position or by a mark per bond, and in both cases the remaining bonds
 * keep their order. Positions of later bonds shift after a removal, so bond numbers obtained
 * earlier must be looked up again.
 */
#include "core/connect/bonds.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/util/arrayutil.hpp"

namespace connect_mod {

namespace {
bool joins(const BOND_TYPE& b, int i, int j) {
    return (b.atom1 == i && b.atom2 == j) || (b.atom1 == j && b.atom2 == i);
}
}  // namespace

void bonds_alloc(BondList& list, int n) { arrayutil::alloc_fill(list, n); }

void bonds_resize(BondList& list, int n, bool keep) { arrayutil::resize_keep(list, n, keep); }

void free_bonds(BondList& list) { arrayutil::free_array(list); }

int bond_count(const BondList& list) { return static_cast<int>(list.size()); }

void bonds_assign(BondList& dst, const BondList& src) {
    // Needed because dst is set up afresh before src is read, which would destroy the bonds if
    // both were the same list.
    if (&dst == &src) return;
    bonds_alloc(dst, bond_count(src));
    std::copy(src.begin(), src.end(), dst.begin());
}

void bonds_append(BondList& dst, const BondList& src, std::optional<int> offset, std::optional<bool> unique,
                  std::optional<int> n) {
    int m = bond_count(src);
    // n can only shorten the run of leading bonds taken from src; zero or a negative n appends
    // nothing.
    if (n && *n < m) m = *n;
    if (m <= 0) return;
    const BondList source(src.begin(), src.begin() + m);  // dst may be src
    const int b = bond_count(dst);
    const int shift = offset.value_or(0);
    if (!unique.value_or(false)) {
        bonds_resize(dst, b + m);
        for (int k = 0; k < m; ++k) {
            dst[b + k] = source[k];
            if (shift > 0) {
                dst[b + k].atom1 += shift;
                dst[b + k].atom2 += shift;
            }
        }
        return;
    }
    int added = 0;
    // The list first grows for the case that every bond is new and is trimmed at the end. With 4
    // bonds in dst and 3 in source, one of them present, it grows to 7 and ends at 6.
    bonds_resize(dst, b + m);
    for (int k = 0; k < m; ++k) {
        const BOND_TYPE& s = source[k];
        bool present = false;
        for (int q = 0; q < b && !present; ++q) present = joins(dst[q], s.atom1, s.atom2);
        if (present) continue;
        BOND_TYPE& d = dst[b + added];
        d = s;
        d.atom1 += shift;
        d.atom2 += shift;
        ++added;
    }
    bonds_resize(dst, b + added);
}

void bond_copy_shifted(BOND_TYPE& dst, const BOND_TYPE& src, int n) {
    dst = src;
    dst.atom1 += n;
    dst.atom2 += n;
}

void bonds_delete(BondList& list, int k) {
    const int count = bond_count(list);
    if (k < 1 || k > count) return;
    // begin() + k is bond k + 1, as k is 1-based. Deleting bond 2 of 5 moves bonds 3..5 to places
    // 2..4, and the resize drops the leftover last place.
    std::move(list.begin() + k, list.end(), list.begin() + (k - 1));
    bonds_resize(list, count - 1);
}

void delete_bond_between(BondList& list, int i, int j) {
    // Only the first match goes; a second entry for the same pair would stay. find_bond returns 0
    // for no match, which leaves the list alone.
    const int k = find_bond(list, i, j);
    if (k > 0) bonds_delete(list, k);
}

void bonds_remove_by_mark(BondList& list, const std::vector<int>& marks, int value) {
    const int count = bond_count(list);
    // marks may be shorter or longer than the list; surplus marks are ignored. With 5 bonds, marks
    // 0, 7, 7 and value 7, kept is 2 + 1 = 3.
    const int usable = std::min(count, static_cast<int>(marks.size()));
    int kept = count - usable;  // bonds without a mark stay
    for (int k = 0; k < usable; ++k)
        if (marks[k] != value) ++kept;
    if (kept == count) return;
    BondList packed;
    packed.reserve(static_cast<std::size_t>(kept));
    for (int k = 0; k < count; ++k)
        if (k >= usable || marks[k] != value) packed.push_back(list[k]);
    std::copy(packed.begin(), packed.end(), list.begin());
    bonds_resize(list, kept);
}

// The bond stays in the list, and is still counted, until bonds_remove_marked runs. Its first atom
// number is overwritten and cannot be recovered from the record.
void bond_set_undefined(BOND_TYPE& bond) { bond.atom1 = kBondMarkedForRemoval; }

void bonds_remove_marked(BondList& list) {
    std::vector<int> marks(list.size());
    // The first atom numbers serve directly as marks, so the generic removal finds exactly the
    // bonds that carry the removal value.
    for (std::size_t k = 0; k < list.size(); ++k) marks[k] = list[k].atom1;
    bonds_remove_by_mark(list, marks, kBondMarkedForRemoval);
}

int find_bond(const BondList& list, int i, int j) {
    for (std::size_t k = 0; k < list.size(); ++k)
        if (joins(list[k], i, j)) return static_cast<int>(k) + 1;
    return 0;
}

bool same_atom_pair(const BOND_TYPE& b1, const BOND_TYPE& b2) { return joins(b1, b2.atom1, b2.atom2); }

int atom_bond_count(const BondList& list, int i) {
    int n = 0;
    // A bond counts once even if both its ends name atom i.
    for (const BOND_TYPE& b : list)
        if (b.atom1 == i || b.atom2 == i) ++n;
    return n;
}

bool atom_is_bonded(const BondList& list, int i) {
    return std::any_of(list.begin(), list.end(), [i](const BOND_TYPE& b) { return b.atom1 == i || b.atom2 == i; });
}

int bond_lists_differ(const BondList& a, const BondList& b) {
    // Lists of 5 and 3 bonds give 2. At equal size the result is only 0 or 1, and only atom pairs
    // are compared: order in the list, length and kind play no part.
    if (a.size() != b.size()) return std::abs(bond_count(a) - bond_count(b));
    for (const BOND_TYPE& x : a)
        if (find_bond(b, x.atom1, x.atom2) == 0) return 1;
    return 0;
}

}  // namespace connect_mod
