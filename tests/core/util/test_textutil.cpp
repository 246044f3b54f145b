/*
 * Pins down the exact results of the helpers that trim, parse, compare, edit, sort and convert
 * text, mostly through tables of inputs and expected outputs. Strings edited in place keep their
 * length: what is removed is made up with blanks at the end, and what is inserted pushes the tail
 * off. Several functions that return a copy give a shorter text instead. Outputs are often filled
 * with odd values before a call, to tell a result that was written from one left alone.
 */
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace textutil;

namespace {

// The value and the count of characters used are compared for failing texts too, so a row also
// fixes what a refused text leaves in the outputs.
struct RealCase {
    const char* text;
    int status;
    float value;
    int consumed;
};

}  // namespace

// The views point into string literals, which last as long as the program. Texts with a NUL inside
// need the sv suffix, as a view made from a plain literal stops at the first NUL.
struct TrimCase {
    std::string_view text;
    std::string_view blanks;
    std::string_view right, left, both;
};

// Every trim of the core goes through these three; the blank sets decide
// what a caller loses, so each set meets a text holding the others' blanks.
TEST(Trim, BlankSetsAtBothEnds) {
    using namespace std::string_view_literals;
    // With kSpace the text "ab \0 \0" stays whole, since its last character is a NUL. With
    // kSpaceOrNul the two blanks and two NULs go and "ab" remains. White space does not include
    // the NUL, so "ab\0" keeps it there.
    const TrimCase cases[] = {
        {"", kSpace, "", "", ""},
        {"    ", kSpace, "", "", ""},
        {"  ab c  ", kSpace, "  ab c", "ab c  ", "ab c"},
        {"\tab\t", kSpace, "\tab\t", "\tab\t", "\tab\t"},
        {"ab \0 \0"sv, kSpace, "ab \0 \0"sv, "ab \0 \0"sv, "ab \0 \0"sv},
        {"ab \0 \0"sv, kSpaceOrNul, "ab", "ab \0 \0"sv, "ab"},
        {"\0 ab"sv, kSpaceOrNul, "\0 ab"sv, "ab", "ab"},
        {" ab\r\n\t\v\f", kWhiteSpace, " ab", "ab\r\n\t\v\f", "ab"},
        {"ab\0"sv, kWhiteSpace, "ab\0"sv, "ab\0"sv, "ab\0"sv},
        {"\r\n", kWhiteSpace, "", "", ""},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(trim_right(c.text, c.blanks), c.right);
        EXPECT_EQ(trim_left(c.text, c.blanks), c.left);
        EXPECT_EQ(trim_both(c.text, c.blanks), c.both);
    }
    // The space alone by default; the lengths agree with the views.
    EXPECT_EQ(trim_both("  x y  "), "x y");
    EXPECT_EQ(trimmed_length("ab  "), 2u);
    EXPECT_EQ(trimmed_length("    "), 0u);
    EXPECT_EQ(last_nonblank("ab \0 \0"sv), 2);
    // A trimmed view stays inside the text it was cut from.
    const std::string_view t = "  ab  ";
    // Comparing addresses shows that the view was not taken from a copy.
    EXPECT_EQ(trim_both(t).data(), t.data() + 2);
    EXPECT_EQ(trim_both("   ").size(), 0u);
}

