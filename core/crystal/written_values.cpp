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
        if (!e.empty() && e.front() == '+') e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exponent);
    }
    out.decimals = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const double unit = std::pow(10.0, exponent - out.decimals);
    out.half_digit = 0.5 * unit;
    if (open == std::string_view::npos) return out;
    int digits = 0;
    const std::string_view inside = text.substr(open + 1);
    std::from_chars(inside.data(), inside.data() + inside.size(), digits);
    out.esd = digits * unit;
    return out;
}

}  // namespace written_values
