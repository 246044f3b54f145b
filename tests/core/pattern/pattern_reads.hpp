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

// The read was taken with a warning whose message holds `said`.
inline ::testing::AssertionResult warnedOf(const Read& rd, const std::string& said) {
    if (rd.err.error) return ::testing::AssertionFailure() << "refused: " << rd.err.message;
    if (!rd.err.warning) return ::testing::AssertionFailure() << "read without a warning: '" << rd.err.message << "'";
    if (rd.err.message.find(said) == std::string::npos)
        return ::testing::AssertionFailure() << "the warning does not say '" << said << "': " << rd.err.message;
    return ::testing::AssertionSuccess();
}

// The read was refused with a message that holds `reason`.
inline ::testing::AssertionResult refusedFor(const Read& rd, const std::string& reason) {
    if (!rd.err.error)
        return ::testing::AssertionFailure() << "read, " << rd.r.points.size() << " points, " << rd.r.nwave
                                             << " wavelengths: '" << rd.err.message << "'";
    if (rd.err.message.find(reason) == std::string::npos)
        return ::testing::AssertionFailure() << "the refusal does not say '" << reason << "': " << rd.err.message;
    return ::testing::AssertionSuccess();
}

// A case of a table: a text named like a file, and what its read says.
struct TextCase {
    std::string name, text, said;
};

// Texts the readers refuse, each with its message: the whole of it, or
// (Message::Start) its first lines.  A refused text gives no point.
using Refusal = TextCase;
enum class Message { Whole, Start };
inline void expectRefused(std::initializer_list<Refusal> cases, Message match = Message::Whole) {
    for (const Refusal& c : cases) {
        const Read rd = readText(c.name, c.text);
        EXPECT_TRUE(rd.err.error) << c.name;
        if (match == Message::Whole)
            EXPECT_EQ(rd.err.message, c.said) << c.name;
        else
            EXPECT_EQ(rd.err.message.rfind(c.said, 0), 0u) << c.name << ": " << rd.err.message;
        EXPECT_TRUE(rd.r.points.empty()) << c.name;
    }
}

}  // namespace fixture
