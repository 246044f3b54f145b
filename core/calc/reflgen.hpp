// Reflection generation: one reflection per Laue class (a reflection and its
// Friedel opposite count as one) between two s² limits for a cell and a
// space group, systematically absent reflections left out, each with its
// multiplicity and phase-restriction code.
//
// The loops are bounded by the limiting sphere, so no index limit applies.
// When more than kMaxReflections classes lie in range, the lowest-angle
// ones (smallest s²) are kept and GenerationOutcome::truncated is set; the
// caller decides whether to report it.
//
// Rotations are the group's (column order, operator 0 the identity); an
// index triple is a row vector, its image under R is h·R.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/calc/reflection.hpp"
#include "core/crystal/spginfo.hpp"

namespace reflection_type_util {

inline constexpr int kMaxReflections = 50000;

using Cell6 = std::array<float, 6>;
using Hkl = std::array<int, 3>;

struct GenerationOutcome {
    int n = 0;                  // reflections in the list
    Hkl largest{0, 0, 0};       // largest |h|, |k|, |l| met among the images
    bool truncated = false;     // more classes in range than kMaxReflections
};

// Symmetry data the generator works from.
struct GenerationSymmetry {
    std::vector<std::array<int, 9>> rotations;      // all operators, group order
    std::vector<std::array<float, 3>> translations;
    int crystal_system = 1;  // 1 tric, 2 mono, 3 ortho, 4 tetra, 5 hex axes, 6 cubic, 7 rh axes
    char unique_axis = ' ';  // monoclinic: 'a', 'b', 'c' or blank
    int centring = 1;        // P 1, A 2, B 3, C 4, I 5, F 6, R 7
    int n_sf = 1;
    int centrosymmetric = 0; // 1 when the inversion centre is at the origin
};

GenerationSymmetry generation_symmetry_setup(const spginfom::SPACEG_TYPE& group, const Cell6& cell);

// 2θ limits at wavelengths[0].  The list ends sorted by ascending 2θ with
// stl2 and two_theta set for every given wavelength (at most two).
GenerationOutcome generate_reflections_for_phase(float two_theta_min, float two_theta_max,
                                                 const Cell6& cell, const spginfom::SPACEG_TYPE& group,
                                                 std::span<const float> wavelengths, ReflectionList& list);
// Every class with d ≥ dmin, in generation order, 2θ and stl2 untouched.
GenerationOutcome generate_reflections_alt(float dmin, const Cell6& cell, const spginfom::SPACEG_TYPE& group,
                                           std::span<const float> wavelengths, ReflectionList& list);
// The generator.  A first wavelength > 0 computes 2θ and sorts; otherwise
// the list stays in generation order.  Records already in the list are
// reused: fields generation does not set keep their values, ph ends 0.
GenerationOutcome generate_reflections(float s2_min, float s2_max, const Cell6& cell,
                                       const GenerationSymmetry& sym, std::span<const float> wavelengths,
                                       ReflectionList& list);

// Centring conditions and the operators with a translation (glides, screws).
bool is_systematically_absent(const Hkl& hkl, const GenerationSymmetry& sym);

struct Representative {
    Hkl hkl{0, 0, 0};          // largest of ±h·R_j under (h, k, l) ordering
    int phase_restriction = 1;
};
Representative reflection_representative(const Hkl& hkl, const GenerationSymmetry& sym);

struct Multiplicity {
    int mult = 0;              // distinct images (doubled with mode 3)
    float fixing_count = 1.0f; // operators mapping h onto itself (or -h when centrosymmetric)
};
Multiplicity reflection_multiplicity(const Hkl& hkl, const GenerationSymmetry& sym, int mode = 3);

// s² = Q(h, k, l) from the reciprocal metric of the cell.
float hkl_s2(const Cell6& cell, const Hkl& hkl);
// √Q = sin θ/λ = 1/(2d).
float stl_from_hkl(const Cell6& cell, const Hkl& hkl);

}  // namespace reflection_type_util
