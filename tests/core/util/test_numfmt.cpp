/*
 * Pins the exact characters that numfmt produces, from single numbers to whole records written
 * from an edit format, so blanks, sign columns and rounding all count. Many expectations are
 * literal strings, but the conversions that mirror printf are compared with snprintf over a grid
 * of values, widths and precisions. The same grid, joined into one text, is then produced before
 * and after a change of the numeric locale. That locale belongs to the whole process, so the test
 * that changes it has to restore it before later code formats a number.
 */
#include "core/util/numfmt.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace numfmt;

TEST(NumberFormat, IntegersAndDigits) {
    EXPECT_EQ(numfmt::int_text(0), "0");
    EXPECT_EQ(numfmt::int_text(-42), "-42");
    // The magnitude of the smallest int does not fit in an int, so negating it first would
    // overflow; the same value is put to count_digits below.
    EXPECT_EQ(numfmt::int_text(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(numfmt::int_text_width(42, 5), "   42");
    // The width is a minimum: a longer number is written whole.
    EXPECT_EQ(numfmt::int_text_width(-12345, 3), "-12345");
    EXPECT_EQ(numfmt::count_digits(0), 1);
    // The sign is not counted as a digit, yet leading_digit below carries it: -0.0456 gives -4.
    EXPECT_EQ(numfmt::count_digits(-100), 3);
    EXPECT_EQ(numfmt::count_digits(std::numeric_limits<int>::min()), 10);
    EXPECT_EQ(numfmt::leading_digit(345.0f), 3);
    EXPECT_EQ(numfmt::leading_digit(-0.0456f), -4);
    EXPECT_FLOAT_EQ(numfmt::round_to_digits(1234.5f, 2), 1200.0f);
    EXPECT_FLOAT_EQ(numfmt::round_to_digits(0.012345f, 3), 0.0123f);
    EXPECT_EQ(numfmt::round_to_digits(5.0f, 0), 0.0f);
    EXPECT_EQ(numfmt::digit_char(7), '7');
    // Anything outside 0 to 9 gives an asterisk, not a neighbouring character of the code table.
    EXPECT_EQ(numfmt::digit_char(10), '*');
    EXPECT_EQ(numfmt::digit_char(-1), '*');
}

TEST(NumberFormat, RealTextFixedGeneralAndAsterisks) {
    // Without a decimal count, a whole number loses its point and others get six decimals; large
    // values change to an exponent form with a mantissa below 1. A count of -1 gives 2 and 2.5
    // their shortest form, while 0 keeps the bare point, "2.". A fixed text that is too long
    // becomes asterisks: 123456.7 with nine decimals would need 16 characters. 12345.678f shows as
    // 12345.6777 because the nearest float lies slightly below the literal.
    const struct {
        float x;
        std::optional<int> decimals;
        const char* text;
    } cases[] = {
        {3.14159f, std::nullopt, "3.141590"}, {3.0f, std::nullopt, "3"},
        {-0.5f, std::nullopt, "-0.500000"},   {1234567.8f, std::nullopt, "0.123457E+07"},
        {2.5f, 2, "2.50"},                    {2.0f, -1, "2"},
        {2.5f, -1, "2.5"},                    {12345.678f, 4, "12345.6777"},
        {1234567.8f, 3, "0.123E+07"},         {2.0f, 0, "2."},
        {123456.7f, 9, "**************"},     {1e30f, std::nullopt, "0.100000E+31"},
        {1.5e30f, std::nullopt, "0.150000E+31"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::real_text(c.x, c.decimals), c.text) << c.x;
}

// The form in which the readers' messages name a value of a file: "%.7g",
// fewer digits where a message asks for them.
TEST(NumberFormat, ShortReal) {
    // The float is widened to double, which exposes its rounding error from about the eighth digit
    // on; seven digits round it away and restore the number as written.
    EXPECT_EQ(numfmt::short_real(1.5406f), "1.5406");
    EXPECT_EQ(numfmt::short_real(1.540598f), "1.540598");
    EXPECT_EQ(numfmt::short_real(735763.0), "735763");
    EXPECT_EQ(numfmt::short_real(12345678.0), "1.234568e+07");
    EXPECT_EQ(numfmt::short_real(1e-5), "1e-05");
    EXPECT_EQ(numfmt::short_real(-0.00421, 3), "-0.00421");
    // Leading zeros are not significant, so two digits keep 0.0027 whole.
    EXPECT_EQ(numfmt::short_real(0.0027, 2), "0.0027");
    EXPECT_EQ(numfmt::short_real(std::numeric_limits<double>::infinity()), "inf");
}

// Fixed notation as "%*.*f": right-aligned in at least the width, never cut.
TEST(NumberFormat, FixedTextInAField) {
    EXPECT_EQ(numfmt::fixed_text(1.54056, 4), "1.5406");
    EXPECT_EQ(numfmt::fixed_text(1.5, 4, 8), "  1.5000");
    EXPECT_EQ(numfmt::fixed_text(-0.25f, 6, 16), "       -0.250000");
    EXPECT_EQ(numfmt::fixed_text(12345.678, 2, 4), "12345.68");
    EXPECT_EQ(numfmt::fixed_text(std::nan(""), 3, 6), "   nan");
}

namespace {

std::string printed(const char* format, int width, int precision, double v) {
    // The longest text printed here is 1e300 with eight decimals, 301 + 1 + 8 = 310 characters.
    // snprintf returns the full length even when it cuts, so a longer text would make the string
    // below read past the buffer.
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format, width, precision, v);
    return std::string(buf, static_cast<std::size_t>(n));
}

// Every printf conversion of numfmt over a table of values, widths and
// precisions, as one text.
std::string every_conversion() {
    const double inf = std::numeric_limits<double>::infinity();
    std::string out;
    for (const double v : {0.0, -0.0, 1.5406, -2.5, 0.125, 9.5, 1e-7, 123456789.0, 1e300, std::nan(""), inf, -inf})
        for (const int d : {0, 3, 8})
            for (const int w : {0, 12}) {
                // short_real takes no width, so right_aligned pads it. Its precision is d + 1
                // because "%g" treats 0 as 1, which would make the grid's zero a special case.
                out +=
                    fixed_text(v, d, w) + "|" + exp_text(v, d, w) + "|" + right_aligned(short_real(v, d + 1), w) + "\n";
            }
    return out;
}

}  // namespace

// The conversions write what printf writes in the C locale for the same
// conversion, byte for byte; a locale that writes a decimal comma changes
// none of them.
TEST(NumberFormat, PrintfConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    // -2.5 and 9.5 are exact in binary and thus true ties at no decimals, where both sides must
    // round the same way. -0.0 must keep its sign, and NaN and the infinities must be padded like
    // numbers.
    for (const double v : {0.0, -0.0, 1.5406, -2.5, 0.125, 9.5, 1e-7, 123456789.0, 1e300, std::nan(""), inf, -inf})
        for (const int d : {0, 3, 8})
            for (const int w : {0, 12}) {
                EXPECT_EQ(fixed_text(v, d, w), printed("%*.*f", w, d, v)) << v << " " << d << " " << w;
                EXPECT_EQ(exp_text(v, d, w), printed("%*.*e", w, d, v)) << v << " " << d << " " << w;
                EXPECT_EQ(short_real(v, d + 1), printed("%*.*g", 0, d + 1, v)) << v << " " << d;
            }
    // The smallest long long has no positive counterpart, so its digits cannot be obtained by
    // plain negation.
    for (const long long i : {0LL, -7LL, 123456LL, std::numeric_limits<long long>::min()})
        for (const int w : {0, 3, 12}) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%*lld", w, i);
            EXPECT_EQ(int_text_width(i, w), buf) << i << " " << w;
        }
    // Two is the least number of digits: 0 becomes "00", while 0xABCDEF12 keeps all eight.
    for (const unsigned long long x : {0ULL, 0x1AULL, 0xFFULL, 0xABCDEF12ULL}) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%0*llX", 2, x);
        EXPECT_EQ(hex_text(x, 2), buf) << x;
    }
    // The last text is longer than 14 characters and must come back uncut from both alignments.
    for (const char* t : {"", "x-y", "an operator longer than its field"})
        for (const int w : {0, 14}) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%*s", w, t);
            EXPECT_EQ(right_aligned(t, w), buf);
            std::snprintf(buf, sizeof buf, "%-*s", w, t);
            EXPECT_EQ(left_aligned(t, w), buf);
        }
}