TEST(ParseReal, WorkedTable) {
    // "  -12.5E-1" is -12.5 times 0.1, with all 10 characters used. The separator that ends a
    // number counts as used, so "3.7 cm" gives 4, but a letter or a second point does not: "12abc"
    // gives 2 and "1.5.3" gives 3. An exponent may have a fraction: "2E0.5" is 2 times the root of
    // 10. "1E," takes the missing exponent as zero, while "1E 5" is refused with 6.
    const RealCase cases[] = {
        {"  -12.5E-1", 0, -1.25f, 10}, {"3.7 cm", 0, 3.7f, 4},   {"1.5,2.5", 0, 1.5f, 4},
        {"12abc", 0, 12.0f, 2},        {"1.5.3", 0, 1.5f, 3},    {"12 34", 0, 12.0f, 3},
        {"- 5", 0, -5.0f, 3},          {" ,5", 0, 5.0f, 3},      {"1D3", 0, 1000.0f, 3},
        {"2E0.5", 0, 6.3245554f, 5},   {"123456789", 0, 123456792.0f, 9},
        {"+7.", 0, 7.0f, 3},           {".", 0, 0.0f, 1},        {"E5", 0, 0.0f, 2},
        {"", 1, 0.0f, 0},              {"    ", 1, 0.0f, 0},     {"abc", 1, 0.0f, 0},
        {"-", 2, 0.0f, 1},             {"1E", 6, 0.0f, 2},       {"1E-", 7, 0.0f, 3},
        {" ;, 4", 0, 4.0f, 5},         {"1E,", 0, 1.0f, 3},      {"1E 5", 6, 0.0f, 2},
        {"1E2.5", 0, 316.22775f, 5},   {"\t2.5", 0, 2.5f, 4},
    };
    for (const auto& c : cases) {
        // No row expects 99 or -7, so an output that was not written fails the comparison.
        float v = 99.0f;
        int consumed = -7;
        EXPECT_EQ(parse_real(c.text, v, &consumed), c.status) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    float negZero = 1.0f;
    EXPECT_EQ(parse_real("-,", negZero), 0);
    // Minus zero compares equal to zero, so the sign has to be tested by itself.
    EXPECT_TRUE(std::signbit(negZero));
    // Huge exponents saturate instead of overflowing the accumulator.
    float big = 0.0f;
    EXPECT_EQ(parse_real("1E99999999999999999999", big), 0);
    EXPECT_TRUE(std::isinf(big));
}

TEST(ParseInteger, SignsBlanksCountsAndOverflow) {
    int v = 5, status = 5, count = -1;
    parse_integer("  -  42xyz", v, status, &count);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(v, -42);
    // Two blanks, the sign, two more blanks and two digits make 7; the letters after them are not
    // counted.
    EXPECT_EQ(count, 7);

    count = 99;
    parse_integer("x1", v, status, &count);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(count, 99);  // left untouched

    // A sign without digits fails like "x1" above, but here the count is set to 0 instead of being
    // left alone.
    parse_integer("+", v, status, &count);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(count, 0);

    parse_integer("\t5", v, status);  // a tab is not skipped
    EXPECT_EQ(status, 1);

    parse_integer("-2147483648", v, status);
    EXPECT_EQ(status, 0);
    // Written as a difference because 2147483648 does not fit an int, so the plain literal would
    // have a wider type.
    EXPECT_EQ(v, -2147483647 - 1);
    parse_integer("2147483648", v, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(v, 0);
    parse_integer("99999999999999999999", v, status);
    EXPECT_EQ(status, 1);

    // The whole text must be the number, with blanks allowed around it; a refusal sets v to 0.
    EXPECT_TRUE(is_integer_text(" 17 ", v));
    EXPECT_EQ(v, 17);
    EXPECT_FALSE(is_integer_text("17a", v));
    EXPECT_EQ(v, 0);

    float r = 0;
    bool flag = false;
    EXPECT_FALSE(is_real_text("1.5 2", r, flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(is_real_text("1.5 ", r, flag));
    // One separator after the number is accepted, but a second number, as in "1.5 2", is not.
    EXPECT_TRUE(is_real_text("12,", r, flag));
    EXPECT_FLOAT_EQ(r, 12.0f);
}

TEST(ParsePercent, ScalingAndRange) {
    float f = -1.0f;
    EXPECT_EQ(parse_percent("25%", f), 0);
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_EQ(parse_percent("0.25", f), 0);
    EXPECT_FLOAT_EQ(f, 0.25f);
    // Status 2 marks a value out of range, yet the value is still stored: 150 / 100 = 1.5. Status
    // 1 below leaves f as it was.
    EXPECT_EQ(parse_percent("150%", f), 2);
    EXPECT_FLOAT_EQ(f, 1.5f);
    f = 7.0f;
    EXPECT_EQ(parse_percent("%", f), 1);
    EXPECT_EQ(parse_percent("   ", f), 1);
    EXPECT_FLOAT_EQ(f, 7.0f);
    EXPECT_EQ(parse_percent("x%", f), 1);
}

TEST(TextCompare, CaseBlanksAndClasses) {
    EXPECT_TRUE(equal_ignore_case("abc", "ABC  "));
    EXPECT_TRUE(equal_ignore_case("", "   "));
    EXPECT_FALSE(equal_ignore_case("abc", "abd"));
    // These two bytes differ by 32, just as ASCII capitals and small letters do, so folding by
    // that difference alone would wrongly match them.
    EXPECT_FALSE(equal_ignore_case("\xe9", "\xc9"));  // only ASCII letters fold
    EXPECT_TRUE(equal_ignore_blanks("Fe 2", "fe2"));
    EXPECT_FALSE(equal_ignore_blanks("Fe 2", "fe23"));
    EXPECT_TRUE(all_digits("123  "));
    // A blank between digits is refused, while trailing blanks, and even a text of blanks alone,
    // pass.
    EXPECT_FALSE(all_digits("1 3"));
    EXPECT_TRUE(all_digits("   "));
    // The number is how many characters are looked at: the first two are letters, the third is a
    // digit.
    EXPECT_TRUE(all_letters("ab1", 2));
    EXPECT_FALSE(all_letters("ab1", 3));
    EXPECT_TRUE(all_alphanumeric("ab1", 3));
    EXPECT_EQ(digit_value('7'), 7);
    // A blank counts as the digit zero; -1 is the answer for a character that is no digit.
    EXPECT_EQ(digit_value(' '), 0);
    EXPECT_EQ(digit_value('x'), -1);
    EXPECT_TRUE(is_space('\r'));
    EXPECT_TRUE(is_nonprintable('\x80'));
}

// The one prefix test, one way round; keywordmod's takes the shorter of the
// two trimmed texts as the prefix, the CIF lexer's reserved words the whole
// token's start.
TEST(TextCompare, PrefixIgnoringCase) {
    EXPECT_TRUE(starts_with_ignore_case("_counts 12", "_COUNTS"));
    EXPECT_TRUE(starts_with_ignore_case("Data_x", "data_"));
    EXPECT_TRUE(starts_with_ignore_case("x", ""));
    // A text shorter than the prefix does not match, even when all its characters agree.
    EXPECT_FALSE(starts_with_ignore_case("_COUNT", "_COUNTS"));
    EXPECT_FALSE(starts_with_ignore_case("\xe9t", "\xc9"));       // only ASCII letters fold
    EXPECT_FALSE(starts_with_ignore_case("[COUNTS", "{counts"));  // nor what lies 32 apart
}

// A word in its three cases, as the names of the K lines are written.
TEST(TextCompare, WordInOneOfItsThreeCases) {
    const struct {
        const char* text;
        bool begins;
    } cases[] = {
        {"alpha1", true}, {"ALPHA2", true}, {"Alpha", true}, {"aLpha", false},
        {"ALPHa", false}, {"alph", false},  {"", false},     {" alpha", false},
    };
    // The three cases are all small, all capital and first letter capital. What follows the word
    // does not matter, but a blank before it does.
    for (const auto& c : cases) EXPECT_EQ(starts_with_cased(c.text, "alpha"), c.begins) << c.text;
}

// The length of a UTF-8 character, the one rule of the messages that show
// bytes ("\xB0") and of the CIF texts written for them.
TEST(TextEdit, Utf8CharacterLength) {
    const struct {
        std::string text;
        std::size_t length;
    } cases[] = {
        {"a", 1},    {"\xC3\xA9x", 2}, {"\xE2\x80\x93", 3},       {"\xF0\x9F\x98\x80", 4},
        {"\xC3", 0}, {"\xC3x", 0},     {"\xC1\x81", 0},           {"\xF5\x80\x80\x80", 0},
        {"\x80", 0}, {"", 0},          {std::string(1, '\0'), 1},
    };
    // Zero means that no valid character begins here: the sequence is cut short, has a wrong
    // second byte, is longer than its character needs, lies beyond the Unicode range, or starts
    // with a continuation byte. A NUL is a character of length 1, unlike the empty text.
    for (const auto& c : cases) EXPECT_EQ(utf8_char_length(c.text), c.length) << testing::PrintToString(c.text);
    EXPECT_EQ(printable("1\x7F\t\xC3\xA9\xC3"), "1\\x7F\t\xC3\xA9\\xC3");
}

// What a message quotes of a file's text: the first characters, a UTF-8
// sequence counted as one and never split, a byte that begins none (Latin-1,
// damage) as one.
TEST(TextEdit, QuoteCutBetweenCharacters) {
    const std::string forty(40, 'x');
    // The limit counts characters, not bytes, and the mark comes on top of it. For example, 39
    // letters and a three-byte character are 40 characters in 42 bytes, followed by the three
    // dots.
    const struct {
        std::string text;
        std::size_t n;
        std::string quote;
    } cases[] = {
        {forty + "yz", 40, forty + "..."},
        {std::string(39, 'x') + "\xC3\xA9z", 40, std::string(39, 'x') + "\xC3\xA9..."},  // é whole, not its lead byte
        {std::string(39, 'x') + "\xE2\x84\xABz", 40, std::string(39, 'x') + "\xE2\x84\xAB..."},  // Å
        {std::string(39, 'x') + "\xF0\x9F\x98\x80z", 40, std::string(39, 'x') + "\xF0\x9F\x98\x80..."},
        {std::string(39, 'x') + "\xE9z", 40, std::string(39, 'x') + "\xE9..."},  // Latin-1 é: one byte
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9..."},
        {"\xC3", 1, "\xC3"},  // a lead byte alone is a character of its own
        {forty, 40, forty},     // whole: no mark
        {"short", 40, "short"},
        {"", 40, ""},
        // A number cut is no number: its quotation says it goes on.
        {"1.5444" + std::string(40, '4'), 40, "1.5444" + std::string(34, '4') + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_cut(c.text, c.n), c.quote) << testing::PrintToString(c.text);
    EXPECT_EQ(quote_cut(forty + forty), forty + "...");  // forty characters unless told otherwise
}

TEST(TextCentre, RoundingOfBothCentrings) {
    // Seven blanks are left over, 3 go in front and 4 behind: the odd one goes to the right.
    // Blanks around the text are dropped before the centring, and a text that is too long loses
    // its end.
    EXPECT_EQ(center_text("abc", 10), "   abc    ");
    EXPECT_EQ(center_text("  abc ", 11), "    abc    ");
    EXPECT_EQ(center_text(" abcdefgh", 4), "abcd");
    EXPECT_EQ(center_text("x", 0), "");
    std::string t = "abc       ";
    center_in_place(t);
    EXPECT_EQ(t, "   abc    ");
    t = "abcd       ";
    center_in_place(t);
    EXPECT_EQ(t, "   abcd    ");
    t = " abcdefgh";  // L = w - 1 stays left-adjusted
    center_in_place(t);
    EXPECT_EQ(t, "abcdefgh ");
}

TEST(TextBrackets, GroupsWithoutNesting) {
    // An opening bracket pairs with the next closing one. In "a(b(c)d)e" the piece "(b(c)" goes,
    // and "ad)e" keeps a closing bracket. An opening bracket with none closing after it stays.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"1.234(5)", "1.234   "},
                 {"Fe(2+) O(3)", "Fe O       "},
                 {"a(b(c)d)e", "ad)e     "},
                 {"x)y(z", "x)y(z"},
                 {"abc(", "abc("}};
    for (const auto& c : cases) {
        std::string s = c.in;
        remove_parentheses(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    std::string sq = "Si[4] O";
    remove_square_brackets(sq);
    EXPECT_EQ(sq, "Si O   ");
    // The copy is not filled up again: 9 characters become 6, with just the three blanks that were
    // there before.
    EXPECT_EQ(without_parentheses("1.5(2)   "), "1.5   ");
}

TEST(TextEdit, PositionsCaseAndCharacters) {
    EXPECT_EQ(last_nonblank(std::string("ab \0 \0", 6)), 2);
    EXPECT_EQ(last_nonblank(std::string(" \0", 2)), 0);
    EXPECT_EQ(last_printable("ab\t"), 2);
    EXPECT_EQ(upper_case("aZ9_\xe9x"), "AZ9_\xe9X");
    EXPECT_EQ(lower_case("AbC"), "abc");
    EXPECT_EQ(capitalise_first(" \tfe2o3"), " \tFe2o3");

    std::string s = "1.2000    ";
    strip_trailing_chars(s, '0');
    // The zeros are taken from before the trailing blanks, and the point would stop the removal
    // just as the 2 does.
    EXPECT_EQ(s, "1.2       ");
    s = "a_b_c  ";
    blank_char(s, '_');
    EXPECT_EQ(s, "a b c  ");
    s = "a\tb\r\x90";
    blank_nonprintable(s);
    EXPECT_EQ(s, "a b  ");
    s = "  a   b\tc  ";
    squeeze_blanks(s);
    EXPECT_EQ(s, "a b c      ");
    s = "a\tb  ";
    expand_tabs(s);
    // The tab widens to blanks that fill the remaining four places, so the b is pushed off the
    // end.
    EXPECT_EQ(s, "a    ");
    s = "a,b;c";
    remove_chars(s, ",;");
    EXPECT_EQ(s, "abc  ");
    EXPECT_EQ(remove_blanks(" a b\tc   "), "abc   ");

    s = "0123456789";
    // Both positions count from zero and are included, so "234" goes. With the first after the
    // last, as in the next call, nothing is deleted.
    delete_chars(s, 2, 4);
    EXPECT_EQ(s, "0156789   ");
    s = "0123456789";
    delete_chars(s, 5, 3);
    EXPECT_EQ(s, "0123456789");
    s = "abcdef";
    insert_blanks(s, 1, 2);
    EXPECT_EQ(s, "a  bcd");
    s = "abcdef";
    // The trailing blanks of the inserted text are left out; with them the result would be "abXY
    // ".
    insert_text(s, 2, "XY  ");
    EXPECT_EQ(s, "abXYcd");
    s = "ab      ";
    append_word(s, "cd");
    EXPECT_EQ(s, "ab cd   ");
}

TEST(TextEdit, MarkersNulsAndSwap) {
    EXPECT_EQ(text_before_marker("abc ! comment", "!"), "abc");
    // Without a marker the text comes back unchanged, blanks included, whereas a text cut at a
    // marker also loses the blanks before it.
    EXPECT_EQ(text_before_marker("no marker   ", "!"), "no marker   ");
    EXPECT_EQ(text_before_nul(std::string("ab\0cd", 5)), "ab   ");
    EXPECT_EQ(trim_with_nul("ab   "), std::string("ab\0  ", 5));
    // The position counts from one, so the NUL replaces the c. The result is one character longer
    // than the input, 7 instead of 6.
    EXPECT_EQ(nul_terminate_at("abcdef", 3), std::string("ab\0    ", 7));
    std::string a = "abc", b = "wxyz";
    // The lengths stay with the variables: "wxyz" is cut to three characters and "abc" is filled
    // up to four.
    swap_texts(a, b);
    EXPECT_EQ(a, "wxy");
    EXPECT_EQ(b, "abc ");
}

TEST(TextEdit, TrimmedCopyOfAtMost129Characters) {
    std::string dst;
    int len = -1;
    // The copy keeps its blanks; the length returned apart from it leaves them out.
    copy_chars_trimmed("AB  ", 4, dst, len);
    EXPECT_EQ(dst, "AB  ");
    EXPECT_EQ(len, 2);
    copy_chars_trimmed("    ", 4, dst, len);
    EXPECT_EQ(len, 0);
    const std::string longText(200, 'x');
    std::string d2;
    copy_chars_trimmed(longText, 200, d2, len);
    EXPECT_EQ(d2.size(), 129u);
    EXPECT_EQ(len, 129);
    copy_chars_trimmed("AB", 0, d2, len);
    EXPECT_EQ(len, 0);
}

TEST(SRep, ReplacementsRefusalsAndOverflow) {
    int count = -1;
    std::string s = "aaa   ";
    // The replacement contains the word searched for, so the search must go on behind the inserted
    // text. The three results just fill the width of 6.
    S_REP(s, "a", "aa", &count);
    EXPECT_EQ(s, "aaaaaa");
    EXPECT_EQ(count, 3);

    s = "a,b,,c  ";
    S_REP(s, ",", " ", &count);  // deletion closes the gap
    EXPECT_EQ(s, "abc     ");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(without_word("1,2,3", ","), "123  ");
    EXPECT_EQ(replace_with_blank("x--y", "--"), "xy  ");

    s = "abc";
    // Replacing a word by itself, or searching for blanks, does nothing and counts 0.
    S_REP(s, "b", "b", &count);
    EXPECT_EQ(count, 0);
    S_REP(s, "  ", "x", &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(s, "abc");

    // Growing replacement at the end of the width: the tail is lost, and an
    // occurrence too close to the end stops with a negative count.
    s = "xaxyz";
    S_REP(s, "a", "bbb", &count);
    EXPECT_EQ(s, "xbbbx");
    EXPECT_EQ(count, 1);
    s = "a.a ";
    // The first replacement moves the second "a" to the last place, where "aa" no longer fits. It
    // stays as it is, and the count is -2 although one replacement was made.
    S_REP(s, "a", "aa", &count);
    EXPECT_EQ(s, "aa.a");
    EXPECT_EQ(count, -2);

    s = "ab..ab";
    S_REP(s, "ab", "c", &count);
    EXPECT_EQ(s, "c..c  ");
    EXPECT_EQ(replaced_copy("Fe Fe", "Fe", "Co"), "Co Co");
}

TEST(RemoveAll, SearchFullWidthDeleteTrimmed) {
    std::string s = "aabb";
    int count = 0;
    // Taking out the middle "ab" brings the outer a and b together. That new pair is not searched
    // again, so it stays and the count is 1.
    remove_all(s, "ab", &count);
    EXPECT_EQ(s, "ab  ");
    EXPECT_EQ(count, 1);
    s = "a b c";
    remove_all(s, "b ", &count);  // searched with its blank, one character deleted
    EXPECT_EQ(s, "a  c ");
    EXPECT_EQ(count, 1);
}

TEST(Sorting, StringsWordsAndDurations) {
    std::vector<std::string> t = {"zeta", "beta", "alpha", "beta "};
    sort_strings(4, t);
    // The order of "beta" and "beta " is not tested, only the two ends of the sorted list.
    EXPECT_EQ(t[0], "alpha");
    EXPECT_EQ(t[3], "zeta");
    std::vector<std::string> many;
    // As 101 is prime, the 50 remainders all differ and come in a scattered order. The list is
    // longer than the handful of words above.
    for (int k = 50; k > 0; --k) many.push_back(std::to_string(k * 37 % 101));
    auto expected = many;
    std::sort(expected.begin(), expected.end());
    sort_strings(50, many);
    EXPECT_EQ(many, expected);
    std::reverse(many.begin(), many.end());

    std::vector<int> idx;
    sort_words(3, {"c", "a", "b"}, idx);
    // The indices count from zero and name the words in sorted order: a is at 1, b at 2 and c at
    // 0.
    EXPECT_EQ(idx, (std::vector<int>{1, 2, 0}));
    sort_words(50, many, idx);
    for (std::size_t k = 1; k < 50; ++k) EXPECT_LE(many[static_cast<std::size_t>(idx[k - 1])], many[static_cast<std::size_t>(idx[k])]);
    sort_words(1, {"x"}, idx);
    EXPECT_EQ(idx[0], 0);

    // The result is 15 characters wide whatever the units. 7320 seconds are 2 hours and 2 minutes,
    // 172800 are 2 days, and a number too wide for its two places becomes asterisks.
    EXPECT_EQ(format_duration(45), "45 sec         ");
    EXPECT_EQ(format_duration(90), " 1min  30sec   ");
    EXPECT_EQ(format_duration(7320), " 2h   2min     ");
    EXPECT_EQ(format_duration(900), "15min          ");
    EXPECT_EQ(format_duration(172800), "  2  day       ");
    EXPECT_EQ(format_duration(-100), "** sec         ");
}

TEST(FrontEndText, BuffersAlwaysBounded) {
    const char bytes[] = {'a', '\0', 'b'};
    // With a length given, the NUL is an ordinary character; the next function stops at it.
    EXPECT_EQ(string_from_c(bytes, 3), std::string("a\0b", 3));
    EXPECT_EQ(string_from_c(bytes, 0), "");
    EXPECT_EQ(string_from_c_chars(std::string("ab\0c", 4)), "ab");

    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    string_to_c_buffer("abc  ", buf, 8);
    EXPECT_EQ(std::string(buf, 8), std::string("abc\0\0\0\0\0", 8));
    std::memset(buf, 'x', sizeof buf);
    // A size of 3 leaves room for two characters and the NUL. The fourth byte, still x, shows that
    // nothing was written past the size.
    string_to_c_buffer("abc", buf, 3);
    EXPECT_EQ(std::string(buf, 4), std::string("ab\0x", 4));
    string_to_c_buffer("abc", buf, 1);
    EXPECT_EQ(buf[0], '\0');
    std::memset(buf, 'x', sizeof buf);
    string_to_c(buf, 4, "long text");
    EXPECT_EQ(std::string(buf, 5), std::string("lon\0x", 5));

    EXPECT_EQ(concat_nul("   "), std::string(1, '\0'));
    // A null pointer counts as blank. The cast gives the argument a definite pointer type for
    // choosing the overload.
    EXPECT_TRUE(is_blank(static_cast<const std::string*>(nullptr)));
    EXPECT_FALSE(is_blank("  x"));
    EXPECT_EQ(text_of_width("  ab  ", 5), "  ab ");
    EXPECT_EQ(text_of_width("abcdef", 3), "abc");

    float v = 42.0f;
    // True means failure here: no number was found, and v keeps its 42.
    EXPECT_TRUE(getnum::first_real("no numbers", v));
    const float minimum = 3.0f;
    // Just the first number is judged. 2.5 lies below the minimum, so the call fails although 3.5
    // would pass.
    EXPECT_TRUE(getnum::first_real("2.5 3.5", v, &minimum));
    EXPECT_FLOAT_EQ(v, 42.0f);
    EXPECT_FALSE(getnum::first_real("3.5 1", v, &minimum));
    EXPECT_FLOAT_EQ(v, 3.5f);
    int i = 0;
    EXPECT_FALSE(getnum::first_int(" 12 x", i));
    EXPECT_EQ(i, 12);
}
