// Prints the rows of the pattern format table in the order of their codes,
// the order in which the first byte of a fuzz_pattern_readers input picks
// one: a line per row with its extensions, lower case and separated by
// blanks (an empty line for a row without).  scripts/fuzz.sh seeds the
// pattern corpus by it.
#include <iostream>

#include "core/pattern/pattern_io.hpp"
#include "core/util/textedit.hpp"

int main() {
    for (const patternio::PatternFormatInfo& format : patternio::pattern_formats()) {
        const char* gap = "";
        for (std::string_view extension : format.extensions) {
            if (extension.empty()) break;
            std::cout << gap << textutil::lower_case(extension);
            gap = " ";
        }
        std::cout << '\n';
    }
    return 0;
}
