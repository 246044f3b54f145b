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
    const fixture::TextCase cases[] = {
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
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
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
    const fixture::TextCase cases[] = {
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
        ASSERT_TRUE(fixture::warnedOf(rd, c.said)) << c.name;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.788965f) << c.name;
    }
}

namespace {

// A pdCIF block whose loop of wavelengths has these data names and rows.
std::string pdcifLoop(const std::string& names, const std::string& rows) {
    return "data_p\nloop_\n" + names + rows +
           "loop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n10.0 100\n10.5 200\n11.0 300\n";
}

const std::string kGsasNames =
    "_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_wt\n_diffrn_radiation_type\n"
    "_diffrn_radiation_wavelength_id\n";

}  // namespace

TEST(WavelengthPairs, PdcifRowsAreReadByWhatTheySay) {
    const struct {
        const char* what;
        std::string text;
        float wavelength;
        std::string said;  // in the note or warning; empty: nothing said
    } cases[] = {
        {"GSAS-II's rows", pdcifLoop(kGsasNames, "1.540598 1.000 K\\a~1~ 1\n1.544390 0.500 K\\a~2~ 2\n"), 1.540598f,
         ""},
        {"K-alpha1 and K-beta", pdcifLoop(kGsasNames, "1.540598 1.000 K\\a~1~ 1\n1.392250 0.200 K\\b~1~ 2\n"),
         1.540598f,
         "_diffrn_radiation_wavelength: the K-beta line 1.39225 A (line 8), as _diffrn_radiation_type "
         "'K\\b~1~' names it, is not used (w.cif)"},
        {"K-alpha2 first", pdcifLoop(kGsasNames, "1.544390 0.500 K\\a~2~ 2\n1.540598 1.000 K\\a~1~ 1\n"), 1.540598f,
         ""},
        {"K-alpha2 first, by weight",
         pdcifLoop("_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_wt\n", "1.544390 0.5\n1.540598 1.0\n"),
         1.540598f, ""},
        {"K-alpha2 first, by id",
         pdcifLoop("_diffrn_radiation_wavelength_id\n_diffrn_radiation_wavelength\n", "Ka2 1.544390\nKa1 1.540598\n"),
         1.540598f, ""},
        {"the type first, one row",
         pdcifLoop("_diffrn_radiation_type\n_diffrn_radiation_wavelength\n", "CuK\\a~1~ 1.540593\n"), 1.540593f, ""},
        // Rows that name nothing: the second, the anode's K-beta, is no damage.
        {"unnamed K-beta", pdcifLoop("_diffrn_radiation_wavelength\n", "1.540598\n1.392250\n"), 1.540598f,
         "the second row, 1.39225 A, is the K-beta of Cu: it is not used"},
        // Unnamed rows that are exact lines in the other order: the K-alpha1 is used.
        {"unnamed, K-alpha2 first", pdcifLoop("_diffrn_radiation_wavelength\n", "1.544427\n1.540593\n"), 1.540593f, ""},
        // Unnamed rows of no anode line (a synchrotron): the first, and the second named.
        {"unnamed synchrotron rows", pdcifLoop("_diffrn_radiation_wavelength\n", "0.49594\n0.41328\n"), 0.49594f,
         "_diffrn_radiation_wavelength: the second row, 0.41328 A, names no line and is no K-alpha2 of the first, "
         "0.49594 A: it is not used (w.cif)"},
        // A K-alpha2 the reader does not use, beside a true K-alpha1.
        {"odd K-alpha2", pdcifLoop(kGsasNames, "1.540598 1.000 K\\a~1~ 1\n1.560000 0.500 K\\a~2~ 2\n"), 1.540598f,
         "_diffrn_radiation_wavelength gives the lines 1.540598 and 1.56 A: the K-alpha2 (line 8), as "
         "_diffrn_radiation_type 'K\\a~2~' names it, is no K-alpha2 of the K-alpha1 (line 7): it is 0.0194 A longer"},
    };
    for (const auto& c : cases) {
        const Read rd = readText("w.cif", c.text);
        ASSERT_FALSE(rd.err.error) << c.what << ": " << rd.err.message;
        EXPECT_EQ(rd.r.nwave, 1) << c.what;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.wavelength) << c.what;
        std::string said = rd.err.message;
        for (const std::string& n : rd.r.notes) said += "\n" + n;
        if (c.said.empty()) {
            EXPECT_EQ(said, "") << c.what;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        }
    }
    // A K-beta is said as a note, a K-alpha2 that is none as a warning.
    EXPECT_FALSE(readText("w.cif", cases[1].text).err.warning);
    EXPECT_TRUE(readText("w.cif", cases[9].text).err.warning);
    // A K-alpha1 that is no line (a digit lost) beside a K-alpha2, named or
    // not, is damage; so is a row's value that is no wavelength.
    const fixture::TextCase refused[] = {
        {"named", pdcifLoop(kGsasNames, "1.940598 1.000 K\\a~1~ 1\n1.544390 0.500 K\\a~2~ 2\n"),
         "is no K-alpha2 of the K-alpha1 (line 7): it is 0.396 A shorter"},
        {"unnamed", pdcifLoop("_diffrn_radiation_wavelength\n", "1.94059\n1.544390\n"),
         "_diffrn_radiation_wavelength gives the lines 1.94059 and 1.54439 A: the second is no K-alpha2 of the first"},
        {"decimal comma",
         pdcifLoop("_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_id\n", "0,709300 1\n0.713590 2\n"),
         "Line 5: the wavelength '0,709300' in row 1 of the loop of _diffrn_radiation_wavelength is not a "
         "wavelength\nFile: w.cif"},
        {"second row",
         pdcifLoop("_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_id\n", "0.709300 1\n0.7135x 2\n"),
         "Line 6: the wavelength '0.7135x' in row 2 of the loop"},
        {"zero", pdcifLoop("_diffrn_radiation_wavelength\n", "0\n1.5406\n"),
         "The wavelength '0' in row 1 of the loop of _diffrn_radiation_wavelength is not a wavelength"},
    };
    for (const auto& c : refused) {
        const Read rd = readText("w.cif", c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
}

// A row that states no value ("?", ".") is no wavelength: the rows that
// state one are read as a single row is, or, where the row without a value
// is the one that names the wavelength's line, the file is refused naming
// the rows.  Never Cu K-alpha1 where the file states another.
TEST(WavelengthPairs, PdcifRowsWithoutAValueStandForNone) {
    const std::string names = "_diffrn_radiation_wavelength\n";
    const std::string withId = "_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_id\n";
    const struct {
        const char* what;
        std::string text;
        int nwave;
        float wavelength;
    } cases[] = {
        {"'?', then Mo", pdcifLoop(names, "?\n0.7093\n"), 1, 0.7093f},
        {"'.', then a synchrotron's", pdcifLoop(names, ".\n0.41328\n"), 1, 0.41328f},
        {"'?' with an id, then Mo", pdcifLoop(withId, "? 1\n0.7093 2\n"), 1, 0.7093f},
        {"'?', then Mo K-alpha1 and K-alpha2", pdcifLoop(names, "?\n0.709300\n0.713590\n"), 1, 0.7093f},
        {"the K-alpha2 without a value", pdcifLoop(kGsasNames, "1.540598 1.000 K\\a~1~ 1\n? 0.500 K\\a~2~ 2\n"), 1,
         1.540598f},
        {"no row states a value", pdcifLoop(names, "?\n.\n"), 0, 0.0f},
    };
    for (const auto& c : cases) {
        const Read rd = readText("w.cif", c.text);
        ASSERT_FALSE(rd.err.error) << c.what << ": " << rd.err.message;
        EXPECT_EQ(rd.err.message, "") << c.what;
        EXPECT_TRUE(rd.r.notes.empty()) << c.what;
        ASSERT_EQ(rd.r.nwave, c.nwave) << c.what;
        if (c.nwave > 0) {
            EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.wavelength) << c.what;
        }
    }
    const fixture::TextCase refused[] = {
        {"the K-alpha1 without a value", pdcifLoop(kGsasNames, "? 1.000 K\\a~1~ 1\n1.544390 0.500 K\\a~2~ 2\n"),
         "Row 1 (line 7) of the loop of _diffrn_radiation_wavelength, named by _diffrn_radiation_type 'K\\a~1~', "
         "states no value ('?'), and no row that states one stands for it (row 2 (line 8), 1.54439 A, as "
         "_diffrn_radiation_type 'K\\a~2~' names it): the file does not say its wavelength\nFile: w.cif"},
        {"a row that names nothing without a value, beside a K-alpha2",
         pdcifLoop("_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_id\n", ". 1\n1.544390 Ka2\n"),
         "Row 1 (line 5) of the loop of _diffrn_radiation_wavelength states no value ('.'), and no row that states "
         "one stands for it (row 2 (line 6), 1.54439 A, as _diffrn_radiation_wavelength_id 'Ka2' names it)"},
    };
    for (const auto& c : refused) {
        const Read rd = readText("w.cif", c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
}

TEST(WavelengthPairs, KAlpha2ThatIsNotReadRefusesNothing) {
    // The reader reads K-alpha1 alone: beside a K-alpha1 of an anode, a
    // K-alpha2 that is none is said, and the file read with its K-alpha1.
    const fixture::TextCase read[] = {
        {"a2.xrdml", xrdml(kalpha("1.5405980", "1.56")),
         "The kAlpha2 1.56 under usedWavelength is no K-alpha2 of its kAlpha1 1.540598: it is 0.0194 A longer, where "
         "a K-alpha2 is 0.0027 to 0.005 A longer than its K-alpha1; kAlpha2 is not read: 1.540598 A, the K-alpha1 of "
         "Cu, is used (a2.xrdml)"},
        {"short.xrdml", xrdml(kalpha("1.5405980", "1.44")), "kAlpha2 is not read: 1.540598 A, the K-alpha1 of Cu"},
        {"mean.xrdml", xrdml(kalpha("1.5418", "1.56")), "1.5418 A, the mean K-alpha of Cu, is used"},
        {"a2.udf", udf("LabdaAlpha1, 1.540598,/\nLabdaAlpha2, 1.56,/\n"),
         "Line 2: LabdaAlpha2 1.56 is no K-alpha2 of LabdaAlpha1 1.540598 (line 1): it is 0.0194 A longer, where a "
         "K-alpha2 is 0.0027 to 0.005 A longer than its K-alpha1; LabdaAlpha2 is not read: 1.540598 A, the K-alpha1 "
         "of Cu, is used (a2.udf)"},
    };
    for (const auto& c : read) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::warnedOf(rd, c.said)) << c.name;
        EXPECT_EQ(rd.r.nwave, 1) << c.name;
    }
    // UXD uses its _WL2; a first line that is no K-alpha1 (a Cu K-alpha2,
    // the lines swapped) is as damaged as one that lost a digit.
    const fixture::TextCase refused[] = {
        {"wl2.uxd", uxd("_WL1=1.540600\n_WL2=1.560000\n"), "Line 2: _WL2=1.56 is no K-alpha2 of _WL1=1.5406 (line 1)"},
        {"swap.xrdml", xrdml(kalpha("1.5444260", "1.5405980")),
         "The kAlpha1 1.544426 under usedWavelength is longer than its kAlpha2 1.540598"},
        {"swap.udf", udf("LabdaAlpha1, 1.544426,/\nLabdaAlpha2, 1.540598,/\n"),
         "Line 2: LabdaAlpha2 1.540598 is no K-alpha2 of LabdaAlpha1 1.544426 (line 1)"},
    };
    for (const auto& c : refused) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
}

