// Intensity corrections of a reflection list: the March–Dollase
// preferred-orientation factor (with its derivative), the intensity weight
// of a reflection, normalised structure factors |E| and a transformation of
// the indices.
#pragma once

#include <array>
#include <span>

#include "core/records/reflection_record.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace reflection_type_util {

// po = mean over the first N_sf equivalents h' of t^(-3/2),
// t = (r·cos α)² + sin²α / r, α the angle between h' and the direction
// (reciprocal-lattice indices) through G*; negative t are left out, and
// with none left po = 1.
void march_dollase_factor(ReflectionList& list, float r, const std::array<int, 3>& direction,
                          const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group);
// The same and ∂po/∂r into derivs (one per reflection; the reflections
// processed are the first derivs.size()).
void march_dollase_factor_derivative(ReflectionList& list, float r, const std::array<int, 3>& direction,
                                     const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                                     std::span<float> derivs);
// mult × po × lp(w) × corr(w); w is 0 or 1.
float reflection_weight(const REFLECTION_TYPE& r, int w);
// |E| = F / √(n_c·ε·Σ n_k f_k²·exp(−2B·s²)); observed values rescaled by
// 1/√K (K > 0) or so that the multiplicity-weighted mean of E² is 1.  A
// reflection whose denominator is 0 gets E = 0 and is left out of the mean.
void normalised_structure_factors(const ReflectionList& list, const spginfom::SPACEG_TYPE& group,
                                  const elements::ElementList& species, float B, float K, int radiation,
                                  std::span<float>* e_obs, std::span<float>* e_calc);
// (h', k', l') = (h, k, l)·M, M column by column, rounded half away from 0.
void transform_reflection_indices(ReflectionList& list, const std::array<float, 9>& M);

}  // namespace reflection_type_util
