// Small files that a reader must refuse with their reason, or read right
// (with a warning where a value is replaced or dropped): never a pattern
// that looks fine and is not.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/read_dataset.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readFile;
using fixture::readText;
using namespace std::string_literals;

namespace {

// A GSAS STD record of the values.
std::string gsasRecord(int from, int n) {
    std::string line;
    for (int i = 0; i < n; ++i) {
        char field[16];
        std::snprintf(field, sizeof field, " 1%6d", from + i);
        line += field;
    }
    return line + "\n";
}

std::string xrdml(const std::string& wavelength, const std::string& start) {
    return "<xrdMeasurements>\n<usedWavelength intended=\"K-Alpha 1\">\n<kAlpha1 unit=\"Angstrom\">" + wavelength +
           "</kAlpha1>\n</usedWavelength>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>" +
           start +
           "</startPosition>\n<endPosition>80</endPosition>\n</positions>\n<counts>1 2 3 4</counts>\n"
           "</dataPoints>\n";
}

// The XRDML text with other counts.
std::string withCounts(std::string text, const std::string& counts) {
    const std::size_t at = text.find("1 2 3 4");
    return text.replace(at, 7, counts);
}

// A pdCIF block: the stated number of points (none when empty), further
// loop names after 2theta and counts, and the loop's rows.
std::string cif(const std::string& stated, const std::string& names, const std::string& rows) {
    return "data_x\n" + (stated.empty() ? "" : "_pd_meas_number_of_points " + stated + "\n") +
           "_diffrn_radiation_wavelength 1.5406\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n" + names + rows;
}

std::string repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

std::string utf16(const std::string& ascii, bool little) {
    std::string out;
    for (char c : ascii) {
        out += little ? c : '\0';
        out += little ? '\0' : c;
    }
    return out;
}

}  // namespace