TEST(WavelengthPairs, AnotherLineOfTheNamedAnodeIsSaid) {
    const struct {
        const char* name;
        std::string text;
        float used;
        std::string warning;
    } cases[] = {
        {"a2.uxd", uxd("_WL1=1.54439\n_WL2=1.54439\n_ANODE=Cu\n"), 1.54439f,
         "Line 1 gives the wavelength 1.54439 A with _ANODE='Cu' (line 3): it is the K-alpha2 of Cu, whose K-alpha1 "
         "is 1.540598 A: 1.54439 A is used (a2.uxd)"},
        {"b.udf", udf("Anode,Cu,/\nLabdaAlpha1, 1.39225,/\n"), 1.39225f,
         "Line 2 gives the wavelength 1.39225 A with Anode Cu (line 1): it is the K-beta of Cu, whose K-alpha1 is "
         "1.540598 A"},
        {"a2.xrdml", xrdml("<kAlpha1 unit=\"Angstrom\">1.5444260</kAlpha1>\n", "<anodeMaterial>Cu</anodeMaterial>\n"),
         1.544426f,
         "The kAlpha1 1.544426 A under usedWavelength is the K-alpha2 of Cu, the anode that anodeMaterial names, "
         "whose K-alpha1 is 1.540598 A: 1.544426 A is used (a2.xrdml)"},
        {"a2.xy", "1.54439 Cu\n10 1\n10.5 2\n11 3\n", 1.54439f,
         "Line 1 gives the wavelength 1.54439 A with Cu: it is the K-alpha2 of Cu, whose K-alpha1 is 1.540598 A"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::warnedOf(rd, c.warning)) << c.name;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.used) << c.name;
    }
    // Its K-alpha1 and its mean K-alpha are the lines a file is measured with.
    for (const std::string wl : {"1.540598", "1.5418"}) {
        const Read rd = readText("cu.uxd", uxd("_WL1=" + wl + "\n_ANODE=Cu\n"));
        ASSERT_FALSE(rd.err.error) << rd.err.message;
        EXPECT_FALSE(rd.err.warning) << wl << ": " << rd.err.message;
    }
}

