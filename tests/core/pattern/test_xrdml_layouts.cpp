// XRDML files laid out otherwise than the instruments write them, values
// that are no numbers, and inputs that are not pattern files at all.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/pattern/pattern_io.hpp"
#include "fixture.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readFile;
using fixture::readText;
using fixture::slurp;

namespace {

// The intensity list broken into lines of ten numbers.
std::string wrapIntensities(std::string text) {
    auto open = text.find("<intensities");
    if (open == std::string::npos) open = text.find("<counts");
    const auto start = text.find('>', open) + 1;
    const auto end = text.find("</", start);
    int n = 0;
    for (auto i = start; i < end; ++i)
        if (text[i] == ' ' && ++n % 10 == 0) text[i] = '\n';
    return text;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// Each positions element with its start and end on one line.
std::string positionsOnOneLine(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (auto open = text.find("<positions"); open != std::string::npos; open = text.find("<positions", from)) {
        const auto close = text.find("</positions>", open);
        out += text.substr(from, open - from);
        for (auto i = open; i < close; ++i)
            if (text[i] != '\n' && text[i] != '\r' && text[i] != '\t') out += text[i];
        from = close;
    }
    return out + text.substr(from);
}

void expectSamePattern(const Read& a, const Read& b, const std::string& what) {
    ASSERT_FALSE(b.err.error) << what << ": " << b.err.message;
    ASSERT_EQ(a.r.points.size(), b.r.points.size()) << what;
    for (std::size_t i = 0; i < a.r.points.size(); ++i) {
        ASSERT_EQ(a.r.points[i].x, b.r.points[i].x) << what << " " << i;
        ASSERT_EQ(a.r.points[i].y, b.r.points[i].y) << what << " " << i;
    }
    EXPECT_EQ(a.r.step, b.r.step) << what;
    EXPECT_EQ(a.r.nwave, b.r.nwave) << what;
    EXPECT_EQ(a.r.wavelengths[0], b.r.wavelengths[0]) << what;
}

}  // namespace

TEST(XrdmlLayouts, RewritesOfTheBundledFilesGiveTheSamePattern) {
    for (const char* file : {"7059.xrdml", "TiO2-ZnO-2min.xrdml"}) {
        const Read original = readFile(fixture::real(file));
        ASSERT_FALSE(original.err.error) << original.err.message;
        const std::string text = slurp(fixture::real(file));
        const struct {
            const char* name;
            std::string text;
        } rewrites[] = {
            {"wrapped.xrdml", wrapIntensities(text)},
            {"oneline.xrdml", oneLine(text)},
            {"positions.xrdml", positionsOnOneLine(text)},
        };
        for (const auto& w : rewrites) {
            ASSERT_NE(w.text, text) << w.name;
            expectSamePattern(original, readText(w.name, w.text), std::string(file) + " " + w.name);
        }
    }
    // Not well-formed (the file cut inside its list): still refused.
    const std::string text = slurp(fixture::real("7059.xrdml"));
    const std::string cut = text.substr(0, text.find("<intensities") + 200);
    EXPECT_TRUE(readText("cut.xrdml", cut).err.error);
}

TEST(XrdmlLayouts, ValuesThatAreNoNumbersAreRefused) {
    const std::string text = slurp(fixture::real("7059.xrdml"));
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    fixture::expectRefused(
        {
            {"nan_start.xrdml", with("<startPosition>5.02626056", "<startPosition>nan"),
             "The start position 'nan' of the first scan is not a number"},
            {"inf_count.xrdml", with("3383 3406 3171", "3383 inf 3171"),
             "The count 'inf' of the first scan is not a number"},
            {"abc_count.xrdml", with("3383 3406 3171", "3383 abc 3171"),
             "The count 'abc' of the first scan is not a number"},
            {"wavelength.xrdml", with(">1.5405980<", ">1540.598<"),
             "Line 21: the kAlpha1 1540.598 under usedWavelength is outside 0.01 to 20 A"},
            {"wrapped_abc.xrdml", wrapIntensities(with("3383 3406 3171", "3383 abc 3171")),
             "The count 'abc' of the first scan is not a number"},
            // A position lost with its line: no 0 stands in for it, in either layout.
            {"no_start.xrdml", with("\t\t\t\t\t<startPosition>5.02626056</startPosition>\n", ""),
             "The 2Theta positions of the first scan give no startPosition: the scan's start is not known"},
            {"no_end.xrdml", with("\t\t\t\t\t<endPosition>79.97390916</endPosition>\n", ""),
             "The 2Theta positions of the first scan give no endPosition: the scan's end is not known"},
            {"no_start_wrapped.xrdml",
             wrapIntensities(with("\t\t\t\t\t<startPosition>5.02626056</startPosition>\n", "")),
             "The 2Theta positions of the first scan give no startPosition"},
        },
        fixture::Message::Start);
}

// A chain of entities, each naming the one before, is expanded by the XML
// parser one stack frame per link: 200 000 links ended the program.  The
// file is refused at its first declaration, with the line.
TEST(XrdmlLayouts, EntityDeclarationsAreRefusedBeforeAnyIsExpanded) {
    constexpr int kLinks = 200000;
    std::string chain = "<?xml version=\"1.0\"?>\n<!DOCTYPE xrdMeasurements [\n<!ENTITY e0 \"5\">\n";
    for (int i = 1; i < kLinks; ++i)
        chain += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">\n";
    chain += "]>\n";
    const std::string last = "&e" + std::to_string(kLinks - 1) + ";";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"in_text.xrdml", chain + "<xrdMeasurements><intensities>" + last + "</intensities></xrdMeasurements>\n"},
        {"in_attribute.xrdml", chain + "<xrdMeasurements status=\"" + last + "\"/>\n"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        EXPECT_TRUE(rd.err.error) << c.name;
        EXPECT_EQ(rd.err.message.rfind("Line 3 declares the XML entity 'e0': an XRDML file declares none", 0), 0u)
            << c.name << ": " << rd.err.message;
        EXPECT_TRUE(rd.r.points.empty()) << c.name;
    }
}

