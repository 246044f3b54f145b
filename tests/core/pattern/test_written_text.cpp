// Files as instruments and people write them read as their plain
// originals: a title of any text after a range header, UTF-16 with runs of
// ideographic spaces, a DOS end mark closing the last GSAS record, a
// control code in a comment line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/pattern/pattern_io.hpp"
#include "pattern_reads.hpp"

using namespace patternio;
using fixture::Read;
using fixture::readText;

namespace {

// The ASSERT lines leave only this helper, so the calling test goes on to its next case. The size
// check must come before the loop, which indexes both lists by the first one's length. Values are
// compared exactly, with no tolerance: the variant has to give the very same floats as its plain
// form.
void expectSamePattern(const Read& a, const Read& plain, const std::string& what) {
    ASSERT_FALSE(a.err.error) << what << ": " << a.err.message;
    // The warning flag is compared too, so a variant that reads with an extra warning fails even
    // when its points agree.
    EXPECT_EQ(a.err.warning, plain.err.warning) << what << ": " << a.err.message;
    ASSERT_EQ(a.r.points.size(), plain.r.points.size()) << what;
    for (std::size_t i = 0; i < a.r.points.size(); ++i) {
        EXPECT_EQ(a.r.points[i].x, plain.r.points[i].x) << what << " point " << i;
        EXPECT_EQ(a.r.points[i].y, plain.r.points[i].y) << what << " point " << i;
    }
    EXPECT_EQ(a.r.nwave, plain.r.nwave) << what;
    EXPECT_EQ(a.r.wavelengths[0], plain.r.wavelengths[0]) << what;
}

// UTF-16LE of an ASCII or Latin text given as code points.
std::string utf16(const std::u16string& text) {
    // FF FE is the little-endian byte order mark; the low byte of each unit therefore goes first,
    // so U+8A66 becomes 66 8A.
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// Two records of ten counts, 100 to 109 and 110 to 119, matching the 20 and the 2 of the BANK
// line. The first record closes with CR LF; `end` closes the last, so a caller varies only how the
// file finishes.
std::string gsas(const std::string& end) {
    std::string s = "Title\nBANK 1 20 2 CONST 1000 2 0 0 STD\n";
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 10; ++i) {
            char f[16];
            // Each count fills exactly eight columns, with no separator between them.
            std::snprintf(f, sizeof f, "%8d", 100 + 10 * r + i);
            s += f;
        }
        s += r == 0 ? "\r\n" : end;
    }
    return s;
}

}  // namespace

TEST(WrittenText, TitleAfterRangeHeaderIsText) {
    // Ten counts fit the range below: 10 to 14.5 in steps of 0.5. The leading newline ends the
    // header line, so a title can be put in before it.
    const std::string counts = "\n1 2 3 4 5\n6 7 8 9 10\n";
    for (const char* name : {"t.dat", "t.dbw"})
        for (const std::string& title : {std::string(" PbSO4 XrayDif \xE2\x80\xA6 \xC3\x85ngstr\xC3\xB6m"),
                                         std::string(" sample at 25\xB0" "C"), std::string(" 25\xC2\xB0" "C, 2\xCE\xB8")}) {
            const Read plain = readText(name, "10.000 0.5 14.5" + counts);
            expectSamePattern(readText(name, "10.000 0.5 14.5" + title + counts), plain, name + title);
        }
    // Here the header gives the end before the step, and two title lines stand above it.
    const Read plainXda = readText("t.xda", "a\nb\n10 14.5 0.5" + counts);
    expectSamePattern(readText("t.xda", "\xC3\x85\nb\n10 14.5 0.5  Pb\xC3\x96l" + counts), plainXda, "xda");
    // Among the three numbers such a byte is still damage.
    for (const std::string& head : {std::string("10 0.5\xC2\xB7 14.5"), std::string("10 0.5 14.5\xC2\xB0")}) {
        const Read rd = readText("d.dat", head + counts);
        ASSERT_TRUE(rd.err.error) << head;
        EXPECT_NE(rd.err.message.find("The file is damaged: the byte 0xC2 stands inside"), std::string::npos)
            << rd.err.message;
    }
}