TEST(WavelengthPairs, UxdLinesAreReadInTheSlotsTheFileFills) {
    // _WL3 (the K-beta) without _WL2: read at _WL1 without K-alpha2, with a note.
    const Read beta = readText("beta.uxd", uxd("_WL1=1.540600\n_WL3=1.392220\n_WLRATIO=0.5\n_ANODE='Cu'\n"));
    ASSERT_FALSE(beta.err.error) << beta.err.message;
    EXPECT_FALSE(beta.err.warning) << beta.err.message;
    EXPECT_EQ(beta.r.nwave, 1);
    EXPECT_FLOAT_EQ(beta.r.wavelengths[0], 1.5406f);
    EXPECT_EQ(beta.r.wavelengths[1], 0.0f);
    EXPECT_EQ(beta.r.wavelengths[2], 0.0f);
    ASSERT_EQ(beta.r.notes.size(), 1u);
    EXPECT_EQ(beta.r.notes[0],
              "Line 2 gives _WL3 (the K-beta) and the file no _WL2: beta.uxd is read at "
              "_WL1=1.5406 A, without K-alpha2");
    // No _WL1: no first wavelength stands in for it.
    fixture::expectRefused({
        {"wl2.uxd", uxd("_WL2=1.544390\n_WL3=1.392220\n"),
         "Line 1: _WL2 is given, but no _WL1 (the K-alpha1): the wavelength of the scan is not known\nFile: wl2.uxd"},
        {"wl3.uxd", uxd("_WL3=1.392220\n"),
         "Line 1: _WL3 is given, but no _WL1 (the K-alpha1): the wavelength of the scan is not known\nFile: wl3.uxd"},
    });
}

