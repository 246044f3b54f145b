// How precisely a file writes a number: the standard uncertainty in
// parentheses and half a unit of the last digit written, the one rule of
// every check that judges a value by what its file states (the cell against
// its group and its stated volume, an equivalent displacement against its
// row, a formula's counts).
#pragma once

#include <string_view>

namespace written_values {

struct WrittenPrecision {
    double esd = 0.0;         // 0 when none is written
    double half_digit = 0.0;  // half a unit of the last digit, in the number's own unit
    int decimals = 0;         // digits written after the decimal point
};

// "473.1(3)": esd 0.3, half digit 0.05, 1 decimal; "473": 0, 0.5, 0;
// "1.2e-3(4)": 4e-4, 5e-5, 1; blanks around the number are passed over.
WrittenPrecision written_precision(std::string_view text);

}  // namespace written_values
