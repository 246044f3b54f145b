#include "core/crystal/scattering.hpp"

#include <algorithm>
#include <cmath>

namespace scattering {

namespace {

// ---- kind 1: 12-parameter Lorentzian plus Gaussian fit ----------------------
struct Row12 { int z; double v[12]; };
constexpr Row12 kTable12[] = {
    {1, {0.00420298334, 0.225350887, 0.0627762526, 0.22536695, 0.0300907344, 0.225331753,
         0.0677756667, 4.38853979, 0.00356609235, 0.403884828, 0.0276135821, 1.4449017}},
    {6, {0.212080762, 0.208605424, 0.199811861, 0.208610192, 0.16825439, 5.5787077,
         0.14204836, 1.33311892, 0.363830686, 3.80800271, 0.000835012062, 0.0403982624}},
};

// ---- kind 2: five-term Lobato-Van Dyck parameterisation ---------------------
struct Row10 { int z; double v[10]; };
constexpr Row10 kTable10[] = {
    {1, {0.006473849, -0.4901926, 0.5732841, -0.3794033, 0.5544265,
         2.785199, 2.776204, 2.775386, 2.767593, 2.765119}},
    {6, {124.4661, -220.3529, 195.2354, -98.10793, 0.0142023,
         2.421208, 2.305379, 2.048519, 1.933526, 0.07689768}},
};

// ---- kind 3: Doyle-Turner four Gaussians (single-precision values) ---------
struct Row8 { int z; int charge; float v[8]; };
constexpr Row8 kTable8[] = {
    {1, 0, {0.3754f, 15.4946f, 0.1408f, 4.1261f, 0.0216f, 0.0246f, -0.1012f, 46.884f}},
    {3, 0, {1.6108f, 107.64f, 1.246f, 30.479f, 0.3257f, 4.5331f, 0.0986f, 0.4951f}},
    {6, 0, {0.7307f, 36.9951f, 1.1951f, 11.2966f, 0.4563f, 2.8139f, 0.1247f, 0.3456f}},
};

// Elements of the four-Gaussian set and the ion charges tabulated for them.
bool covered8(int z) {
    if (z >= 1 && z <= 38) return true;
    constexpr int more[] = {40, 42, 47, 48, 49, 50, 51, 53, 54, 55, 56, 63, 73, 79, 80, 82, 83, 86, 92};
    return std::find(std::begin(more), std::end(more), z) != std::end(more);
}

struct IonCharges { int z; int charges[2]; };
constexpr IonCharges kIons8[] = {
    {3, {1, 0}}, {11, {1, 0}}, {17, {-1, 0}}, {19, {1, 0}}, {23, {2, 0}}, {25, {2, 0}},
    {27, {2, 0}}, {29, {1, 0}}, {35, {-1, 0}}, {37, {1, 0}}, {50, {2, 4}}, {53, {-1, 0}},
    {55, {1, 0}},
};

}  // namespace

void scattering_table_12(int z, Coefficients& c, int& status) {
    c.fill(0.0);
    status = 1;
    for (const auto& r : kTable12)
        if (r.z == z) {
            std::copy(std::begin(r.v), std::end(r.v), c.begin());
            status = 0;
        }
}

void scattering_table_10(int z, Coefficients& c, int& status) {
    std::fill(c.begin(), c.begin() + 10, 0.0);
    status = 1;
    for (const auto& r : kTable10)
        if (r.z == z) {
            std::copy(std::begin(r.v), std::end(r.v), c.begin());
            status = 0;
        }
}

void scattering_table_8(int z, int charge, Coefficients& c, int& status) {
    status = 1;
    if (z < 1 || z > 92 || !covered8(z)) return;
    int wanted = 0;
    for (const auto& ion : kIons8) {
        if (ion.z != z) continue;
        if (charge != 0 && charge != ion.charges[0] && (ion.charges[1] == 0 || charge != ion.charges[1])) {
            status = 2;
            return;
        }
        wanted = charge;
    }
    for (const auto& r : kTable8)
        if (r.z == z && r.charge == wanted) {
            for (int i = 0; i < 8; ++i) c[i] = static_cast<double>(r.v[i]);
            status = 0;
            return;
        }
}

void scattering_coefficients(const elements::ELEMENT_TYPE& element, int charge,
                             Coefficients& coeffs, int kind, int& status) {
    status = 1;
    const int z = element.atomic_number;
    if (kind == 1) scattering_table_12(z, coeffs, status);
    else if (kind == 2) scattering_table_10(z, coeffs, status);
    else if (kind == 3) scattering_table_8(z, charge, coeffs, status);
}

double form_factor_12(const Coefficients& c, double s2) {
    const double q2 = 4.0 * s2;
    return c[0] / (q2 + c[1]) + c[2] / (q2 + c[3]) + c[4] / (q2 + c[5]) +
           c[6] * std::exp(-c[7] * q2) + c[8] * std::exp(-c[9] * q2) + c[10] * std::exp(-c[11] * q2);
}

double form_factor_10(const Coefficients& c, double s2) {
    const double q2 = 4.0 * s2;
    double f = 0.0;
    for (int i = 0; i < 5; ++i) {
        const double bq = 1.0 + c[5 + i] * q2;
        f += c[i] * (2.0 + c[5 + i] * q2) / (bq * bq);
    }
    return f;
}

double form_factor_8(const Coefficients& c, double s2) {
    double f = 0.0;
    for (int i = 0; i < 4; ++i) f += c[2 * i] * std::exp(-c[2 * i + 1] * s2);
    return f;
}

double form_factor_sum(const Coefficients& c, double s2, int kind) {
    switch (kind) {
        case 1: return form_factor_12(c, s2);
        case 2: return form_factor_10(c, s2);
        case 3: return form_factor_8(c, s2);
        default: return 0.0;
    }
}

std::vector<double> form_factor_array(const Coefficients& c, const std::vector<double>& s2, int kind) {
    std::vector<double> out;
    out.reserve(s2.size());
    for (double s : s2) out.push_back(form_factor_sum(c, s, kind));
    return out;
}

}  // namespace scattering
