/*
 * Runs the number and word scanners on tables of lines and on many generated words. GETNUM fills
 * arrays and a count and reports failure through getnum_failed and getnum_message, which are
 * shared by all calls, so they are checked right after each one; the other readers give a status
 * or a result instead. Splitters are checked for the words they return and for the padding they
 * leave. The last tests compare values bit for bit: number_word_value with a slow reference
 * written here, and short_decimal_value with plain_number_value.
 */
#include "core/util/getnum.hpp"
#include "core/util/textutil.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace textutil;
using namespace getnum;

namespace {
// Compared as whole texts, so a new wording in the scanner has to be repeated here.
constexpr const char* kNotNumber = "The variable cannot be computed as a number in GETNUM";
constexpr const char* kLimits = "Limits of digit variable exceeded in GETNUM";
}  // namespace

TEST(Getnum, WordTable) {
    const struct {
        const char* word;
        float real;
        // Made from the digits before the point, without the exponent: 3E+2 gives the real 300 but
        // the integer 3, and 1E-05 gives 1.
        int integer;
    } cases[] = {
        {"1.5E-3", 0.0015f, 1}, {"1.5e-3", 0.0015f, 1}, {"-.5", -0.5f, 0},    {"250", 250.0f, 250},
        {"-17", -17.0f, -17},   {"3E+2", 300.0f, 3},    {"0.25", 0.25f, 0},   {"1.", 1.0f, 1},
        {".5", 0.5f, 0},        {"1E5", 1.0e5f, 1},     {"1E-05", 1.0e-5f, 1}, {"-0", -0.0f, 0},
    };
    for (const auto& c : cases) {
        // Filled with 9 and longer than the one word needs, so that places GETNUM should clear can
        // be seen.
        std::vector<float> r(3, 9.0f);
        std::vector<int> i(3, 9);
        int count = -1;
        getnum::GETNUM(c.word, r, &i, count);
        EXPECT_FALSE(getnum::getnum_failed) << c.word;
        EXPECT_EQ(count, 1) << c.word;
        EXPECT_FLOAT_EQ(r[0], c.real) << c.word;
        EXPECT_EQ(i[0], c.integer) << c.word;
        EXPECT_EQ(r[1], 0.0f);  // cleared on entry
    }
    std::vector<float> r(1);
    int count = 0;
    getnum::GETNUM("-0", r, nullptr, count);
    EXPECT_EQ(count, 1);
    // Minus zero equals zero in a comparison; the sign bit alone shows that the minus was kept.
    EXPECT_TRUE(std::signbit(r[0]));
}

TEST(Getnum, FailuresKeepWhatWasRead) {
    const struct {
        const char* line;
        // Numbers read before the bad word. Scanning stops there: "7 1,2 8" counts 1, and the 8 is
        // not reached.
        int count;
        // The limits message goes with a sign or point in the wrong place, as in 5-3 or 1E2.5, and
        // with a leading plus; the other bad words get the first text.
        const char* message;
    } cases[] = {
        {"1,2", 0, kNotNumber}, {"3/4", 0, kNotNumber}, {"7 1,2 8", 1, kNotNumber},
        {"+5", 0, kLimits},     {"5-3", 0, kLimits},    {"1E2.5", 0, kLimits},
        {"1\t2", 0, kNotNumber}, {"1 2 x", 2, kNotNumber}, {"1.5D3", 0, kNotNumber},
        // Malformed numbers are no numbers either: none may stand for another value.
        {"1.2.3", 0, kNotNumber}, {"1..5", 0, kNotNumber}, {"1.5.2", 0, kNotNumber},
        {".", 0, kNotNumber},     {"-", 0, kNotNumber},    {"-.", 0, kNotNumber},
        {"E5", 0, kNotNumber},    {"-E5", 0, kNotNumber},  {".E5", 0, kNotNumber},
        {"1E", 0, kNotNumber},    {"12E", 0, kNotNumber},  {"1E-", 0, kNotNumber},
        {"1E+", 0, kNotNumber},   {"7 1..5 8", 1, kNotNumber}, {"10 20 1e", 2, kNotNumber},
    };
    for (const auto& c : cases) {
        std::vector<float> r(5);
        int count = -1;
        getnum::GETNUM(c.line, r, nullptr, count);
        EXPECT_TRUE(getnum::getnum_failed) << c.line;
        EXPECT_EQ(getnum::getnum_message, c.message) << c.line;
        EXPECT_EQ(count, c.count) << c.line;
    }
    std::vector<float> r(5);
    int count = 0;
    getnum::GETNUM("  10.5  20  ", r, nullptr, count);
    // The flag and the message left by the failures above are cleared by a good line.
    EXPECT_FALSE(getnum::getnum_failed);
    EXPECT_EQ(getnum::getnum_message, "");
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(r[1], 20.0f);
}