TEST(ReaderChecks, RefusedWithTheReason) {
    const fixture::TextCase cases[] = {
        // A word among the counts ends nothing quietly.
        {"word.dat", "10 0.5 19.5\n200 199 198 abc 5\n150 149 148 147 146\n",
         "Error reading file: \nword.dat\nLine 2: 'abc' is not a count"},
        {"word.dbw", "10 0.5 19.5\n200 199 198\nfoo\n150 149 148 147 146\n", "Line 3: 'foo' is not a count (after 3"},
        {"word.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n4 x 6\n", "Line 5: 'x' is not a count"},
        {"word.xdd", "title\n10 0.5 14.5\n1 2 3\nfoo\n4 5 6 7\n", "Line 4: 'foo' is not a count"},
        {"word.xda", "t\nt\n10 14.5 0.5\n1 2 3\n4 five 6\n", "Line 5: 'five' is not a count"},
        {"word.cpi", "SIETRONICS\n10\nx\n0.5\nx\n1.5406\nSCANDATA\n1\n2\nbad\n3\n", "Line 10: 'bad' is not a count"},
        {"word.udf", "DataAngleRange,10,10.5,/\nScanStepSize,0.1,/\nRawScan\n1,2,3\nend\n4,5,6/\n",
         "Line 5: 'end' is not a count"},
        // Keys a scan cannot do without.
        {"nostart.uxd", "_STEPSIZE=0.5\n_COUNTS\n1 2 3\n", "The file gives no _START (the first 2theta of the scan)"},
        {"nostep.uxd", "_START=10\n_COUNTS\n1 2 3\n", "The file gives no _STEPSIZE (the step of the scan)"},
        {"norange.udf", "ScanStepSize,0.1,/\nRawScan\n1,2,3/\n", "The file gives no DataAngleRange"},
        {"nostep.udf", "DataAngleRange,10,10.2,/\nRawScan\n1,2,3/\n", "The file gives no ScanStepSize"},
        {"start.cpi", "SIETRONICS\n10.00 12.00\nx\n0.5\nx\n1.5406\nSCANDATA\n1\n2\n",
         "Line 2: the start '10.00 12.00'"},
        // GSAS BANK values that are no numbers, and records that stop inside a bank.
        {"start.gda", "BANK 1 10 1 CONST abc 2 0 0 STD\n" + gsasRecord(1, 10),
         "Line 1 (BANK): the start 'abc' is not a number\nFile: start.gda"},
        {"step.gda", "title\nBANK 1 10 1 CONST 1000 2x 0 0 STD\n" + gsasRecord(1, 10),
         "Line 2 (BANK): the step '2x' is not a number"},
        {"nchan.gda", "BANK 1 12x 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10),
         "Line 1 (BANK): the number of channels '12x' is not a positive whole number"},
        {"gap.gda", "BANK 1 30 3 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10) + gsasRecord(11, 4) + gsasRecord(15, 10),
         "Line 3: the GSAS record holds fewer than 10 values, and more records follow"},
        // Abscissae no diffractometer gives.
        {"high.xy", "170 1\n180 2\n190 3\n", "The 2theta 190 of point 3 is outside 0 to 180 degrees\nFile: high.xy"},
        {"neg.xy", "-5 1\n0 2\n5 3\n", "The 2theta -5 of point 1 is outside 0 to 180 degrees"},
        {"huge.xy", "10 1\n1e30 2\n", "The 2theta 1e+30 of point 2 is outside 0 to 180 degrees"},
        {"one.xy", "10 1\n", "The file gives 1 point: a pattern needs two or more"},
        {"neg.xrdml", xrdml("1.5405980", "-10"), "The 2theta -10 of point 1 is outside 0 to 180 degrees"},
        {"high.dat", "150 1 200\n" + repeat("5 ", 51) + "\n", "The 2theta 181 of point 32 is outside 0 to 180 degrees"},
        // Stated wavelengths that cannot be used are not swapped for the default.
        {"wl0.xrdml", xrdml("0", "10"), "Line 3: the kAlpha1 '0' under usedWavelength is not a wavelength"},
        {"wlnan.xrdml", xrdml("nan", "10"), "Line 3: the kAlpha1 'nan' under usedWavelength is not a wavelength"},
        {"wlnan.cif",
         "data_x\n_diffrn_radiation_wavelength nan\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n"
         "10 5\n10.02 7\n10.04 6\n",
         "Line 2: the wavelength 'nan' stated by _diffrn_radiation_wavelength is not a wavelength\nFile: wlnan.cif"},
        // Refusals that say what is wrong.
        {"nan.dat", "nan 0.02 80.0\n" + repeat("100 ", 40) + "\n",
         "It expects 2theta min., 2theta step, 2theta max. before the countings\nLine 1: 'nan' is not a number"},
        {"random.xy", std::string("10 1\n\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x11\x12", 16) + std::string(100, 'x'),
         "This is not a text file: byte 6 is the control code 0x01.\nFile: random.xy"},
        // An FXYE bank with CONS bins is refused for its type.
        {"fxye.gda", "BANK 1 49493 49493 CONS 50.000000 0.099987  0 0 FXYE\n",
         "Cannot read GSAS file with keyword TYPE=FXYE"},
        // A control code inside a line would split the number it falls in
        // into two: refused with its place, whatever the format.
        {"nul.dat",
         "10 0.5 12\n100 200 3\0"
         "00 400 500\n"s,
         "The file is damaged: the byte 0x00 stands inside a row of numbers (line 2, column 10)\nFile: nul.dat"},
        {"nul.dbw",
         "10 0.5 12\n100 200 3\0"
         "00 400 500\n"s,
         "(line 2, column 10)"},
        {"bom.xy",
         "\xEF\xBB\xBF"
         "10 1\n1\x01"
         "1 2\n"s,
         "0x01 stands inside a row of numbers (line 2"},
        {"nul.xrdml",
         withCounts(xrdml("1.5405980", "10"),
                    "1 2\0"
                    "3 4"s),
         "0x00 stands inside the counts"},
        {"nul.cif",
         "data_x\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n10 5\n10.02 7\0"
         "1\n"s,
         "0x00 stands inside line 6, column 8\nFile: nul.cif"},
        // A falling 2theta; its line counted past a leading comment block and a blank line.
        {"fall.dat", "10 1\n11 2\n10.5 3\n", "Line 3: the 2theta 10.5 is below the 11 of line 2"},
        {"fall.xy", "# scan\n# by\n10 1\n11 2\n\n10.5 3\n", "Line 6: the 2theta 10.5 is below the 11 of line 4"},
        // A pdCIF loop row with a value too many or too few shifts every
        // value after it into the next column.
        {"many.cif", cif("", "_pd_meas_counts_sigma\n", "10 5 1\n10.02 7 1 3\n10.04 6 1\n10.06 8 1\n"),
         "Line 8: the row holds 4 values for the 3 data names of the loop of _pd_meas_2theta_scan (1 too many)\n"
         "File: many.cif"},
        {"few.cif", cif("", "_pd_meas_counts_sigma\n", "10 5 1\n10.02 7 1\n10.04 6\n10.06 8 1\n10.08 9 1\n"),
         "Line 9: the row holds 2 values for the 3 data names of the loop of _pd_meas_2theta_scan (1 too few)"},
        // Undefined values ("?", as written where no background is known)
        // shifted into the 2theta and counts columns.
        {"unknown.cif", cif("", "_pd_proc_intensity_bkg_calc\n", "10 5 ?\n10.02 7 ? 3\n10.04 6 ?\n10.06 8 ?\n"),
         "Line 8: the row holds 4 values for the 3 data names"},
        {"shift.cif", cif("", "_pd_meas_counts_sigma\n", "10 5 ?\n10.02 7 ?\n10.04 ?\n10.06 8 ?\n10.08 9 ?\n"),
         "Line 9: the row holds 2 values for the 3 data names"},
        // One row too long and a later one too short: as many values as
        // the names ask for, each after the first in the wrong column.
        {"pair.cif", cif("", "_pd_meas_counts_sigma\n", "10 5 1\n10.02 7 1 3\n10.04 6\n10.06 8 1\n"),
         "Line 8: the row holds 4 values for the 3 data names of the loop of _pd_meas_2theta_scan (1 too many)"},
        {"pair-counts.cif", cif("", "_pd_meas_counts_sigma\n", "10 5 ?\n10.02 7\n10.04 6 ?\n10.06 8 ? 9\n10.08 9 ?\n"),
         "Line 8: the row holds 2 values for the 3 data names of the loop of _pd_meas_2theta_scan (1 too few)"},
        {"pair-2theta.cif", cif("", "_pd_meas_counts_sigma\n", "10 5 1\n10.02 7 1 ?\n10.04 6 1\n10.06 8\n10.08 9 1\n"),
         "Line 8: the row holds 4 values for the 3 data names of the loop of _pd_meas_2theta_scan (1 too many)"},
        // Text past a GSAS record's 80 columns is no count.
        {"long.gda",
         "BANK 1 30 3 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10) + std::string(300000, '1') + "\n" +
             gsasRecord(21, 10),
         "Line 3: the GSAS record is 300000 characters long; a record holds 80\nFile: long.gda"},
        // No detector counts less than nothing.
        {"neg.xrdml", withCounts(xrdml("1.5405980", "10"), "5 -3 4 2"),
         "The count -3 of point 2 of the first scan is negative; a detector counts nothing less than 0\nFile: "
         "neg.xrdml"},
        // A scan of 2theta and intensity pairs is not a block of counts.
        {"pairs.uxd", "_START=10\n_STEPSIZE=0.5\n_2THETACOUNTS\n10 5\n10.5 6\n",
         "Error reading file: \npairs.uxd\nThe scan is given as _2THETACOUNTS (2theta and intensity pairs); this "
         "reader reads the counts of a _COUNTS block only"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
        EXPECT_TRUE(rd.r.points.empty()) << c.name;
    }
}

TEST(ReaderChecks, ReadRightWithWhatWasChangedNamed) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t n;
        float first, last;
        std::string warning;  // empty: no warning
    };
    const std::string plain = "10 1\n11 2\n12 3\n";
    const Case cases[] = {
        // Each comma is a separator, even without a blank after it.
        {"comma.udf",
         "LabdaAlpha1,1.54060,/\nDataAngleRange,10.0,10.8,/\nScanStepSize,0.1,/\nRawScan\n"
         "3383,3406,3171\n1,2,3\n4,5,6/\n",
         9, 10.0f, 10.8f, ""},
        // GSAS constant bins in the four-letter form.
        {"cons.gda", "BANK 1 10 1 CONS 1000 2 0 0 STD\n" + gsasRecord(1, 10), 10, 10.0f, 10.18f, ""},
        // A bank cut inside its last record: the values it holds, no invented zeros.
        {"cut.gda",
         "BANK 1 20 2 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10) + gsasRecord(11, 5).substr(0, 40) + " 1  \n", 15,
         10.0f, 10.28f, "The GSAS bank ends after 15 of 20 channels; the pattern is shorter"},
        {"bank2.gda",
         "BANK 1 20 2 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10) + gsasRecord(11, 3) +
             "BANK 2 10 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10),
         13, 10.0f, 10.24f, "The GSAS bank ends after 13 of 20 channels"},
        // A Kα2 ratio that is none keeps the fixed ratio and says so.
        {"ratio.uxd", "_WL1=1.5406\n_WL2=1.5444\n_WLRATIO=-3\n_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n", 3, 10.0f,
         11.0f, "_WLRATIO=-3 is not an intensity ratio of 0 to 1: the ratio 0.5 is used"},
        {"ranges.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n; range 2\n_START=20\n_COUNTS\n4 5\n", 3, 10.0f,
         11.0f, "The file holds more than one range: only the first is read"},
        // One rule where a header gives the range's end and the counts do not reach it or pass it.
        {"short.dat", "10 0.5 20\n9 8 7\n", 3, 10.0f, 11.0f,
         "The range 10 to 20 by 0.500000 gives 21 points, the file holds 3 counts: the pattern ends at 11"},
        {"long.dbw", "10 0.5 11\n9 8 7 6 5 4 3\n", 3, 10.0f, 11.0f, "holds 7 counts: the last 4 are not read"},
        {"long.xdd", "title\n10 0.5 11\n9 8 7 6 5\n", 5, 10.0f, 12.0f, "holds 5 counts: all are read"},
        {"short.xda", "t\nt\n10 12 0.5\n9 8 7\n", 3, 10.0f, 11.0f, "the pattern ends at 11"},
        {"short.udf", "DataAngleRange,10,12,/\nScanStepSize,0.5,/\nRawScan\n9,8,7/\n", 3, 10.0f, 11.0f,
         "the pattern ends at 11"},
        // Counts followed by as many uncertainties, as some instruments write them.
        {"sigma.dat", "10 0.5 11\n100 400 0\n10 21 3\n", 3, 10.0f, 11.0f, ""},
        // A header whose end lies a hair off the grid in single precision keeps its last count.
        {"grid.dat", "8.01 0.01 8.11\n9 8 7 6 5 4 3 2 1 2 3\n", 11, 8.01f, 8.11f, ""},
        // A step rounded up in the header: its grid holds 1427.8 points, the scan 1428 counts;
        // within a point, so every count is kept.
        {"rounded.xdd", "title\n5.02626 0.05253 79.97391\n" + repeat("5 ", 1428) + "\n", 1428, 5.02626f,
         5.02626f + 1427 * 0.05253f, ""},
        // Text in other encodings, and a title padded with zero bytes.
        {"bom.xy", "\xEF\xBB\xBF" + plain, 3, 10.0f, 12.0f, ""},
        {"le.xy", "\xFF\xFE" + utf16(plain, true), 3, 10.0f, 12.0f, ""},
        {"be.xy", "\xFE\xFF" + utf16(plain, false), 3, 10.0f, 12.0f, ""},
        {"nobom.xy", utf16(plain, true), 3, 10.0f, 12.0f, ""},
        {"padded.dat", std::string("TITLE\0\0\0\0\n10 1 12\n5 4 3\n", 24), 3, 10.0f, 12.0f, ""},
        // A 2theta of 0 and one that passes 180 by a rounding error are measured values.
        {"zero.xy", "0 1\n0.5 2\n", 2, 0.0f, 0.5f, ""},
        {"top.dat", "179.6 0.02 180\n" + std::string("9 8 7 6 5 4 3 2 1 2 3 4 5 6 7 8 9 8 7 6 5\n"), 21, 179.6f,
         179.6f + 20 * 0.02f, ""},
        // Zero bytes that pad a file's end are no damage.
        {"tail.xy", "10 1\n11 2\n12 3\n\0\0\0\0"s, 3, 10.0f, 12.0f, ""},
        // A pdCIF cut short: the rows it holds, the last one only when it is
        // whole, and the points it states compared with those it holds.
        {"cut.cif", cif("5", "_pd_meas_counts_sigma\n", "10 5 1\n10.02 7 1\n10.04 6 1\n10.06 8"), 3, 10.0f, 10.04f,
         "The loop of _pd_meas_2theta_scan ends inside a row: the last, incomplete row is not read (cut.cif)\n"
         "The file states 5 points (_pd_meas_number_of_points) and holds 3: the pattern ends at 10.04 (cut.cif)"},
        {"half.cif", cif("", "", "10 5\n10.02 7\n10.04 6\n10.06"), 3, 10.0f, 10.04f,
         "ends inside a row: the last, incomplete row is not read (half.cif)"},
        {"short.cif", cif("5", "", "10 5\n10.02 7\n10.04 6\n"), 3, 10.0f, 10.04f,
         "The file states 5 points (_pd_meas_number_of_points) and holds 3: the pattern ends at 10.04 (short.cif)"},
        {"more.cif", cif("2", "", "10 5\n10.02 7\n10.04 6\n"), 3, 10.0f, 10.04f,
         "The file states 2 points (_pd_meas_number_of_points) and holds 3: all are read"},
        {"whole.cif", cif("3", "_pd_meas_counts_sigma\n", "10 5 1\n10.02 7 1\n10.04 6 1\n"), 3, 10.0f, 10.04f, ""},
        // Equal neighbours: a fine step printed with few digits, the junction of a merged scan.
        {"dup.xy", "10 1\n10.5 2\n10.5 3\n11 4\n", 4, 10.0f, 11.0f, ""},
        {"dup.dat", "# scan\n10 1\n10.5 2\n\n10.5 3\n11 4\n", 4, 10.0f, 11.0f, ""},
        {"dup.xye", "104.9 5 1\n104.9 6 1\n104.901 7 1\n104.901 8 1\n", 4, 104.9f, 104.901f, ""},
        // A GSAS bank that counts fewer channels than its records hold, and
        // one whose last record is filled up with zeros (no values).
        {"long.gda", "BANK 1 10 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10) + gsasRecord(11, 10) + gsasRecord(21, 5),
         10, 10.0f, 10.18f,
         "The BANK line gives 10 channels, the file holds 25 values: the last 15 are not read; the pattern ends "
         "at 10.18 (long.gda)"},
        {"longer.gda",
         "BANK 1 7 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10) + "\r\n" + gsasRecord(11, 2) +
             "BANK 2 10 1 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10),
         7, 10.0f, 10.12f, "the file holds 12 values: the last 5 are not read"},
        {"padded.gda",
         "BANK 1 13 2 CONST 1000 2 0 0 STD\n" + gsasRecord(1, 10) + gsasRecord(11, 3).substr(0, 24) +
             repeat(" 1     0", 7) + "\n\n",
         13, 10.0f, 10.24f, ""},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        ASSERT_FALSE(rd.err.error) << c.name << ": " << rd.err.message;
        ASSERT_EQ(rd.r.points.size(), c.n) << c.name;
        EXPECT_FLOAT_EQ(rd.r.first, c.first) << c.name;
        EXPECT_FLOAT_EQ(rd.r.last, c.last) << c.name;
        EXPECT_EQ(rd.err.warning, !c.warning.empty()) << c.name << ": " << rd.err.message;
        EXPECT_NE(rd.err.message.find(c.warning), std::string::npos) << c.name << ": " << rd.err.message;
    }
    const Read udf = readText("comma.udf", cases[0].text);
    EXPECT_EQ(udf.r.points[1].y, 3406.0f);
    EXPECT_EQ(udf.r.points[8].y, 6.0f);
    const Read cut = readText("cut.gda", cases[2].text);
    EXPECT_EQ(cut.r.points.back().y, 15.0f);
    const Read ratio = readText("ratio.uxd", cases[4].text);
    EXPECT_EQ(ratio.r.ratios[1], 0.5f);
}

