// Reflection positions, order and groups: 2θ and s² for a cell and up to two
// wavelengths, sorting by 2θ, by a companion array or by s², and grouping of
// consecutive reflections that coincide within a fraction of their widths.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/calc/reflection.hpp"

namespace reflection_type_util {

// stl2 = ¼·h·G*·hᵀ and two_theta(j) = (360/π)·asin(min(λ_j·√stl2, 1)).
void reflections_twotheta(ReflectionList& list, const std::array<float, 6>& cell,
                          std::span<const float> wavelengths);
float twotheta_from_stl2(float s2, float lambda);

// Key 1: two_theta(0) ascending; key 2: companion descending (required);
// key 3: stl2 ascending.  Other keys change nothing.  The index receives,
// per new position, the 0-based position the reflection had before.
// The order of equal keys is not defined.
void sort_reflections(ReflectionList& list, int key, std::vector<float>* companion = nullptr,
                      std::vector<int>* index = nullptr);

// Groups chains of consecutive reflections with c·fwhm(0) of the later one
// ≥ |Δ two_theta(0)|; groups of fewer than min_size reflections are left out.
void group_reflections(const ReflectionList& list, GroupList& groups, float c = 0.6f, int min_size = 1);
// The marking step alone: per reflection the size of the group it starts, 0
// for a later member.
std::vector<int> mark_reflection_groups(const ReflectionList& list, float c);
// 0-based group whose first member is the largest not above k; -1 when k
// precedes the first group.
int reflection_group_of(const GroupList& groups, int k);
// 0-based last group containing k; -1 when none.
int find_group_containing(int k, const GroupList& groups);
// Mode 3: reflections in groups of one or two (factor 0.6) kept in order,
// larger groups dropped.  Other modes change nothing.
void reduce_overlapping_reflections(ReflectionList& list, int mode);

}  // namespace reflection_type_util
