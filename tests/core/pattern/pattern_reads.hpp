// A pattern as the readers give it, from a file or from a text in memory.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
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

// Texts the readers refuse, each with its message: the whole of it, or
// (Message::Start) its first lines.  A refused text gives no point.
struct Refusal {
    std::string name, text, message;
};
enum class Message { Whole, Start };
inline void expectRefused(std::initializer_list<Refusal> cases, Message match = Message::Whole) {
    for (const Refusal& c : cases) {
        const Read rd = readText(c.name, c.text);
        EXPECT_TRUE(rd.err.error) << c.name;
        if (match == Message::Whole)
            EXPECT_EQ(rd.err.message, c.message) << c.name;
        else
            EXPECT_EQ(rd.err.message.rfind(c.message, 0), 0u) << c.name << ": " << rd.err.message;
        EXPECT_TRUE(rd.r.points.empty()) << c.name;
    }
}

}  // namespace fixture
