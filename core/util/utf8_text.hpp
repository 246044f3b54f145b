// Characters of a text: the byte order of UTF-16, the UTF-8 byte-order
// mark, and UTF-8 characters counted and cut as a screen shows them.  The
// lowest of the text helpers: textutil.hpp and textedit.hpp build on it.
#pragma once

#include <cstddef>
#include <string_view>

namespace textutil {

/// The byte order of UTF-16 text: by its byte-order mark (`mark` receives
/// its 2 bytes, else 0), or, without one, by the zero byte that nine
/// characters in ten of plain text have at the same place in each (a few,
/// such as U+3000 or U+2000, have none) over the first 4 KiB.  None for
/// anything else, UTF-8 and ASCII among them.
enum class Utf16Order { None, Little, Big };
Utf16Order utf16_order(std::string_view text, std::size_t& mark);
/// Length of the UTF-8 byte-order mark that begins the text: 3, else 0.
std::size_t utf8_mark_length(std::string_view text);
/// Length of the UTF-8 character that begins the text: 1 for an ASCII byte,
/// 2 to 4 for a whole sequence (lead byte C2..F4 and its continuation
/// bytes), 0 for bytes that begin no character, and for an empty text.
std::size_t utf8_char_length(std::string_view text);
/// Characters of the text as a screen shows them: a UTF-8 sequence counts
/// as one, and so does every byte that begins none (Latin-1, damage).
std::size_t char_count(std::string_view text);
/// Bytes of the first n characters of the text (all of it when it has
/// fewer): a cut there splits no UTF-8 character.
std::size_t char_prefix_bytes(std::string_view text, std::size_t n);
/// The first n characters of the text (all of it when it has fewer).
inline std::string_view first_chars(std::string_view text, std::size_t n) {
    return text.substr(0, char_prefix_bytes(text, n));
}

}  // namespace textutil
