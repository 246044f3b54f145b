/*
 * Judges bytes without keeping any state; char_count and char_prefix_bytes both step by
 * utf8_char_length, so a cut at the full count returns the whole text.
 */
#include "core/util/utf8_text.hpp"

#include <algorithm>

namespace textutil {

Utf16Order utf16_order(std::string_view t, std::size_t& mark) {
    mark = 0;
    if (t.size() >= 2 && (unsigned char)t[0] == 0xFF && (unsigned char)t[1] == 0xFE) {
        mark = 2;
        return Utf16Order::Little;
    }
    if (t.size() >= 2 && (unsigned char)t[0] == 0xFE && (unsigned char)t[1] == 0xFF) {
        mark = 2;
        return Utf16Order::Big;
    }
    // Dropping an odd last byte keeps t[i + 1] inside the text.
    const std::size_t n = std::min<std::size_t>(t.size(), 4096) & ~std::size_t(1);
    if (n < 8) return Utf16Order::None;
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        // A pair of two zero bytes counts for neither order.
        even += t[i] == '\0' && t[i + 1] != '\0';
        odd += t[i + 1] == '\0' && t[i] != '\0';
    }
    const std::size_t half = n / 2;
    // 4096 bytes make 2048 pairs: at least 1844 need the zero second and at most 20 may have it
    // first; below 100 pairs, none may.
    if (odd * 10 >= half * 9 && even * 100 <= half) return Utf16Order::Little;
    if (even * 10 >= half * 9 && odd * 100 <= half) return Utf16Order::Big;
    return Utf16Order::None;
}

std::size_t utf8_mark_length(std::string_view t) { return t.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

std::size_t utf8_char_length(std::string_view t) {
    if (t.empty()) return 0;
    const auto u = static_cast<unsigned char>(t[0]);
    // The lead byte gives the length: C0, C1 and F5 and above begin none.
    const std::size_t n = u < 0x80 ? 1 : u < 0xC2 ? 0 : u <= 0xDF ? 2 : u <= 0xEF ? 3 : u <= 0xF4 ? 4 : 0;
    if (t.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(t[k]) & 0xC0) != 0x80) return 0;
    return n;
}

std::size_t char_count(std::string_view t) {
    std::size_t n = 0;
    // Stepping at least 1 keeps the loop from stalling on a stray byte: C3 A9 FF steps 2, then 1,
    // and counts 2.
    for (std::size_t i = 0; i < t.size(); ++n) i += std::max<std::size_t>(utf8_char_length(t.substr(i)), 1);
    return n;
}

std::size_t char_prefix_bytes(std::string_view t, std::size_t n) {
    std::size_t i = 0;
    // For C3 A9 FF, n = 1 gives 2 bytes and n = 5 gives 3.
    for (; i < t.size() && n > 0; --n) i += std::max<std::size_t>(utf8_char_length(t.substr(i)), 1);
    return i;
}

}  // namespace textutil
