// Rigid bodies of a crystal phase: groups of atoms (1-based numbers) moved as
// a whole, with six refinement flags (shifts along x, y, z, then rotations
// about the three axes), shift and angle sizes and an optional centre atom.
// Lists are indexed from 1 at this interface.
#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "core/crystal/atoms.hpp"

namespace rigid_body {

struct RIGID_BODY_TYPE {
    std::vector<int> atoms;
    int natoms = 0;
    std::array<int, 6> refine_flags{};  // 1 refined, 0 fixed
    std::array<float, 3> shift{};
    std::array<float, 3> angle{};
    int centre_atom = 0;                // 0 or less: none
};

using RigidBodyList = std::vector<RIGID_BODY_TYPE>;

/// Empties the body and, for n > 0, sets it from the first n atoms (fewer
/// when the list is shorter).
void rigid_body_init(RIGID_BODY_TYPE& body, const std::vector<int>& atoms, int n, const std::array<int, 6>& flags,
                     const std::array<float, 3>& shift, const std::array<float, 3>& angle, int centre);
/// Appends a body unless an equal one is listed; nothing for n <= 0 or fewer atoms than n.
void make_rigid_body(RigidBodyList& list, const std::vector<int>& atoms, int n, bool translate, bool rotate, float s,
                     float a, int centre);
int rigid_body_count(const RigidBodyList& list);
void rigid_bodies_resize(RigidBodyList& list, int n, bool keep = true);
void rigid_body_append(RigidBodyList& list, const RIGID_BODY_TYPE& body);
void rigid_bodies_set_size(RigidBodyList& list, int n);
void rigid_bodies_free(RigidBodyList& list);
void rigid_body_assign(const RIGID_BODY_TYPE& source, RIGID_BODY_TYPE& target);
void rigid_bodies_assign(const RigidBodyList& source, RigidBodyList& target);
/// Appends the 1-based numbers of the bodies holding the atom; returns how many.
int rigid_bodies_with_atom(const RigidBodyList& list, int atom, std::vector<int>& numbers);
/// Same atom count and every atom of second among those of first.
bool rigid_body_equal(const RIGID_BODY_TYPE& first, const RIGID_BODY_TYPE& second);
bool rigid_body_in_list(const RigidBodyList& list, const RIGID_BODY_TYPE& body);
void print_rigid_bodies(std::ostream& out, const RigidBodyList& list, const atom_basic::AtomList& atoms);

}  // namespace rigid_body
