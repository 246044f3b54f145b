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
#include "core/structure/rotation_record.hpp"

namespace crystal_phase {

struct RESTRAINT_TYPE {
    int kind = 0;                 // 1 distance, 2 angle, 3 bond valence, ...
    std::vector<int> atoms;       // 1-based atom numbers
    float calculated = 0.0f, target = 0.0f, sigma = 0.0f;
    int flags = 0;
};

struct CONSTRAINT_TYPE {
    std::vector<int> parameters;
    std::vector<float> coefficients;
    float constant = 0.0f;
};

struct RIGID_BODY_TYPE {
    std::vector<int> atoms;
};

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
