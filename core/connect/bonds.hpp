// Storage, growth, deletion and queries of bond lists.
//
// Bond numbers k passed to these operations are 1-based positions in the
// list (1 .. bond_count); atom numbers are 1-based as in BOND_TYPE.  An empty
// vector is the "unallocated" list.  Arguments out of range are refused
// without touching the list (no operation writes outside the list).
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "core/connect/bond_record.hpp"

namespace connect_mod {

void bonds_alloc(BondList& list, int n);
void bonds_resize(BondList& list, int n, bool keep = true);
void free_bonds(BondList& list);
int bond_count(const BondList& list);
void bonds_assign(BondList& dst, const BondList& src);

void bonds_append(BondList& dst, const BondList& src, std::optional<int> offset = std::nullopt,
                  std::optional<bool> unique = std::nullopt, std::optional<int> n = std::nullopt);
void bond_copy_shifted(BOND_TYPE& dst, const BOND_TYPE& src, int n);

void bonds_delete(BondList& list, int k);
void delete_bond_between(BondList& list, int i, int j);
void bonds_remove_by_mark(BondList& list, const std::vector<int>& marks, int value);
void bond_set_undefined(BOND_TYPE& bond);
void bonds_remove_marked(BondList& list);

int find_bond(const BondList& list, int i, int j);
bool same_atom_pair(const BOND_TYPE& b1, const BOND_TYPE& b2);
int atom_bond_count(const BondList& list, int i);
bool atom_is_bonded(const BondList& list, int i);
int bond_lists_differ(const BondList& a, const BondList& b);

// Records marked by a negative atom1 go behind the others, both groups in
// list order, with atom1 made positive again; returns the number of records
// that were not marked.  Serves bond lists and angle lists alike.
template <class Record>
int move_marked_last(std::vector<Record>& list) {
    const auto mid = std::stable_partition(list.begin(), list.end(), [](const Record& r) { return r.atom1 >= 0; });
    for (auto it = mid; it != list.end(); ++it) it->atom1 = -it->atom1;
    return static_cast<int>(mid - list.begin());
}

}  // namespace connect_mod
