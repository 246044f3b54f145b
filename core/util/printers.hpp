// Array printers for the core's listings: a labelled square matrix and a
// labelled vector of doubles in blocks of columns that fit a line, and a
// plain integer matrix, whose lines go to a numbered output unit; and a
// plain matrix of doubles on standard output.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/numerics/matrix.hpp"

namespace printers {

/// n = matrix.rows rows and columns; cells of decimals + 7 characters, as
/// many per block as fit the width (at least one).  Row line i shows label
/// i and the elements matrix(j, i) of the block's columns j; a title, when
/// given, is centred in width + 16 characters after an empty line.
void print_labelled_matrix(const numutil::MatrixD& matrix, std::span<const std::string> labels,
                           int decimals, int unit,
                           std::optional<std::string_view> title = std::nullopt, int width = 70);

/// The vector in blocks of a 70-character line: a head line of centred
/// labels and a value line per block.
void print_labelled_vector(std::span<const double> vector, std::span<const std::string> labels,
                           int decimals, int unit,
                           std::optional<std::string_view> title = std::nullopt);

/// One line per row, each element right-justified in 6 characters.
void print_int_matrix(const numutil::Matrix<int>& matrix, int unit);

/// One line per column of a on standard output, each value F9.5 and a blank.
void print_matrix(const numutil::MatrixD& a);

}  // namespace printers