TEST(NumberFormat, PrintfConversionsInACommaLocale) {
    // The reference text has to be taken before the locale changes.
    const std::string in_c = every_conversion();
    const char* const comma[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    // Copied into a string because a later setlocale call may overwrite the storage the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    bool found = false;
    for (const char* name : comma)
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string in_comma = every_conversion();
    // Restored before the comparison, so the process is back in its former locale whatever the
    // outcome.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(in_comma, in_c);
}

TEST(NumberFormat, ExponentText) {
    // n counts significant digits and stops at 14, as the request for 20 shows. The first column
    // is kept for the sign. Rounding may carry into the exponent: 9.99996 to five digits is
    // 10.000, written 1.0000E+01. One digit still keeps its point. Negative zero and NaN are both
    // written as plain zero, so this text cannot reveal a NaN.
    const struct {
        double x;
        int n;
        const char* text;
    } cases[] = {
        {123.456, 5, " 1.2346E+02"},       {123.456, 1, " 1.E+02"},
        {123.456, 20, " 1.2345600000000E+02"}, {-0.000123456, 5, "-1.2346E-04"},
        {9.99996, 5, " 1.0000E+01"},       {0.0, 5, " 0.0000E+00"},
        {-0.0, 5, " 0.0000E+00"},          {std::nan(""), 5, " 0.0000E+00"},
        {5.0, 1, " 5.E+00"},               {0.0, 1, " 0.E+00"},
        // Beyond two exponent digits the exponent is written in full.
        {1.0e41, 5, " 1.0000E+41"},        {1.0e-41, 5, " 1.0000E-41"},
        {2.5e-300, 3, " 2.50E-300"},       {4.9e-322, 2, " 4.9E-322"},
        {1.7e308, 3, " 1.70E+308"},        {-std::numeric_limits<double>::infinity(), 3, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::real_to_exp_text(c.x, c.n), c.text) << c.x << " " << c.n;
}

TEST(NumberFormat, FixedModeText) {
    // n again counts significant digits, with zeros filling the places before the point: 123.456
    // to one digit is 100, and 12345678 to five is 12346000. A carry can add a place, as 99999.5
    // becomes 100000.
    const struct {
        double x;
        int n;
        const char* text;
    } cases[] = {
        {123.456, 5, " 123.46"},    {123.456, 3, " 123"},   {123.456, 1, " 100"},
        {0.000123456, 3, " 0.000123"}, {12345678, 5, " 12346000"}, {-2.5, 3, "-2.50"},
        {5000, 5, " 5000.0"},        {1, 1, " 1"},          {99999.5, 5, " 100000"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::real_to_text(c.x, c.n, "F"), c.text) << c.x << " " << c.n;
    EXPECT_EQ(numfmt::real_to_text(123.456, 5, "E"), " 1.2346E+02");
}

TEST(NumberFormat, AutomaticForms) {
    // The two precisions part where a positive number has more integer digits than n: 123456 with
    // n = 5 stays fixed in single precision but takes an exponent in double. The negative value
    // stays fixed in both.
    const struct {
        double x;
        int n;
        const char* single;
        const char* dbl;
    } cases[] = {
        {5.4321, 5, "5.4321", "5.4321"},           {0.5, 5, "0.50000", "0.50000"},
        {1.0e-5, 5, "0.000010000", "0.000010000"}, {1000, 3, "1000", "1.00E+03"},
        {123456, 5, "123460", "1.2346E+05"},       {1234567, 5, "1.2346E+06", "1.2346E+06"},
        {-123456, 5, "-123460", "-123460"},
    };
    for (const auto& c : cases) {
        std::string s = c.single, d = c.dbl;
        // The result is padded with blanks to n + 8 characters.
        s.resize(static_cast<std::size_t>(c.n + 8), ' ');
        d.resize(static_cast<std::size_t>(c.n + 8), ' ');
        EXPECT_EQ(numfmt::real_to_text_auto(static_cast<float>(c.x), c.n), s) << c.x;
        EXPECT_EQ(numfmt::real_to_text_auto_dp(c.x, c.n), d) << c.x;
    }
    // A length of -9 + 8 = -1 gives an empty text.
    EXPECT_EQ(numfmt::real_to_text_auto(1.0f, -9), "");
}

TEST(NumberFormat, ValueWithUncertainty) {
    // The uncertainty sets the decimals of the value. It keeps two digits if it starts with 1
    // (0.0013 gives 13), otherwise one (0.0023 gives 2). 1.96 rounds to 2 and so keeps one.
    // Rounding can lengthen it: 0.0096 is 9.6 units of the third decimal and prints as 10. Halves
    // go up, 2.5 to 3. Seven decimals are the limit: 1.5e-7 would need eight for its two digits,
    // so the value stands alone.
    const struct {
        float x, s;
        const char* text;
    } cases[] = {
        {1.23456f, 0.0023f, "1.235(2)"},   {1.23456f, 0.0013f, "1.2346(13)"},
        {1.23456f, 0.0096f, "1.235(10)"},  {1.23456f, 0.00996f, "1.2346(100)"},
        {0.5f, 0.15f, "0.50(15)"},         {0.5f, 0.5f, "0.5(5)"},
        {-2.71828f, 0.003f, "-2.718(3)"},  {12.34f, 1.0f, "12.3(10)"},
        {12.34f, 1.96f, "12(2)"},          {123.4f, 2.5f, "123(3)"},
        {123.4f, 15.0f, "123(15)"},        {1234.5f, 150.0f, "1235(150)"},
        {1234.5f, 250.0f, "1235(300)"},    {3.14159f, 2.5e-7f, "3.1415901(3)"},
        {3.14159f, 1.5e-7f, "3.1415901"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::value_esd_text(c.x, c.s), c.text) << c.x << " " << c.s;
    // Without an uncertainty the value takes the automatic five-digit form with its padding to 13
    // characters, unless a third argument fixes the decimals. An uncertainty of 1e-8 is treated
    // like none in the last case.
    EXPECT_EQ(numfmt::value_esd_text(5.4321f, 0.0f), "5.4321       ");
    EXPECT_EQ(numfmt::value_esd_text(5.4321f, 0.0f, 3), "5.432");
    EXPECT_EQ(numfmt::value_esd_text(5.4321f, 1e-8f, 3), "5.432");
}

TEST(NumberFormat, EditFormats) {
    std::string out;
    // The pieces are two blanks, "  10", "   3.142" and " ab"; numbers and text alike are set to
    // the right of their fields.
    ASSERT_TRUE(numfmt::format_record("(2x,i4,f8.3,a3)", {10LL, 3.14159, std::string("ab")}, out));
    EXPECT_EQ(out, "    10   3.142 ab");
    ASSERT_TRUE(numfmt::format_record("(3(i0,1x))", {1LL, 22LL, 333LL}, out));
    EXPECT_EQ(out, "1 22 333 ");
    // A number wider than its field is replaced by asterisks and never cut, and the call still
    // succeeds.
    ASSERT_TRUE(numfmt::format_record("(i3)", {12345LL}, out));
    EXPECT_EQ(out, "***");
    ASSERT_TRUE(numfmt::format_record("(f5.2)", {-123.4}, out));
    EXPECT_EQ(out, "*****");
    // The zero before the point is dropped when the field has no room for it.
    ASSERT_TRUE(numfmt::format_record("(f4.3)", {0.5}, out));
    EXPECT_EQ(out, ".500");
    ASSERT_TRUE(numfmt::format_record("(e12.4)", {123.456}, out));
    EXPECT_EQ(out, "  0.1235E+03");
    ASSERT_TRUE(numfmt::format_record("(es11.3)", {-0.00123456}, out));
    EXPECT_EQ(out, " -1.235E-03");
    // In fixed form the g descriptor leaves the last four columns blank, where the larger value
    // below has its exponent.
    ASSERT_TRUE(numfmt::format_record("(g14.6)", {3.5}, out));
    EXPECT_EQ(out, "   3.50000    ");
    ASSERT_TRUE(numfmt::format_record("(g14.6)", {1234567.0}, out));
    EXPECT_EQ(out, "  0.123457E+07");
    ASSERT_TRUE(numfmt::format_record("('n=',i2,/,'m=',i2)", {1LL, 2LL}, out));
    EXPECT_EQ(out, "n= 1\nm= 2");
    ASSERT_TRUE(numfmt::format_record("(i2)", {1LL, 2LL}, out));  // reversion starts a new record
    EXPECT_EQ(out, " 1\n 2");
    // An unclosed format, an unknown descriptor and a real given to an integer descriptor are each
    // refused through the return value.
    EXPECT_FALSE(numfmt::format_record("(i4", {1LL}, out));
    EXPECT_FALSE(numfmt::format_record("(q4)", {1LL}, out));
    EXPECT_FALSE(numfmt::format_record("(i4)", {1.5}, out));
    EXPECT_EQ(numfmt::real_text14_dp(3.5), "3.50000       ");
    EXPECT_EQ(numfmt::real_text14_dp(1.0e10), "0.100000E+11  ");
}

TEST(NumberFormat, TextAndValues) {
    // Blanks at the end of the label are dropped and the number is moved to the left of its own
    // field, 200 characters here and 100 for the real below, so the total length depends on the
    // label.
    EXPECT_EQ(numfmt::text_and_int("n =  ", 42, "(i5)"), "n =42" + std::string(200, ' ').substr(2));
    EXPECT_EQ(numfmt::text_and_real("x", 1.5f, "(f6.2)"), "x1.50" + std::string(96, ' '));
    EXPECT_EQ(numfmt::text_and_ints("L:", {1, 2, 3}, "(3(i0,1x))").substr(0, 7), "L:1 2 3");
    EXPECT_EQ(numfmt::text_and_reals("v", {1.0f, 2.0f}, "(2f4.1)").substr(0, 9), "v1.0 2.0 ");
    // A single asterisk stands for a format that is refused or, as below, for values that spill
    // into a second record.
    EXPECT_EQ(numfmt::text_and_int("bad", 1, "(z9)"), "*");
    EXPECT_EQ(numfmt::text_and_ints("two", {1, 2}, "(i2)"), "*");  // needs two records
    std::string f = "keep";
    // An empty list leaves the caller's format as it was; otherwise it is overwritten and padded
    // to 100 characters.
    numfmt::int_list_format(f, {});
    EXPECT_EQ(f, "keep");
    numfmt::int_list_format(f, {7});
    EXPECT_EQ(f.substr(0, 5), "(i0) ");
    EXPECT_EQ(f.size(), 100u);
    numfmt::int_list_format(f, {1, 2, 3});
    EXPECT_EQ(std::string(f.c_str(), 10), "(3(i0,1x))");
}

// A share beyond a limit is written to the fewest decimals at which it
// still reads as beyond it, the limit rounded alike: "0.2 %" for 0.21
// against an allowance of 0.19 would read as the allowance itself.
TEST(NumberFormat, PercentShownBeyondItsLimit) {
    // 2.04 against 2.0 reads 2 and 2, then 2.0 and 2.0, and differs first at two decimals. 1.42
    // against 0.5 needs one decimal because the limit rounds up to 1 with none.
    const struct {
        double value, limit;
        const char* text;
    } cases[] = {
        {18.2, 0.2, "18 %"},
        {2.04, 2.0, "2.04 %"},
        {0.21, 0.19, "0.21 %"},
        {0.0275, 0.02, "0.03 %"},
        {1.42, 0.5, "1.4 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::percent_text(c.value, c.limit), c.text) << c.value;
}