// A small XRDML file as the instruments lay it out, its 2Theta positions
// given by the lines `positions`.
std::string smallXrdml(const std::string& positions, const std::string& counts = "100 200 300 400",
                       const std::string& prolog = "<?xml version=\"1.0\"?>\n") {
    return prolog +
           "<xrdMeasurements>\n<xrdMeasurement>\n<scan>\n<dataPoints>\n"
           "<positions axis=\"2Theta\" unit=\"deg\">\n" +
           positions + "</positions>\n<counts>" + counts +
           "</counts>\n</dataPoints>\n</scan>\n</xrdMeasurement>\n</xrdMeasurements>\n";
}

// Positions listed one by one are the scan's range where they are equally
// spaced to their written digits, read line by line or as XML.
TEST(XrdmlLayouts, ListedPositionsGiveTheRangeWhereEquallySpaced) {
    const Read ends = readText("ends.xrdml", smallXrdml("<startPosition>10.00</startPosition>\n"
                                                        "<endPosition>10.06</endPosition>\n"));
    ASSERT_FALSE(ends.err.error) << ends.err.message;
    const struct {
        const char* name;
        std::string text;
    } read[] = {
        {"list.xrdml", smallXrdml("<listPositions>10.00 10.02 10.04 10.06</listPositions>\n")},
        // A step the digits round: 0.02 written as 10.020, 10.040...
        {"rounded.xrdml", smallXrdml("<listPositions>10.000 10.020 10.040 10.060</listPositions>\n")},
        {"wrapped.xrdml", smallXrdml("<listPositions>10.00 10.02\n10.04 10.06</listPositions>\n")},
    };
    for (const auto& c : read) expectSamePattern(ends, readText(c.name, c.text), c.name);
    // A third of a degree written to three decimals: equal to the digits.
    const Read third =
        readText("third.xrdml", smallXrdml("<listPositions>10.000 10.333 10.667 11.000</listPositions>\n"));
    ASSERT_FALSE(third.err.error) << third.err.message;
    EXPECT_FLOAT_EQ(third.r.first, 10.0f);
    EXPECT_FLOAT_EQ(third.r.last, 11.0f);
    fixture::expectRefused(
        {
            {"uneven.xrdml", smallXrdml("<listPositions>10.000 10.020 10.050 10.060</listPositions>\n"),
             "The 2Theta listPositions of the first scan are not equally spaced: position 3, 10.05, lies 0.01 from the "
             "10.04 of one step from 10 to 10.06, more than its written digits allow; the reader reads scans of one "
             "step\nFile: uneven.xrdml"},
            {"uneven_wrapped.xrdml", smallXrdml("<listPositions>10.00\n10.00 10.04 10.06</listPositions>\n"),
             "The 2Theta listPositions of the first scan are not equally spaced: position 2, 10, lies 0.02"},
            {"short.xrdml", smallXrdml("<listPositions>10.00 10.02 10.04</listPositions>\n"),
             "The 2Theta listPositions of the first scan give 3 positions for its 4 counts\nFile: short.xrdml"},
            {"word.xrdml", smallXrdml("<listPositions>10.00 10.02 x 10.06</listPositions>\n"),
             "The 2Theta listPositions of the first scan hold 'x', which is not a number\nword.xrdml"},
            {"none.xrdml", smallXrdml(""), "No 2Theta scan range in the first scan of the file"},
        },
        fixture::Message::Start);
}

