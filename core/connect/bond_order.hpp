// Bond orders from lengths through the bond-distance table, and bond
// patterns.  Atom numbers are 1-based; per-atom arrays (kinds, map) are
// indexed by atom number - 1, and numbers outside them match nothing.
#pragma once

#include <optional>
#include <vector>

#include "core/connect/bond_record.hpp"

namespace connect_mod {

// order 0, ideal 0.0 and deviation 0.0 when no window holds d.
void bond_order_from_distance(int z1, int z2, float d, int& order, float& ideal, float* deviation = nullptr);
int bond_order_by_length(const BOND_TYPE& bond, int z1, int z2);
bool bond_matches_order(const BOND_TYPE& bond, int k, int z1, int z2, float tol);
float ideal_bond_length(int z1, int z2);
bool same_bond_kind(const BOND_TYPE& bond, const BOND_TYPE& pattern, const std::vector<int>& kinds);
bool bond_within_list(const BOND_TYPE& bond, const std::vector<int>& list, const std::vector<int>& map);

}  // namespace connect_mod