TEST(WrittenText, Utf16WithIdeographicSpacesReads) {
    const std::u16string rows = u"10 5\r\n10.5 6\r\n11 7\r\n";
    const Read plain = readText("plain.xy", "10 5\r\n10.5 6\r\n11 7\r\n");
    for (int spaces : {7, 8, 20}) {
        // U+3000 is stored as the bytes 00 30. Read one byte off, a run of them looks like 30 00,
        // the digit 0, so sound text here resembles text that has lost a byte.
        const std::u16string title = u"# \u8A66\u6599" + std::u16string(std::size_t(spaces), u'\u3000') + u"\u6E2C\u5B9A\r\n";
        expectSamePattern(readText("cjk.xy", utf16(title + rows)), plain, std::to_string(spaces) + " spaces");
    }
    // A byte lost is still found.
    std::string shifted = utf16(u"# title\r\n" + rows);
    // Offset 12 is the low byte of the 'l' in "title": two bytes of mark, then five units of two.
    // From there on each unit pairs one character's high byte with the next one's low byte.
    shifted.erase(12, 1);
    const Read rd = readText("lost.xy", shifted);
    ASSERT_TRUE(rd.err.error);
    EXPECT_NE(rd.err.message.find("UTF-16 text, damaged at byte"), std::string::npos) << rd.err.message;
}

TEST(WrittenText, DosEndMarkClosesTheLastGsasRecord) {
    const Read plain = readText("plain.gda", gsas("\r\n"));
    // The mark stands in place of the last line end, after it and before it.
    for (const std::string& end : {std::string("\x1A"), std::string("\r\n\x1A"), std::string("\x1A\r\n")})
        expectSamePattern(readText("dos.gda", gsas(end)), plain, "end mark");
    // Inside the records it is damage.
    std::string inside = gsas("\r\n");
    // Only the first padding blank of the sixth count is overwritten, so the record keeps its
    // length and its columns, and the byte itself is the only damage.
    inside[inside.find("     105")] = '\x1A';
    const Read rd = readText("inside.gda", inside);
    ASSERT_TRUE(rd.err.error);
    EXPECT_NE(rd.err.message.find("the byte 0x1A stands inside a GSAS record"), std::string::npos) << rd.err.message;
}

TEST(WrittenText, ControlCodeInACommentLineIsPassedOver) {
    const Read plainXy = readText("c.xy", "# scan of sample\n10 5\n10.5 6\n11 7\n");
    expectSamePattern(readText("c.xy", "# scan \x02 of sample\n10 5\n10.5 6\n11 7\n"), plainXy, "xy");
    // The same plain read serves here, though the comment now stands between the rows: a comment
    // line adds no point wherever it is.
    expectSamePattern(readText("c.xy", "10 5\n! note \x07\n10.5 6\n11 7\n"), plainXy, "xy inside");
    const std::string uxd = "_START=10\n_STEPSIZE=0.5\n_COUNTS\n1 2 3\n";
    expectSamePattern(readText("c.uxd", "; run \x03 by op\n" + uxd), readText("c.uxd", "; run by op\n" + uxd), "uxd");
    // Outside a comment it is damage, named with its line and column.
    const Read rd = readText("d.xy", "10 5\n10.5 \x02" "6\n11 7\n");
    ASSERT_TRUE(rd.err.error);
    EXPECT_NE(rd.err.message.find("the byte 0x02 stands inside a row of numbers (line 2, column 6)"),
              std::string::npos)
        << rd.err.message;
}

TEST(WrittenText, TabsSeparateCountsAsBlanksDo) {
    const std::string plain = "10 0.5 14.5\n1 2 3 4 5\n6 7 8 9 10\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"t.dat", "\t10\t0.5\t14.5\n1\t2\t3\t4\t5\n\t6\t7 8\t9\t10\n"},
        {"t.dbw", "10\t0.5\t14.5 title\n1\t2\t3\t4\t5\r\n6\t7\t8\t9\t10\r\n"},
        {"t.xdd", "title\n10\t0.5\t14.5\n1\t2\t3\t4\t5\n6\t7\t8\t9\t10\n"},
    };
    // The .xdd text opens with a title line, so its plain form needs one as well; the other two
    // start at the range.
    for (const auto& c : cases)
        expectSamePattern(readText(c.name, c.text), readText(std::string(c.name), std::string(c.name) == "t.xdd"
                                                                                       ? "title\n" + plain
                                                                                       : plain),
                          c.name);
    const std::string uxd = "_START=10\n_STEPSIZE=0.5\n_COUNTS\n";
    // The second row opens with a tab, which must not count as an empty value, and the rows differ
    // in length.
    expectSamePattern(readText("t.uxd", uxd + "1\t2\t3\n\t4\t5\n"), readText("t.uxd", uxd + "1 2 3\n4 5\n"), "uxd");
}
