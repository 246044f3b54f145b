// Parameter sets of the profile functions (plain records, so that the
// observed pattern can hold one set of every kind per phase without linking
// the calculation).
//
// PROFILE_FUNCTION_T holds ten named parameters in the fixed order of its
// kind:
//   Pearson VII     U V W beta0 beta1 beta2 asym1..asym4
//   pseudo-Voigt    U V W eta0  eta1  eta2  asym1..asym4
//   TCH pseudo-Voigt U V W Z    X     Y     asym1..asym4
// Profile-function type of a phase: 0 Pearson VII, 1 pseudo-Voigt, 2 TCH;
// any other value selects no profile.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace profile_function {

struct profile_param {
    float value = 0.0f;
    float aux_value = 0.0f;  // carried with the set, not read by the profiles
    int refine_code = 0;     // > 0: refined
    std::string name;        // at most 10 characters, held without blank padding
};

struct PROFILE_FUNCTION_T {
    int set_code = 0;  // carried with the set, not read by the profiles
    std::array<profile_param, 10> params{};
};

using ProfileSets = std::vector<PROFILE_FUNCTION_T>;

inline constexpr int kPearson7 = 0;
inline constexpr int kPseudoVoigt = 1;
inline constexpr int kTchPseudoVoigt = 2;

}  // namespace profile_function
