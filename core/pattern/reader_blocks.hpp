// Building blocks of the readers below the pieces they share
// (reader_parts.hpp): what reader_blocks.cpp gives beyond pattern_io.hpp,
// needing nothing of the readers or of their shared pieces.
#pragma once

#include <string>

#include "core/util/text_rows.hpp"

namespace patternio {

// Error codes that tell the column-or-counts dispatch which refusal holds.
inline constexpr int kColumnOrderError = 14;  // the columns were read, their 2θ falls
inline constexpr int kNoRangeHeader = 15;     // no line is a range header of three numbers giving a scan
inline constexpr int kColumnRowError = 16;    // a row after the first points holds no 2θ and intensity
inline constexpr int kDamagedRow = 17;        // a damaged row (textrows::classify_row)
inline constexpr int kColumnHeader = 18;      // the first row names the columns

// The row as far as a reader reads it, its first `n` words: a row damaged
// only after them is classified again without what follows.
textrows::Row read_part(std::string& line, int n, const textrows::RowSyntax& syntax, const textrows::Row& row);

}  // namespace patternio
