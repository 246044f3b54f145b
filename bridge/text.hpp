// Texts across the call interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/util/textutil.hpp"

namespace bridge {

// A text passed as pointer and length (no NUL needed); a null pointer or a
// negative length is an empty text.
inline std::string text_in(const char* p, std::int32_t n) {
    if (!p || n <= 0) return {};
    return std::string(p, static_cast<std::size_t>(n));
}

inline std::string trimmed(std::string_view s) { return std::string(textutil::trim_right(s)); }

// At most capacity - 1 bytes of the trimmed text, cut between UTF-8
// characters, then NULs up to capacity.
inline void text_out(std::string_view s, char* buf, std::int32_t capacity) {
    if (!buf || capacity <= 0) return;
    const std::string t = trimmed(s);
    std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(capacity - 1));
    // Back to the first byte of the character the cut falls in (three
    // continuation bytes at most follow one).
    for (int k = 0; k < 3 && n > 0 && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80; ++k) --n;
    std::memcpy(buf, t.data(), n);
    std::memset(buf + n, 0, static_cast<std::size_t>(capacity) - n);
}

}  // namespace bridge
