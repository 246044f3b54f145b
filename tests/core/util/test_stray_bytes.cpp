// The bytes that no line of text or no number holds, the list joiner of
// the messages and the byte order of UTF-16 text.
#include "core/util/charclass.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace textutil;

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The explicit length keeps NUL bytes, at which a string built from the bare pointer would end.
std::string bytes(const char* text, std::size_t n) { return std::string(text, n); }

}  // namespace

// The control codes by which the pattern dispatcher tells binary data from text.
TEST(ControlCode, EveryByte) {
    for (int b = 0; b < 256; ++b) {
        // Tab, line feed, vertical tab, form feed, carriage return and SUB (26) are the exceptions
        // below 32. Bytes from 128 up are not control codes here, so accented text is not taken
        // for binary data.
        const bool control = (b < 32 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13 && b != 26) || b == 127;
        EXPECT_EQ(is_control_code(static_cast<unsigned char>(b)), control) << b;
    }
}

// Every class of charclass.hpp over every byte, against its set written
// out: the control classes are one rule, each taking the bytes its readers
// took when each was written by hand.
TEST(ByteClasses, EveryClassOverEveryByte) {
    using Class = bool (*)(char);
    using Bytes = bool (*)(int);
    // Each entry pairs a class with its set spelled out on an int from 0 to 255, so the expected
    // side does not depend on whether char is signed. A class added to the header needs its own
    // entry here to be covered.
    const struct {
        const char* name;
        Class test;
        Bytes bytes;
    } classes[] = {
        {"is_c0", charclass::is_c0, [](int b) { return b < 32; }},
        {"is_control", charclass::is_control, [](int b) { return b < 32 || b == 127; }},
        {"is_line_control", charclass::is_line_control,
         [](int b) { return (b < 32 && b != '\t' && b != '\n' && b != '\r') || b == 127; }},
        {"is_control_code", charclass::is_control_code,
         [](int b) { return (b < 32 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13 && b != 26) || b == 127; }},
        {"is_nonprintable", charclass::is_nonprintable, [](int b) { return b < 32 || b > 126; }},
        {"is_stray_byte", charclass::is_stray_byte,
         [](int b) { return b >= 127 || (b < 32 && b != '\t' && b != '\r' && b != '\n'); }},
        {"is_token_break", charclass::is_token_break, [](int b) { return b <= 32 || b == 127; }},
        {"is_word_break", charclass::is_word_break,
         [](int b) { return b == ' ' || b == '\t' || b == '\r' || b == '\f' || b == '\v'; }},
        {"is_blank_or_tab", charclass::is_blank_or_tab, [](int b) { return b == ' ' || b == '\t'; }},
        {"is_word_blank", charclass::is_word_blank, [](int b) { return b == ' ' || b == '\t' || b == '\r'; }},
        {"is_markup_space", charclass::is_markup_space,
         [](int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }},
        {"is_filler", charclass::is_filler, [](int b) { return b == 0 || b == '\f' || b == '\v'; }},
        {"is_pad", charclass::is_pad, [](int b) { return b == 0 || b == 0x1A; }},
        {"is_end_mark", charclass::is_end_mark, [](int b) { return b == 0x1A; }},
        {"is_no_break_space", charclass::is_no_break_space, [](int b) { return b == 0xA0; }},
        {"is_decimal_byte", charclass::is_decimal_byte,
         [](int b) { return (b >= '0' && b <= '9') || b == '.' || b == '+' || b == '-' || b == 'e' || b == 'E'; }},
        {"is_number_byte", charclass::is_number_byte,
         [](int b) {
             // This set is that of is_decimal_byte plus d and D, the Fortran exponent letters.
             return (b >= '0' && b <= '9') || b == '.' || b == '+' || b == '-' || b == 'e' || b == 'E' || b == 'd' ||
                    b == 'D';
         }},
    };
    // Where char is signed, the cast makes bytes from 128 up negative. A class that compared the
    // bare char with 32 would take them for control codes, and this loop would show it.
    for (const auto& c : classes)
        for (int b = 0; b < 256; ++b) EXPECT_EQ(c.test(static_cast<char>(b)), c.bytes(b)) << c.name << " " << b;
    // Each set string and its predicate must name the same bytes, or code that searches with the
    // string would split a line elsewhere than code that tests byte by byte. Checking all 256
    // values catches a byte extra on either side.
    const struct {
        std::string_view set;
        Class test;
    } sets[] = {{charclass::kWordBreaks, charclass::is_word_break},
                {charclass::kWordBlanks, charclass::is_word_blank},
                {charclass::kBlankOrTab, charclass::is_blank_or_tab}};
    for (const auto& s : sets)
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(s.set.find(static_cast<char>(b)) != std::string_view::npos, s.test(static_cast<char>(b)))
                << s.set.size() << " " << b;
}

