// Header keys of the instrument formats: a damaged key is refused rather
// than dropped with its value, keys match without regard to case, a key
// given twice with two values is refused naming both, and XRDML's first
// wavelength is its kAlpha1 in its unit.
#include <gtest/gtest.h>

#include <string>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readText;

namespace {

const std::string kUxdTail = "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n";
// The same for UDF. From 10 to 11 in steps of 0.5 makes three points, matching the three counts.
const std::string kUdfTail = "DataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n1,2,3/\n";

// An XRDML scan whose usedWavelength element holds `inside`.
std::string xrdml(const std::string& inside) {
    return "<xrdMeasurements>\n<usedWavelength intended=\"K-Alpha 1\">\n" + inside +
           "</usedWavelength>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10"
           "</startPosition>\n<endPosition>11</endPosition>\n</positions>\n<counts>1 2 3</counts>\n</dataPoints>\n"
           "</xrdMeasurements>\n";
}

}  // namespace

TEST(HeaderKeys, StrayByteInAKeyIsDamage) {
    // Columns count bytes from 1: after "_W" the byte 0xC2 is the third. Only the first stray byte
    // is named, not the 0xA0 after it. The literal is split after \xE1 because the A of Alpha1
    // would otherwise be read as a further hex digit.
    const fixture::TextCase cases[] = {
        {"wl.uxd", "_W\xC2\xA0L1=0.7093\n" + kUxdTail, "the byte 0xC2 stands inside a header key (line 1, column 3)"},
        {"start.uxd", "_WL1=0.7093\n_ST\xC1RT=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n",
         "the byte 0xC1 stands inside a header key (line 2, column 4)"},
        {"wl.udf",
         "Labd\xE1"
         "Alpha1, 0.7093,/\n" +
             kUdfTail,
         "the byte 0xE1 stands inside a header key (line 1, column 5)"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
    }
    // Text of 128 and above elsewhere in a header stays text.
    const Read uxd = readText("ok.uxd", "; Probe \xC3\x96l\n_SAMPLE='\xC3\x96l'\n_WL1=0.7093\n" + kUxdTail);
    ASSERT_FALSE(uxd.err.error) << uxd.err.message;
    // Checking the wavelength shows that the key after the non-ASCII text was still read, not
    // merely that the file was accepted.
    EXPECT_FLOAT_EQ(uxd.r.wavelengths[0], 0.7093f);
    // The title runs over a line break up to its closing ",/", so the second line, with a high
    // byte of its own, must count as value and not as a key.
    const Read udf = readText("ok.udf",
                              "SampleIdent,\xC3\x96lprobe,/\nTitle1,Messung bei 25 \xC2\xB0"
                              "C\n"
                              "weiter \xC3\xBC"
                              "ber,/\nLabdaAlpha1,0.7093,/\n" +
                                  kUdfTail);
    ASSERT_FALSE(udf.err.error) << udf.err.message;
    EXPECT_FLOAT_EQ(udf.r.wavelengths[0], 0.7093f);
}

TEST(HeaderKeys, UdfKeysMatchWithoutCase) {
    // Keys all in lower case and one all in capitals; the wavelength, the range and the step must
    // each be found for three points to come out.
    const Read rd = readText("lower.udf",
                             "labdaalpha1,0.7093,/\ndataanglerange,10,11,/\nSCANSTEPSIZE,0.5,/\n"
                             "RawScan\n1,2,3/\n");
    ASSERT_FALSE(rd.err.error) << rd.err.message;
    EXPECT_EQ(rd.r.nwave, 1);
    EXPECT_FLOAT_EQ(rd.r.wavelengths[0], 0.7093f);
    EXPECT_EQ(rd.r.points.size(), 3u);
}

TEST(HeaderKeys, KeyGivenTwiceWithTwoValuesIsRefused) {
    // The error is placed on the line of the second occurrence and quotes both values with their
    // lines. The second case also mixes spellings: _wl1 clashes with _WL1, and the message uses
    // the capital form. A key with two numbers is compared and quoted as a pair, "10, 11".
    const fixture::TextCase cases[] = {
        {"start.uxd", "_START=10\n_START=12\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n",
         "Line 2: _START is given twice: 10 on line 1, 12 on line 2"},
        {"wl.uxd", "_WL1=1.5406\n_wl1=0.7093\n" + kUxdTail,
         "Line 2: _WL1 is given twice: 1.5406 on line 1, 0.7093 on line 2"},
        {"range.udf", "DataAngleRange,10,11,/\nDataAngleRange,20,21,/\nScanStepSize,0.5,/\nRawScan\n1,2,3/\n",
         "Line 2: DataAngleRange is given twice: 10, 11 on line 1, 20, 21 on line 2"},
        {"wl.udf", "LabdaAlpha1,1.5406,/\nLabdaAlpha1,0.7093,/\n" + kUdfTail,
         "Line 2: LabdaAlpha1 is given twice: 1.5406 on line 1, 0.7093 on line 2"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
        EXPECT_EQ(rd.err.message.find("outside"), std::string::npos) << c.name << ": " << rd.err.message;
    }
    // The same value again changes nothing.
    const Read same = readText("same.uxd", "_WL1=1.5406\n_WL1=1.5406\n" + kUxdTail);
    ASSERT_FALSE(same.err.error) << same.err.message;
    // The repeated key must not be counted as a second wavelength.
    EXPECT_EQ(same.r.nwave, 1);
    EXPECT_FLOAT_EQ(same.r.wavelengths[0], 1.5406f);
}

TEST(HeaderKeys, XrdmlFirstWavelengthIsKAlpha1InItsUnit) {
    const std::string a1 = "<kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n";
    const std::string rest =
        "<kAlpha2 unit=\"Angstrom\">1.5444260</kAlpha2>\n<ratioKAlpha2KAlpha1 unit=\"None\">0.5000"
        "</ratioKAlpha2KAlpha1>\n";
    // The position of kAlpha1 among its siblings must not matter. Nanometres are multiplied by
    // ten, 0.15405980 giving 1.540598, and a value without a unit is taken as Ångström.
    const struct {
        const char* what;
        std::string inside;
        float wavelength;
    } cases[] = {
        {"kAlpha1 first", a1 + rest, 1.540598f},
        {"kAlpha1 after the others", rest + a1, 1.540598f},
        {"in nanometres", "<kAlpha1 unit=\"nm\">0.15405980</kAlpha1>\n" + rest, 1.540598f},
        {"no unit", "<kAlpha1>0.709300</kAlpha1>\n", 0.7093f},
    };
    for (const auto& c : cases)
        for (const bool oneLine : {false, true}) {
            // Each case is read twice, once over several lines and once with the newlines removed.
            // They stand only between tags, so no value changes; the search resumes at the same
            // index because the text after the erased character has moved up.
            std::string text = xrdml(c.inside);
            if (oneLine)  // laid out otherwise: read through the XML parser
                for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
                    text.erase(at, 1);
            const Read rd = readText("w.xrdml", text);
            ASSERT_FALSE(rd.err.error) << c.what << ": " << rd.err.message;
            EXPECT_FALSE(rd.err.warning) << c.what << ": " << rd.err.message;
            // One wavelength even where kAlpha2 is given as well.
            EXPECT_EQ(rd.r.nwave, 1) << c.what;
            EXPECT_FLOAT_EQ(rd.r.wavelengths[0], c.wavelength) << c.what << (oneLine ? " on one line" : "");
        }
    // Without kAlpha1 no other value stands in for it: the user is told.
    for (const std::string& inside :
         {rest, std::string("<ratioKAlpha2KAlpha1 unit=\"None\">0.5</ratioKAlpha2KAlpha1>\n")}) {
        // The file is still read, with a warning and no wavelength: neither the kAlpha2 of
        // 1.5444260 nor the ratio of 0.5 may be taken as the first wavelength.
        const Read rd = readText("no1.xrdml", xrdml(inside));
        ASSERT_FALSE(rd.err.error) << rd.err.message;
        EXPECT_TRUE(rd.err.warning);
        EXPECT_NE(rd.err.message.find("usedWavelength gives no kAlpha1"), std::string::npos) << rd.err.message;
        EXPECT_EQ(rd.r.nwave, 0);
    }
    // An unknown unit is an error, unlike a missing kAlpha1, which only warns.
    const Read furlong = readText("u.xrdml", xrdml("<kAlpha1 unit=\"furlong\">1.54</kAlpha1>\n"));
    ASSERT_TRUE(furlong.err.error);
    EXPECT_NE(furlong.err.message.find("Line 3: the unit 'furlong' of kAlpha1 under usedWavelength is no unit of length"),
              std::string::npos)
        << furlong.err.message;
}
