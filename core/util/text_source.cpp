/*
 * Keeps a whole text in memory and reads it by records from a single byte position. The factory
 * functions and unit_text_source differ only in where the bytes come from; the reading methods
 * then share text() and pos_, so line reads, length-framed reads and seeks can follow one another.
 * A load that failed part way shows up as an error code only once the text that was kept has been
 * used up.
 */
#include "core/util/text_source.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/util/units.hpp"

namespace fileutil {

TEXT_SOURCE TEXT_SOURCE::borrow(std::string_view text, std::string name) {
    TEXT_SOURCE s;
    s.borrowed_ = text;
    s.name_ = std::move(name);
    return s;
}

TEXT_SOURCE TEXT_SOURCE::own(std::string text, std::string name) {
    TEXT_SOURCE s;
    s.storage_ = std::move(text);
    s.owns_ = true;
    s.name_ = std::move(name);
    return s;
}

TEXT_SOURCE TEXT_SOURCE::from_stream(std::istream& in, std::string name) {
    std::string text;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
    TEXT_SOURCE s = own(std::move(text), std::move(name));
    // Every stream that ends normally also sets the fail bit on its last short read, so only bad()
    // tells a real failure from the end.
    s.read_failed_ = in.bad();
    return s;
}

void TEXT_SOURCE::seek(std::size_t offset) { pos_ = offset < size() ? offset : size(); }

int TEXT_SOURCE::read_record(std::string_view& record) {
    const std::string_view t = text();
    if (pos_ >= t.size()) {
        record = {};
        return read_failed_ ? kIostatReadError : kIostatEnd;
    }
    const std::size_t lf = t.find('\n', pos_);
    const std::size_t end = lf == std::string_view::npos ? t.size() : lf;
    std::size_t len = end - pos_;
    // Without the length test an empty record would look at the byte before it. "ab\r" with no
    // line feed after it keeps all three characters.
    if (lf != std::string_view::npos && len > 0 && t[end - 1] == '\r') --len;  // CR LF
    record = t.substr(pos_, len);
    pos_ = lf == std::string_view::npos ? t.size() : lf + 1;
    return 0;
}

int TEXT_SOURCE::read_record(std::string& record) {
    std::string_view v;
    const int rc = read_record(v);
    record.assign(v);
    return rc;
}

int TEXT_SOURCE::skip_record() {
    std::string_view v;
    return read_record(v);
}

int TEXT_SOURCE::read_bytes(std::string& bytes) {
    bytes.clear();
    const std::string_view t = text();
    if (pos_ >= t.size()) return read_failed_ ? kIostatReadError : kIostatEnd;
    if (t.size() - pos_ < 4) {
        pos_ = t.size();
        return EIO;
    }
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(t[i])); };
    const std::uint32_t n = byte(pos_) | (byte(pos_ + 1) << 8) | (byte(pos_ + 2) << 16) | (byte(pos_ + 3) << 24);
    const std::size_t body = pos_ + 4;
    if (t.size() - body < static_cast<std::size_t>(n) + 4) {
        pos_ = t.size();
        return EIO;
    }
    bytes.assign(t.substr(body, n));
    const std::size_t tail = body + n;
    pos_ = tail + 4;
    // A mismatch still steps past the record and leaves its body in bytes; a record cut short
    // leaves bytes empty and goes to the end.
    return t.compare(tail, 4, t.substr(body - 4, 4)) == 0 ? 0 : EIO;
}

TEXT_SOURCE unit_text_source(int unit, std::string name) {
    TEXT_SOURCE s;
    std::unique_ptr<char[]> block;
    std::size_t size = 0, position = 0;
    const int rc = unit_read_all(unit, block, size, position);
    s.block_ = std::move(block);
    s.borrowed_ = std::string_view(s.block_.get(), size);
    s.name_ = std::move(name);
    // Has to follow the setting of borrowed_, since seek clamps to size(), which is 0 until then.
    s.seek(position);
    s.read_failed_ = rc > 0;  // reading ends where the file could not be read, as on the unit
    return s;
}

void unit_follow(int unit, const TEXT_SOURCE& source) { unit_seek(unit, source.offset()); }

}  // namespace fileutil