TEST(StrayByte, BytesNoNumberHolds) {
    // The expected position is a zero-based byte offset: "10.5 33" fills bytes 0 to 6, so the
    // UTF-8 lead byte is at 7, and only the first stray byte is reported. Form feed, vertical tab
    // and SUB are stray here although is_control_code lets them pass. An empty text has none and
    // gives npos.
    const struct {
        std::string text;
        std::size_t at;
    } cases[] = {
        {"10.5 3383\t12\r\n", npos},
        {"10.5 33\xC3\xA9", 7},    // UTF-8 lead byte
        {"\xC2\xA0", 0},           // a no-break space
        {"1\f2", 1},               // a form feed
        {"1\v2", 1},
        {"1\x7F", 1},
        {bytes("1\0", 2), 1},
        {"1\x1A", 1},
        {"", npos},
    };
    for (const auto& c : cases) EXPECT_EQ(getnum::first_stray_byte(c.text), c.at) << c.text;
}

TEST(Joined, ListsWithTheirLastSeparator) {
    const struct {
        std::vector<std::string> items;
        const char* last;
        const char* text;
    } cases[] = {
        {{}, " or ", ""},
        {{"a"}, " or ", "a"},
        {{"a", "b"}, " or ", "a or b"},
        {{"a", "b", "c"}, " and ", "a, b and c"},
        {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"", "b"}, " or ", " or b"},
    };
    // The last separator stands only between the final two items, and the others are parted by a
    // comma and a blank. One item gets no separator, and an empty item still counts as one, so
    // {"", "b"} gives " or b".
    for (const auto& c : cases) EXPECT_EQ(joined(c.items, c.last), c.text);
    EXPECT_EQ(joined({"x", "y"}), "x, y");
}

TEST(Utf16Order, ByTheMarkOrByTheZeroBytes) {
    // These helpers widen each character to two bytes by adding a zero byte, after it for little
    // endian and before it for big endian. That is valid UTF-16 only for ASCII input, which is all
    // the cases use.
    const auto le = [](const std::string& s) {
        std::string out;
        for (char c : s) out += std::string{c, '\0'};
        return out;
    };
    const auto be = [](const std::string& s) {
        std::string out;
        for (char c : s) out += std::string{'\0', c};
        return out;
    };
    const std::string text = "10.0 55\n10.02 61\n";
    // The mark column is the number of bytes to skip before the text: 2 after a byte order mark, 0
    // when the order was told from the zero bytes alone or not at all. In the last case the cut at
    // 16 bytes falls after eight whole characters, so the zero bytes lie at odd offsets first and
    // at even ones after it.
    const struct {
        std::string bytes;
        Utf16Order order;
        std::size_t mark;
    } cases[] = {
        {"\xFF\xFE" + le(text), Utf16Order::Little, 2},
        {"\xFE\xFF" + be(text), Utf16Order::Big, 2},
        {le(text), Utf16Order::Little, 0},
        {be(text), Utf16Order::Big, 0},
        {text, Utf16Order::None, 0},
        {le("1 2"), Utf16Order::None, 0},  // too short to tell
        // zero bytes on both sides are no text of either order
        {le(text).substr(0, 16) + be(text), Utf16Order::None, 0},
    };
    for (const auto& c : cases) {
        // Starting from 99 shows that utf16_order sets the mark itself, even when it finds no
        // order.
        std::size_t mark = 99;
        // PrintToString escapes the zero bytes, which would go raw into the failure message
        // otherwise.
        EXPECT_EQ(utf16_order(c.bytes, mark), c.order) << testing::PrintToString(c.bytes);
        EXPECT_EQ(mark, c.mark);
    }
}
