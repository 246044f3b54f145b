// The text helpers by the short names the structure-format readers and
// writers of this namespace use, declared once for all of them.
#pragma once

#include "core/formats/structure_text.hpp"

namespace structure_formats {

using structure_text::blank;
using structure_text::columns;
using structure_text::fmt_f;
using structure_text::fmt_f0;
using structure_text::fmt_i;
using structure_text::home_folder;
using structure_text::kLineWidth;
using structure_text::line_error;
using structure_text::linux_path;
using structure_text::next_line;
using structure_text::numbers_of;
using structure_text::trimmed;
using structure_text::words_of;

}  // namespace structure_formats
