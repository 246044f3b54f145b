// Number formatting: integers, reals in compact, fixed, exponent and
// automatic forms, values with standard uncertainties, and formatted output
// with edit formats such as "(2x,i4,f10.3)".
//
// Edit formats (format_record) take these descriptors, with repeat counts
// and nested groups: Iw Iw.m I0, Fw.d F0.d, Ew.d Ew.dEe, ESw.d, Gw.d, Aw A,
// Lw, nX, "/" (new line), quoted literals.  A value that does not fit its
// field is written as asterisks of the field's width, as formatted output
// does.  Decimal separator: always ".".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace numfmt {

// ---- Edit-format output -------------------------------------------------

/// One value of a formatted record: integer, real (float values are
/// widened exactly), text or logical.
using FmtValue = std::variant<long long, double, std::string, bool>;

/// Writes the values with the edit format into `out` (lines separated by
/// "\n" where the format starts new records).  False when the format is
/// invalid or a value does not match its descriptor.
bool format_record(std::string_view format, const std::vector<FmtValue>& values, std::string& out);

/// Single edit descriptors.
std::string edit_i(long long value, int w, int m = -1);
std::string edit_f(double value, int w, int d);
std::string edit_e(double value, int w, int d, int e = 2);
std::string edit_es(double value, int w, int d);
std::string edit_g(double value, int w, int d);
std::string edit_a(std::string_view text, int w);
/// The text right-aligned in a field of w characters, asterisks when it is
/// wider; unchanged for w <= 0.
std::string right_field(std::string text, int w);
/// A percentage (`value`, in percent) to the fewest decimals, up to 4, that
/// show it above the `limit` it passes, the limit rounded to as many: 2.04
/// against a rule of more than 2 is "2.04 %", not "2 %", and 0.21 against
/// 0.19 is "0.21 %", not "0.2 %".
std::string percent_text(double value, double limit);

// ---- printf's conversions -------------------------------------------------
//
// Each writes what printf writes for the conversion it names, byte for
// byte, in the C locale's notation ("." always) whatever the locale of the
// process: the core and the console write numbers through these, not
// through printf.  A width is a least width: nothing is ever cut.

/// Fixed notation with d decimals, as printf's "%*.*f": right-aligned in a
/// field of at least `width` characters (no blanks for width 0).
std::string fixed_text(double value, int d, int width = 0);
/// Exponent notation with d decimals, as "%*.*e" ("1.5406e+00", "nan");
/// upper_case of it is "%*.*E".
std::string exp_text(double value, int d, int width = 0);
/// General notation with `digits` significant digits, as printf's "%.7g"
/// ("1.5406", "1e+06", "nan"): the form in which the readers' messages name
/// a value of a file.
std::string short_real(double value, int digits = 7);
/// Hexadecimal digits in capitals, at least `digits` of them, as "%0*llX".
std::string hex_text(unsigned long long value, int digits);
/// The text right-aligned in at least `width` bytes, as "%*s".
std::string right_aligned(std::string_view text, int width);
/// The text left-aligned in at least `width` bytes, as "%-*s".
std::string left_aligned(std::string_view text, int width);
/// The shortest text that reads back as the same float ("1.5406", "1e+06",
/// "nan"), as std::to_chars writes it.
std::string shortest_text(float value);
/// The shortest text in fixed notation that reads back as the same double
/// ("10.002717" for 10.002717000000001), as std::to_chars writes it.
std::string shortest_fixed_text(double value);
/// printf's "%.*f" (d >= 0) and "%lld" into [first, last), for a caller that
/// joins many numbers into one text: the end of what was written, or last
/// when it does not fit.
char* fixed_chars(char* first, char* last, double value, int d);
char* int_chars(char* first, char* last, long long value);

// ---- Integers and reals as texts ----------------------------------------

std::string int_text(int i);
/// Right-aligned in max(w, needed) characters, as printf's "%*lld".
std::string int_text_width(long long i, int w);
/// Compact real: an integral value as an integer, else fixed with 6 (or
/// `decimals`) decimals below 999999.5, else the general form; 14 asterisks
/// when that does not fit.  Negative decimals: integral values as integers.
std::string real_text(float x, std::optional<int> decimals = std::nullopt);
/// Exponent form with n significant digits (1..14): " 1.2346E+02".
/// Exponents beyond two digits are written in full (" 1.0000E-41").
std::string real_to_exp_text(double x, int n);
/// Exponent form when mode starts with "E", fixed form otherwise (" 123.46").
std::string real_to_text(double x, int n, std::string_view mode);
/// Width n + 8, left-adjusted: fixed unless x > 1 and n < round(log10 x).
std::string real_to_text_auto(float x, int n);
/// Same, switching already when n <= round(log10 x).
std::string real_to_text_auto_dp(double x, int n);
/// "1.2346(13)": the value with its uncertainty digits; see the source for
/// the rounding rules.  Decimals are used only when s is below 2^-23.
std::string value_esd_text(float x, float s, std::optional<int> decimals = std::nullopt);
/// General form with 6 significant digits, left-adjusted in 14 characters.
std::string real_text14_dp(double x);
int count_digits(int i);
int leading_digit(float x);
float round_to_digits(float x, int n);
/// The digit of 0..9, else "*".
char digit_char(int i);

/// Trimmed prefix followed by the values written with the edit format
/// (left-adjusted, trimmed); "*" when the write fails.
std::string text_and_real(std::string_view prefix, float value, std::string_view format);
std::string text_and_int(std::string_view prefix, int value, std::string_view format);
std::string text_and_reals(std::string_view prefix, const std::vector<float>& values,
                           std::string_view format);
std::string text_and_ints(std::string_view prefix, const std::vector<int>& values,
                          std::string_view format);
/// "(i0)" for one element, "(n(i0,1x))" for n >= 2; unchanged when empty.
void int_list_format(std::string& out, const std::vector<int>& values);

}  // namespace numfmt
