/*
 * Checks the string helpers of keywordmod: table lookup, abbreviation and prefix tests, delimiter
 * pairs, joining and quoting, and duplicate handling. Positions count from 0, and -1 stands for
 * not found. Several helpers answer through reference arguments, and the tests reuse those
 * variables, so an expectation has to stand before the next call that overwrites them. Duplicates
 * take two steps: mark_duplicate_strings fills the counts that compact_duplicate_strings then
 * reads.
 */
#include "core/util/keywords.hpp"

#include <gtest/gtest.h>

using namespace keywordmod;

TEST(Keywords, FindStringModes) {
    const std::vector<std::string> table = {"C", "  ", "CELLPAR", "cell", "SPGR"};
    // By default an entry has to match over its whole length, so CELLPAR at 2 is passed over; case
    // does not count, so "cell" at 3 is taken.
    EXPECT_EQ(keywordmod::find_string("CELL", table), 3);
    EXPECT_EQ(keywordmod::find_string("cell", table, nullptr, false, false), 0);  // "C" is a prefix of "cell"
    const std::vector<int> skip = {0};
    // With entry 0 skipped, the blank entry at 1 is passed over too and CELLPAR is taken: in this
    // mode a prefix counts in either direction.
    EXPECT_EQ(keywordmod::find_string("cell", table, &skip, false, false), 2);
    EXPECT_EQ(keywordmod::find_string("cell", table, nullptr, true, false), 3);
    const std::vector<int> skipOnly = {3};
    EXPECT_EQ(keywordmod::find_string("cell", table, &skipOnly), -1);
    // A whole-length search for the empty text does not accept the blank entry at 1; the prefix
    // search below stops at the very first entry.
    EXPECT_EQ(keywordmod::find_string("", table), -1);
    EXPECT_EQ(keywordmod::find_string("", table, nullptr, false, false), 0);

    std::vector<int> positions = {99};
    // The count goes in as well as out: 1 for the 99 already held, then the matches at 0, 2 and 3
    // are appended behind it.
    int count = 1;
    keywordmod::find_string_all("ce", table, positions, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(positions, (std::vector<int>{99, 0, 2, 3}));

    const std::vector<std::string> sorted = {"Al", "C", "Fe", "O", "Si"};
    // Trailing blanks of the key are ignored but case counts. The second argument limits the
    // search: with 4, "Si" at index 4 is out of reach.
    EXPECT_EQ(keywordmod::find_sorted_string("Fe  ", 5, sorted), 2);
    EXPECT_EQ(keywordmod::find_sorted_string("fe", 5, sorted), -1);
    EXPECT_EQ(keywordmod::find_sorted_string("Si", 4, sorted), -1);
    EXPECT_EQ(keywordmod::find_string_ignore_blanks("c 1", {"O1", "C1"}), 1);
}

TEST(Keywords, AbbreviationsAndPrefixes) {
    EXPECT_TRUE(keywordmod::abbreviation_of("CELL", "CELLPARAMETERS"));
    EXPECT_TRUE(keywordmod::abbreviation_of("cell", "CELLPARAMETERS"));
    EXPECT_TRUE(keywordmod::abbreviation_of("CELLPAR", "CELLPARAMETERS"));
    // Without a third argument four characters are needed: three fail here, four pass above.
    EXPECT_FALSE(keywordmod::abbreviation_of("CEL", "CELLPARAMETERS"));
    // A keyword shorter than that minimum has to be given in full.
    EXPECT_TRUE(keywordmod::abbreviation_of("AT", "AT"));
    EXPECT_FALSE(keywordmod::abbreviation_of("A", "AT"));
    EXPECT_FALSE(keywordmod::abbreviation_of("CELLX", "CELL"));
    EXPECT_FALSE(keywordmod::abbreviation_of("", "CELL"));
    EXPECT_TRUE(keywordmod::abbreviation_of("", "CELL", 0));
    EXPECT_TRUE(keywordmod::starts_with_ignore_case("Fe", "FE2O3"));
    EXPECT_TRUE(keywordmod::starts_with_ignore_case("  ", "x"));
    EXPECT_FALSE(keywordmod::starts_with_ignore_case("Fe3", "FE2O3"));
}

TEST(Keywords, PairsParenthesesAndSameChars) {
    int span = -1;
    // The span covers both delimiters: "BEGIN a b END" is 13 characters long.
    EXPECT_EQ(keywordmod::find_pair("x BEGIN a b END y", "BEGIN", "END", span), 2);
    EXPECT_EQ(span, 13);
    // An opening word that ends the text is still found, with span 0; once other text follows it
    // without an END, the result is -1.
    EXPECT_EQ(keywordmod::find_pair("x BEGIN", "BEGIN", "END", span), 2);
    EXPECT_EQ(span, 0);
    EXPECT_EQ(keywordmod::find_pair("x BEGIN a", "BEGIN", "END", span), -1);
    EXPECT_EQ(keywordmod::find_pair("nothing", "BEGIN", "END", span), -1);
    EXPECT_TRUE(keywordmod::inside_parentheses("Fe(abc)x", 4));
    EXPECT_FALSE(keywordmod::inside_parentheses("Fe(abc)x", 1));
    // Position 5 follows a parenthesis that is never closed, which does not count as inside.
    EXPECT_FALSE(keywordmod::inside_parentheses("(a)b(c", 5));
    EXPECT_FALSE(keywordmod::inside_parentheses("a(b)c", 4));
    EXPECT_TRUE(keywordmod::all_same_char("---  ", '-'));
    EXPECT_TRUE(keywordmod::all_same_char("   ", '-'));
    EXPECT_FALSE(keywordmod::all_same_char("-+-", '-'));
}

TEST(Keywords, JoiningQuotingAndBrackets) {
    EXPECT_EQ(keywordmod::join_strings({"a ", "b"}, 2, ", "), "a, b");
    EXPECT_EQ(keywordmod::join_strings({"a", "b"}, 2), "ab");
    // A count of 0 gives one blank, not an empty string, and so does an empty list of integers.
    EXPECT_EQ(keywordmod::join_strings({"a"}, 0), " ");
    EXPECT_EQ(keywordmod::join_ints({1, -2, 30}, " "), "1 -2 30");
    EXPECT_EQ(keywordmod::join_ints({}), " ");
    EXPECT_EQ(keywordmod::quote_text("ab  "), "'ab'");
    // The quotes become blanks instead of being cut out, while the blanks behind them are dropped.
    // Text without a matching pair comes back unchanged.
    EXPECT_EQ(keywordmod::strip_quotes("'abc'  "), " abc ");
    EXPECT_EQ(keywordmod::strip_quotes("'abc"), "'abc");
    EXPECT_EQ(keywordmod::strip_quotes("'abc\""), "'abc\"");
    EXPECT_EQ(keywordmod::strip_quotes("'"), "'");

    std::string content;
    int position = 0, error = 0;
    keywordmod::strip_brackets("(a(b)c)d", content, position, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(content, "a(b)c");
    // The position is that of the closing bracket, found by counting the nested pair: index 6 in
    // "(a(b)c)d".
    EXPECT_EQ(position, 6);
    keywordmod::strip_brackets("[a(b]", content, position, error);
    EXPECT_EQ(content, "a(b");
    EXPECT_EQ(position, 4);
    // The bracket has to be the first character; one leading blank is already an error.
    keywordmod::strip_brackets(" (a)", content, position, error);
    EXPECT_EQ(error, 1);
    keywordmod::strip_brackets("(ab", content, position, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(content, "");

    std::string t = "abc  ";
    keywordmod::append_char_if_absent(t, ',');
    EXPECT_EQ(t, "abc,");
    keywordmod::append_char_if_absent(t, ',');
    EXPECT_EQ(t, "abc,");
    // Zeros are blanked, so the length stays the same, and no decimal point is needed: "100"
    // becomes "1" and two blanks.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"1.500", "1.5  "}, {"100", "1  "}, {"1.0", "1. "}, {"000", "   "}}) {
        std::string s = in;
        keywordmod::strip_trailing_zeros(s);
        EXPECT_EQ(s, out) << in;
    }
}

TEST(Keywords, DuplicateStrings) {
    std::vector<std::string> texts = {"C1", "c 1", "O1", "C1"};
    std::vector<int> counts;
    keywordmod::mark_duplicate_strings(texts, counts);
    // The first of a group holds its size and the repeats hold -1. Case and blanks are ignored, so
    // "c 1" counts as "C1".
    EXPECT_EQ(counts, (std::vector<int>{3, -1, 1, -1}));

    std::vector<std::string> a = {"A", "B", "A", "C", "B", "B", "B"};
    std::vector<int> ca;
    keywordmod::mark_duplicate_strings(a, ca);
    int n = 7;
    // The last argument is the largest group kept whole. With 1, A (twice) and B (four times) each
    // shrink to their first entry, and n falls from 7 to 3.
    keywordmod::compact_duplicate_strings(a, n, ca, 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 3), (std::vector<std::string>{"A", "B", "C"}));

    std::vector<std::string> b = {"A", "B", "A", "C", "B", "B", "B"};
    std::vector<int> cb;
    keywordmod::mark_duplicate_strings(b, cb);
    n = 7;
    keywordmod::compact_duplicate_strings(b, n, cb, 3);  // A twice kept, B four times reduced to one
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<std::string>(b.begin(), b.begin() + 4), (std::vector<std::string>{"A", "B", "A", "C"}));
    EXPECT_EQ(cb[0], 2);
    // A repeat that is kept carries the size of its group in place of its -1.
    EXPECT_EQ(cb[2], 2);
}
