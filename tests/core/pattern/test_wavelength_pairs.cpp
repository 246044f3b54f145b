// Two wavelengths a file states are a K-alpha pair: a K-alpha2 a few
// thousandths of an Å above its K-alpha1, whatever reader gives them; and a
// wavelength that is none of the lines of the anode the file names is said.
#include <gtest/gtest.h>

#include <string>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using fixture::Read;
using fixture::readText;

namespace {

std::string uxd(const std::string& head) { return head + "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n"; }

std::string udf(const std::string& head) {
    return head + "DataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n1,2,3/\n";
}

std::string xrdml(const std::string& wavelengths, const std::string& anode = "") {
    return "<xrdMeasurements>\n<xrdMeasurement>\n<usedWavelength intended=\"K-Alpha 1\">\n" + wavelengths +
           "</usedWavelength>\n<incidentBeamPath>\n<xRayTube>\n" + anode +
           "</xRayTube>\n</incidentBeamPath>\n<scan>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n"
           "<startPosition>10</startPosition>\n<endPosition>11</endPosition>\n</positions>\n"
           "<counts>1 2 3</counts>\n</dataPoints>\n</scan>\n</xrdMeasurement>\n</xrdMeasurements>\n";
}

std::string kalpha(const std::string& a1, const std::string& a2, const std::string& unit1 = "Angstrom") {
    return "<kAlpha1 unit=\"" + unit1 + "\">" + a1 + "</kAlpha1>\n<kAlpha2 unit=\"Angstrom\">" + a2 + "</kAlpha2>\n";
}

std::string pdcif(const std::string& lines) {
    return "data_p\nloop_\n_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_id\n" + lines +
           "loop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n10.0 100\n10.5 200\n11.0 300\n";
}

}  // namespace

TEST(WavelengthPairs, RealPairsOfEveryAnodeAndRoundedOnesPass) {
    const struct {
        float alpha1, alpha2;
    } pairs[] = {
        {2.289760f, 2.293663f}, {1.936042f, 1.939980f}, {1.788965f, 1.792850f}, {1.540598f, 1.544426f},
        {1.540600f, 1.544390f}, {1.54056f, 1.54439f},   {1.541f, 1.544f},       {1.54f, 1.544f},
        {0.709319f, 0.713609f}, {0.709f, 0.714f},       {0.559421f, 0.563813f}, {0.209013f, 0.213832f},
        {0.82656f, 0.82656f},  // one line, stated twice
    };
    for (const auto& p : pairs)
        EXPECT_EQ(patternio::kalpha2_mismatch(p.alpha1, p.alpha2), "") << p.alpha1 << " " << p.alpha2;
    for (const auto& [a1, a2] : {std::pair{1.5486f, 1.54439f},
                                 {1.9406f, 1.54439f},
                                 {1.0405980f, 1.5444260f},
                                 {0.1540598f, 1.5444260f},
                                 {1.5406f, 1.5546f},
                                 {1.5406f, 1.5416f}})
        EXPECT_NE(patternio::kalpha2_mismatch(a1, a2), "") << a1 << " " << a2;
}

TEST(WavelengthPairs, PairThatIsNoKAlphaPairIsRefusedByEveryReader) {
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"wl1.uxd", uxd("_WL1=1.548600\n_WL2=1.544390\n_ANODE='Cu'\n"),
         "Line 2: _WL2=1.54439 is no K-alpha2 of _WL1=1.5486 (line 1): it is 0.00421 A shorter"},
        {"fe.uxd", uxd("_WL1=1.940600\n_WL2=1.544390\n"),
         "Line 2: _WL2=1.54439 is no K-alpha2 of _WL1=1.9406 (line 1): it is 0.396 A shorter"},
        {"short.xrdml", xrdml(kalpha("1.0405980", "1.5444260")),
         "The kAlpha2 1.544426 under usedWavelength is no K-alpha2 of its kAlpha1 1.040598: it is 0.504 A longer"},
        {"nm.xrdml", xrdml(kalpha("0.15405980", "1.5444260")),
         "The kAlpha2 1.544426 under usedWavelength is no K-alpha2 of its kAlpha1 0.1540598: it is 1.39 A longer"},
        {"wl.udf", udf("LabdaAlpha1, 1.548600,/\nLabdaAlpha2, 1.544426,/\n"),
         "Line 2: LabdaAlpha2 1.544426 is no K-alpha2 of LabdaAlpha1 1.5486 (line 1): it is 0.00417 A shorter"},
        {"wl.cif", pdcif("1.940600 1\n1.544390 2\n"),
         "_diffrn_radiation_wavelength gives the lines 1.9406 and 1.54439 A: the second is no K-alpha2 of the "
         "first: it is 0.396 A shorter"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(rd.err.error) << c.name << " read with " << rd.r.wavelengths[0];
        EXPECT_NE(rd.err.message.find(c.reason), std::string::npos) << c.name << ": " << rd.err.message;
        EXPECT_NE(rd.err.message.find("damaged\nFile: " + std::string(c.name)), std::string::npos) << rd.err.message;
    }
    // The same files with a true K-alpha2 are read with their K-alpha1.
    const struct {
        const char* name;
        std::string text;
    } good[] = {
        {"cu.uxd", uxd("_WL1=1.540600\n_WL2=1.544390\n_WL3=1.392220\n_WLRATIO=0.500000\n_ANODE='Cu'\n")},
        {"cu.xrdml", xrdml(kalpha("1.5405980", "1.5444260"), "<anodeMaterial>Cu</anodeMaterial>\n")},
        {"cu.udf", udf("Anode,Cu,/\nLabdaAlpha1, 1.540598,/\nLabdaAlpha2, 1.544426,/\nRatioAlpha21, 0.50000,/\n")},
        {"cu.cif", pdcif("1.540598 1\n1.544390 2\n")},
    };
    for (const auto& g : good) {
        const Read rd = readText(g.name, g.text);
        ASSERT_FALSE(rd.err.error) << g.name << ": " << rd.err.message;
        EXPECT_FALSE(rd.err.warning) << g.name << ": " << rd.err.message;
        EXPECT_NEAR(rd.r.wavelengths[0], 1.5406f, 1e-4f) << g.name;
    }
}

TEST(WavelengthPairs, WavelengthThatIsNoLineOfTheNamedAnodeIsSaid) {
    const struct {
        const char* name;
        std::string text;
        std::string warning;
    } cases[] = {
        {"co.uxd", uxd("_ANODE='Cu'\n_WL1=1.788965\n"),
         "Line 2 gives the wavelength 1.788965 A with _ANODE='Cu' (line 1), whose K-alpha1 is 1.540598 A: "
         "1.788965 A is used (co.uxd)"},
        {"co.udf", udf("Anode,Cu,/\nLabdaAlpha1, 1.788965,/\n"),
         "Line 2 gives the wavelength 1.788965 A with Anode Cu (line 1), whose K-alpha1 is 1.540598 A: "
         "1.788965 A is used (co.udf)"},
        {"co.xrdml", xrdml("<kAlpha1 unit=\"Angstrom\">1.788965</kAlpha1>\n", "<anodeMaterial>Cu</anodeMaterial>\n"),
         "The kAlpha1 1.788965 A under usedWavelength is no line of the anode Cu that anodeMaterial names, whose "
         "K-alpha1 is 1.540598 A: 1.788965 A is used (co.xrdml)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        EXPECT_TRUE(rd.err.warning) << c.name;
        EXPECT_NE(rd.err.message.find(c.warning), std::string::npos) << c.name << ": " << rd.err.message;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.788965f) << c.name;
    }
}