// Words written as numbers that are none are not read as other numbers:
// each reader refuses the file with the line and the word, as for a letter.
TEST(ReaderChecks, MalformedNumbersAreRefusedWithLineAndWord) {
    const char* const words[] = {"1.2.3", "1..5", ".", "-", "e5", "1e", "1e-", "-.E2"};
    for (const std::string w : words) {
        char field[16];
        std::snprintf(field, sizeof field, " 1%6s", w.c_str());
        std::string gsas = gsasRecord(1, 10);
        gsas.replace(16, 8, field);
        const fixture::TextCase cases[] = {
            {"w.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n4 " + w + " 6\n",
             "Line 5: '" + w + "' is not a count"},
            {"w.dbw", "10 0.5 14.5\n1 2 3\n4 " + w + " 6 7 8\n", "Line 3: '" + w + "' is not a count"},
            {"w.xda", "t\nt\n10 11 0.5\n1 2\n" + w + "\n", "Line 5: '" + w + "' is not a count"},
            {"w.udf", "DataAngleRange,10,11,/\nScanStepSize,0.5,/\nRawScan\n1,2,3\n4," + w + "/\n",
             "Line 5: '" + w + "' is not a count"},
            {"w.xy", "10 1\n10.5 " + w + "\n11 3\n", "Error reading row 2\n10.5 " + w},
            // Not a wavelength line: its second word is a value written wrongly.
            {"first.xy", "# scan\n10 " + w + "\n10.5 2\n11 3\n", "Error reading row 1\n10 " + w},
            {"w.gda", "BANK 1 10 1 CONST 1000 2 0 0 STD\n" + gsas,
             "Error reading GSAS intensity 3\n" + gsas.substr(0, 80) + "\nLine 2: '" + w +
                 "' is not a count\nFile: w.gda"},
        };
        for (const auto& c : cases) {
            const Read rd = readText(c.name, c.text);
            ASSERT_TRUE(fixture::refusedFor(rd, c.said)) << c.name;
        }
    }
    // A header line of text is still no data: its number is a wavelength.
    const Read wl = readText("wl.xy", "1.5406 Angstrom\n10 1\n10.5 2\n");
    ASSERT_FALSE(wl.err.error) << wl.err.message;
    EXPECT_EQ(wl.r.nwave, 1);
    EXPECT_EQ(wl.r.points.size(), 2u);
    // Valid forms of numbers are read.
    const Read ok = readText("ok.uxd", "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1. .5 -.5 1E2 1e-1 2.5E+1\n");
    ASSERT_FALSE(ok.err.error) << ok.err.message;
    ASSERT_EQ(ok.r.points.size(), 6u);
    const float y[] = {1.0f, 0.5f, -0.5f, 100.0f, 0.1f, 25.0f};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(ok.r.points[i].y, y[i]) << i;
}

