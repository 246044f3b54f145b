// Reflection records of the calculated pattern (plain records, so that the
// crystal phase and the reflection files hold them without the calculation).
//
// REFLECTION_TYPE is one Bragg reflection of one crystal phase; GREF_TYPE is
// one group of consecutive reflections of a list that coincide in 2θ.
//
// stl2 holds s² = (sin θ / λ)² = 1/(4d²) in Å⁻², independent of the
// wavelength.  Every routine of the calculated pattern reads and writes it
// with that meaning; a caller holding 1/d² (the squared reciprocal-lattice
// vector) divides by 4 before storing it.
//
// Indexing: a list is a 0-based vector; GREF_TYPE::refs holds 0-based
// positions in the list.  Listings and the reflection file number
// reflections from 1 (position + 1).
#pragma once

#include <array>
#include <vector>

namespace reflection_type_util {

struct REFLECTION_TYPE {
    int h = 0, k = 0, l = 0;
    int mult = 1;                                // Laue-class multiplicity
    std::array<float, 2> two_theta{0.0f, 0.0f};  // degrees, wavelength 1 and 2
    float stl2 = 0.0f;                           // s² = 1/(4d²), Å⁻²
    float fo = 0.0f;                             // observed modulus
    float fc = 0.0f;                             // calculated modulus |F|
    int ph = 0;                                  // phase of Fc, whole degrees 0..359
    float fv = 0.0f;                             // second modulus
    int phv = 0;                                 // phase of Fv
    std::array<float, 2> lp{1.0f, 1.0f};         // angle (Lorentz-polarisation) factor
    std::array<float, 2> corr{1.0f, 1.0f};       // further intensity factor
    std::array<float, 2> fwhm{0.01f, 0.01f};     // degrees 2θ
    float po = 1.0f;                             // preferred-orientation factor
    float window = 20.0f;                        // profile half-width in fwhm units
    float window_scale = 1.0f;
    int phase_restriction = 13;                  // 1 acentric; c = 2..13 phase (c-1)·15° (+180°)
    int phase_id = 0;
};

// The reflection file stores the 23 four-byte fields in declaration order.
inline constexpr int kReflectionRecordBytes = 92;

using ReflectionList = std::vector<REFLECTION_TYPE>;

struct GREF_TYPE {
    std::vector<int> refs;  // 0-based member positions, ascending and consecutive
    int nrefs = 0;
    float i_obs = 0.0f;     // Σ mult · lp(1) · fo²
    float i_calc = 0.0f;    // Σ mult · lp(1) · fc²
};

using GroupList = std::vector<GREF_TYPE>;

}  // namespace reflection_type_util
