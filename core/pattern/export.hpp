// Column files of the current pattern and of plain value lists.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/util/errormod.hpp"

namespace patternio {

// Writes the current pattern ("XY": 2θ and intensity, or five columns when
// a calculated profile and a background exist) or its background ("BKXY").
// Without a mode it is taken from the file's extension (status 1 when there
// is none).  A failed open, no pattern, no points or no background are set
// on err and give status 1.
void write_pattern_columns(std::string_view name, int& status, std::optional<std::string_view> mode,
                           errormod::ERROR_TYPE& err);

// Two columns (x, y) or five (x, y, calc, back, y - calc) under an optional
// header line.  False when the file could not be opened (err says why).
bool write_pattern_xy(std::string_view name, const std::vector<float>& x, const std::vector<float>& y,
                      const std::vector<float>* calc, const std::vector<float>* back,
                      std::string_view header, errormod::ERROR_TYPE& err);

// One column of x, or two of x and y, under an optional header.  Writes to
// the named file, or to `unit` when no name is given; the unit is closed at
// the end.  Returns the status of the open when it failed, else of the close.
int write_columns_file(std::optional<std::string_view> name, int unit, const std::vector<float>& x,
                       const std::vector<float>* y, std::string_view header);

// Fixed-point and scientific fields as the column files write them.
std::string fixed_field(float v, int width, int decimals);
std::string scientific_field(float v, int width, int decimals);

}  // namespace patternio
