// Linear constraints on the refinable parameters of a phase's atoms (x, y,
// z, B, occupancy): the record, registration against the atoms' refinement
// codes, the list storage and the merging of records that share a
// parameter.
//
// Atom numbers are 1-based positions in the atom list; positions in a
// constraint list and entry positions are 1-based at this interface (0 =
// none).  The refinement codes are kept beside the atoms: codes[k] holds
// atom k+1's codes for x, y, z, B and occupancy (negative fixed, positive a
// variable of its own, 0 moved only through a relation); every operation
// that registers has a second form that works on the atoms' own codes
// (ATOM_TYPE::codes).
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/crystal/atoms.hpp"

namespace constraints {

inline constexpr int kParX = 1, kParY = 2, kParZ = 3, kParB = 4, kParOcc = 5;
inline constexpr int kTiedB = 1, kTiedXyz = 2, kOccupancySum = 3, kRidingB = 4;
inline constexpr int kOriginInput = 1, kOriginDerived = 2;

struct CONSTRAINT_TYPE {
    int kind = 0;
    std::vector<int> par;
    std::vector<int> atom;
    std::vector<float> coef;
    float sumc = 0.0f;
    int n = 0;
    int nfree = 0;
    int state = 0;   // > 0 active
    int origin = 0;  // 1 input, 2 derived
};

using ConstraintList = std::vector<CONSTRAINT_TYPE>;
using RefinementCodes = std::vector<std::array<int, 5>>;

void constraint_set(CONSTRAINT_TYPE& c, int kind, const std::vector<int>& par, const std::vector<int>& atom,
                    const std::vector<float>& coef, float sumc, int nfree, int state, int origin);
bool constraint_has_fixed_par(const CONSTRAINT_TYPE& c, const RefinementCodes& codes);
bool constraint_has_fixed_par(const CONSTRAINT_TYPE& c, const atom_basic::AtomList& atoms);
/// Takes the state and zeroes the positive codes of the entries; a
/// coordinate relation with a fixed member is not activated with state 1.
void constraint_register(CONSTRAINT_TYPE& c, RefinementCodes& codes, int state);
void constraint_register(CONSTRAINT_TYPE& c, atom_basic::AtomList& atoms, int state);
void constraint_register_all(ConstraintList& list, RefinementCodes& codes, int state);
void constraint_register_all(ConstraintList& list, atom_basic::AtomList& atoms, int state);
/// The atoms' refinement codes as a table (codes[k] of atom k+1).
RefinementCodes refinement_codes_of(const atom_basic::AtomList& atoms);
bool constraint_contains(const CONSTRAINT_TYPE& c, int atom, int par);
float constraint_coef_of(const CONSTRAINT_TYPE& c, int atom, int par);
int constraint_find(const ConstraintList& list, int atom, int par, int* pos = nullptr);
/// Mean B of the entries' atoms (b_values[k] = B of atom k+1), clamped to [lo, hi].
float constraint_mean_b(const CONSTRAINT_TYPE& c, const std::vector<float>& b_values, float lo, float hi);
int constraint_count(const ConstraintList& list);
int constraint_active_free_count(const ConstraintList& list);

void constraint_list_alloc(ConstraintList& list, int n);
void constraint_list_resize(ConstraintList& list, int n, bool keep = true);
void constraint_reset(ConstraintList& list);
/// dst becomes a copy of src (released when src is empty).
void constraint_list_assign(ConstraintList& dst, const ConstraintList& src);
void constraint_append(ConstraintList& list, const CONSTRAINT_TYPE& c);
void constraint_copy(ConstraintList& dst, const ConstraintList& src);
void constraint_delete(ConstraintList& list, int pos);
void constraint_remove_kind(ConstraintList& list, int kind, std::optional<int> origin = std::nullopt);
/// Builds a relation (coefficients 1 when none are given), registers it
/// with state 0 and appends it.
void constraint_add(ConstraintList& list, int kind, const std::vector<int>& par, const std::vector<int>& atom,
                    RefinementCodes& codes, const std::vector<float>* coef, int nfree,
                    int origin = kOriginDerived, float sumc = 0.0f);
void constraint_add(ConstraintList& list, int kind, const std::vector<int>& par, const std::vector<int>& atom,
                    atom_basic::AtomList& atoms, const std::vector<float>* coef, int nfree,
                    int origin = kOriginDerived, float sumc = 0.0f);

/// First matching entries (i, j) of two records of one kind; (0, 0) when none.
std::pair<int, int> constraint_common_entry(const CONSTRAINT_TYPE& a, const CONSTRAINT_TYPE& b);
CONSTRAINT_TYPE constraint_union(const CONSTRAINT_TYPE& a, const CONSTRAINT_TYPE& b, std::pair<int, int> pair);
/// Moves the first entry of coefficient 1 to the end unless the last has it.
void constraint_put_unit_last(CONSTRAINT_TYPE& c);
void constraint_merge_overlapping(ConstraintList& list);

}  // namespace constraints
