// Peak-list files: 2θ and d lists, the "Peak positions" table, and the
// reader of one value per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pattern/peaks.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

namespace peakutil {

// The lines of the "Peak positions" table of peaks first..last (from 0).
std::vector<std::string> peak_table_lines(const PeakList& list, std::optional<std::string_view> title = std::nullopt,
                                          int first = 0, int last = -1);
// Writes the current list: kind 1 2θ values, 2 d values, 5 the table.
// Other kinds, an empty list or a file that cannot be written are set on err.
void save_peak_list(std::string_view name, int kind, errormod::ERROR_TYPE& err);
// The first number of every line that is not a comment.
void read_value_column(std::string_view name, std::vector<float>& values, errormod::ERROR_TYPE& err);
// The same for a text in memory, named in messages by the source's name.
void read_value_column(fileutil::TEXT_SOURCE& source, std::vector<float>& values, errormod::ERROR_TYPE& err);
// Peaks at the file's 2θ (kind 1) or d (kind 2) values inside the pattern's
// range, measured on the pattern (x 2θ, y intensities, b background or
// empty).  The result is built aside; status 1 unreadable file, 2 no peak.
PeakList peaks_from_values(const std::vector<float>& values, int kind, const std::vector<float>& x,
                           const std::vector<float>& y, const std::vector<float>& b, float lambda);

}  // namespace peakutil
