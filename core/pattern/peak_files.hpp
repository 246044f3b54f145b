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

// What a peak-list file holds: 2θ values, d values, or (written only) the
// "Peak positions" table.  The numbers are those of the call interface.
enum class PeakFileKind : int { TwoTheta = 1, DSpacing = 2, Table = 5 };
// The kind a caller's number names; nullopt for none.
std::optional<PeakFileKind> peak_file_kind(int code);

// The lines of the "Peak positions" table of peaks first..last (from 0).
std::vector<std::string> peak_table_lines(const PeakList& list, std::optional<std::string_view> title = std::nullopt,
                                          int first = 0, int last = -1);
// The text of a file of the current list: 2θ values, d values or the
// table.  An empty list is set on err (the text is then empty).
std::string peak_file_text(PeakFileKind kind, errormod::ERROR_TYPE& err);
// The first number of every line that is not a comment.  Rows are read by
// textrows::classify_row, as the pattern readers read theirs: a damaged
// first number refuses the file with its line and byte, padding passes
// after the last row.
void read_value_column(std::string_view name, std::vector<float>& values, errormod::ERROR_TYPE& err);
// The same for a text in memory, named in messages by the source's name.
void read_value_column(fileutil::TEXT_SOURCE& source, std::vector<float>& values, errormod::ERROR_TYPE& err);
// The values of a peak-list file that gave no peak: outside the pattern's
// 2θ range (its ends among them), or no diffraction angle at all: a 2θ of
// 0 or less or of 180 or more, a d of 0 or less or below half the
// wavelength.
struct PassedOver {
    PeakFileKind kind = PeakFileKind::TwoTheta;
    int outside = 0;
    int no_angle = 0;
    float lo = 0.0f, hi = 0.0f;  // the pattern's range
    float lambda = 0.0f;
    int total() const { return outside + no_angle; }
};
// Peaks at the file's 2θ or d values inside the pattern's
// range, measured on the pattern (x 2θ, y intensities, b background or
// empty).  The result is built aside; status 1 unreadable file, 2 no peak.
// `passed` receives what was passed over.
PeakList peaks_from_values(const std::vector<float>& values, PeakFileKind kind, const std::vector<float>& x,
                           const std::vector<float>& y, const std::vector<float>& b, float lambda,
                           PassedOver* passed = nullptr);
// One line saying how many of the file's `count` values were passed over
// and why; empty when none was.
std::string passed_over_text(const PassedOver& passed, std::size_t count, std::string_view file);

}  // namespace peakutil
