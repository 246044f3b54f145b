// Where the core's notices for the user go: the front end's warning sink,
// or standard error as one line.  Below the numbered units, whose listing
// says through it that it cannot be written, and below the listing's
// warnings (listing_warning.hpp), which hand every warning on to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace fileutil {

/// What a notice or warning is trimmed of before it is collected or shown:
/// blanks and the line ends of a message written for the listing (tabs stay).
inline constexpr std::string_view kBlankOrNewLine = " \n";

/// Hands the text to the warning sink (or standard error) without writing
/// it to the listing output: the notice that the listing cannot be written.
void listing_notice(std::string_view text);

/// The front end's receiver of listing_warning (empty: standard error).
using WarningSink = std::function<void(const std::string& text)>;
void set_warning_sink(WarningSink sink);

}  // namespace fileutil
