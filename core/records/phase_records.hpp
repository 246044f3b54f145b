// Records of the structure-solution side that a crystal phase keeps lists
// of: restraints, constraints, rigid bodies, rotations, profile data, fast
// structure-factor tables and saved structure models.  The subsystems that
// work on them own their fields; here each record holds what the phase's own
// operations read, so the phase can count, copy and reset its lists.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/connect/bond_record.hpp"
#include "core/restraints/constraint_record.hpp"
#include "core/restraints/restraint_record.hpp"
#include "core/restraints/rigid_body.hpp"
#include "core/records/rotation_record.hpp"

namespace crystal_phase {

using RESTRAINT_TYPE = rrestr::RESTRAINT_TYPE;

using CONSTRAINT_TYPE = constraints::CONSTRAINT_TYPE;

using RIGID_BODY_TYPE = rigid_body::RIGID_BODY_TYPE;

using rotationmod::ROTATION_TYPE;

// One profile window of a reflection at one wavelength: points first..last
// (0-based, both inclusive; empty when last < first), the profile with its
// asymmetry and without intensity, and multiplicity x angle factor x ratio.
struct PROFINFO_TYPE {
    int first_point = 0;
    int last_point = 0;
    std::vector<float> profile_values;
    float weight = 0.0f;
};

// Fast structure-factor tables of one reflection (species factors times the
// centring count, rotated indices and shifts in the angle unit, per-atom
// cosine and sine sums over the operators and atom weights).
struct SFACTOR_TYPE {
    std::vector<float> species_factors;
    std::vector<float> rotated_indices;  // 3 x operators, index fastest
    std::vector<float> phase_shifts;
    std::vector<float> cos_sums;
    std::vector<float> sin_sums;         // empty for an inversion centre at the origin
    std::vector<float> atom_weights;
};

// One saved structure model: its atoms, its bonds and ten values.
struct MODEL_TYPE {
    atom_basic::AtomList atoms;
    connect_mod::BondList bonds;
    std::array<float, 10> values{};
};

}  // namespace crystal_phase
