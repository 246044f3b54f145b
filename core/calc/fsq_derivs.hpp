// Derivatives of |F|² of every reflection with respect to each atom's x, y,
// z, Biso and occupancy, and optionally with respect to the Bragg angle θ
// (radians) through the temperature factors.  Isotropic displacement only.
//
// derivs holds 5 x reflections x atoms values, (p, i, a) at
// p + 5·(i + nref·a); theta_derivs one per reflection.  Atoms whose species
// number lies outside the species list are left out (their derivatives 0).
#pragma once

#include <span>

#include "core/records/reflection_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"

namespace strfacmod {

using reflection_type_util::ReflectionList;

void fsq_derivatives(const ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                     const elements::ElementList& species, float lambda, int radiation, std::span<float> derivs,
                     std::span<float>* theta_derivs = nullptr);
// With f' and f'' of each species: a complex scattering factor.
void fsq_derivatives_anomalous(const ReflectionList& list, const atom_basic::AtomList& atoms,
                               const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, float lambda,
                               int radiation, std::span<float> derivs, std::span<float>* theta_derivs = nullptr);
void fsq_derivatives_dispatch(const ReflectionList& list, const atom_basic::AtomList& atoms,
                              const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, float lambda,
                              int radiation, bool anomalous, std::span<float> derivs,
                              std::span<float>* theta_derivs = nullptr);

}  // namespace strfacmod
