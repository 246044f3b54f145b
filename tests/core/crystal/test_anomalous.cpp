/*
 * Checks the dispersion corrections f', f'' and the mass absorption coefficient, computed for four
 * element and wavelength pairs, against tabulated values.
 */
#include <gtest/gtest.h>

#include "core/crystal/anomalous.hpp"

namespace {

// Sets the atomic number alone and leaves the other fields at their defaults, so the coefficients
// have to follow from Z and the wavelength.
elements::ELEMENT_TYPE element_z(int z) {
    elements::ELEMENT_TYPE e;
    e.atomic_number = z;
    return e;
}

struct DispersionCase {
    int z;
    float lambda;
    float fp, fpp, mu_rho;
};

// Values of the published NIST FFAST tables at the given wavelengths.
TEST(Dispersion, AgreesWithNistTable) {
    const DispersionCase cases[] = {
        {26, 1.5406f, -1.2295f, 3.1750f, 298.94f},
        {29, 1.5406f, -2.0280f, 0.5823f, 49.90f},
        {6, 1.5406f, 0.0178f, 0.0090f, 4.285f},
        {42, 0.7093f, -1.6986f, 0.6687f, 18.06f},
    };
    for (const auto& c : cases) {
        float fp, fpp, mu;
        errormod::ERROR_TYPE err;
        anomalous::dispersion_coefficients(element_z(c.z), c.lambda, fp, fpp, mu, err);
        SCOPED_TRACE(c.z);
        EXPECT_FALSE(err.error);
        EXPECT_NEAR(fp, c.fp, 1e-3);
        EXPECT_NEAR(fpp, c.fpp, 1e-3);
        EXPECT_NEAR(mu, c.mu_rho, 1e-2);
    }
}
}  // namespace