// A stated wavelength that no diffractometer uses is refused at the line
// and key that state it.
TEST(WavelengthPairs, WavelengthsOutsideTheRangeAreNamedWhereStated) {
    fixture::expectRefused({
        {"wl3.uxd", uxd("_WL1=1.540600\n_WL2=1.544390\n_WL3=25\n"),
         "Line 3: the wavelength 25 A that _WL3 states is outside 0.01 to 20 A\nFile: wl3.uxd"},
        {"wl1.uxd", uxd("_WL1=50\n"),
         "Line 1: the wavelength 50 A that _WL1 states is outside 0.01 to 20 A\nFile: wl1.uxd"},
        {"wl1.udf", udf("LabdaAlpha1,0.005,/\n"),
         "Line 1: the wavelength 0.005 A that LabdaAlpha1 states is outside 0.01 to 20 A\nFile: wl1.udf"},
        {"wl.cpi", "title\n10\n11\n0.5\nCu\n25 nm\nSCANDATA\n1\n2\n3\n",
         "Line 6: the wavelength 250 A is outside 0.01 to 20 A\nFile: wl.cpi"},
        {"wl.xrdml", xrdml("<kAlpha1 unit=\"nm\">5</kAlpha1>\n"),
         "Line 4: the kAlpha1 5 nm (50 A) under usedWavelength is outside 0.01 to 20 A\nFile: wl.xrdml"},
    });
}