TEST(Getnum, ArrayLimitAndGrowth) {
    std::vector<float> two(2);
    int count = 0;
    getnum::GETNUM("1 2 3", two, nullptr, count);
    EXPECT_EQ(count, 2);
    // A good word beyond the end of the array is dropped without a failure, so the count alone
    // does not tell that the line held more.
    EXPECT_FALSE(getnum::getnum_failed);
    getnum::GETNUM("1 2 x", two, nullptr, count);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(getnum::getnum_failed);  // the extra word is still examined

    std::string line;
    for (int k = 1; k <= 250; ++k) line += std::to_string(k) + " ";
    std::vector<float> reals;
    std::vector<int> ints;
    getnum::getnum_alloc(line, &reals, &ints, count);
    EXPECT_EQ(count, 250);
    // The arrays grow in steps beyond the 250 numbers, and the places after them are zero. The
    // count says how many are valid, not the size.
    EXPECT_EQ(reals.size(), 300u);
    EXPECT_EQ(ints.size(), 300u);
    EXPECT_FLOAT_EQ(reals[249], 250.0f);
    EXPECT_EQ(reals[250], 0.0f);
    getnum::getnum_alloc("5 6", &reals, nullptr, count, 10);
    EXPECT_EQ(reals.size(), 300u);  // allocated arrays are neither cleared nor shrunk
    // The 3 is left from the line before: two numbers were read now, and what lies behind them is
    // old.
    EXPECT_FLOAT_EQ(reals[2], 3.0f);

    // A very long line of numbers (one-line data formats) is read in one pass.
    std::string huge;
    for (int k = 0; k < 200000; ++k) huge += "12.5 ";
    std::vector<float> many;
    getnum::getnum_alloc(huge, &many, nullptr, count, 1000);
    EXPECT_EQ(count, 200000);
    EXPECT_FLOAT_EQ(many[199999], 12.5f);

    getnum::getnum_reset();
    EXPECT_FALSE(getnum::getnum_failed);
    // Long digit strings: the integer wraps, the real overflows; no undefined behaviour.
    std::vector<float> r(1);
    std::vector<int> i(1);
    getnum::GETNUM(std::string(60, '9'), r, &i, count);
    EXPECT_EQ(count, 1);
    // Sixty nines exceed the largest float, about 3.4e38. The word still counts as read.
    EXPECT_TRUE(std::isinf(r[0]));
}

