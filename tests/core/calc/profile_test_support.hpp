// Small fixtures of the profile tests: reflections at chosen 2θ, uniform
// grids and the three profile kinds behind one call.
#pragma once

#include <span>
#include <vector>

#include "core/calc/pearson7.hpp"
#include "core/calc/pvoigt.hpp"
#include "core/calc/tchpv.hpp"

namespace proftest {

using profile_function::PROFILE_FUNCTION_T;
using reflection_type_util::REFLECTION_TYPE;

// Both wavelength slots get the same 2θ and the same lp, so a call with two wavelengths puts both
// lines at one place. With fc at 1 the scale comes from mult and lp.
inline REFLECTION_TYPE reflection_at(float tt, int mult = 1, float lp = 1.0f) {
    REFLECTION_TYPE r;
    r.two_theta = {tt, tt};
    r.mult = mult;
    r.lp = {lp, lp};
    r.fc = 1.0f;
    return r;
}

inline std::vector<float> grid(float start, float stop, float step) {
    std::vector<float> x;
    for (int i = 0; start + float(i) * step <= stop + 1e-6f; ++i) x.push_back(start + float(i) * step);
    return x;
}

enum class Kind { Pearson7, PseudoVoigt, Tch };

inline PROFILE_FUNCTION_T defaults(Kind k) {
    PROFILE_FUNCTION_T s;
    if (k == Kind::Pearson7) profile_function::pearson7_init_params(s);
    if (k == Kind::PseudoVoigt) profile_function::pvoigt_init_params(s);
    if (k == Kind::Tch) profile_function::tchpv_init_params(s);
    return s;
}

// The profile of the reflections (|F| from their fc) on x at one wavelength.
inline std::vector<float> profile_of(Kind k, const PROFILE_FUNCTION_T& s, std::vector<REFLECTION_TYPE>& refl,
                                     std::span<const float> x, int& status, int phase = 0, int nwl = 1,
                                     std::vector<float> ratios = {1.0f, 0.5f}) {
    // The profile calls take the moduli apart from the reflections, in the same order.
    std::vector<float> moduli;
    for (const auto& r : refl) moduli.push_back(r.fc);
    // Starting at -1 makes a point that the call leaves unwritten stand out from a true zero.
    std::vector<float> y(x.size(), -1.0f);
    if (k == Kind::Pearson7) profile_function::pearson7_profile(s, refl, x, moduli, y, nwl, ratios, phase, status);
    if (k == Kind::PseudoVoigt) profile_function::pvoigt_profile(s, refl, x, moduli, y, nwl, ratios, phase, status);
    if (k == Kind::Tch) profile_function::tchpv_profile(s, refl, x, moduli, y, nwl, ratios, phase, status);
    return y;
}

// Rectangle sum in which the end points count in full: three ones at step 0.5 give 1.5, not 1. It
// suits profiles that have died away at both ends.
inline double area(std::span<const float> y, float step) {
    double s = 0;
    for (float v : y) s += v;
    return s * step;
}

}  // namespace proftest