// d-spacings become 2theta at the first wavelength; one below half of it
// has none and refuses the file, leaving the pattern as it was.
TEST(ReaderChecks, DSpacingWithoutA2Theta) {
    const std::string head =
        "data_x\n_diffrn_radiation_wavelength 1.5406\nloop_\n_pd_proc_d_spacing\n"
        "_pd_proc_intensity_total\n";
    datasetmod::DATASET_TYPE p;
    int error = -1;
    std::string text = head + "3.0 5\n2.0 7\n1.0 6\n";
    fileutil::TEXT_SOURCE good = fileutil::TEXT_SOURCE::borrow(text, "d.cif");
    datasetmod::read_dataset_file(p, good, nullptr, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(p.twotheta.size(), 3u);
    text = head + "3.0 5\n2.0 7\n0.5 6\n";
    fileutil::TEXT_SOURCE bad = fileutil::TEXT_SOURCE::borrow(text, "low.cif");
    datasetmod::read_dataset_file(p, bad, nullptr, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(p.twotheta.size(), 3u);  // the pattern read before is kept
}

// A refusal's reason and a warning's findings reach the user whole at any
// length of the file's path, the file named whole, once, after them; the
// record keeps its message of kErrorMessageLength characters.
TEST(ReaderChecks, MessagesReachTheUserWholeAtAnyPathLength) {
    std::vector<std::string> shown;
    errormod::set_report_sink([&](const std::string&, const std::string& m, errormod::BoxKind) {
        shown.push_back(m);
        return errormod::BoxAnswer::None;
    });
    errormod::set_report_mode(true, false);
    const auto said = [&](const std::string& path, const std::string& text) {
        shown.clear();
        datasetmod::DATASET_TYPE p;
        int error = -1;
        fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(text, path);
        datasetmod::read_dataset_file(p, source, nullptr, error);
        return shown.empty() ? std::string() : shown.back();
    };
    // Five spikes, and four rows missing from 500 steps.
    std::string spikes, missing;
    for (int i = 0; i < 200; ++i) {
        char row[48];
        std::snprintf(row, sizeof row, "%.2f %d\n", 10.0 + 0.02 * i, i % 40 == 20 ? 60558 : 200 + (i * 37) % 14);
        spikes += row;
    }
    for (int i = 0; i <= 500; ++i) {
        if (i == 10 || i == 30 || i == 50 || i == 70) continue;
        char row[48];
        std::snprintf(row, sizeof row, "%.2f %d\n", 10.0 + 0.02 * i, 500 + (i * 37) % 20);
        missing += row;
    }
    std::string deep = "/data";
    while (deep.size() < 470) deep += "/measurements_of_the_second_campaign";
    for (const std::string& path : {std::string("/home/user/scans/scan.xy"), deep + "/scan.xy"}) {
        const struct {
            std::string text;
            std::vector<std::string> whole;  // each in the message
        } cases[] = {
            {"x y\n", {"Error reading row 1\nx y"}},
            {spikes,
             {"5 points stand far off the points beside them", "; the first 3 of them:\nLine 21: the count 60558",
              "Line 61: the count 60558", "Line 101: the count 60558 of point 101 (2theta 12) stands"}},
            {missing,
             {"4 2theta steps are multiples of the scan's step of 0.02",
              "Lines 48 and 49: the 2theta steps from 10.98 to 11.02, 2 times the scan's step: a row missing"}},
        };
        for (const auto& c : cases) {
            const std::string message = said(path, c.text);
            for (const std::string& s : c.whole) EXPECT_NE(message.find(s), std::string::npos) << message;
            const std::size_t named = message.find(path);
            ASSERT_NE(named, std::string::npos) << message;
            EXPECT_EQ(message.find(path, named + 1), std::string::npos) << message;  // once
            if (path.size() > 100) {
                EXPECT_EQ(message.substr(message.size() - path.size() - 7), "\nFile: " + path);
            }
        }
    }
    errormod::set_report_sink(nullptr);
    errormod::set_report_mode(false, false);
}