// Read line by line, a file that declares an entity is refused at the line
// of the declaration, as the XML parser refuses it.
TEST(XrdmlLayouts, EntityDeclarationsAreRefusedWhicheverWayTheFileIsRead) {
    const std::string range = "<startPosition>10</startPosition>\n<endPosition>10.06</endPosition>\n";
    const std::string xml = "<?xml version=\"1.0\"?>\n";
    const struct {
        const char* name;
        std::string prolog;
        const char* message;
    } cases[] = {
        {"external.xrdml", xml + "<!DOCTYPE xrdMeasurements [\n<!ENTITY ext SYSTEM \"file:///etc/hostname\">\n]>\n",
         "Line 3 declares the XML entity 'ext': an XRDML file declares none, and the file is not read\n"
         "File: external.xrdml"},
        {"chain.xrdml", xml + "<!DOCTYPE xrdMeasurements [<!ENTITY a \"1\"><!ENTITY b \"&a;&a;\">]>\n",
         "Line 2 declares the XML entity 'a'"},
        // Comments and other declarations before it are passed over.
        {"after.xrdml",
         xml + "<!-- <!ENTITY not \"one\"> -->\n<!DOCTYPE x SYSTEM \"a[b].dtd\" [\n"
               "<!ELEMENT x (#PCDATA)>\n<!ATTLIST x y CDATA \"<!ENTITY z>\">\n<!ENTITY\n  % p \"2\">\n]>\n",
         "Line 6 declares the XML entity 'p'"},
    };
    for (const auto& c : cases)
        for (const std::string& text : {smallXrdml(range, "1 2 3 4", c.prolog),
                                        wrapIntensities(smallXrdml(range, "1 2 3 4 5 6 7 8 9 10 11 12", c.prolog))}) {
            const Read rd = readText(c.name, text);
            EXPECT_TRUE(rd.err.error) << c.name;
            EXPECT_EQ(rd.err.message.rfind(c.message, 0), 0u) << c.name << ": " << rd.err.message;
        }
    // "<!ENTITY" in a comment declares nothing.
    const Read comment = readText("comment.xrdml", smallXrdml(range, "1 2 3 4", xml + "<!-- <!ENTITY e \"1\"> -->\n"));
    EXPECT_FALSE(comment.err.error) << comment.err.message;
}