TEST(WavelengthPairs, KLineNamesAreReadInTheSpellingOfTheirFile) {
    using patternio::KLineSpelling;
    // Read from just after the K; `end` is where the name stops.
    const struct {
        std::string text;
        KLineSpelling spelling;
        bool letter, beta;
        std::string number;
        std::size_t end;
    } cases[] = {
        {"\\a~1~", KLineSpelling::Cif, true, false, "1", 5},
        {"\\a~1,2~", KLineSpelling::Cif, true, false, "1,2", 7},
        {" - alpha2)", KLineSpelling::Cif, true, false, "2", 9},
        {"\\b", KLineSpelling::Cif, true, true, "", 2},
        {"\xCE\xB1"
         "1",
         KLineSpelling::Cif, true, false, "1", 3},
        // pdCIF markup takes no capital letter, and needs a letter.
        {"A1", KLineSpelling::Cif, false, false, "", 0},
        {"~1~", KLineSpelling::Cif, false, false, "", 0},
        // A header word: one '-', capitals, a number 1 or 2 with or without a letter.
        {"A1", KLineSpelling::Word, true, false, "1", 2},
        {"-Beta", KLineSpelling::Word, true, true, "", 5},
        {"2", KLineSpelling::Word, false, false, "2", 1},
        {"--a1", KLineSpelling::Word, false, false, "", 1},
        {"a12", KLineSpelling::Word, true, false, "1", 2},
        {"~1~", KLineSpelling::Word, false, false, "", 0},
    };
    for (const auto& c : cases) {
        const patternio::KLineName name = patternio::read_k_line_name(c.text, 0, c.spelling);
        EXPECT_EQ(name.letter, c.letter) << c.text;
        EXPECT_EQ(name.beta, c.beta) << c.text;
        EXPECT_EQ(std::string(name.number), c.number) << c.text;
        EXPECT_EQ(name.end, c.end) << c.text;
    }
}

