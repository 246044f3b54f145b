// The digamma function psi(x) = d ln Gamma(x) / dx, with failure messages
// governed by a message level, and the input and output units of the same
// library.
//
// Messages go to the output unit (default 6, standard output) as one line:
// the class title padded to 29 characters, "(IER = ", the code, ") FROM IMSL
// ROUTINE " and the routine name.  Classes by code: 129..999 terminal
// (printed from level 1), 65..128 warning with fix (level 2), 33..64 warning
// (level 3), -32..32 and above 999 undefined (level 4).  The level starts at
// 4, so everything is printed.
#pragma once

#include <string>
#include <string_view>

namespace smallmath {

/// psi(x).  code 0, or 129 (reflected argument of magnitude >= 2^52, result
/// 0), 130 (pole at x <= 0, result 1.797693e307) or 131 (pole at a tiny
/// x > 0, result -1.797693e307); failures are reported through
/// error_message_by_level.
double MMPSI(double x, int& code);

/// Prints the message of code for the routine name (6 characters), or
/// remembers name when code < -32 (the next message shows "name=current").
/// With name "UERSET" and -32 <= code <= 32 it sets the level instead (to
/// code when 0..4, else 4) and hands the old level back in code.
void error_message_by_level(int& code, std::string_view name);

/// op 1: the input and output units into input and output; op 2: sets the
/// input unit; op 3: sets the output unit; other ops do nothing.
void io_units(int op, int& input, int& output);

}  // namespace smallmath
