/*
 * Checks X-ray, neutron and electron scattering factors and the X-ray dispersion terms against
 * reference files and literal values. Tests that read element_table must call load_element_table
 * first, because the table is filled from a data file. Most electron tests need no such file: they
 * set only an atomic number, let a table routine fill a coefficient block and report a status, and
 * hand the block to form_factor_sum with the same kind, which decides how the numbers are
 * combined. The angle argument of these sums is s squared, not s.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // The first line holds the column names and would make stof throw.
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string sym, stol, f0;
        std::getline(ss, sym, ',');
        std::getline(ss, stol, ',');
        std::getline(ss, f0, ',');
        // The file lists s itself, while the factor is a function of s squared, hence the product
        // in the call below.
        const float s = std::stof(stol);
        const ELEMENT_TYPE& e = element_table[element_entry_of_symbol(sym)];
        EXPECT_NEAR(scattering_factor3(e, s * s, kXray), std::stof(f0), 1e-3f) << sym << " " << s;
        ++rows;
    }
    // Without this count an empty or shortened file would pass, since the loop would just make
    // fewer comparisons.
    EXPECT_EQ(rows, 21);
}

TEST(XrayScatteringFactor, ListsFollowTheirRadiation) {
    crystal_test::load_element_table();
    ElementList list;
    cell_content_from_indices(list, {14, 8});
    cell_content_set_flag(list, kNeutron);
    const auto at0 = scattering_factor(list, 0.0f, kNeutron);
    const auto at1 = scattering_factor(list, 0.3f, kNeutron);
    // A neutron scattering length does not fall off with angle, so both calls must agree exactly.
    EXPECT_EQ(at0, at1);
    EXPECT_FLOAT_EQ(at0[1], list[1].neutron_b);
    cell_content_set_flag(list, kXray);
    // The value is silicon's, close to its 14 electrons at zero angle. Index 1 therefore belongs
    // to silicon although 14 was given first, so results must not be matched to the order of the
    // indices passed in.
    EXPECT_NEAR(scattering_factor2(list, kXray)[1], 13.9976f, 1e-3f);
    EXPECT_EQ(element_coefficients(list[0], kNeutron).size(), 1u);
    // Nine numbers are four weight and width pairs plus a constant; for neutrons the single
    // scattering length is enough.
    EXPECT_EQ(element_coefficients(list[0], kXray).size(), 9u);
}

TEST(ElectronTables, TellingRowsAndForms) {
    elements::ELEMENT_TYPE carbon;
    carbon.atomic_number = 6;
    // The three expected values are for s = 0, 0.25 and 0.5, which go into the sum as 0, 0.0625
    // and 0.25.
    struct Case { int kind; double f0, f25, f50; };
    const Case cases[] = {{1, 2.5114, 1.1700, 0.4127}, {2, 2.5097, 1.1692, 0.4128}, {3, 2.5068, 1.1670, 0.4112}};
    for (const auto& c : cases) {
        scattering::Coefficients k{};
        // Starting at -1 shows that the routine really sets the status, because an untouched 0
        // would look like success.
        int status = -1;
        scattering::scattering_coefficients(carbon, 0, k, c.kind, status);
        ASSERT_EQ(status, 0) << c.kind;
        // At zero angle a kind 3 row reduces to the sum of its weights: for carbon 0.7307 + 1.1951
        // + 0.4563 + 0.1247 = 2.5068.
        EXPECT_NEAR(scattering::form_factor_sum(k, 0.0, c.kind), c.f0, 1e-4) << c.kind;
        EXPECT_NEAR(scattering::form_factor_sum(k, 0.0625, c.kind), c.f25, 1e-4) << c.kind;
        EXPECT_NEAR(scattering::form_factor_sum(k, 0.25, c.kind), c.f50, 1e-4) << c.kind;
    }
    scattering::Coefficients h{};
    int status = -1;
    scattering::scattering_table_10(1, h, status);
    // At zero angle this form gives twice the sum of its five weights, for hydrogen 2 × 0.26459 =
    // 0.5292, which is the Bohr radius in ångström.
    EXPECT_NEAR(scattering::form_factor_10(h, 0.0), 0.5292, 1e-4);
}

TEST(ElectronScatteringFactor, BuiltInSetOrTheFileBlock) {
    crystal_test::load_element_table();
    // Every element up to Z = 103 carries the five-term set (International
    // Tables Vol. C 4.3.2.2: Si f(0) = 5.83 Å).
    EXPECT_NEAR(scattering_factor3(element_table[6], 0.0625f, kElectron), 1.1692f, 1e-3f);
    EXPECT_NEAR(scattering_factor3(element_table[14], 0.0f, kElectron), 5.83f, 0.03f);
    // The factor has to fall as the angle grows, here from s = 0.25 to s = 0.5.
    EXPECT_LT(scattering_factor3(element_table[14], 0.25f, kElectron),
              scattering_factor3(element_table[14], 0.0625f, kElectron));
}

// The compiled-in rows against the public tables they were generated from:
// every value is the single-precision image of the published decimal, and
// the factors evaluated from it agree with a double-precision evaluation of
// the published values.
struct PublicRow { int z; int charge; std::vector<double> published; };

// Reads the columns atomic number, symbol, charge and then n values, after a header line. The file
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; a file that does not open gives no rows, and the caller's row count then stops the test.
std::vector<PublicRow> read_public_table(const std::string& file, int n) {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/scripts/data/electron_scattering/" + file);
    EXPECT_TRUE(in) << file;
    std::vector<PublicRow> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string field;
        PublicRow r;
        std::getline(ss, field, ',');
        r.z = std::stoi(field);
        std::getline(ss, field, ',');  // symbol
        std::getline(ss, field, ',');
        r.charge = std::stoi(field);
        for (int i = 0; i < n; ++i) {
            std::getline(ss, field, ',');
            // The decimal is kept in double precision here, so that the comparison itself can
            // apply the rounding to float.
            r.published.push_back(std::strtod(field.c_str(), nullptr));
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(ElectronTables, EveryRowIsThePublishedTable) {
    struct Table { const char* file; int kind; int n; size_t rows; };
    for (const Table t : {Table{"kirkland.csv", 1, 12, 103}, Table{"lobato2014.csv", 2, 10, 103},
                          Table{"doyle_turner1968.csv", 3, 8, 54}}) {
        const auto rows = read_public_table(t.file, t.n);
        // The count must hold before the loop, or a short table would be accepted after checking
        // only the rows it has.
        ASSERT_EQ(rows.size(), t.rows) << t.file;
        for (const auto& r : rows) {
            elements::ELEMENT_TYPE e;
            e.atomic_number = r.z;
            scattering::Coefficients k{};
            int status = -1;
            scattering::scattering_coefficients(e, r.charge, k, t.kind, status);
            ASSERT_EQ(status, 0) << t.file << " Z=" << r.z;
            scattering::Coefficients exact{};
            for (int i = 0; i < t.n; ++i) {
                // exact collects the unrounded values, lithium's included, as the reference for
                // the curve comparison further down.
                exact[i] = r.published[i];
                // Weights and widths alternate in a kind 3 row, so indices 1 and 3 are the first
                // two widths.
                const bool lithium_b = t.kind == 3 && r.z == 3 && (i == 1 || i == 3);
                if (lithium_b) continue;  // held as 107.64 and 30.479
                // The expected value goes from decimal to float and back to double. A direct
                // comparison would fail for a number such as 0.7307, which has no exact binary
                // form and differs between the two precisions.
                EXPECT_EQ(k[i], static_cast<double>(static_cast<float>(r.published[i])))
                    << t.file << " Z=" << r.z << " value " << i + 1;
            }
            // Two of lithium's widths differ from the file, so its curve cannot be expected to
            // match the one computed from the file.
            if (t.kind == 3 && r.z == 3) continue;
            for (double s : {0.0, 0.25, 0.5, 1.0}) {
                const double want = scattering::form_factor_sum(exact, s * s, t.kind);
                // The relative part of the tolerance widens it for large factors, where rounding
                // the coefficients to float has a larger absolute effect.
                EXPECT_NEAR(scattering::form_factor_sum(k, s * s, t.kind), want, 1e-4 + 1e-6 * std::abs(want))
                    << t.file << " Z=" << r.z << " s=" << s;
            }
        }
    }
}

TEST(ElectronTables, TellingRowsToTheLastDigit) {
    // The reference rows, held as single-precision values.
    struct Row { int kind; int z; std::vector<float> v; };
    // The layout depends on the kind. Kind 1 has three pairs whose ratios add up at zero angle,
    // then three pairs whose first members do: for carbon 1.0167 + 0.9578 + 0.0302 + 0.1420 +
    // 0.3638 + 0.0008 = 2.5114 within rounding. Kind 2 lists five weights and then five widths,
    // and kind 3 alternates them.
    const Row rows[] = {
        {1, 1, {0.00420298334f, 0.225350887f, 0.0627762526f, 0.22536695f, 0.0300907344f, 0.225331753f,
                0.0677756667f, 4.38853979f, 0.00356609235f, 0.403884828f, 0.0276135821f, 1.4449017f}},
        {1, 6, {0.212080762f, 0.208605424f, 0.199811861f, 0.208610192f, 0.16825439f, 5.5787077f,
                0.14204836f, 1.33311892f, 0.363830686f, 3.80800271f, 0.000835012062f, 0.0403982624f}},
        {2, 1, {0.006473849f, -0.4901926f, 0.5732841f, -0.3794033f, 0.5544265f,
                2.785199f, 2.776204f, 2.775386f, 2.767593f, 2.765119f}},
        {2, 6, {124.4661f, -220.3529f, 195.2354f, -98.10793f, 0.0142023f,
                2.421208f, 2.305379f, 2.048519f, 1.933526f, 0.07689768f}},
        {3, 1, {0.3754f, 15.4946f, 0.1408f, 4.1261f, 0.0216f, 0.0246f, -0.1012f, 46.884f}},
        {3, 3, {1.6108f, 107.64f, 1.246f, 30.479f, 0.3257f, 4.5331f, 0.0986f, 0.4951f}},
        {3, 6, {0.7307f, 36.9951f, 1.1951f, 11.2966f, 0.4563f, 2.8139f, 0.1247f, 0.3456f}},
    };
    for (const auto& r : rows) {
        elements::ELEMENT_TYPE e;
        e.atomic_number = r.z;
        scattering::Coefficients k{};
        int status = -1;
        scattering::scattering_coefficients(e, 0, k, r.kind, status);
        ASSERT_EQ(status, 0);
        for (size_t i = 0; i < r.v.size(); ++i) {
            // Seven digits do not always identify a float, which can take nine, so these rows are
            // compared as printed text and the others bit by bit.
            if (r.kind == 2) {
                // Seven significant digits, as the reference prints them.
                char got[32], want[32];
                std::snprintf(got, sizeof got, "%.7g", static_cast<float>(k[i]));
                std::snprintf(want, sizeof want, "%.7g", r.v[i]);
                EXPECT_STREQ(got, want) << "kind 2 Z=" << r.z << " value " << i + 1;
            } else {
                EXPECT_EQ(static_cast<float>(k[i]), r.v[i]) << "kind " << r.kind << " Z=" << r.z << " value " << i + 1;
            }
        }
    }
}

TEST(ElectronTables, FourGaussianRowsWithoutTheSourcesSlips) {
    // One digit of each of these four values is a slip of the machine-readable
    // source; pymatgen's 3-decimal copy of the table gives 0.482, 88.96,
    // 12.817 and 38.406, and the corrected curves lie closer to the Kirkland
    // curves of the same elements.
    struct Case { int z; int index; float value; };
    // The index counts from 0 within the alternating row, so 6 is the fourth weight, while 1 and 3
    // are the first and second widths.
    for (const Case c : {Case{19, 6, 0.4817f}, Case{21, 1, 88.9597f}, Case{33, 3, 12.8166f}, Case{86, 1, 38.4058f}}) {
        scattering::Coefficients k{};
        int status = -1;
        scattering::scattering_table_8(c.z, 0, k, status);
        ASSERT_EQ(status, 0) << "Z=" << c.z;
        EXPECT_EQ(static_cast<float>(k[c.index]), c.value) << "Z=" << c.z << " value " << c.index + 1;
    }
}

TEST(ElectronTables, RowsNoPublicCopyGives) {
    // Covered by the 1968 set but not carried: "not tabulated", block untouched.
    scattering::Coefficients k;
    // Status 0 means a row was found, 1 that the entry is not tabulated here, and 2 that the
    // element is present but not with this charge. Tin shows the difference: charge 4 gives 1 and
    // charge 3 gives 2.
    struct Case { int z, charge, status; };
    for (const Case c : {Case{40, 0, 1}, Case{63, 0, 1}, Case{73, 0, 1}, Case{3, 1, 1}, Case{50, 4, 1},
                         Case{53, -1, 1}, Case{3, 0, 0}, Case{50, 3, 2}, Case{39, 0, 1}}) {
        // The block is refilled for each case, since the successful lithium lookup overwrites it
        // and the next check would otherwise see lithium's numbers.
        k.fill(7.0);
        int status = -1;
        scattering::scattering_table_8(c.z, c.charge, k, status);
        EXPECT_EQ(status, c.status) << "Z=" << c.z << " charge " << c.charge;
        if (status != 0) {
            EXPECT_EQ(k[0], 7.0);
        }
    }
}

TEST(ElectronTables, StatusOfMissingRows) {
    scattering::Coefficients k;
    k.fill(7.0);
    int status = 0;
    scattering::scattering_table_12(0, k, status);
    EXPECT_EQ(status, 1);
    // This routine clears the block when it finds no row, unlike scattering_table_8, which leaves
    // it as it was. Callers cannot rely on one behaviour for both.
    EXPECT_EQ(k[11], 0.0);
    // The tables end at 103, so 104 is the first atomic number past them.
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
    // There is no kind 4, and an unknown kind is reported like a missing row, with the block left
    // alone.
    scattering::scattering_coefficients(c, 0, k, 4, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(k[0], 7.0);
}

TEST(Dispersion, EdgesOfTheTable) {
    float fp = 1, fpp = 1, mu = 1;
    errormod::ERROR_TYPE err;
    // Both numbers lie just outside the tabulated elements. That is not an error: the three
    // outputs are set to zero, which the starting values of 1 make visible in the first pass.
    for (int z : {0, 93}) {
        elements::ELEMENT_TYPE e;
        e.atomic_number = z;
        anomalous::dispersion_coefficients(e, 1.5406f, fp, fpp, mu, err);
        EXPECT_FALSE(err.error);
        EXPECT_EQ(fp + fpp + mu, 0.0f);
    }
    elements::ELEMENT_TYPE fe;
    fe.atomic_number = 26;
    // A wavelength of 0.02 Å is about 620 keV, beyond the tabulated energies. This time the error
    // is set, and the outputs are zeroed as well.
    anomalous::dispersion_coefficients(fe, 0.02f, fp, fpp, mu, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message.rfind("ERROR: Interpolation out of bounds : ", 0), 0u) << err.message;
    EXPECT_EQ(fp + fpp + mu, 0.0f);

    elements::ELEMENT_TYPE h;
    h.atomic_number = 1;
    // err still carries the failure from iron, so the check after this call also shows that a
    // successful lookup clears it. The energy of 11.5 eV lies below hydrogen's ionisation energy
    // of 13.6 eV.
    anomalous::dispersion_coefficients(h, anomalous::kev_to_angstrom(0.0115f), fp, fpp, mu, err);
    EXPECT_FALSE(err.error);
    EXPECT_EQ(fpp, 0.0f);   // below the ionisation edge
    // Energy and wavelength are linked by a constant product of about 12.398 keV·Å, so 12.398 /
    // 8.04799 gives 1.5406.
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
    // Passing a stream makes the lookup print the element's table as well as return its values.
    anomalous::dispersion_coefficients(h, 1.5406f, fp, fpp, mu, err, 0, &table);
    EXPECT_EQ(table.str().rfind("             E(keV)      wave(ang)", 0), 0u);
    // The leading line break ties the match to the start of a row, so the column widths are
    // checked along with the numbers.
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
