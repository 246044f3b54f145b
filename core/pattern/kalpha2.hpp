// Removal of the Kα2 contribution from a laboratory pattern.
#pragma once

#include <string>

#include "core/pattern/dataset.hpp"

namespace datasetmod {

// Kα2 modelled as three lines at fixed wavelength ratios to Kα1 (copper
// values) and fractions of the Kα1 intensity, subtracted point by point
// from low to high 2θ.  `spread` scales the distance of the three ratios
// from 1, moving the model to another anode (1 for copper).
void dataset_strip_kalpha2(DATASET_TYPE& p, float spread = 1.0f);

// The spread for the pattern's radiation, or an explanation of why its Kα2
// cannot be stripped (already stripped, neutron data, no Kα2 wavelength).
bool kalpha2_spread_for(const DATASET_TYPE& p, float& spread, std::string& why);

}  // namespace datasetmod
