/*
 * Derives the precision of a number from its spelling, not its value: the mantissa gives the
 * decimals, the exponent shifts the unit of the last digit, and that unit scales the digits in
 * parentheses.
 */
#include "core/crystal/written_values.hpp"

#include <charconv>
#include <cmath>

#include "core/util/textutil.hpp"

namespace written_values {

WrittenPrecision written_precision(std::string_view text) {
    text = textutil::trim_both(text);
    WrittenPrecision out;
    const std::size_t open = text.find('(');
    const std::string_view number = text.substr(0, open);
    const std::size_t mark = number.find_first_of("eEdD");
    const std::string_view mantissa = number.substr(0, mark);
    const std::size_t point = mantissa.find('.');
    int exponent = 0;
    if (mark != std::string_view::npos) {
        std::string_view e = number.substr(mark + 1);
        // from_chars takes a minus sign but no plus, so the plus goes first; when nothing parses,
        // exponent stays 0.
        if (!e.empty() && e.front() == '+') e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exponent);
    }
    out.decimals = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    // "1.2e-3(4)" has exponent -3 and 1 decimal, so the unit is 10^-4.
    const double unit = std::pow(10.0, exponent - out.decimals);
    out.half_digit = 0.5 * unit;
    if (open == std::string_view::npos) return out;
    // However many digits the parentheses hold: a run too long for an
    // integer is still the esd the file states.
    double digits = 0.0;
    for (std::size_t k = open + 1; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
        digits = 10.0 * digits + (text[k] - '0');
    out.esd = digits * unit;
    return out;
}

}  // namespace written_values
