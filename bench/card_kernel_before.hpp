// The structure-factor kernel before the vectorised one (see the .cpp).
#pragma once

#include "core/calc/strfac.hpp"

namespace strfac_before {

void calc_structure_factors(reflection_type_util::ReflectionList& list, const atom_basic::AtomList& atoms,
                            const spginfom::SPACEG_TYPE& group, const elements::ElementList& species, int radiation,
                            bool dispersion, bool anisotropic);

}  // namespace strfac_before
