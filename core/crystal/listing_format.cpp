/*
 * Lays out numbers and text as fixed-width listing columns, leaving digits and alignment to the
 * numfmt edit routines. Fixed notation takes one path with or without a width, so both forms show
 * the same digits.
 */
#include "core/crystal/listing_format.hpp"

#include <cmath>

#include "core/util/numfmt.hpp"

namespace listfmt {

std::string int_field(long long v, int width) { return numfmt::edit_i(v, width); }

std::string fixed_field(double v, int width, int decimals) {
    return numfmt::right_field(real_text(v, decimals), width);
}

std::string sci_field(double v, int width, int decimals) {
    // Minus infinity keeps its sign here, while -0.0 and NaN get none.
    if (v == 0.0 || !std::isfinite(v))
        return numfmt::right_field(std::string(v < 0 ? "-" : "") + "0." +
                                         std::string(static_cast<std::size_t>(decimals), '0') + "E+00",
                                     width);
    std::string s = numfmt::edit_e(v, 0, decimals);
    if (s.find('E') == std::string::npos) s = numfmt::edit_e(v, 0, decimals, 3);  // "E+100", not "+100"
    return numfmt::right_field(s, width);
}

std::string text_field(std::string_view s, std::size_t width) {
    std::string t(s.substr(0, width));
    t.resize(width, ' ');
    return t;
}

// A negative count would convert to a huge size_t, so it gives an empty string.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

std::string real_text(double v, int decimals) { return numfmt::fixed_text(v, decimals); }

}  // namespace listfmt
