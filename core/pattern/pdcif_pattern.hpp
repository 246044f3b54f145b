// The pattern that the pdCIF reader (pdcif.hpp) gives, and that the reading
// of its wavelength rows (pdcif_wavelengths.hpp) fills in part.
#pragma once

#include <string>
#include <vector>

namespace pdcif {

// A pattern read from a pdCIF file.
struct PDCIF_PATTERN {
    std::vector<float> x, y;  // abscissa (2theta degrees, or d in A) and intensity
    float first = 0, step = 0, last = 0;
    int nwave = 0;
    float wavelength = 0, ratio = 0;
    int abscissa_kind = 1;    // 1 2theta, 2 d-spacing
    // Lines for the user about what was read that are no fault (a K-beta
    // row passed over).
    std::vector<std::string> notes;
    int intensity_line = 0;  // 1-based line of the intensity column's data name, 0 when none
};

}  // namespace pdcif