// A second wavelength that is no wavelength at all is checked as the first
// is: said beside a first that is a K-alpha1 (the reader does not use it),
// the file refused beside one that is none.
TEST(WavelengthPairs, SecondWavelengthThatIsNoneIsChecked) {
    for (const std::string value : {"-1.544426", "nan", "inf", "1e400"}) {
        const Read u = readText("a2.udf", udf("LabdaAlpha1, 1.540598,/\nLabdaAlpha2, " + value + ",/\n"));
        EXPECT_TRUE(
            fixture::warnedOf(u, "Line 2: LabdaAlpha2 '" + value +
                                     "' is not a wavelength, beside LabdaAlpha1 1.540598 (line 1); "
                                     "LabdaAlpha2 is not read: 1.540598 A, the K-alpha1 of Cu, is used (a2.udf)"))
            << value;
        EXPECT_FLOAT_EQ(u.r.wavelengths[0], 1.540598f);
        const Read x = readText("a2.xrdml", xrdml(kalpha("1.5405980", value)));
        EXPECT_TRUE(fixture::warnedOf(x, "Line 5: the kAlpha2 '" + value +
                                             "' under usedWavelength is not a wavelength, beside its kAlpha1 "
                                             "1.540598; kAlpha2 is not read: 1.540598 A, the K-alpha1 of Cu, is used "
                                             "(a2.xrdml)"))
            << value;
        EXPECT_FLOAT_EQ(x.r.wavelengths[0], 1.540598f);
        // Beside a first that is no K-alpha1 of an anode (a digit lost).
        EXPECT_TRUE(fixture::refusedFor(readText("b.udf", udf("LabdaAlpha1, 1.5486,/\nLabdaAlpha2, " + value + ",/\n")),
                                        "Line 2: LabdaAlpha2 '" + value +
                                            "' is not a wavelength, beside LabdaAlpha1 1.5486 (line 1); the "
                                            "wavelengths are damaged"))
            << value;
        EXPECT_TRUE(fixture::refusedFor(readText("b.xrdml", xrdml(kalpha("1.5486", value))),
                                        "Line 5: the kAlpha2 '" + value +
                                            "' under usedWavelength is not a wavelength, beside its kAlpha1 1.5486; "
                                            "the wavelength is damaged\nFile: b.xrdml"))
            << value;
    }
    // LabdaAlpha2 alone: said, and the file read without a wavelength.
    const Read alone = readText("c.udf", udf("LabdaAlpha2, nan,/\n"));
    EXPECT_TRUE(fixture::warnedOf(alone, "Line 1: LabdaAlpha2 'nan' is not a wavelength; it is not read (c.udf)"));
    EXPECT_EQ(alone.r.nwave, 0);
    // kAlpha2 in a unit that is none.
    const Read furlong = readText("d.xrdml", xrdml("<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n<kAlpha2 "
                                                   "unit=\"furlong\">1.544426</kAlpha2>\n"));
    EXPECT_TRUE(fixture::warnedOf(furlong,
                                  "Line 5: the kAlpha2 1.544426 under usedWavelength is in 'furlong', no "
                                  "unit of length, beside its kAlpha1 1.540598"));
}

