// A pattern as the readers give it, from a file or from a text in memory.
#pragma once

#include <string>

#include "core/pattern/pattern_io.hpp"
#include "core/util/text_source.hpp"

namespace fixture {

struct Read {
    patternio::PatternReadResult r;
    errormod::ERROR_TYPE err;
};

// The file, read by the reader of its extension or of the format code.
inline Read readFile(const std::string& path, int code = -1) {
    Read out;
    patternio::read_observed_pattern(path, code < 0 ? patternio::pattern_format_from_extension(path) : code, out.r,
                                     out.err);
    return out;
}

// The text in memory, named like a file.
inline Read readText(const std::string& name, const std::string& text, int code = -1) {
    Read out;
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(text, name);
    patternio::read_observed_pattern(source, code < 0 ? patternio::pattern_format_from_extension(name) : code, out.r,
                                     out.err);
    return out;
}

}  // namespace fixture
