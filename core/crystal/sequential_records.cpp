/*
 * Writes and reads length-framed records and builds integer and text-line records on top of them.
 * The stream position links one call to the next, so items have to be read in the order they were
 * written. A failed read may already have consumed part of the stream, and nothing rewinds it.
 */
#include "core/crystal/sequential_records.hpp"

#include "core/util/textutil.hpp"

namespace seqrec {

void write_record(std::ostream& out, const std::vector<unsigned char>& data) {
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.write(reinterpret_cast<const char*>(&n), 4);
}

std::optional<std::vector<unsigned char>> read_record(std::istream& in) {
    std::uint32_t n = 0, tail = 0;
    if (!in.read(reinterpret_cast<char*>(&n), 4)) return std::nullopt;
    // Tested before the buffer is allocated, so a bad prefix cannot request up to 4 GiB.
    if (n > (1u << 28)) return std::nullopt;  // a damaged length, not a record
    std::vector<unsigned char> data(n);
    if (!in.read(reinterpret_cast<char*>(data.data()), n)) return std::nullopt;
    if (!in.read(reinterpret_cast<char*>(&tail), 4) || tail != n) return std::nullopt;
    return data;
}

void write_int32(std::ostream& out, std::int32_t v) {
    std::vector<unsigned char> buf;
    Writer(buf).put(v);
    write_record(out, buf);
}

std::optional<std::int32_t> read_int32(std::istream& in) {
    auto rec = read_record(in);
    if (!rec || rec->size() != 4) return std::nullopt;
    return Reader(rec->data(), 4).get<std::int32_t>();
}

void write_line(std::ostream& out, std::string_view text) {
    // Trimmed first so that the stored length and the characters agree: "ab  " gives length 2 and
    // a 2-byte record.
    text = textutil::trim_right(text);
    write_int32(out, static_cast<std::int32_t>(text.size()));
    if (!text.empty()) write_record(out, std::vector<unsigned char>(text.begin(), text.end()));
}

std::optional<std::string> read_line(std::istream& in) {
    const auto len = read_int32(in);
    if (!len) return std::nullopt;
    const std::int32_t n = *len;
    // The writer adds no character record for length 0, so reading one here would swallow the next
    // item.
    if (n < 1) return std::string{};
    auto chars = read_record(in);
    if (!chars || chars->size() != static_cast<std::size_t>(n)) return std::nullopt;
    const std::string s(chars->begin(), chars->end());
    return std::string(textutil::trim_right(s));
}

void Writer::put_text(std::string_view s, std::size_t width) {
    if (s.empty()) {
        pad(width);
        return;
    }
    // Cut or blank-padded to exactly width: "ab" in width 4 becomes "ab" and two blanks.
    std::string t(s.substr(0, width));
    t.resize(width, ' ');
    buf_.insert(buf_.end(), t.begin(), t.end());
}

std::string Reader::get_text(std::size_t width) {
    std::string s;
    if (p_ + width <= end_) s.assign(reinterpret_cast<const char*>(p_), width);
    // Moves on even when the field did not fit, in which case the text is empty.
    p_ += width;
    return std::string(textutil::trim_right(s, textutil::kSpaceOrNul));
}

}  // namespace seqrec
