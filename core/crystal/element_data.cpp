/*
 * Answers per-element questions from constant tables and computes scattering factors from element
 * records. The table lookups take an atomic number, shift it by one to the row and return a fixed
 * fallback outside the table's range. The scattering functions all end in scattering_factor3,
 * which picks the coefficient block by radiation kind. For X-rays and neutrons it reads the
 * record's active block, so that block must already be filled for the same kind.
 */
#include "core/crystal/element_data.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/anomalous_tables.hpp"
#include "core/crystal/element_data_tables.hpp"
#include "core/crystal/scattering.hpp"
#include "core/numerics/spline.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace elements {

int main_oxidation_state(int z) {
    if (z < 1 || z > 108) return 0;
    return tables::kOxidationStates[z - 1].states[0];
}

void oxidation_states(int z, std::vector<int>* common, std::vector<int>* all) {
    if (z < 1 || z > 108) {
        if (common) *common = {0};
        if (all) *all = {0};
        return;
    }
    const tables::OxidationRow& r = tables::kOxidationStates[z - 1];
    // Common states are stored first, so they are the leading r.common values of the same row.
    if (common) common->assign(r.states, r.states + r.common);
    if (all) all->assign(r.states, r.states + r.count);
}

int max_valence(int z) {
    if (z < 1) return 0;
    if (z > 108) return 3;
    return tables::kMaxValence[z - 1];
}

float electronegativity(int z) {
    if (z < 1) return 0.0f;
    if (z > 103) return 1.3f;
    return tables::kElectronegativity[z - 1];
}

float atomic_volume(int z) {
    if (z < 1) return 0.0f;
    if (z > 100) return 70.0f;
    return tables::kAtomicVolume[z - 1];
}

float sum_atomic_volume(const std::vector<int>& indices, const std::vector<float>& counts) {
    float sum = 0.0f;
    // The shorter list sets the end. An index outside the element table gives atomic number 0 and
    // so adds no volume.
    for (std::size_t i = 0; i < indices.size() && i < counts.size(); ++i)
        sum += counts[i] * atomic_volume(atomic_number_of_entry(indices[i]));
    return sum;
}

int periodic_group(int z) {
    if (z < 1 || z > 118) return 18;
    if (z == 1) return 1;
    if (z == 2) return 18;
    // Periods 2 and 3: s block then p block.
    if (z <= 18) {
        // Z = 5 gives k = 3 and group 13; Z = 18 gives k = 0, the noble gas.
        const int k = (z - 2) % 8;        // 1..8 within the period, 0 for the noble gas
        if (k == 0) return 18;
        return k <= 2 ? k : k + 10;
    }
    if (z <= 36) return z - 18;
    if (z <= 54) return z - 36;
    if (z <= 56) return z - 54;
    if (z <= 71) return 3;
    // The f block is already taken out above, so Z = 72 lands in group 4 and Z = 86 in 18. The
    // last return does the same for the next period, 104 giving 4.
    if (z <= 86) return z - 68;
    if (z <= 88) return z - 86;
    if (z <= 103) return 3;
    return z - 100;
}

float interpolate_element_table(int z, float lambda) {
    if (z < 1 || z > 98) return 0.0f;
    // Photon energy in MeV from the wavelength in Å, the unit of the table's abscissa: 1.54056 Å
    // gives about 0.00805. Lambda must not be zero.
    const float e = 0.012398419f / lambda;
    const float* x = anomalous::tables::kAnodeEnergiesMeV;
    const float* y = anomalous::tables::kAnodeMuRho[z - 1];
    std::array<float, 24> y2{};
    // The two zeros are the end slopes of the spline. The second derivatives are worked out again
    // on each call, nothing is cached.
    numutil::spline({x, 24}, {y, 24}, 0.0f, 0.0f, y2);
    return numutil::splint({x, 24}, {y, 24}, y2, e);
}

int radiation_code(std::string_view text) {
    const std::string t = textutil::lower_case(textutil::trim_right(text));
    if (t == "x-ray" || t == "xray") return kXray;
    if (t == "electron") return kElectron;
    if (t == "neutron") return kNeutron;
    return -1;
}

bool radiation_uses_form_factors(int kind) { return kind != kNeutron; }

int anode_from_wavelength(float lambda) {
    // The tolerance is 0.001 Å. The two Mo references lie 0.0014 apart, so neither covers the
    // other's neighbourhood alone.
    auto near = [lambda](float ref) { return std::fabs(lambda - ref) <= 0.001f; };
    if (near(1.540593f) || near(kCuKalpha1<float>)) return kAnodeCu;
    if (near(0.709317f) || near(0.71073f)) return kAnodeMo;
    if (near(2.289726f)) return kAnodeCr;
    if (near(1.788996f)) return kAnodeCo;
    if (near(1.936041f)) return kAnodeFe;
    return kAnodeNone;
}

std::vector<float> element_coefficients(const ELEMENT_TYPE& r, int kind) {
    auto nine = [](const std::array<float, 4>& a, const std::array<float, 4>& b, float c) {
        return std::vector<float>{a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], c};
    };
    if (kind == kXray) return nine(r.xray_a, r.xray_b, r.xray_c);
    if (kind == kElectron) return nine(r.electron_a, r.electron_b, r.electron_c);
    if (kind == kNeutron) return {r.neutron_b};
    return {};
}

float scattering_factor3(const ELEMENT_TYPE& r, float s2, int kind) {
    if (kind == kXray) {
        float f = r.active_c;
        for (int i = 0; i < 4; ++i) f += r.active_a[i] * std::exp(-r.active_b[i] * s2);
        return f;
    }
    // Unlike the other kinds, electrons bypass the active block and read the record's own electron
    // data.
    if (kind == kElectron) {
        // The built-in five-term set where it is carried; otherwise the
        // element file's four-Gaussian electron block, not a zero factor.
        const bool builtin = std::any_of(r.electron_coeffs.begin(), r.electron_coeffs.begin() + 10,
                                         [](double v) { return v != 0.0; });
        if (builtin) return static_cast<float>(scattering::form_factor_sum(r.electron_coeffs, s2, 2));
        float f = r.electron_c;
        for (int i = 0; i < 4; ++i) f += r.electron_a[i] * std::exp(-r.electron_b[i] * s2);
        return f;
    }
    // The scattering length does not depend on s2. It comes from active_c, whereas
    // element_coefficients reads neutron_b.
    if (kind == kNeutron) return r.active_c;
    return 0.0f;
}

float scattering_factor_zero(const ELEMENT_TYPE& r, int kind) {
    // At s2 = 0 every exponential is 1, so a Gaussian block reduces to the sum of its a values
    // plus c.
    return scattering_factor3(r, 0.0f, kind);
}

std::vector<float> scattering_factor(const ElementList& list, float s2, int kind) {
    std::vector<float> out;
    out.reserve(list.size());
    for (const auto& r : list) out.push_back(scattering_factor3(r, s2, kind));
    return out;
}

std::vector<float> scattering_factor2(const ElementList& list, int kind) {
    return scattering_factor(list, 0.0f, kind);
}

}  // namespace elements
