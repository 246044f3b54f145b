// The form of the number lists a reference database stores, written by the
// builders and read by the search: the line lists of table id (d-values,
// intensities), the Miller-index lists of table info, and the strongest
// d-values of table top.  Every real has six decimals ("%f") with "." as
// separator in any locale; the items of a list each end with ","; those of
// a top row are joined by "," with none after the last.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace listformat {

/// What ends each item of a list (and parts the items of a top row).
inline constexpr char kSeparator = ',';
/// The decimals of every stored real.
inline constexpr int kDecimals = 6;

/// A real as stored: kDecimals decimals, in every locale.
QString formatReal(double value);

/// A list column: every value, in the order given (all when `order` is
/// null), each followed by kSeparator; reals as formatReal writes them,
/// whole numbers as they are.  An empty list gives an empty text (not a
/// null one).
QString listText(const float* values, const int* order, std::size_t count);
QString listText(const std::int32_t* values, const int* order, std::size_t count);

/// A top row's dval: the first `count` values as formatReal writes them,
/// joined by kSeparator; empty (not null) for none.
QString strongestText(const float* values, std::size_t count);
QString strongestText(const double* values, std::size_t count);

}  // namespace listformat
