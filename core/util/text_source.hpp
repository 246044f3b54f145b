// A text to read by lines: a file's contents, a string in memory or what a
// stream delivered.  Every reader of outside input (pattern files, peak and
// reflection lists, CIF and pdCIF) takes one, so a test or a fuzzer hands it
// a string and the file entries only load the file first.
//
// Records follow the rules of the numbered units (units.hpp): a record ends
// at a line feed, a carriage return just before it is not part of the
// record, a last line without a line feed is still a record, and a lone
// carriage return is an ordinary character.  Unformatted records (a 4-byte
// little-endian length, the bytes, the length again) read the same as
// unit_read_bytes.  Offsets are 0-based byte positions into text().
//
// Writing a new reader on it:
//
//   void read_xyz_structure(fileutil::TEXT_SOURCE& source, XYZ_RESULT& out,
//                           errormod::ERROR_TYPE& err) {
//       std::string line;
//       int line_no = 0;
//       while (fileutil::read_text_line(source, &line)) {   // helpers below
//           ++line_no;
//           ...   // messages name source.name() and the line number
//       }
//   }
//
//   auto src = fileutil::TEXT_SOURCE::borrow(text, "water.xyz");  // a test
//   auto src = fileutil::TEXT_SOURCE::from_stream(std::cin, "stdin");
//
// A reader that needs the whole text at once (a tokenizer, an XML parser)
// takes source.text(); one that reads a header twice calls rewind() or
// keeps an offset() and seek()s back to it.  The file entry of a reader
// opens the file as a FILE_HANDLE, so that a failed open says what every
// file unit says, and wraps its unit with unit_text_source.  A borrowed
// source holds no copy: the text must outlive it.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace fileutil {

class TEXT_SOURCE {
public:
    TEXT_SOURCE() = default;
    /// The text is not copied; it must outlive the source.
    static TEXT_SOURCE borrow(std::string_view text, std::string name = {});
    static TEXT_SOURCE own(std::string text, std::string name = {});
    /// Everything the stream delivers up to its end.  When the stream fails
    /// on the way, the text read so far is kept and read_failed() is true.
    static TEXT_SOURCE from_stream(std::istream& in, std::string name = {});

    std::string_view text() const { return owns_ ? std::string_view(storage_) : borrowed_; }
    /// Names the text in messages (a file name, usually).
    const std::string& name() const { return name_; }
    std::size_t size() const { return text().size(); }
    std::size_t offset() const { return pos_; }
    bool at_end() const { return pos_ >= size(); }
    bool read_failed() const { return read_failed_; }

    /// Back to the start of the text.
    void rewind() { pos_ = 0; }
    /// Positions before byte `offset` (the end when it lies past it).
    void seek(std::size_t offset);

    /// The next record without copying it: 0, kIostatEnd at the end of the
    /// text, or kIostatReadError at the end of a text whose stream failed.
    /// The view lives as long as the text.
    int read_record(std::string_view& record);
    int read_record(std::string& record);
    int skip_record();
    /// The next unformatted record: 0, kIostatEnd, or EIO when the record is
    /// cut short or its two lengths differ.
    int read_bytes(std::string& bytes);

private:
    friend TEXT_SOURCE unit_text_source(int unit, std::string name);

    std::string storage_;
    // A file read whole (unit_text_source), shared by copies; borrowed_ views it.
    std::shared_ptr<const char[]> block_;
    std::string_view borrowed_;
    bool owns_ = false;
    bool read_failed_ = false;
    std::string name_;
    std::size_t pos_ = 0;
};

// ---- Numbered units --------------------------------------------------------

/// The whole file behind an open unit, positioned where the unit stands, so
/// that rewind() goes back to the file's start as unit_rewind does.  A unit
/// that cannot be positioned (a pipe) gives the text from where it stands.
/// A read error keeps the text read before it (read_failed()).
TEXT_SOURCE unit_text_source(int unit, std::string name = {});
/// Puts the unit where the source stopped, so reading on the unit goes on
/// after what the source has read.
void unit_follow(int unit, const TEXT_SOURCE& source);

/// The unit form of a reader: `read(source)` on the unit's text, then the
/// unit goes on where the reader stopped.
template <class Read>
void with_unit_source(int unit, std::string name, Read&& read) {
    TEXT_SOURCE source = unit_text_source(unit, std::move(name));
    read(source);
    unit_follow(unit, source);
}

}  // namespace fileutil
