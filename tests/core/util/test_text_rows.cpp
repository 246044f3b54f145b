// The row classifier of the text readers: one table of rows and kinds.
#include "core/util/text_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

using textrows::classify_row;
using textrows::kNone;
using textrows::RowKind;
using textrows::RowSyntax;

namespace {

std::string bytes(const char* text, std::size_t n) { return std::string(text, n); }

const char* kindName(RowKind k) {
    switch (k) {
    case RowKind::Blank: return "Blank";
    case RowKind::Comment: return "Comment";
    case RowKind::Numbers: return "Numbers";
    case RowKind::KeyValue: return "KeyValue";
    case RowKind::Text: return "Text";
    case RowKind::Padding: return "Padding";
    case RowKind::Damage: return "Damage";
    }
    return "?";
}

constexpr RowSyntax kPlain{.comment_marks = "#!"};
constexpr RowSyntax kUxd{.comment_marks = ";", .key_lead = '_', .key_end = '='};
constexpr RowSyntax kUdf{.key_end = ',', .separators = ","};

}  // namespace

TEST(TextRows, OneTableOfRows) {
    const struct {
        std::string row;
        RowSyntax syntax;
        RowKind kind;
        int numbers;        // Numbers: how many
        std::size_t fault;  // Damage: where
    } cases[] = {
        {"", kPlain, RowKind::Blank, 0, kNone},
        {" \t\r", kPlain, RowKind::Blank, 0, kNone},
        {"  # \x01 \xFF 12\0x", kPlain, RowKind::Comment, 0, kNone},  // a comment's bytes are not looked at
        {bytes("\0", 1), kPlain, RowKind::Padding, 0, kNone},
        {"\f", kPlain, RowKind::Blank, 0, kNone},                      // a page break is a blank line
        {" \v \f\t", kPlain, RowKind::Blank, 0, kNone},
        {bytes("\f\0", 2), kPlain, RowKind::Padding, 0, kNone},
        {"\x1A", kPlain, RowKind::Padding, 0, kNone},
        {bytes("\0\0 \0\r", 5), kPlain, RowKind::Padding, 0, kNone},
        {"10.0 1083", kPlain, RowKind::Numbers, 2, kNone},
        {"+1.5406", kPlain, RowKind::Numbers, 1, kNone},
        {"10.0\t1083\t33", kPlain, RowKind::Numbers, 3, kNone},
        {bytes("42.526 108\0", 11), kPlain, RowKind::Damage, 0, 10},   // a NUL for the last digit
        {"42.526 108\x1A", kPlain, RowKind::Damage, 0, 10},           // a SUB there too
        {bytes("42.526 1083 \0\0", 14), kPlain, RowKind::Numbers, 2, kNone},  // padding after a blank
        {bytes("1\0" "2 5", 5), kPlain, RowKind::Damage, 0, 1},          // a NUL for a digit inside a number
        {bytes("Title\0\0 \0\r", 10), kPlain, RowKind::Text, 0, kNone},  // a padded fixed-length title
        {"42.5\f26 1083", kPlain, RowKind::Damage, 0, 4},
        {"42.526 \v 1083", kPlain, RowKind::Numbers, 2, kNone},          // a page break between blanks parts words
        {"12.719 \f\f 2254.0", kPlain, RowKind::Numbers, 2, kNone},
        {"\f34.85 11988", kPlain, RowKind::Numbers, 2, kNone},          // a page that begins on a row
        {" \v\f.00 3383", kPlain, RowKind::Numbers, 2, kNone},
        {"34.85 \f11988", kPlain, RowKind::Damage, 0, 6},              // but against a later number is damage
        {"10 5\f", kPlain, RowKind::Damage, 0, 4},
        {"42.526 10\x02" "83", kPlain, RowKind::Damage, 0, 9},
        {"Title \x7F", kPlain, RowKind::Text, 0, kNone},               // control codes in text are no damage
        {"\x1B[0m", kPlain, RowKind::Text, 0, kNone},
        {"Sample \x1B[1mA\x1B[0m", kPlain, RowKind::Text, 0, kNone},
        {bytes("Ti\0tle", 6), kPlain, RowKind::Text, 0, kNone},
        {"\x01\x02", kPlain, RowKind::Damage, 0, 0},                   // a row of control codes: a row lost
        {bytes("\0 \x07", 3), kPlain, RowKind::Damage, 0, 2},
        {"\x01" "10 0.02 80", kPlain, RowKind::Damage, 0, 0},           // a control code against a first number
        {"Page\fbreak", kPlain, RowKind::Text, 0, kNone},              // a form feed in text
        {"a\tb\vc", kPlain, RowKind::Text, 0, kNone},
        {"42.526 108\xC3", kPlain, RowKind::Damage, 0, 10},
        {"17\xC3" "64 100", kPlain, RowKind::Damage, 0, 2},            // one count split in two
        {"\xC3" "523 1", kPlain, RowKind::Damage, 0, 0},                // a count losing its first digit
        {"42.526\xC2\xA0" "1083", kPlain, RowKind::Damage, 0, 6},      // a no-break space between numbers
        {"42.526 \xD9\xA1\xD9\xA2 5", kPlain, RowKind::Damage, 0, 7},  // Arabic-Indic digits
        {"1 \xEF\xBC\x91\xEF\xBC\x92", kPlain, RowKind::Numbers, 1, kNone},  // fullwidth digits after a count: text
        {"41.79 1117  \xE5\xBC\x80\xE5\xA7\x8B", kPlain, RowKind::Numbers, 2, kNone},  // a note after the numbers
        {"5.026 3383.0  \xE2\x86\x90 first point (25 \xC2\xB0" "C)", kPlain, RowKind::Numbers, 2, kNone},
        {"5.026 3383.0 \xE2\x80\x94 first", kPlain, RowKind::Numbers, 2, kNone},
        {"10 5 note \x1B[1m\x07", kPlain, RowKind::Numbers, 2, kNone},
        {"51.64\t110  \xD5" "51.6787\t82", kPlain, RowKind::Damage, 0, 11},  // a line end lost to a byte
        {"\xC2\xA0\xC2\xA0", kPlain, RowKind::Damage, 0, 0},           // stray bytes alone
        {"1.5406\xC3\x85", kPlain, RowKind::Numbers, 1, kNone},        // signs of text against a number
        {"10.5 12\xB5" "34", kPlain, RowKind::Damage, 0, 7},           // but not between its digits
        {"1.5406 \xC5ngstr\xF6m", kPlain, RowKind::Numbers, 1, kNone},
        {"10 0.02 80 25\xC2\xB0" "C", kPlain, RowKind::Numbers, 4, kNone},
        {"10 0.02 80 \xC3\x89" "chantillon", kPlain, RowKind::Numbers, 3, kNone},
        {"2\xCE\xB8 Intensity", kPlain, RowKind::Numbers, 1, kNone},
        {"2\xB0Theta cps", kPlain, RowKind::Numbers, 1, kNone},        // Latin-1 degree sign
        {"\xC2\xB0" "2\xCE\xB8 counts", kPlain, RowKind::Text, 0, kNone},
        {"\xC3\x89" "chantillon 5", kPlain, RowKind::Text, 0, kNone},   // a non-ASCII title
        {"end at 25\xC2\xB0", kPlain, RowKind::Text, 0, kNone},          // a degree sign in text
        {"1.5406 CuK\xCE\xB1" "1", kPlain, RowKind::Numbers, 1, kNone},
        {"_WL1=1.5406", kUxd, RowKind::KeyValue, 1, kNone},
        {"_WL1=1.54\x1A" "06", kUxd, RowKind::Damage, 0, 9},
        {"_W\xC3L1=1.5406", kUxd, RowKind::Damage, 0, 2},              // a stray byte in the key
        {"; comment \x01", kUxd, RowKind::Comment, 0, kNone},
        {"_SAMPLE=Sample \x1B[1mA", kUxd, RowKind::KeyValue, 0, kNone},   // a value of text
        {"_START=\x01" "10", kUxd, RowKind::Damage, 0, 7},
        {"LabdaAlpha1, 1.54060,/", kUdf, RowKind::KeyValue, 1, kNone},
        {"D\xC3taAngleRange, 5.0, 80.0,/", kUdf, RowKind::Damage, 0, 1},
        {"2931,2977,3011", kUdf, RowKind::Numbers, 3, kNone},
    };
    for (const auto& c : cases) {
        const textrows::Row r = classify_row(c.row, c.syntax);
        EXPECT_STREQ(kindName(r.kind), kindName(c.kind)) << c.row;
        if (c.kind == RowKind::Numbers || c.kind == RowKind::KeyValue) {
            EXPECT_EQ(r.numbers, c.numbers) << c.row;
        }
        if (c.kind == RowKind::Damage) {
            EXPECT_EQ(r.fault, c.fault) << c.row;
        }
    }
}

