// Fixed-width fields of the core's listings: Iw, Fw.d, Ew.d and Aw as the
// listings lay them out (right-aligned numbers, a field too narrow for its
// value filled with asterisks), written by the edit descriptors of
// core/util/numfmt.hpp.  Widths are positive, decimals at least 1.
#pragma once

#include <string>
#include <string_view>

namespace listfmt {

std::string int_field(long long v, int width);                 // Iw
std::string fixed_field(double v, int width, int decimals);    // Fw.d
std::string sci_field(double v, int width, int decimals);      // Ew.d: 0.ddddE+xx (0 and non-finite: 0.000E+00)
std::string text_field(std::string_view s, std::size_t width); // Aw: cut or blank-padded
std::string blanks(int n);
// Fixed notation with the given decimals, without surrounding blanks.
std::string real_text(double v, int decimals);

}  // namespace listfmt
