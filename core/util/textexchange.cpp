/*
 * Moves texts between std::string and the raw character buffers of a C interface. Incoming
 * pointers may be null and then give an empty string. Outgoing texts lose their trailing spaces
 * first, are cut to leave room for the NUL, and leave a null buffer or one without capacity
 * untouched.
 */
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cstring>

namespace textutil {

// ---- Text exchange with the front end --------------------------------

std::string string_from_c(const char* p, int n) {
    if (!p || n <= 0) return {};
    return std::string(p, static_cast<std::size_t>(n));
}

std::string string_from_cstr(const char* p) { return p ? std::string(p) : std::string(); }

// Without a NUL, find returns npos and substr keeps the whole text.
std::string string_from_c_chars(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

void string_to_c_buffer(std::string_view text, char* buffer, int capacity) {
    if (!buffer || capacity < 1) return;
    const int L = static_cast<int>(trimmed_length(text));
    const int m = std::min(capacity - 1, L);
    if (m >= 1) std::memcpy(buffer, text.data(), static_cast<std::size_t>(m));
    // Clears the whole tail, so no old bytes survive: "Fe  " into 5 bytes gives m = 2 and three
    // NULs.
    std::memset(buffer + m, 0, static_cast<std::size_t>(capacity - m));
}

void string_to_c_buffer_nopad(std::string_view text, char* buffer, int capacity) {
    if (!buffer || capacity < 1) return;
    const int L = static_cast<int>(trimmed_length(text));
    const int m = std::min(capacity - 1, L);
    if (m >= 1) std::memcpy(buffer, text.data(), static_cast<std::size_t>(m));
    // Only one NUL is written; bytes beyond it keep their former contents. m is at most capacity -
    // 1, so the index stays inside the buffer.
    buffer[m] = '\0';
}

std::string concat_nul(std::string_view text) {
    std::string s(trim_right(text));
    s.push_back('\0');
    return s;
}

bool is_blank(const std::string* text) { return !text || trimmed_length(*text) == 0; }

std::string text_of_width(std::string_view text, int n) {
    if (n < 1) return {};
    std::string s(trim_right(text).substr(0, static_cast<std::size_t>(n)));
    s.resize(static_cast<std::size_t>(n), ' ');
    return s;
}

}  // namespace textutil
