// What the profile kinds share: the records of the spread terms and of the
// derivative inputs and outputs, and the helpers of the calculated pattern
// (constants, peak windows on the ascending 2θ points, the growing work
// arrays and the per-reflection intensity product).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "core/calc/asymmetry.hpp"
#include "core/calc/profile_phase.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/pattern/dataset.hpp"
#include "core/records/profile_record.hpp"
#include "core/records/reflection_record.hpp"
#include "core/util/arrayutil.hpp"
#include "core/numerics/angles.hpp"
#include "core/numerics/matrix.hpp"

namespace profile_function {

using reflection_type_util::REFLECTION_TYPE;

// Five reals per record of the spread terms and sums; only the last two are used.
using Term5 = std::array<float, 5>;

// The records of the Pearson VII derivatives; the pseudo-Voigt derivatives
// take the same inputs.
struct Pearson7DerivativeOutputs {
    std::vector<float>* zero_shift = nullptr;  // one per point
    numutil::MatrixF* width = nullptr;         // points x 3: U V W
    numutil::MatrixF* shape = nullptr;         // points x 7: beta0..2, asym1..4
    numutil::MatrixF* cell = nullptr;          // points x 6: a b c α β γ (cleared first)
    numutil::MatrixD* params = nullptr;        // points x any: po and roughness columns
};

struct Pearson7DerivativeInputs {
    std::span<const float> moduli;             // |F| per reflection
    std::span<const float> fsq_theta;          // ∂F²/∂θ per reflection (θ in radians)
    std::span<const float> po_derivatives;     // ∂po/∂r per reflection
    std::span<const float> ratios;
    float scale = 1.0f;
    bool refine_cell = false;
    bool refine_profile = false;
    int nwl = 1;
    int po_column = 0;                         // 1-based params column, <= 0 none
    int roughness_type = 0;
    std::array<int, 2> roughness_columns{};    // 1-based params columns of a1, a2; <= 0 not refined
    std::array<float, 2> roughness{};          // a1, a2
    int polarisation_kind = 0;                 // 1 (or no_polarisation): no polarisation term
    bool no_polarisation = false;
    float lambda = datasetmod::kDefaultWavelength<float>;
    std::array<float, 6> cell{};               // a b c α β γ
    const spginfom::SPACEG_TYPE* spacegroup = nullptr;  // for the cell derivatives
    int phase = 0;
};

// ---- helpers of the calculated pattern ---------------------------------

inline constexpr float kGaussNorm = 0.93943727f;      // 2·√(ln 2/π)
inline constexpr float kFourLn2 = 2.7725887f;
inline constexpr float kEightLn2 = 5.5451775f;
inline constexpr float k720OverPi = 229.1831f;
inline constexpr int kMaxWavelengths = 2;  // a reflection record has two wavelength columns

// Points first..last (0-based, both inclusive) of a peak window; empty when
// last < first.
struct Window {
    int first = 0;
    int last = -1;
    int size() const { return std::max(0, last - first + 1); }
};

// Window ends by the nearest point to 2θ ∓ half (ties to the higher index,
// clamped at the ends), so a peak beyond the points gets the end point.
inline Window peak_window(std::span<const float> x, float tt, float half) {
    if (x.empty()) return {};
    return {arrayutil::nearest_index(x, tt - half), arrayutil::nearest_index(x, tt + half)};
}

inline float window_half_width(const REFLECTION_TYPE& r, float H) { return H * r.window * r.window_scale; }

// The module work array grows to n and never shrinks.
inline void grow(std::vector<float>& a, std::size_t n) {
    if (a.size() < n) a.resize(n);
}
inline void grow_rows(numutil::MatrixF& d, int n) {
    if (d.rows < n) d.resize(n, 7);
}

inline int wavelength_count(int nwl) { return std::clamp(nwl, 0, kMaxWavelengths); }

inline float ratio_of(std::span<const float> ratios, int j) {
    return j < int(ratios.size()) ? ratios[std::size_t(j)] : (j == 0 ? 1.0f : 0.0f);
}

// Offsets of the window's points from the peak into `offsets`.
inline void window_offsets(std::span<const float> x, const Window& w, float tt, std::vector<float>& offsets) {
    offsets.resize(std::size_t(w.size()));
    for (int i = 0; i < w.size(); ++i) offsets[std::size_t(i)] = x[std::size_t(w.first + i)] - tt;
}

// The shape parameters of a set as one group.
inline AsymParams asym_of(const PROFILE_FUNCTION_T& set) {
    return {set.params[6].value, set.params[7].value, set.params[8].value, set.params[9].value};
}
inline float pv(const PROFILE_FUNCTION_T& set, int i) { return set.params[std::size_t(i)].value; }

// Sizes phase record `phase` for nref x nwl when it does not have that shape,
// growing the table when it is too short, so a profile evaluation always has
// somewhere to keep its constants.
inline PD_PHASE_INFO& constants_for(int phase, int nref, int nwl) {
    if (phase >= int(pd_phase_table.size())) {
        pd_phase_table.resize(std::size_t(phase) + 1);
        pd_phase_table_allocated = true;
    }
    pd_phase_info_set(phase, std::max(nref, 1), std::max(nwl, 1));
    return pd_phase_table[std::size_t(phase)];
}

// The constants of a phase as a reader needs them, or null when no profile
// evaluation has sized them for these reflections and wavelengths.
inline const PD_PHASE_INFO* constants_read(int phase, int last_reflection, int nwl) {
    if (phase < 0 || !pd_phase_info_covers(phase, last_reflection + 1, nwl)) return nullptr;
    const PD_PHASE_INFO& rec = pd_phase_table[std::size_t(phase)];
    return rec.allocated ? &rec : nullptr;
}

inline void set_param(PROFILE_FUNCTION_T& s, int i, const char* name, float value) {
    s.params[std::size_t(i)].name = name;
    s.params[std::size_t(i)].value = value;
}

// A kind's ten parameter names and their starting values.
struct ParamDefaults {
    const char* names[10];
    float values[10];
};

// A fresh set with the kind's defaults.
inline void set_params(PROFILE_FUNCTION_T& s, const ParamDefaults& defaults) {
    s = PROFILE_FUNCTION_T{};
    for (int i = 0; i < 10; ++i) set_param(s, i, defaults.names[i], defaults.values[i]);
}

// Multiplicity x wavelength ratio x corrections x Lorentz-polarisation x
// preferred orientation of reflection r at wavelength j: its intensity
// without |F|^2 and scale.
inline float weight_no_f(const REFLECTION_TYPE& r, int j, float ratio) {
    const std::size_t c = std::size_t(j);
    return float(r.mult) * ratio * r.corr[c] * r.lp[c] * r.po;
}

}  // namespace profile_function
