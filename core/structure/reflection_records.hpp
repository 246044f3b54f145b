// The reflection records a crystal phase holds.  The calculated-pattern
// module owns REFLECTION_TYPE and GREF_TYPE (core/calc/reflection.hpp);
// until that header is in the tree this one declares the same records with
// the same names and fields, so code written against either compiles alike.
#pragma once

#if __has_include("core/calc/reflection.hpp")
#include "core/calc/reflection.hpp"
#else
#include <array>
#include <vector>

namespace reflection_type_util {

// One reflection; 23 four-byte fields in file order.
struct REFLECTION_TYPE {
    int h = 0, k = 0, l = 0;
    int mult = 1;
    std::array<float, 2> two_theta{};          // degrees, wavelength 1 and 2
    float stl2 = 0.0f;                         // (sin theta / lambda)^2 = 1/(4 d^2)
    float fo = 0.0f;
    float fc = 0.0f;
    int ph = 0;                                // phase of fc, whole degrees
    float fv = 0.0f;
    int phv = 0;
    std::array<float, 2> lp{1.0f, 1.0f};       // angle factor per wavelength
    std::array<float, 2> corr{1.0f, 1.0f};     // surface-roughness factor per wavelength
    std::array<float, 2> fwhm{0.01f, 0.01f};
    float po = 1.0f;
    float window = 20.0f;
    float window_scale = 1.0f;
    int phase_restriction = 13;
    int phase_id = 0;
};

struct GREF_TYPE {
    std::vector<int> refs;  // member reflection numbers
    int nrefs = 0;
    float i_obs = 0.0f;
    float i_calc = 0.0f;
};

using ReflectionList = std::vector<REFLECTION_TYPE>;
using GroupList = std::vector<GREF_TYPE>;

}  // namespace reflection_type_util
#endif