// A K-alpha2 stated as 0, or left empty, is what a file written behind a
// K-alpha1 monochromator states: no second wavelength, said in one plain
// line by every reader, the scan read at the first alone.
TEST(WavelengthPairs, KAlpha2OfZeroOrEmptyIsNoneGiven) {
    const struct {
        const char* name;
        std::string text;
        std::string note;
        float first;
    } cases[] = {
        {"z.uxd", uxd("_WL1=1.540600\n_WL2=0\n_WLRATIO=0.500000\n_ANODE='Cu'\n"),
         "Line 2: _WL2=0 gives no K-alpha2: z.uxd is read at _WL1=1.5406 A alone", 1.5406f},
        {"z.uxd", uxd("_WL1=1.540600\n_WL2=0.000000\n_WL3=1.392220\n"),
         "Line 2: _WL2=0.000000 gives no K-alpha2: z.uxd is read at _WL1=1.5406 A alone", 1.5406f},
        {"z.udf", udf("Anode,Cu,/\nLabdaAlpha1, 1.540598,/\nLabdaAlpha2, 0,/\n"),
         "Line 3: LabdaAlpha2 0 gives no K-alpha2: z.udf is read at LabdaAlpha1 1.540598 A alone", 1.540598f},
        {"z.udf", udf("LabdaAlpha1, 1.5486,/\nLabdaAlpha2, 0.00000,/\n"),
         "Line 2: LabdaAlpha2 0.00000 gives no K-alpha2: z.udf is read at LabdaAlpha1 1.5486 A alone", 1.5486f},
        {"e.uxd", uxd("_WL1=1.540600\n_WL2=\n_WLRATIO=0.500000\n"),
         "Line 2: an empty _WL2 gives no K-alpha2: e.uxd is read at _WL1=1.5406 A alone", 1.5406f},
        {"e.udf", udf("LabdaAlpha1, 1.540598,/\nLabdaAlpha2,,/\n"),
         "Line 2: an empty LabdaAlpha2 gives no K-alpha2: e.udf is read at LabdaAlpha1 1.540598 A alone", 1.540598f},
        {"z.xrdml", xrdml(kalpha("1.5405980", "0")),
         "Line 5: the kAlpha2 0 under usedWavelength gives no K-alpha2: z.xrdml is read at kAlpha1 1.540598 A "
         "alone",
         1.540598f},
        {"e.xrdml", xrdml(kalpha("1.5405980", "")),
         "Line 5: an empty kAlpha2 under usedWavelength gives no K-alpha2: e.xrdml is read at kAlpha1 1.540598 A "
         "alone",
         1.540598f},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        EXPECT_FALSE(rd.err.warning) << c.name << ": " << rd.err.message;
        ASSERT_EQ(rd.r.notes.size(), 1u) << c.name;
        EXPECT_EQ(rd.r.notes[0], c.note);
        EXPECT_EQ(rd.r.nwave, 1) << c.name;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.first) << c.name;
        EXPECT_EQ(rd.r.ratios[1], 0.0f) << c.name;
        EXPECT_TRUE(rd.r.states_no_kalpha2) << c.name;
    }
    // A UXD K-beta (_WL3) of 0 or empty is none given either: the scan is
    // read at its K-alpha pair.
    for (const std::string value : {"0", "0.000000", " "}) {
        const Read rd = readText("b.uxd", uxd("_WL1=1.540600\n_WL2=1.544390\n_WL3=" + value + "\n"));
        ASSERT_FALSE(rd.err.error) << value << ": " << rd.err.message;
        EXPECT_FALSE(rd.err.warning) << value << ": " << rd.err.message;
        ASSERT_EQ(rd.r.notes.size(), 1u) << value;
        EXPECT_EQ(rd.r.notes[0], value == " " ? "Line 3: an empty _WL3 gives no K-beta (b.uxd)"
                                              : "Line 3: _WL3=" + value + " gives no K-beta (b.uxd)");
        EXPECT_EQ(rd.r.nwave, 2) << value;
        EXPECT_FLOAT_EQ(rd.r.wavelengths[1], 1.54439f) << value;
        EXPECT_EQ(rd.r.wavelengths[2], 0.0f) << value;
        EXPECT_FALSE(rd.r.states_no_kalpha2) << value;
    }
    // Without a first wavelength the file is read without one, as a file
    // that states none.
    const Read alone = readText("c.udf", udf("LabdaAlpha2, 0,/\n"));
    ASSERT_FALSE(alone.err.error) << alone.err.message;
    EXPECT_EQ(alone.r.nwave, 0);
    ASSERT_EQ(alone.r.notes.size(), 1u);
    EXPECT_EQ(alone.r.notes[0], "Line 1: LabdaAlpha2 0 gives no K-alpha2 (c.udf)");
}

