#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/crystal/anomalous.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/scattering.hpp"
#include "test_helpers.hpp"

using namespace elements;

namespace {

// f0 from gemmi's IT92 tables (tests/data/crystal1/README.md).
TEST(XrayScatteringFactor, AgreesWithIndependentEvaluation) {
    crystal_test::load_element_table();
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/crystal1/xray_form_factors_gemmi_it92.csv");
    ASSERT_TRUE(in);
    std::string line;
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string sym, stol, f0;
        std::getline(ss, sym, ',');
        std::getline(ss, stol, ',');
        std::getline(ss, f0, ',');
        const float s = std::stof(stol);
        const ELEMENT_TYPE& e = element_table[element_entry_of_symbol(sym)];
        EXPECT_NEAR(scattering_factor3(e, s * s, kXray), std::stof(f0), 1e-3f) << sym << " " << s;
        ++rows;
    }
    EXPECT_EQ(rows, 21);
}

TEST(XrayScatteringFactor, ListsFollowTheirRadiation) {
    crystal_test::load_element_table();
    ElementList list;
    cell_content_from_indices(list, {14, 8});
    cell_content_set_flag(list, kNeutron);
    const auto at0 = scattering_factor(list, 0.0f, kNeutron);
    const auto at1 = scattering_factor(list, 0.3f, kNeutron);
    EXPECT_EQ(at0, at1);
    EXPECT_FLOAT_EQ(at0[1], list[1].neutron_b);
    cell_content_set_flag(list, kXray);
    EXPECT_NEAR(scattering_factor2(list, kXray)[1], 13.9976f, 1e-3f);
    EXPECT_EQ(element_coefficients(list[0], kNeutron).size(), 1u);
    EXPECT_EQ(element_coefficients(list[0], kXray).size(), 9u);
}

TEST(ElectronTables, TellingRowsAndForms) {
    elements::ELEMENT_TYPE carbon;
    carbon.atomic_number = 6;
    struct Case { int kind; double f0, f25, f50; };
    const Case cases[] = {{1, 2.5114, 1.1700, 0.4127}, {2, 2.5097, 1.1692, 0.4128}, {3, 2.5068, 1.1670, 0.4112}};
    for (const auto& c : cases) {
        scattering::Coefficients k{};
        int status = -1;
        scattering::scattering_coefficients(carbon, 0, k, c.kind, status);
        ASSERT_EQ(status, 0) << c.kind;
        EXPECT_NEAR(scattering::form_factor_sum(k, 0.0, c.kind), c.f0, 1e-4) << c.kind;
        EXPECT_NEAR(scattering::form_factor_sum(k, 0.0625, c.kind), c.f25, 1e-4) << c.kind;
        EXPECT_NEAR(scattering::form_factor_sum(k, 0.25, c.kind), c.f50, 1e-4) << c.kind;
    }
    scattering::Coefficients h{};
    int status = -1;
    scattering::scattering_table_10(1, h, status);
    EXPECT_NEAR(scattering::form_factor_10(h, 0.0), 0.5292, 1e-4);
}

TEST(ElectronScatteringFactor, BuiltInSetOrTheFileBlock) {
    crystal_test::load_element_table();
    // Carbon carries the five-term set; silicon falls back to the file's
    // Gaussians (International Tables Vol. C 4.3.2.2, Si f(0) = 5.83 Å).
    EXPECT_NEAR(scattering_factor3(element_table[6], 0.0625f, kElectron), 1.1692f, 1e-3f);
    EXPECT_NEAR(scattering_factor3(element_table[14], 0.0f, kElectron), 5.83f, 0.03f);
    EXPECT_LT(scattering_factor3(element_table[14], 0.25f, kElectron),
              scattering_factor3(element_table[14], 0.0625f, kElectron));
}

TEST(ElectronTables, StatusOfMissingRows) {
    scattering::Coefficients k;
    k.fill(7.0);
    int status = 0;
    scattering::scattering_table_12(0, k, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(k[11], 0.0);
    scattering::scattering_table_10(104, k, status);
    EXPECT_EQ(status, 1);

    k.fill(7.0);
    scattering::scattering_table_8(39, 0, k, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(k[0], 7.0);                        // block untouched
    scattering::scattering_table_8(3, 2, k, status);
    EXPECT_EQ(status, 2);                        // Li has only +1 tabulated
    scattering::scattering_table_8(6, 4, k, status);
    EXPECT_EQ(status, 0);                        // charge not looked at for carbon
    EXPECT_EQ(k[0], static_cast<double>(0.7307f));

    elements::ELEMENT_TYPE c;
    c.atomic_number = 6;
    k.fill(7.0);
    scattering::scattering_coefficients(c, 0, k, 4, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(k[0], 7.0);
}

TEST(Dispersion, EdgesOfTheTable) {
    float fp = 1, fpp = 1, mu = 1;
    errormod::ERROR_TYPE err;
    for (int z : {0, 93}) {
        elements::ELEMENT_TYPE e;
        e.atomic_number = z;
        anomalous::dispersion_coefficients(e, 1.5406f, fp, fpp, mu, err);
        EXPECT_FALSE(err.error);
        EXPECT_EQ(fp + fpp + mu, 0.0f);
    }
    elements::ELEMENT_TYPE fe;
    fe.atomic_number = 26;
    anomalous::dispersion_coefficients(fe, 0.02f, fp, fpp, mu, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message.rfind("ERROR: Interpolation out of bounds : ", 0), 0u) << err.message;
    EXPECT_EQ(fp + fpp + mu, 0.0f);

    elements::ELEMENT_TYPE h;
    h.atomic_number = 1;
    anomalous::dispersion_coefficients(h, anomalous::kev_to_angstrom(0.0115f), fp, fpp, mu, err);
    EXPECT_FALSE(err.error);
    EXPECT_EQ(fpp, 0.0f);   // below the ionisation edge
    EXPECT_NEAR(anomalous::kev_to_angstrom(8.04799f), 1.5406f, 1e-4f);

    elements::ELEMENT_TYPE si;
    si.atomic_number = 14;
    anomalous::dispersion_coefficients(si, 1.5406f, fp, fpp, mu, err);
    EXPECT_NEAR(fpp, 0.330f, 2e-3f);
    EXPECT_NEAR(mu, 62.3f, 0.2f);
}

TEST(Dispersion, ListingOfTheTableAndTheValues) {
    elements::ELEMENT_TYPE h;
    h.atomic_number = 1;
    float fp, fpp, mu;
    errormod::ERROR_TYPE err;
    std::ostringstream table;
    anomalous::dispersion_coefficients(h, 1.5406f, fp, fpp, mu, err, 0, &table);
    EXPECT_EQ(table.str().rfind("             E(keV)      wave(ang)", 0), 0u);
    EXPECT_NE(table.str().find("\n     1       0.010690    1159.844116       0.454682"), std::string::npos) << table.str().substr(0, 300);
    std::ostringstream out;
    anomalous::print_dispersion_coefficients(&out, 1.5406f, -1.2295f, 3.175f, 298.94f);
    EXPECT_EQ(out.str(),
              "X-ray dispersion coefficients for lambda =     1.540600 ang =>     8.047990 kev\n"
              "        f'         f''       mu/r (cm^2/g)\n"
              "    -1.22950     3.17500   298.94000\n");
    anomalous::print_dispersion_coefficients(nullptr, 1.5406f, 0, 0, 0);  // no unit: nothing
}

}  // namespace
