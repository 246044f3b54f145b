// Sum of several patterns on one 2θ grid.
#pragma once

#include <string_view>
#include <vector>

#include "core/pattern/dataset.hpp"
#include "core/util/errormod.hpp"

namespace datasetmod {

// The patterns with points, each interpolated by a cubic spline onto the
// grid of their common range with the finest step, added up.
void combine_datasets(const std::vector<DATASET_TYPE>& list, DATASET_TYPE& combined, errormod::ERROR_TYPE& err);
// The combination written as two columns to an open unit.
void write_combined_pattern(const std::vector<DATASET_TYPE>& list, int unit, errormod::ERROR_TYPE& err,
                            std::string_view unit_name);

}  // namespace datasetmod
