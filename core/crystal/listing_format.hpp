// Fixed-width fields of the core's listings: Iw, Fw.d, Ew.d and Aw as the
// listings lay them out (right-aligned numbers, a field too narrow for its
// value filled with asterisks).
#pragma once

#include <string>
#include <string_view>

namespace listfmt {

std::string int_field(long long v, int width);                 // Iw
std::string fixed_field(double v, int width, int decimals);    // Fw.d
std::string sci_field(double v, int width, int decimals);      // Ew.d: 0.ddddE+xx
std::string text_field(std::string_view s, std::size_t width); // Aw: cut or blank-padded
std::string blanks(int n);
// Fixed notation with the given decimals, without surrounding blanks.
std::string real_text(double v, int decimals);

}  // namespace listfmt