// A K-alpha2 is read by one rule in UXD, UDF and XRDML: no number, or none
// above 0, is named and not read beside a first that is a K-alpha1 (the
// file refused beside one that is none); an empty one, written either way,
// gives none.  A long value is quoted cut, and its cut shown.
TEST(WavelengthPairs, StatedSecondWavelengthsAreReadAlikeByEveryReader) {
    const std::string longWord = "1.5444" + std::string(44, '4') + "x";
    const std::string longQuote = "1.5444" + std::string(34, '4') + "...";
    const struct {
        std::string value, quoted;
    } values[] = {{"nan", "nan"}, {"1.5x", "1.5x"}, {"-1.544426", "-1.544426"}, {longWord, longQuote}};
    for (const auto& v : values) {
        const struct {
            const char* name;
            std::string text, said;
        } readers[] = {
            {"a.uxd", uxd("_WL1=1.540598\n_WL2=" + v.value + "\n_WLRATIO=0.5\n"),
             "Line 2: _WL2='" + v.quoted +
                 "' is not a wavelength, beside _WL1=1.540598 (line 1); _WL2 is not read: 1.540598 A, the "
                 "K-alpha1 of Cu, is used (a.uxd)"},
            {"a.udf", udf("LabdaAlpha1, 1.540598,/\nLabdaAlpha2, " + v.value + ",/\n"),
             "Line 2: LabdaAlpha2 '" + v.quoted +
                 "' is not a wavelength, beside LabdaAlpha1 1.540598 (line 1); LabdaAlpha2 is not read: 1.540598 "
                 "A, the K-alpha1 of Cu, is used (a.udf)"},
            {"a.xrdml", xrdml(kalpha("1.5405980", v.value)),
             "Line 5: the kAlpha2 '" + v.quoted +
                 "' under usedWavelength is not a wavelength, beside its kAlpha1 1.540598; kAlpha2 is not read: "
                 "1.540598 A, the K-alpha1 of Cu, is used (a.xrdml)"},
        };
        for (const auto& r : readers) {
            const Read rd = readText(r.name, r.text);
            EXPECT_TRUE(fixture::warnedOf(rd, r.said)) << r.name << ", " << v.value;
            EXPECT_EQ(rd.r.nwave, 1) << r.name << ", " << v.value;
            EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 1.540598f) << r.name << ", " << v.value;
            EXPECT_EQ(rd.r.ratios[1], 0.0f) << r.name << ", " << v.value;
        }
    }
    // Beside a first that is no K-alpha1 of an anode (a digit lost).
    fixture::expectRefused(
        {
            {"b.uxd", uxd("_WL1=1.5486\n_WL2=1.5x\n"),
             "Line 2: _WL2='1.5x' is not a wavelength, beside _WL1=1.5486 (line 1); the wavelengths are damaged"},
            {"b.udf", udf("LabdaAlpha1, 1.5486,/\nLabdaAlpha2, 1.5x,/\n"),
             "Line 2: LabdaAlpha2 '1.5x' is not a wavelength, beside LabdaAlpha1 1.5486 (line 1); the wavelengths are "
             "damaged"},
            {"b.xrdml", xrdml(kalpha("1.5486", "1.5x")),
             "Line 5: the kAlpha2 '1.5x' under usedWavelength is not a wavelength, beside its kAlpha1 1.5486; the "
             "wavelength is damaged"},
            // Any value a header states is quoted so.
            {"c.uxd", "_WL1=" + longWord + "\n" + uxd(""),
             "Line 1: the value '" + longQuote + "' of _WL1 is not a number"},
            {"c.udf", udf("LabdaAlpha1, " + longWord + ",/\n"),
             "Line 1: the value '" + longQuote + "' of LabdaAlpha1 is not a number"},
            {"c.xrdml", xrdml("<kAlpha1 unit=\"Angstrom\">" + longWord + "</kAlpha1>\n"),
             "Line 4: the kAlpha1 '" + longQuote + "' under usedWavelength is not a wavelength"},
        },
        fixture::Message::Start);
    // An empty kAlpha2 element is an empty kAlpha2, with attributes or
    // without, in either way of reading the file.
    for (const std::string element :
         {"<kAlpha2 unit=\"Angstrom\"/>", "<kAlpha2/>", "<kAlpha2 unit=\"Angstrom\" />", "<kAlpha2></kAlpha2>"}) {
        for (const std::string layout : {"\n", ""}) {
            const std::string text = xrdml("<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>" + layout + element + "\n");
            const Read rd = readText("e.xrdml", text);
            ASSERT_FALSE(rd.err.error) << element << ": " << rd.err.message;
            ASSERT_EQ(rd.r.notes.size(), 1u) << element << layout.size();
            EXPECT_EQ(rd.r.notes[0].substr(rd.r.notes[0].find(':')),
                      ": an empty kAlpha2 under usedWavelength gives no K-alpha2: e.xrdml is read at kAlpha1 1.540598 "
                      "A alone")
                << element << layout.size();
        }
    }
}
