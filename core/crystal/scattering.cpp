/*
 * Looks up the coefficients of an element's electron scattering factor in one of three tables and
 * evaluates the sum that belongs to them. The kind given to the lookup has to be given again to
 * the evaluation, because the coefficient block carries no mark of its own layout. Status 0 means
 * the block holds a table row; the evaluators take no status and compute from whatever the block
 * contains.
 */
#include "core/crystal/scattering.hpp"

#include "core/crystal/electron_tables.hpp"

#include <algorithm>
#include <cmath>

namespace scattering {

namespace {

using tables::kTable12;
using tables::kTable10;
using tables::kTable8;

// Elements of the four-Gaussian set and the ion charges tabulated for them.
bool covered8(int z) {
    if (z >= 1 && z <= 38) return true;
    constexpr int more[] = {40, 42, 47, 48, 49, 50, 51, 53, 54, 55, 56, 63, 73, 79, 80, 82, 83, 86, 92};
    return std::find(std::begin(more), std::end(more), z) != std::end(more);
}

// A second charge of 0 means the element has one tabulated ion. The neutral atom is accepted for
// each element listed and needs no entry.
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
    if (z < 1 || z > tables::kTable12_count) return;
    const auto& row = kTable12[z - 1];  // one row per atomic number, in order
    for (int i = 0; i < 12; ++i) c[i] = static_cast<double>(row.v[i]);
    status = 0;
}

void scattering_table_10(int z, Coefficients& c, int& status) {
    // Clears just the ten values this layout uses; c[10] and c[11] keep what an earlier
    // 12-parameter lookup left there.
    std::fill(c.begin(), c.begin() + 10, 0.0);
    status = 1;
    if (z < 1 || z > tables::kTable10_count) return;
    const auto& row = kTable10[z - 1];
    for (int i = 0; i < 10; ++i) c[i] = static_cast<double>(row.v[i]);
    status = 0;
}

void scattering_table_8(int z, int charge, Coefficients& c, int& status) {
    status = 1;
    if (z < 1 || z > 92 || !covered8(z)) return;
    // Stays 0 for an element without ion entries, so its charge is ignored: z = 26 with charge 3
    // asks for the neutral row, while z = 11 with charge 2 ends in status 2.
    int wanted = 0;
    for (const auto& ion : kIons8) {
        if (ion.z != z) continue;
        if (charge != 0 && charge != ion.charges[0] && (ion.charges[1] == 0 || charge != ion.charges[1])) {
            status = 2;
            return;
        }
        wanted = charge;
    }
    // Covered elements and ions whose row no public copy gives are absent
    // from the table and report status 1 like an element outside it.
    for (int k = 0; k < tables::kTable8_count; ++k)
        if (const auto& r = kTable8[k]; r.z == z && r.charge == wanted) {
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

// Needs non-zero c[1], c[3] and c[5]: the cleared block of a failed lookup would give 0/0 at s2 =
// 0.
double form_factor_12(const Coefficients& c, double s2) {
    const double q2 = 4.0 * s2;
    return c[0] / (q2 + c[1]) + c[2] / (q2 + c[3]) + c[4] / (q2 + c[5]) +
           c[6] * std::exp(-c[7] * q2) + c[8] * std::exp(-c[9] * q2) + c[10] * std::exp(-c[11] * q2);
}

double form_factor_10(const Coefficients& c, double s2) {
    const double q2 = 4.0 * s2;
    double f = 0.0;
    for (int i = 0; i < 5; ++i) {
        // At q2 = 0 each term is 2a, so the factor there is twice the sum of the five amplitudes.
        const double bq = 1.0 + c[5 + i] * q2;
        f += c[i] * (2.0 + c[5 + i] * q2) / (bq * bq);
    }
    return f;
}

double form_factor_8(const Coefficients& c, double s2) {
    double f = 0.0;
    // The exponent takes s2 itself, without the factor 4 of the other two sums.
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
