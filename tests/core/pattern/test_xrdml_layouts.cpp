// XRDML files laid out otherwise than the instruments write them, values
// that are no numbers, and inputs that are not pattern files at all.
#include <gtest/gtest.h>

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
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"nan_start.xrdml", with("<startPosition>5.02626056", "<startPosition>nan"),
         "The start position 'nan' of the first scan is not a number"},
        {"inf_count.xrdml", with("3383 3406 3171", "3383 inf 3171"),
         "The count 'inf' of the first scan is not a number"},
        {"abc_count.xrdml", with("3383 3406 3171", "3383 abc 3171"),
         "The count 'abc' of the first scan is not a number"},
        {"wavelength.xrdml", with(">1.5405980<", ">1540.598<"),
         "The wavelength 1540.598 A stated by the file is outside"},
        {"wrapped_abc.xrdml", wrapIntensities(with("3383 3406 3171", "3383 abc 3171")),
         "The count 'abc' of the first scan is not a number"},
        // A position lost with its line: no 0 stands in for it, in either layout.
        {"no_start.xrdml", with("\t\t\t\t\t<startPosition>5.02626056</startPosition>\n", ""),
         "The 2Theta positions of the first scan give no startPosition: the scan's start is not known"},
        {"no_end.xrdml", with("\t\t\t\t\t<endPosition>79.97390916</endPosition>\n", ""),
         "The 2Theta positions of the first scan give no endPosition: the scan's end is not known"},
        {"no_start_wrapped.xrdml", wrapIntensities(with("\t\t\t\t\t<startPosition>5.02626056</startPosition>\n", "")),
         "The 2Theta positions of the first scan give no startPosition"},
    };
    for (const auto& c : cases) {
        const Read rd = readText(c.name, c.text);
        EXPECT_TRUE(rd.err.error) << c.name;
        EXPECT_EQ(rd.err.message.rfind(c.message, 0), 0u) << c.name << ": " << rd.err.message;
        EXPECT_TRUE(rd.r.points.empty()) << c.name;
    }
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