TEST(TextRows, MarksInTheFirstColumnOnly) {
    constexpr RowSyntax firstColumn{.comment_marks = "#", .marks_in_first_column = true};
    EXPECT_EQ(classify_row("# x", firstColumn).kind, RowKind::Comment);
    EXPECT_EQ(classify_row(" # x", firstColumn).kind, RowKind::Text);
}

TEST(TextRows, WhereNumbersEndAndTextAndPaddingBegin) {
    const textrows::Row r = classify_row(bytes("10 0.02 80 Quartz\0\0", 19), kPlain);
    EXPECT_EQ(r.kind, RowKind::Numbers);
    EXPECT_EQ(r.numbers, 3);
    EXPECT_EQ(r.numbers_end, 10u);
    EXPECT_EQ(r.text, 11u);
    EXPECT_EQ(r.padding, 17u);
    const textrows::Row k = classify_row("_START = 10.0", kUxd);
    EXPECT_EQ(k.kind, RowKind::KeyValue);
    EXPECT_EQ(k.key_end, 6u);
    EXPECT_EQ(k.value, 8u);
    // Damage in a value leaves the key known: a reader that does not read
    // the key passes the row over.
    const textrows::Row d = classify_row("_SAMPLE=1\xC3" "2", kUxd);
    EXPECT_EQ(d.kind, RowKind::Damage);
    EXPECT_EQ(d.key_end, 7u);
    EXPECT_EQ(d.fault, 9u);
    EXPECT_EQ(classify_row("_SA\x01MPLE=x", kUxd).key_end, kNone);
}

