// Column texts of the current pattern and of plain value lists.  The core
// makes the text of a file; the front end writes it to the name the user
// chose, whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/errormod.hpp"

namespace patternio {

// The text of the current pattern ("XY": 2θ and intensity, or five columns
// when a calculated profile and a background exist) or of its background
// ("BKXY").  No pattern, no points, no background or an unknown mode are
// set on err (the text is then empty).
std::string pattern_columns_text(std::string_view mode, errormod::ERROR_TYPE& err);

// Two columns (x, y) or five (x, y, calc, back, y - calc) under an optional
// header line.
std::string pattern_xy_text(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>* calc,
                            const std::vector<float>* back, std::string_view header);

// One column of x, or two of x and y, under an optional header.
std::string columns_text(const std::vector<float>& x, const std::vector<float>* y, std::string_view header);

// The same columns written to `unit`, which is closed at the end; the
// status of the close.
int write_columns_file(int unit, const std::vector<float>& x, const std::vector<float>* y, std::string_view header);

// Fixed-point and scientific fields as the column files write them.
std::string fixed_field(float v, int width, int decimals);
std::string scientific_field(float v, int width, int decimals);

}  // namespace patternio
