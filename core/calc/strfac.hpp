// Structure factors of a reflection list: the modulus Fc and the phase from
// a phase's atoms, space group and species list.
//
// An atom's species number is atom_z (|type code| / 100), the 1-based
// position in the species list.  The driver leaves out every atom whose
// species number does not lie in 1..species.size() (untyped atoms, atoms
// marked undefined, codes naming no species); the kernels then only see
// atoms they can evaluate.  The caller's atoms are never changed.
#pragma once

#include <optional>

#include "core/calc/reflection.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"

namespace strfacmod {

using reflection_type_util::ReflectionList;

// Kernel choice: anisotropic true → full displacement (plain, or with
// anomalous dispersion); absent/false → isotropic B only.
void calc_structure_factors(ReflectionList& list, const atom_basic::AtomList& atoms,
                            const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                            int radiation, bool dispersion, std::optional<bool> anisotropic = std::nullopt);
// Plain or dispersion kernel, atoms not screened.
void structure_factors(ReflectionList& list, const atom_basic::AtomList& atoms,
                       const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                       int radiation, bool dispersion);
// Real scattering factors, β terms where β11 > 0, else exp(-Biso·s²).
void structure_factors_plain(ReflectionList& list, const atom_basic::AtomList& atoms,
                             const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                             int radiation);
// With anomalous dispersion (f + f' + i·f''); for an inversion centre at the
// origin one "REF:" trace line per reflection and atom goes to the listing.
void structure_factors_ext(ReflectionList& list, const atom_basic::AtomList& atoms,
                           const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation);
// exp(-Biso·s²) for every atom, real or complex scattering factors.
void structure_factors_b_plain(ReflectionList& list, const atom_basic::AtomList& atoms,
                               const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                               int radiation);
void structure_factors_b_ext(ReflectionList& list, const atom_basic::AtomList& atoms,
                             const spginfom::SPACEG_TYPE& group, const elements::ElementList& species,
                             int radiation);
// Isotropic kernels, dispersion by the flag; atoms not screened.
void structure_factors_b(ReflectionList& list, const atom_basic::AtomList& atoms,
                         const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation,
                         bool dispersion);
// The lanes of the kernel without dispersion: 16 (AVX-512) or 8 (AVX2),
// one reflection per lane, when the processor has them; else 4, the atoms
// four at a time (the form of the dispersion kernel too).  Every form gives the same figures to the last bit
// (each reflection goes through the same operations in the same order);
// the form is the widest within numutil::vector_bytes() (16 lanes want 64
// bytes, 8 lanes 32), which tests and benchmarks narrow.
int kernel_lanes();

// The phase rounding: atan2(B, A) in whole degrees, halves upward, 0..359.
int phase_degrees(float a, float b);

}  // namespace strfacmod