TEST(TextRows, ValueReadWholeHoldsNoStrayByte) {
    const struct {
        std::string value;
        std::size_t fault;
    } cases[] = {
        {"   571", kNone}, {" 1.5406\r", kNone}, {"", kNone},
        {"    57\xB0", 6},   // a Latin-1 degree sign for the last digit
        {"  \xB0" "383", 2},  // for the first
        {"57\xC2\xB5", 2}, {" 5\x1A", 2}, {"1\f0", 1}, {bytes("12\0", 3), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(textrows::value_fault(c.value), c.fault) << c.value;
}

// The values of a plain row come with its kind in the one pass, as the
// number scanner reads them; a row of any other bytes is classified by the
// full rules and gives none.  The row read in place in a text, up to its
// line feed, is the row read as a line.
TEST(TextRows, PlainRowsGiveTheirValuesAsTheScannerReadsThem) {
    const struct {
        const char* row;
        int numbers, read;
    } cases[] = {
        {"10.002717 3195", 2, 2},
        {"  5.0\t1.5e3\r", 2, 2},         // tabs and a carriage return are blanks
        {"-0.25 0007.5000 1E-3", 3, 3},
        {"1.5 +2.5 7", 3, 1},             // the scanner reads no "+2.5": the values stop there
        {"1.5 2.5D3", 2, 1},              // nor an exponent "D"
        {"2.0 4.0 x", 2, 0},              // text after the numbers: the full rules
        {"2.0 4.0\xC2\xB0", 2, 0},        // a sign of text: the full rules
        {"12 13 14 15", 4, 3},            // as many as the array holds
    };
    for (const auto& c : cases) {
        float values[3] = {};
        const textrows::Row row = classify_row(c.row, kPlain, values);
        const textrows::Row plain = classify_row(c.row, kPlain);
        EXPECT_EQ(kindName(row.kind), std::string(kindName(plain.kind))) << c.row;
        EXPECT_EQ(row.numbers, c.numbers) << c.row;
        EXPECT_EQ(row.numbers_end, plain.numbers_end) << c.row;
        EXPECT_EQ(row.text, plain.text) << c.row;
        ASSERT_EQ(row.read, c.read) << c.row;
        std::vector<float> scanned(40);
        int count = 0;
        std::string blanked = c.row;  // tabs and carriage returns as blanks, as the readers give them to it
        textutil::blank_nonprintable(blanked);
        getnum::GETNUM(blanked, scanned, nullptr, count);
        for (int i = 0; i < row.read; ++i)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(scanned[std::size_t(i)]))
                << c.row << " value " << i;
    }
    const std::string text = "1.5 2.5\r\n# note\n3 4 5\n7.25 8";
    float values[4] = {};
    textrows::Row row;
    EXPECT_EQ(textrows::classify_plain_row(text, 0, kPlain, values, row), 8u);  // at the line feed, past the CR
    EXPECT_EQ(row.numbers, 2);
    EXPECT_EQ(row.numbers_end, 7u);
    EXPECT_EQ(textrows::classify_plain_row(text, 9, kPlain, values, row), kNone);  // a comment: read as a line
    EXPECT_EQ(textrows::classify_plain_row(text, 16, kPlain, values, row), 21u);
    EXPECT_EQ(row.read, 3);
    EXPECT_EQ(values[2], 5.0f);
    EXPECT_EQ(textrows::classify_plain_row(text, 22, kPlain, values, row), text.size());
    EXPECT_EQ(values[0], 7.25f);
    EXPECT_EQ(values[1], 8.0f);
}

// Rows read in place in a long text, where the common row is read from the
// classes of its bytes at once and the common word eight digits at a time,
// are the rows read alone, where the scan reads every byte: the same end,
// kind, numbers and values to the last bit, and no row taken that the scan
// leaves to the full rules.
TEST(TextRows, RowsInALongTextAreReadAsEachRowAlone) {
    std::vector<std::string> rows = {
        "10.002717 3195", "  5.0\t1.5\r", "-0.25 0007.5000 -3", "1.5 +2.5 7", "1.5 2.5D3", "1E-3 4",
        "2.0 4.0 x", "# 1 2", "12345678 1", "1.12345678 2", "1.2.3 4", "5-3 1", "- 1", ". 2", "3 -",
        "", "   ", "9999999.9999999 1", "1 2 3 4 5 6 7 8", "0.5\xC2\xB0 1", "7 8 ", "12. .5",
        "10.0 20.0 30.0 40.0 50.0 60.0", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"};
    unsigned seed = 3u;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const auto word = [&] {
        std::string w = next() % 6 == 0 ? "-" : "";
        for (unsigned k = next() % 9; k > 0; --k) w += char('0' + next() % 10);
        if (next() % 2) w += '.';
        for (unsigned k = next() % 9; k > 0; --k) w += char('0' + next() % 10);
        return w;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string row = next() % 4 == 0 ? " " : "";
        for (unsigned k = 1 + next() % 3; k > 0; --k) row += word() + (k > 1 ? std::string(1, " \t"[next() % 2]) : std::string());
        if (next() % 5 == 0) row += '\r';
        rows.push_back(row);
    }
    std::string text;
    std::vector<std::size_t> starts;
    for (const std::string& r : rows) {
        starts.push_back(text.size());
        text += r + '\n';
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        float values[6] = {}, alone[6] = {};
        textrows::Row row, reference;
        const std::string line = rows[r] + '\n';
        const std::size_t end = textrows::classify_plain_row(text, starts[r], kPlain, values, row);
        // Alone, the row is too short for either: every byte is scanned.
        const std::size_t expected = line.size() < getnum::kShortDecimalReach
                                         ? textrows::classify_plain_row(line, 0, kPlain, alone, reference)
                                         : kNone;
        if (line.size() >= getnum::kShortDecimalReach) {
            // A long row: the full rules and the number scanner say what it is.
            const textrows::Row full = classify_row(rows[r], kPlain);
            if (end == kNone) continue;
            EXPECT_EQ(kindName(full.kind), std::string(kindName(RowKind::Numbers))) << rows[r];
            EXPECT_EQ(row.numbers, full.numbers) << rows[r];
            EXPECT_EQ(row.numbers_end, full.numbers_end) << rows[r];
            std::vector<float> scanned(40);
            int count = 0;
            std::string blanked = rows[r];
            textutil::blank_nonprintable(blanked);
            getnum::GETNUM(blanked, scanned, nullptr, count);
            ASSERT_EQ(row.read, std::min(count, 6)) << rows[r];
            for (int v = 0; v < row.read; ++v)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(values[v]), std::bit_cast<std::uint32_t>(scanned[std::size_t(v)]))
                    << rows[r] << " value " << v;
            continue;
        }
        ASSERT_EQ(end == kNone, expected == kNone) << rows[r];
        if (end == kNone) continue;
        EXPECT_EQ(end - starts[r], expected) << rows[r];
        EXPECT_EQ(row.numbers, reference.numbers) << rows[r];
        EXPECT_EQ(row.numbers_end, reference.numbers_end) << rows[r];
        EXPECT_EQ(row.text, reference.text) << rows[r];
        ASSERT_EQ(row.read, reference.read) << rows[r];
        for (int v = 0; v < row.read; ++v)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(values[v]), std::bit_cast<std::uint32_t>(alone[v]))
                << rows[r] << " value " << v;
    }
}
