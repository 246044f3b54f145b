// The checks every reader's result passes, whatever its format: the
// values a pattern must have, the lone counts (lone_counts.hpp) and the
// missing rows that are said.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/pattern/lone_counts.hpp"
#include "core/util/errormod.hpp"
#include "core/util/pointmod.hpp"

namespace patternio {

struct PatternReadResult;

// Stated wavelengths outside this range (A) are no radiation a
// diffractometer uses: the file is refused rather than read with them.
inline constexpr float kMinWavelength = 0.01f;
inline constexpr float kMaxWavelength = 20.0f;

// The checks every reader's result passes: finite abscissae and
// intensities, a positive step, stated wavelengths in the range above.
// Sets the error naming the fault and the file; false when one is set.
bool check_pattern_result(const PatternReadResult& r, std::string_view file, errormod::ERROR_TYPE& err);

// A missing row: where every step of an equally spaced column scan but a
// few equals the scan's step to the digits the file writes (the 2theta
// words of its rows, r.abscissae_as_written, in units of their last
// decimal: each written value its own rounding, so that the steps are a
// unit apart at most), each of those few that is a multiple of it is said
// with its lines and 2theta, as rows that may be missing: one in a
// sentence, several under a line that counts them, up to kLoneCountsNamed
// named in short.  A step of 0 (a row given twice) is passed over.  `text`
// is the text read, where r.count_line's lines stand.
void warn_missing_rows(const PatternReadResult& r, std::string_view text, std::string_view name,
                       errormod::ERROR_TYPE& err);

}  // namespace patternio
