// Records of the core's unformatted sequential files: each record is framed
// by its length in bytes (32-bit little-endian) before and after the data.
// Numbers are stored little-endian; fixed-width texts blank-padded, or zero
// bytes for a text that was never set (held here as an empty string).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace seqrec {

static_assert(std::endian::native == std::endian::little,
              "unformatted records are written as the host's little-endian image");

void write_record(std::ostream& out, const std::vector<unsigned char>& data);
// The data of the next record; nullopt on a short or badly framed record.
std::optional<std::vector<unsigned char>> read_record(std::istream& in);

// The record of one 32-bit integer (a count, a flag); nullopt when the next
// record is short, badly framed or not 4 bytes long.
void write_int32(std::ostream& out, std::int32_t v);
std::optional<std::int32_t> read_int32(std::istream& in);

// The text record pair: its length without trailing blanks, then (when the
// length is above 0) the characters.
void write_line(std::ostream& out, std::string_view text);
std::optional<std::string> read_line(std::istream& in);

// Little helpers to lay out and read back a fixed record image.
class Writer {
public:
    explicit Writer(std::vector<unsigned char>& buf) : buf_(buf) {}
    template <class T> void put(const T& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        buf_.insert(buf_.end(), p, p + sizeof(T));
    }
    template <class T, std::size_t N> void put_array(const T (&a)[N]) { for (const T& v : a) put(v); }
    template <class A> void put_all(const A& a) { for (const auto& v : a) put(v); }
    void put_text(std::string_view s, std::size_t width);
    void pad(std::size_t n) { buf_.insert(buf_.end(), n, 0); }
    std::size_t size() const { return buf_.size(); }

private:
    std::vector<unsigned char>& buf_;
};

class Reader {
public:
    Reader(const unsigned char* p, std::size_t n) : p_(p), end_(p + n) {}
    template <class T> T get() {
        T v{};
        if (p_ + sizeof(T) <= end_) std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }
    template <class A> void get_all(A& a) { for (auto& v : a) v = get<std::decay_t<decltype(v)>>(); }
    std::string get_text(std::size_t width);
    void skip(std::size_t n) { p_ += n; }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

}  // namespace seqrec
