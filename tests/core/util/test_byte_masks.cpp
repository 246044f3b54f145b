// The byte masks and the decimals read from them, at every width this
// machine has, against the plain reading byte by byte, bit for bit: the
// masks themselves, the stored lists' "%f," items and the text rows.
#include "core/util/byte_masks.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text_rows.hpp"
#include "tests/core/util/width_limit.hpp"

using namespace std::string_view_literals;

namespace {

using testwidths::WidthLimit;

// Every width at or below what the processor has, the widest first.
std::vector<int> machineWidths() {
    std::vector<int> widths;
    for (const int bytes : {32, 16, 0})
        if (bytes <= bytemasks::widest_bytes()) widths.push_back(bytes);
    return widths;
}

void expectSameMasks(const bytemasks::Masks& got, const bytemasks::Masks& want, const std::string& what) {
    EXPECT_EQ(got.digits, want.digits) << what;
    EXPECT_EQ(got.points, want.points) << what;
    EXPECT_EQ(got.minus, want.minus) << what;
    EXPECT_EQ(got.blanks, want.blanks) << what;
    EXPECT_EQ(got.ends, want.ends) << what;
}

// The builders' "%f," items at the start of `list`, read one by one while
// 16 bytes are left at an item's start: their values as from_chars reads
// them, and where the first item of another form (or too near the end)
// begins.
std::size_t plainFixedItems(std::string_view list, std::vector<double>& values) {
    std::size_t at = 0;
    for (;;) {
        if (list.size() - at < 16) return at;
        std::size_t whole = 0;
        while (whole < 8 && list[at + whole] >= '0' && list[at + whole] <= '9') ++whole;
        if (whole == 0 || whole > 7 || list[at + whole] != '.' || list[at + whole + 7] != ',') return at;
        for (std::size_t k = 1; k <= 6; ++k)
            if (list[at + whole + k] < '0' || list[at + whole + k] > '9') return at;
        double v = 0;
        std::from_chars(list.data() + at, list.data() + at + whole + 7, v);
        values.push_back(v);
        at += whole + 8;
    }
}

}  // namespace

// Blocks of every byte value, each placed at every class boundary the
// digit test (bytes less '0', unsigned, at most 9) could get wrong.
TEST(ByteMasks, EveryWidthGivesThePlainMasks) {
    std::vector<std::string> blocks = {std::string(64, '0'), std::string(64, '9'), std::string(64, ' '),
                                       std::string("-12.5\t\r\n,/:0 9-.\x80\xB0\xC9\xFF\x00\x7F,,\n\n 1.000000,22.500000,3"sv) +
                                           std::string(27, '7')};
    for (int first = 0; first < 256; first += 64) {
        std::string block(64, '\0');
        for (int k = 0; k < 64; ++k) block[std::size_t(k)] = char(first + k);
        blocks.push_back(block);
        blocks.push_back(std::string(block.rbegin(), block.rend()));
    }
    for (const int width : machineWidths()) {
        SCOPED_TRACE(width);
        const WidthLimit limit(width);
        for (const std::string& block : blocks)
            for (const char end : {'\n', ','})
                for (const int bytes : {16, 32, 64})
                    expectSameMasks(bytemasks::vector_masks(block.data(), bytes, end),
                                    bytemasks::plain_masks(block.data(), std::size_t(bytes), end),
                                    "bytes " + std::to_string(bytes) + " end " + std::to_string(int(end)));
    }
}

// Lists of "%f," items with an item of another form at several places:
// the items read many at a time are those read one by one, to the last
// bit, and the reading stops where the other form begins.  At width 0 none
// is read.
TEST(ByteMasks, FixedItemsAreReadAsOneByOne) {
    std::string run;
    for (int k = 0; k < 40; ++k) run += std::to_string(k * 7919 % 10000000) + ".0" + std::to_string(10000 + k * 37) + ",";
    const std::string_view others[] = {"1.5,"sv, "12345678.000000,"sv, "-1.000000,"sv, "1.000000 ,"sv,
                                       "1.0000000,"sv, "\xe9.500000,"sv, ".500000,"sv, ""sv};
    std::vector<std::string> lists;
    for (const std::string_view other : others)
        for (const std::size_t at : {std::size_t(0), std::size_t(9), std::size_t(64), std::size_t(200), run.size()}) {
            std::size_t cut = 0;
            while (cut < run.size() && cut < at) cut = run.find(',', cut) + 1;  // at an item's start
            lists.push_back(run.substr(0, cut) + std::string(other) + run.substr(cut));
        }
    for (const int width : machineWidths()) {
        SCOPED_TRACE(width);
        const WidthLimit limit(width);
        for (const std::string& list : lists)
            for (std::size_t n = 0; n <= list.size(); n += list.size() < 200 ? 1 : 13) {
                const std::string_view part(list.data(), n);
                std::vector<double> want, got{-1.0};
                const std::size_t stop = width == 0 ? 0 : plainFixedItems(part, want);
                const char* p = part.data();
                bytemasks::read_fixed_items(p, part.data() + part.size(), got, bytemasks::fixed_items_width());
                ASSERT_EQ(std::size_t(p - part.data()), stop) << part;
                ASSERT_EQ(got.size(), want.size() + 1) << part;
                EXPECT_TRUE(want.empty() || std::memcmp(got.data() + 1, want.data(), want.size() * sizeof(double)) == 0)
                    << part;
            }
    }
}

// A text of rows of numbers read in place, where the short rows are read
// from their masks, gives at every width what the reading byte by byte
// gives: the same end, numbers and values to the last bit.
TEST(ByteMasks, TextRowsReadAsWithoutVectors) {
    const std::string rows[] = {"10.002717 3195", "  5.0\t1.5\r", "-0.25 0007.5000 -3", "1.5 +2.5 7", "12345678 1",
                                "-.5 2", "1.2.3 4", "5-3 1", "9999999.9999999 1", "7 8 ", "1 2 3 4 5 6 7 8",
                                "0.5 x", "   "};
    std::string text;
    std::vector<std::size_t> starts;
    for (int copy = 0; copy < 3; ++copy)
        for (const std::string& r : rows) {
            starts.push_back(text.size());
            text += r + '\n';
        }
    const auto readAll = [&] {
        std::vector<std::string> seen;
        for (const std::size_t from : starts) {
            float values[6] = {};
            textrows::Row row;
            const std::size_t end = textrows::classify_plain_row(text, from, {.comment_marks = "#"}, values, row);
            std::string s = std::to_string(end) + " " + std::to_string(row.numbers) + " " + std::to_string(row.read) +
                            " " + std::to_string(row.numbers_end);
            for (int v = 0; v < row.read; ++v) s += " " + std::to_string(std::bit_cast<std::uint32_t>(values[v]));
            seen.push_back(s);
        }
        return seen;
    };
    const WidthLimit plain(0);
    const std::vector<std::string> want = readAll();
    for (const int width : machineWidths()) {
        SCOPED_TRACE(width);
        const WidthLimit limit(width);
        EXPECT_EQ(readAll(), want);
    }
}
