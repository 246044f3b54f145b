// What a reader of an observed-pattern file gives: the points in file order
// (x = 2θ in degrees, or d in Å when abscissa_kind is d-spacing; y =
// intensity as read), the scan's first and last abscissa and its step, and
// the wavelengths the file states (at most three).  Beneath the readers and
// their building blocks, which fill it, and the pattern-open interface
// (pattern_io.hpp), which returns it; it includes none of them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/pattern/dataset.hpp"
#include "core/util/pointmod.hpp"

namespace patternio {

struct PatternReadResult {
    float first = 0.0f;
    float step = 0.0f;
    float last = 0.0f;
    std::vector<pointmod::POINT_TYPE> points;
    int nwave = 0;
    std::array<float, 3> wavelengths{};
    std::array<float, 3> ratios{1.0f, 0.0f, 0.0f};
    datasetmod::PatternAbscissa abscissa_kind = datasetmod::kAbscissaTwoTheta;
    // Lines for the user about what was read that are no fault: a
    // wavelength taken from a header row.  The caller passes them on.
    std::vector<std::string> notes;
    // The file states that it has no K-alpha2 (a K-alpha2 of 0, or an empty
    // one), as a file measured behind a K-alpha1 monochromator states it.
    bool states_no_kalpha2 = false;
    // The 1-based line of point i's intensity in the text read (0 or empty:
    // not known), for the checks the dispatch runs on every reader's
    // result; it may refer to that text, and the dispatch clears it.
    std::function<int(std::size_t)> count_line;
    // Each point's 2theta is the first word of the line count_line names,
    // as the file writes it (a column file): the missing-row check reads
    // its digits there, after the reader's pass over the points has given
    // their smallest and largest step.
    bool abscissae_as_written = false;
    float step_min = 0.0f, step_max = 0.0f;
};

}  // namespace patternio