TEST(Words, NextWordAndSplits) {
    std::string line = "  alpha beta  ";
    std::string word;
    int rest = -1, wl = -1;
    getnum::next_word(line, &rest, &word, &wl);
    EXPECT_EQ(word, "alpha");
    EXPECT_EQ(wl, 5);
    // The word and the blanks around it are taken off the front, and blanks at the end keep the
    // line at its 14 characters. rest is the length of what remains without them, here 4.
    EXPECT_EQ(line, "beta          ");
    EXPECT_EQ(rest, 4);
    getnum::next_word(line, &rest, &word, &wl);
    EXPECT_EQ(word, "beta");
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(line, std::string(14, ' '));
    getnum::next_word(line, &rest, &word, &wl);
    // A blank line gives an empty word of length 0, which is how a loop over words finds its end.
    EXPECT_EQ(word, "");
    EXPECT_EQ(wl, 0);

    std::string full = "abc";
    getnum::next_word(full, &rest, &word, &wl);
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(full, "   ");

    std::string any = " ab cd";
    getnum::next_word_alloc(any, &word);
    EXPECT_EQ(word, "ab");
    // The line comes back with 4 characters instead of its 6, so this form does not keep the
    // length as next_word does.
    EXPECT_EQ(any, "cd  ");

    std::vector<std::string> words(2, "old");
    int count = 0;
    getnum::split_words(" a bb ccc ", words, count);
    // The vector's size is the limit here: the third word is left out.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(words[1], "bb");
    getnum::split_words_alloc(" a bb ccc ", words, count);
    EXPECT_EQ(count, 3);
    // The vector was resized to three, and its words are padded to the length of the longest, ccc.
    EXPECT_EQ(words[0], "a  ");
    getnum::split_words_alloc("   ", words, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(words.empty());

    std::vector<std::string> q(5);
    // A tab separates words like a blank. An empty pair of quotes gives one blank, a quote inside
    // a word is an ordinary character, and an open quote runs to the end of the line without its
    // trailing blanks.
    getnum::split_words_quoted("x\t'a b' '' c'd 'open end  ", q, count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(q[0], "x");
    EXPECT_EQ(q[1], "a b");
    EXPECT_EQ(q[2], " ");
    EXPECT_EQ(q[3], "c'd");
    EXPECT_EQ(q[4], "open end");

    std::vector<std::string> items(4);
    getnum::quoted_strings("'ab' '' 'c d' x '", items, count);
    // Just filled, closed quotes count: the empty pair, the bare x and the lone quote at the end
    // give nothing.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(items[0], "ab");
    EXPECT_EQ(items[1], "c d");
    getnum::quoted_strings_alloc("'ab' 'c d'", items, count);
    ASSERT_EQ(count, 2);
    // Padded to 5 characters, more than the longest item, c d, would need.
    EXPECT_EQ(items[0], "ab   ");

    std::string cr = "abc\r  ";
    getnum::blank_trailing_cr(cr);
    // The carriage return becomes a blank, so the length stays 6.
    EXPECT_EQ(cr, "abc   ");
}

TEST(Numbers, NextNumberKeywordsAndWordPositions) {
    const std::string line = "  12.5  -3  ";
    int pos = 0, status = -1;
    float r = 0;
    getnum::next_number(line, pos, &r, nullptr, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(r, 12.5f);
    // Positions count from 0. The word fills 2 to 5, so the next search starts at 6.
    EXPECT_EQ(pos, 6);
    int i = 0;
    getnum::next_number(line, pos, nullptr, &i, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(i, -3);
    getnum::next_number(line, pos, &r, nullptr, status);
    // Status 2 says that just blanks were left, while 1 below says that the position lay beyond
    // the line.
    EXPECT_EQ(status, 2);
    pos = 50;
    getnum::next_number(line, pos, &r, nullptr, status);
    EXPECT_EQ(status, 1);

    float v = 7.0f;
    getnum::real_after_keyword("CELL 5.43 5.43", "CELL", v, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(v, 5.43f);
    // Set again to show that a keyword not found leaves the variable untouched.
    v = 7.0f;
    getnum::real_after_keyword("CELL 5.43", "cell", v, status);  // case matters
    EXPECT_EQ(status, 2);
    EXPECT_FLOAT_EQ(v, 7.0f);
    int n = 0;
    getnum::int_after_keyword("ZERR 4 0.001", "ZERR ", n, status);
    EXPECT_EQ(n, 4);

    std::vector<float> values;
    // Words count from 0, so 1 and 3 are the two numbers.
    getnum::reals_at_words("a 1.5 b 2.5", {1, 3}, values, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(values[1], 2.5f);
    getnum::reals_at_words("a 1.5 b", {1, 3}, values, status);
    // There is no word 3, which gives -1, but the value read before it is kept. A word that is
    // there and is no number gives 1 instead.
    EXPECT_EQ(status, -1);
    EXPECT_FLOAT_EQ(values[0], 1.5f);
    getnum::reals_at_words("a 1.5 b", {0}, values, status);
    EXPECT_EQ(status, 1);
    getnum::reals_at_words("   ", {0}, values, status);
    EXPECT_EQ(status, -1);

    std::vector<float> packed;
    status = 99;
    // Marks and words go side by side: R stores the number, T passes over its word. The results
    // are packed without gaps.
    getnum::read_marked_reals({"x", "2.5", "y", "4"}, 4, "TRTR", packed, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(packed, (std::vector<float>{2.5f, 4.0f}));
}

// Forty zeros before the digits are still the number: no power of ten of
// theirs (infinite in single precision) may make it 0 times infinity.
TEST(Numbers, LongDigitRunsKeepTheirValue) {
    // The first of these zeros stands at 10^48, which is infinite as a float, and 0 times infinity
    // is not a number. The exponent of 0E50 leads to the same product.
    const std::string zeros(45, '0');
    std::vector<float> r(2);
    int count = 0;
    getnum::GETNUM(zeros + "1234 0E50", r, nullptr, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(r[0], 1234.0f);
    EXPECT_EQ(r[1], 0.0f);
    float v = 0;
    EXPECT_EQ(parse_real("10.5" + zeros, v), 0);
    EXPECT_EQ(v, 10.5f);
    EXPECT_EQ(parse_real(zeros + "7.25", v), 0);
    EXPECT_EQ(v, 7.25f);
}

// A header value is one number word, and a number a real holds.
TEST(Numbers, NumberWordFaults) {
    const struct {
        const char* word;
        // 0 means that the word is good. 0e-400 is good since its value really is zero; 1e-400
        // turns into zero and 1e-40 lies below the normal range of a float, so both are too small.
        // +7 and 1d3 pass here, though GETNUM refuses a plus in front and a D exponent.
        int fault;
    } cases[] = {
        {"10.25", 0},    {"-2.5E+3", 0},   {"+7", 0},   {"5.", 0},         {".5", 0},     {"1d3", 0},
        {"0.0", 0},      {"0e-400", 0},    {"1.2.3", getnum::kNotANumberWord},     {"1..5", getnum::kNotANumberWord},
        {"1e", getnum::kNotANumberWord},           {"1e-", getnum::kNotANumberWord},       {"1,5", getnum::kNotANumberWord},
        {".", kNotANumberWord},            {"0x10", kNotANumberWord},      {"1.54abc", kNotANumberWord},
        {"1.5e3.2", kNotANumberWord},      {"", kNotANumberWord},          {"- 5", kNotANumberWord},
        {"1e400", getnum::kNumberTooLarge},        {"1e-400", getnum::kNumberTooSmall},    {"1e-40", getnum::kNumberTooSmall},
    };
    for (const auto& c : cases) {
        float v = 0;
        // Comes first because the fault is judged from the word and its value together.
        parse_real(c.word, v);
        EXPECT_EQ(getnum::number_word_fault(c.word, v), c.fault) << c.word;
    }
    EXPECT_EQ(getnum::number_word_problem(getnum::kNumberTooLarge), "is too large for a real number");
}

namespace {

// The scanner's arithmetic as it is defined, one digit at a time: d·10^p
// added in single precision from the first digit on (10^p from the power
// function), negated, then scaled by the exponent.
bool reference_value(std::string word, float& real) {
    for (char& c : word) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    if (word.find_first_not_of("0123456789.-+E") != std::string::npos) return false;
    const bool negative = !word.empty() && word[0] == '-';
    const std::size_t start = negative ? 1 : 0, e = word.find('E'), dot = word.find('.');
    const std::string mantissa = word.substr(0, e);
    using Position = long long;
    // The power of ten of the first digit. For -12.5 the point is at index 3 and start is 1, so p
    // = 4 - 2 - 1 = 1. Without a point the end of the mantissa takes its place: 250 gives 4 - 1 -
    // 1 = 2.
    Position p = (dot == std::string::npos ? Position(mantissa.size()) + 1 : Position(dot) + 1) - Position(start + 1) - 1;
    real = 0.0f;
    int digits = 0, points = 0;
    for (std::size_t k = start; k < mantissa.size(); ++k, --p) {
        if (mantissa[k] == '.') {
            ++points;
            // Cancels the loop's own step, since the point takes no decimal place: in 12.5 the 5
            // still gets 10^-1.
            ++p;
            continue;
        }
        // Catches a sign inside the mantissa, as in 5-3, or a plus in front of it.
        if (mantissa[k] < '0' || mantissa[k] > '9') return false;
        // Zeros are skipped, not added: far to the left their power is infinite and the product
        // would not be a number.
        if (mantissa[k] != '0') real += float(mantissa[k] - '0') * std::pow(10.0f, float(p));
        ++digits;
    }
    long long exponent = 0;
    std::string rest = e == std::string::npos ? "" : word.substr(e + 1);
    const bool negativeExponent = !rest.empty() && rest[0] == '-';
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.erase(0, 1);
    if (rest.find_first_not_of("0123456789") != std::string::npos) return false;
    // The cap keeps a long exponent from overflowing; at 10^9 it is far beyond a float's range
    // anyway.
    for (char c : rest) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
    // An E needs digits after it: for 1E- the sign was erased above, which leaves nothing.
    if (digits == 0 || points > 1 || (e != std::string::npos && rest.empty())) return false;
    // Negated after the sum, so that -0.000 ends as minus zero.
    if (negative) real = -real;
    // Zero is left out, since an infinite power would turn it into no number.
    if (exponent != 0 && real != 0.0f) real *= std::pow(10.0f, float(negativeExponent ? -exponent : exponent));
    return true;
}

}  // namespace

// Every number the readers take is read by number_word_value: its values
// are those of the scanner's arithmetic to the last bit, for the usual
// words and the edge ones (zeros against powers beyond a real, long
// fractions, exponents near the ends of the range, forms it refuses).
TEST(Getnum, NumberWordsReadToTheLastBitOfTheScannersArithmetic) {
    std::vector<std::string> words = {
        "10.002717", "3195", "1.5406", "0.0001", "-0.000", "00000000000000000000000000000000000000000001",
        "100000000000000000000000000000000000000", "1000000000000000000000000000000000000000",
        "0.000000000000000000000000000000000000000000000000000000000000000000000123", "1e38", "1E39", "3.4e38",
        "1e-45", "1e-46", "7E+0009", "7E1000000000000", "2.5e", "1.2.3", "+5", "5-3", "1E2.5", ".", "-", "E5",
        "1d3", "12345678901234567890", "0.99999999999", "-.5e-3", "9.999999e-39"};
    // A fixed seed makes the same words in every run, so a failure can be repeated. Unsigned
    // overflow wraps by definition.
    unsigned seed = 7u;
    // The lowest bits of such a generator repeat after a short period, so they are shifted out
    // before the remainders are taken.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 20000; ++i) {
        std::string w = next() % 4 == 0 ? "-" : "";
        // Counts down to 0 inclusive, which gives 1 to 9 digits.
        for (int k = int(next() % 9); k >= 0; --k) w += char('0' + next() % 10);
        if (next() % 3 != 0) {
            w += '.';
            for (int k = int(next() % 9); k >= 0; --k) w += char('0' + next() % 10);
        }
        if (next() % 5 == 0) w += (next() % 2 ? "e-" : "E") + std::to_string(next() % 45);
        words.push_back(w);
    }
    for (const std::string& w : words) {
        float expected = 0.0f;
        const bool number = reference_value(w, expected);
        NumberWord got;
        // Both must agree on whether the word is a number at all; the value is compared only if it
        // is.
        ASSERT_EQ(number_word_value(w, got), number) << w;
        if (number) {
            // Compared as bits, because a float comparison would let minus zero pass for zero.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got.real), std::bit_cast<std::uint32_t>(expected)) << w;
        }
    }
}

// The short decimal routine reads the common word of a column file eight
// digits at a time; its value is the scanner's digit-by-digit sum to the
// last bit, and it stops at the first byte that does not go on with such a
// word, or takes none.
TEST(Getnum, ShortDecimalsAreTheScannersValues) {
    const float* powers = short_decimal_powers();
    ASSERT_NE(powers, nullptr);
    const struct {
        const char* text;
        // At most seven digits may stand on either side of the point: 9999999.9999999 is taken,
        // 12345678 is not. The length covers the word up to the first byte that does not belong to
        // it, so 1E5 gives 1, and the caller has to look at what follows.
        std::size_t length;  // 0: no short decimal there
    } cases[] = {
        {"10.002717 3195", 9},  {"3195\n", 4},         {"-0.25\t", 5},       {"0007.5000\r", 9},
        {"12. 5", 3},           {".5 ", 2},            {"-.5e-3", 3},        {"1E5", 1},
        {"9999999.9999999 ", 15}, {"-0 ", 2},          {"0000000.0000001", 15},
        {"12345678 ", 0},       {"1.12345678 ", 0},    {"- 5", 0},           {". 5", 0},
        {"-. ", 0},             {"+5 ", 0},            {"x1 ", 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // The routine loads several bytes at once and may look past the end of the word, so the
        // buffer must go on that far.
        text.append(kShortDecimalReach, ' ');
        float real = 0.0f;
        const std::size_t length = short_decimal_value(text.data(), powers, real);
        ASSERT_EQ(length, c.length) << c.text;
        // No word was taken, so there is no value to compare.
        if (length == 0) continue;
        float expected = 0.0f;
        ASSERT_TRUE(plain_number_value(text.substr(0, length), expected)) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(real), std::bit_cast<std::uint32_t>(expected)) << c.text;
    }
    // Words of every length it takes, each digit at random, with what may
    // stand after them.
    unsigned seed = 11u;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 200000; ++i) {
        std::string w = next() % 3 == 0 ? "-" : "";
        const unsigned whole = next() % 8, fraction = next() % 8;
        for (unsigned k = 0; k < whole; ++k) w += char('0' + next() % 10);
        // A fraction needs its point. Without one, whole digits get a point about half the time,
        // which covers both 12 and 12. with nothing behind.
        if (fraction > 0 || whole == 0 || next() % 2) w += '.';
        for (unsigned k = 0; k < fraction; ++k) w += char('0' + next() % 10);
        // Picks one of five bytes to stand after the word; none of them can continue a short
        // decimal.
        std::string text = w + " \n\tEx"[next() % 5];
        // Filled with digits, so that a routine reading on past the byte that ends the word would
        // get a wrong value or length.
        text.append(kShortDecimalReach, '7');
        float real = 0.0f, expected = 0.0f;
        const std::size_t length = short_decimal_value(text.data(), powers, real);
        // Without digits the word is a bare point, perhaps with a minus, and must be refused.
        if (whole + fraction == 0) {
            EXPECT_EQ(length, 0u) << w;
            continue;
        }
        ASSERT_EQ(length, w.size()) << w;
        ASSERT_TRUE(plain_number_value(w, expected)) << w;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(real), std::bit_cast<std::uint32_t>(expected)) << w;
    }
}
