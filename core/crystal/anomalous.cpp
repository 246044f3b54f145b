/*
 * Looks up the anomalous scattering terms and the mass absorption coefficient of an element at a
 * given wavelength. The element's rows are loaded into a table shared by the namespace, split into
 * columns and interpolated at the photon energy that belongs to the wavelength. Printing and the
 * conversions between energy and wavelength use the same constant.
 */
#include "core/crystal/anomalous.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/crystal/anomalous_tables.hpp"
#include "core/util/numarray.hpp"
#include "core/util/numfmt.hpp"

namespace anomalous {

// Four values per row: energy, f1, f2 and absorption. Each load replaces the contents, so the
// table and frel describe the last element loaded.
std::vector<float> nist_tab;
float frel = 0.0f;

void load_nist_table(int zval) {
    nist_tab.clear();
    // Outside 1 to 92 the table stays empty and frel keeps its earlier value, so callers must test
    // the table first.
    if (zval < 1 || zval > 92) return;
    const tables::NistElement& e = tables::kNistElements[zval - 1];
    frel = e.frel;
    const float* first = tables::kNistRows + 4 * e.first_row;
    nist_tab.assign(first, first + 4 * e.rows);
}

void dispersion_coefficients(const elements::ELEMENT_TYPE& element, float lambda, float& fp,
                             float& fpp, float& mu_rho, errormod::ERROR_TYPE& err,
                             std::optional<int> list_flag, std::ostream* listing) {
    errormod::error_clear(err);
    fp = fpp = mu_rho = 0.0f;
    const int z = element.atomic_number;
    load_nist_table(z);
    // An element without a table gives zeros and no error.
    if (nist_tab.empty()) return;

    const std::size_t n = nist_tab.size() / 4;
    std::vector<float> e(n), f1(n), f2(n), mu(n);
    for (std::size_t i = 0; i < n; ++i) {
        e[i] = nist_tab[4 * i];
        f1[i] = nist_tab[4 * i + 1];
        f2[i] = nist_tab[4 * i + 2];
        mu[i] = nist_tab[4 * i + 3];
    }
    // The wavelength must not be zero.
    const float energy = kKevAngstrom / lambda;
    const float mu_value = numarray::interp_loglog(e, mu, energy);
    float f1_value = 0.0f, f2_value = 0.0f;
    // Each lookup runs only if the one before succeeded, so the first failure's message is the one
    // reported. f1 is interpolated linearly because it need not be positive, which a logarithm
    // requires.
    if (!numarray::numarray_error_flag) f1_value = numarray::interp_linear(e, f1, energy);
    if (!numarray::numarray_error_flag) f2_value = numarray::interp_loglog(e, f2, energy);
    if (numarray::numarray_error_flag) {
        errormod::error_set(err, numarray::numarray_error_message);
        return;
    }
    mu_rho = mu_value;
    // For instance, f1 = 24.5 with Z = 26 and frel = 0.1 gives f' = -1.4.
    fp = f1_value - static_cast<float>(z) + frel;
    fpp = f2_value;

    // The table is listed only after a successful lookup, with a flag of 0 or more and a stream.
    if (list_flag && *list_flag >= 0 && listing) {
        *listing << "             E(keV)      wave(ang)     f1(e atom-1)  f2(e atom-1)  mu/p(cm2g-1)\n";
        for (std::size_t i = 0; i < n; ++i) {
            *listing << numfmt::int_text_width(static_cast<int>(i + 1), 6);
            for (const double v : {e[i], kKevAngstrom / e[i], f1[i], f2[i], mu[i]})
                *listing << numfmt::fixed_text(v, 6, 15);
            *listing << '\n';
        }
    }
}

void print_dispersion_coefficients(std::ostream* out, float lambda, float fp, float fpp,
                                   float mu_rho) {
    if (!out) return;
    *out << "X-ray dispersion coefficients for lambda = " << numfmt::fixed_text(lambda, 6, 12) << " ang => "
         << numfmt::fixed_text(kKevAngstrom / lambda, 6, 12) << " kev\n"
         << "        f'         f''       mu/r (cm^2/g)\n"
         << numfmt::fixed_text(fp, 5, 12) << numfmt::fixed_text(fpp, 5, 12) << numfmt::fixed_text(mu_rho, 5, 12)
         << '\n';
}

// Both conversions divide the same constant by their argument, so each undoes the other; zero is
// not a valid input.
float kev_to_angstrom(float e) { return kKevAngstrom / e; }
float angstrom_to_kev(float lambda) { return kKevAngstrom / lambda; }

}  // namespace anomalous