TEST(PatternInput, StepsThatDoNotAdvanceAreRefused) {
    std::string counts;
    for (int i = 0; i < 251; ++i) counts += std::to_string(100 + i) + "\n";
    const Read negative = readText("negative.dbw", "10.0 -0.02 5.0\n" + counts);
    EXPECT_TRUE(negative.err.error);
    EXPECT_NE(negative.err.message.find("step"), std::string::npos) << negative.err.message;
    // The bundled UDF file with its range and step run backwards.
    std::string udf = slurp(fixture::real("7059.udf"));
    udf.replace(udf.find("DataAngleRange,   5.02626,  79.97391"), 36, "DataAngleRange,  79.97391,   5.02626");
    udf.replace(udf.find("ScanStepSize, 0.0525"), 20, "ScanStepSize,-0.0525");
    const Read backwards = readText("backwards.udf", udf);
    EXPECT_TRUE(backwards.err.error) << backwards.r.points.size() << " points";
    EXPECT_TRUE(backwards.r.points.empty());
    const Read flat = readText("flat.xy", "10 5\n10 6\n10 7\n");
    EXPECT_TRUE(flat.err.error) << "all points at one angle";
}

TEST(PatternInput, ThingsThatAreNoRegularFileAreRefusedBeforeReading) {
    const std::string fifo = (fixture::dir() / "pipe.xy").string();
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (fixture::dir() / "big.xy").string();
    {
        std::ofstream(big) << "10 1\n";
        std::filesystem::resize_file(big, kMaxPatternFileBytes + 1);  // sparse: no disk used
    }
    const struct {
        std::string path;
        const char* fault;
    } cases[] = {{"/dev/zero", "/dev/zero is not a regular file"},
                 {fifo, "pipe.xy is not a regular file"},
                 {big, "big.xy is larger than 256 MiB"}};
    for (const auto& c : cases) {
        for (int code : {kFormatXY, kFormatXRDML}) {
            Read rd;
            read_observed_pattern(c.path, code, rd.r, rd.err);
            EXPECT_TRUE(rd.err.error) << c.path;
            EXPECT_NE(rd.err.message.find(c.fault), std::string::npos) << rd.err.message;
        }
    }
    std::filesystem::remove(fifo);
    std::filesystem::remove(big);
}

// A list that descends or stands still is refused naming listPositions; a
// list beside a start and an end is read from the pair where it agrees with
// it, and refused where it does not, read line by line or as XML (all on
// one line).
TEST(XrdmlLayouts, ListedPositionsAreCheckedAsTheRangeIs) {
    const std::string pair = "<startPosition>10.00</startPosition>\n<endPosition>10.06</endPosition>\n";
    const Read ends = readText("ends.xrdml", smallXrdml(pair));
    ASSERT_FALSE(ends.err.error) << ends.err.message;
    for (const bool oneLine : {false, true}) {
        const auto text = [oneLine](const std::string& positions) {
            std::string t = smallXrdml(positions);
            if (oneLine) std::replace(t.begin(), t.end(), '\n', ' ');
            return t;
        };
        expectSamePattern(
            ends, readText("both.xrdml", text(pair + "<listPositions>10.000 10.020 10.040 10.060</listPositions>\n")),
            "both.xrdml");
        fixture::expectRefused(
            {
                {"down.xrdml", text("<listPositions>10.06 10.04 10.02 10.00</listPositions>\n"),
                 "The 2Theta listPositions of the first scan descend from 10.06 to 10; the reader reads scans of "
                 "rising "
                 "2theta\nFile: down.xrdml"},
                {"still.xrdml", text("<listPositions>10.00 10.00 10.00 10.00</listPositions>\n"),
                 "The 2Theta listPositions of the first scan all stand at 10: the scan has no 2theta range\nFile: "
                 "still.xrdml"},
                {"other.xrdml", text(pair + "<listPositions>20.00 20.02 20.04 20.06</listPositions>\n"),
                 "The 2Theta listPositions of the first scan run from 20 to 20.06, its startPosition and endPosition "
                 "from 10 to 10.06: which range was measured is not known\nFile: other.xrdml"},
            },
            fixture::Message::Start);
    }
    // The line after the end, when it holds no list, is read as it stands.
    const Read next =
        readText("next.xrdml", "<xrdMeasurements>\n<dataPoints>\n<positions axis=\"2Theta\" unit=\"deg\">\n" + pair +
                                   "<counts>100 200 300 400</counts>\n</dataPoints>\n"
                                   "</xrdMeasurements>\n");
    ASSERT_FALSE(next.err.error) << next.err.message;
    EXPECT_EQ(next.r.points.size(), 4u);
}
