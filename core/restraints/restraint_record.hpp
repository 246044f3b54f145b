// The restraint record of a crystal phase and the operations on a list of
// them: add, remove, reorder, count, weights and penalties, and the lookup of
// a restraint by its kind and atoms.
//
// Atom numbers in a record are 1-based positions in the phase's atom list.
// Positions in a restraint list are 1-based at this interface (0 = none), as
// the directives and listings number restraints.  The lists a phase keeps are
// ordered by kind: distances, angles, planes, then the other kinds.
#pragma once

#include <array>
#include <vector>

namespace rrestr {

inline constexpr int kDistance = 1;
inline constexpr int kAngle = 2;
inline constexpr int kPlane = 3;
inline constexpr int kAntiBump = 4;
inline constexpr int kBondValence = 5;
inline constexpr int kMarkedForRemoval = -9999;

// Scope codes of distance and angle restraints, shown as "All", "Intra", "Inter".
inline constexpr int kScopeAll = 0;
inline constexpr int kScopeIntra = 1;
inline constexpr int kScopeInter = 2;

struct RESTRAINT_TYPE {
    int kind = 0;            // 1 distance, 2 angle, 3 plane, 4 anti-bump, 5 bond valence
    std::vector<int> atoms;  // anti-bump: the first negated for a pair joined by < 4 bonds
    float value = 0.0f;      // current value: A, degrees, mean plane deviation, valence sum
    float target = 0.0f;
    float sigma = 0.0f;      // least-squares weight 1/|sigma|
    float weight = 1.0f;
    int scope1 = 0, scope2 = 0, scope3 = 0;
    float penalty = 0.0f;
    float saved_penalty = 0.0f;
};

using RestraintList = std::vector<RESTRAINT_TYPE>;
using RestraintWeights = std::array<double, 3>;  // distances, angles, planes

int restraint_count(const RestraintList& list);
int count_restraints_of_kind(const RestraintList& list, int kind);
/// Weights become 1000 each and the list is emptied.
void restraints_reset(RestraintList& list, RestraintWeights& weights);
/// Exactly n default records; nothing for n < 0 or n equal to the length.
void restraint_list_alloc(RestraintList& list, int n);
void restraint_list_free(RestraintList& list);
/// keep: the first min(n, length) records stay and new ones are default;
/// otherwise every record becomes a default one when the length changes.
void resize_list(RestraintList& list, int n, bool keep = true);
/// Inserts a copy after every record of kind 1..kind (kind <= 0: first).
void restraint_insert(RestraintList& list, const RESTRAINT_TYPE& record);
void restraint_append(RestraintList& list, int kind, const std::vector<int>& atoms, float target, float sigma,
                      float value = 0.0f);
/// Position 1-based; outside 1..length nothing happens.
void restraint_delete(RestraintList& list, int position);
/// Removes the records of kind -9999, the others keep their order.
void restraints_compact(RestraintList& list);
void restraints_sort_by_kind(RestraintList& list);
void restraints_set_kind_weight(RestraintList& list, int kind, double weight);
float restraint_penalty_sum(const RestraintList& list);
void restraints_save_penalties(RestraintList& list);
void restraints_restore_penalties(RestraintList& list);
float restraint_flat_bottom_penalty(const RESTRAINT_TYPE& record);

// ---- Lookup by atoms ------------------------------------------------------------

/// 1-based position of the first record of the probe's kind on the same
/// atoms (distance and anti-bump in either order, angle with the same vertex,
/// plane as a set of the same size); 0 when none, always 0 for other kinds.
int find_restraint(const RestraintList& list, const RESTRAINT_TYPE& probe);
/// 2 atoms look for a distance, 3 for an angle, 4 or more for a plane.
int find_restraint_on_atoms(const RestraintList& list, const std::vector<int>& atoms);
void delete_restraint_on_atoms(RestraintList& list, const std::vector<int>& atoms, int kind);

}  // namespace rrestr
