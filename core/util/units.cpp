#include "core/util/units.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace fileutil {

namespace {

struct UnitSlot {
    std::FILE* stream = nullptr;
    bool owned = false;       // opened by name, closed by unit_close
    bool midRecord = false;   // a non-advancing read stopped inside a record
    bool lineOpen = false;    // text written without ending the line
    OpenForm form = OpenForm::Formatted;
    std::string name;
};

struct ListingState {
    std::FILE* stream = nullptr;
    std::string path;
};

std::array<UnitSlot, kMaxUnit + 1>& units() {
    static std::array<UnitSlot, kMaxUnit + 1> table = [] {
        std::array<UnitSlot, kMaxUnit + 1> t{};
        t[kStderrUnit].stream = stderr;
        t[kStdinUnit].stream = stdin;
        t[kStdoutUnit].stream = stdout;
        return t;
    }();
    return table;
}

ListingState& listing() {
    static ListingState state;
    return state;
}

bool reserved(int unit) {
    return unit == kStderrUnit || unit == kStdinUnit || unit == kStdoutUnit || unit == 9 ||
           unit == kListingUnit;
}

UnitSlot* slot(int unit) {
    if (unit < 0 || unit > kMaxUnit) return nullptr;
    return &units()[static_cast<std::size_t>(unit)];
}

std::FILE* streamOf(int unit) {
    if (unit == kListingUnit) return listing().stream;
    UnitSlot* s = slot(unit);
    return s ? s->stream : nullptr;
}

int failure() { return errno > 0 ? errno : EIO; }

}  // namespace

bool unit_connected(int unit) {
    if (reserved(unit)) return true;
    UnitSlot* s = slot(unit);
    return s && s->stream;
}

int unit_open(int unit, std::string_view name, OpenStatus status, OpenAction action,
              OpenForm form, std::string& message) {
    message.clear();
    UnitSlot* s = slot(unit);
    if (!s || reserved(unit)) {
        message = "Unit " + std::to_string(unit) + " cannot be used for a file";
        return EINVAL;
    }
    if (s->stream) {
        message = "Unit " + std::to_string(unit) + " is already connected";
        return EBUSY;
    }
    const std::string path(name);
    if (path.empty()) {
        message = "Cannot open file '': no file name given";
        return ENOENT;
    }
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        message = "Cannot open file '" + path + "': Is a directory";
        return EISDIR;
    }
    const char* mode = action == OpenAction::Read ? "rb" : "wb";
    if (status == OpenStatus::Old && action == OpenAction::Write) {
        // The file must exist; it is still rewritten from its beginning.
        if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
            std::fclose(probe);
        } else {
            const int e = failure();
            message = "Cannot open file '" + path + "': " + std::strerror(e);
            return e;
        }
    }
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) {
        const int e = failure();
        message = "Cannot open file '" + path + "': " + std::strerror(e);
        return e;
    }
    s->stream = f;
    s->owned = true;
    s->midRecord = false;
    s->lineOpen = false;
    s->form = form;
    s->name = path;
    return 0;
}

int unit_close(int unit, bool remove_file) {
    UnitSlot* s = slot(unit);
    if (!s || !s->owned || !s->stream) return 0;  // closing an unconnected unit is no error
    int rc = 0;
    if (s->lineOpen) std::fputc('\n', s->stream);
    if (std::fclose(s->stream) != 0) rc = failure();
    if (remove_file && std::remove(s->name.c_str()) != 0 && rc == 0) rc = failure();
    *s = UnitSlot{};
    return rc;
}

int unit_rewind(int unit) {
    UnitSlot* s = slot(unit);
    if (!s || !s->stream) return EBADF;
    std::clearerr(s->stream);
    if (std::fseek(s->stream, 0, SEEK_SET) != 0) return failure();
    s->midRecord = false;
    return 0;
}

int unit_read_piece(int unit, char* buf, int capacity, int& count) {
    count = 0;
    UnitSlot* s = slot(unit);
    if (!s || !s->stream) return EBADF;
    std::FILE* f = s->stream;
    while (count < capacity) {
        int c = getc_unlocked(f);
        if (c == EOF) {
            if (std::ferror(f)) return failure();
            if (count > 0 || s->midRecord) {  // last line without a line feed
                s->midRecord = false;
                return kIostatEor;
            }
            return kIostatEnd;
        }
        if (c == '\n') {
            s->midRecord = false;
            return kIostatEor;
        }
        if (c == '\r') {
            int next = getc_unlocked(f);
            if (next == '\n') {
                s->midRecord = false;
                return kIostatEor;
            }
            if (next != EOF) ungetc(next, f);
        }
        buf[count++] = static_cast<char>(c);
    }
    s->midRecord = true;
    return 0;
}

int unit_read_record(int unit, std::string& record) {
    record.clear();
    char buf[4096];
    for (;;) {
        int n = 0;
        const int rc = unit_read_piece(unit, buf, static_cast<int>(sizeof buf), n);
        if (rc == kIostatEnd) return kIostatEnd;
        if (rc > 0) return rc;
        record.append(buf, static_cast<std::size_t>(n));
        if (rc == kIostatEor) return 0;
    }
}

int unit_skip_record(int unit) {
    std::string scratch;
    return unit_read_record(unit, scratch);
}

int unit_write(int unit, std::string_view text) {
    std::FILE* f = streamOf(unit);
    if (!f) return unit == kListingUnit ? 0 : EBADF;  // no listing named yet: nothing
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
        return failure();
    if (UnitSlot* s = slot(unit); s && unit != kListingUnit) s->lineOpen = true;
    return 0;
}

int unit_end_line(int unit) {
    std::FILE* f = streamOf(unit);
    if (!f) return unit == kListingUnit ? 0 : EBADF;
    if (std::fputc('\n', f) == EOF) return failure();
    if (UnitSlot* s = slot(unit); s && unit != kListingUnit) s->lineOpen = false;
    if (unit == kListingUnit || unit == kStdoutUnit || unit == kStderrUnit) std::fflush(f);
    return 0;
}

int unit_write_line(int unit, std::string_view text) {
    if (int rc = unit_write(unit, text); rc != 0) return rc;
    return unit_end_line(unit);
}

int unit_write_bytes(int unit, std::string_view bytes) {
    std::FILE* f = streamOf(unit);
    if (!f) return unit == kListingUnit ? 0 : EBADF;
    const auto n = static_cast<std::uint32_t>(bytes.size());
    unsigned char len[4] = {static_cast<unsigned char>(n & 0xff),
                            static_cast<unsigned char>((n >> 8) & 0xff),
                            static_cast<unsigned char>((n >> 16) & 0xff),
                            static_cast<unsigned char>((n >> 24) & 0xff)};
    if (std::fwrite(len, 1, 4, f) != 4) return failure();
    if (n && std::fwrite(bytes.data(), 1, n, f) != n) return failure();
    if (std::fwrite(len, 1, 4, f) != 4) return failure();
    return 0;
}

int unit_read_bytes(int unit, std::string& bytes) {
    bytes.clear();
    std::FILE* f = streamOf(unit);
    if (!f) return EBADF;
    unsigned char len[4];
    const std::size_t got = std::fread(len, 1, 4, f);
    if (got == 0 && std::feof(f)) return kIostatEnd;
    if (got != 4) return std::ferror(f) ? failure() : EIO;
    const std::uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) |
                            (static_cast<std::uint32_t>(len[3]) << 24);
    // Read in slices so that a corrupt length cannot ask for gigabytes at once.
    std::size_t left = n;
    char buf[65536];
    while (left > 0) {
        const std::size_t want = left < sizeof buf ? left : sizeof buf;
        const std::size_t r = std::fread(buf, 1, want, f);
        if (r != want) return std::ferror(f) ? failure() : EIO;
        bytes.append(buf, r);
        left -= r;
    }
    unsigned char tail[4];
    if (std::fread(tail, 1, 4, f) != 4 || std::memcmp(tail, len, 4) != 0) return EIO;
    return 0;
}

int unit_read_all(int unit, std::string& text, std::size_t& position) {
    text.clear();
    position = 0;
    UnitSlot* s = slot(unit);
    if (!s || !s->stream) return EBADF;
    std::FILE* f = s->stream;
    const long here = std::ftell(f);
    const bool seekable = here >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    char buf[65536];
    int rc = 0;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        text.append(buf, n);
        if (n < sizeof buf) {
            if (std::ferror(f)) rc = failure();
            break;
        }
    }
    std::clearerr(f);
    if (seekable) {
        position = std::min(static_cast<std::size_t>(here), text.size());
        std::fseek(f, here, SEEK_SET);
    }
    return rc;
}

int unit_seek(int unit, std::size_t offset) {
    UnitSlot* s = slot(unit);
    if (!s || !s->stream) return EBADF;
    std::clearerr(s->stream);
    if (std::fseek(s->stream, static_cast<long>(offset), SEEK_SET) != 0) return failure();
    s->midRecord = false;
    return 0;
}

std::FILE* unit_stream(int unit) { return streamOf(unit); }

bool set_listing_file(std::string_view path, std::string_view data_file) {
    ListingState& st = listing();
    const std::string p(path);
    if (st.stream && p == st.path) return true;
    if (st.stream) std::fclose(st.stream);
    st.stream = nullptr;
    st.path.clear();
    if (p.empty()) return true;
    if (!data_file.empty()) {
        std::error_code ec;
        const std::string d(data_file);
        if (p == d || std::filesystem::equivalent(p, d, ec)) return false;
    }
    struct stat st_ {};
    if (::stat(p.c_str(), &st_) == 0 && S_ISDIR(st_.st_mode)) return false;
    st.stream = std::fopen(p.c_str(), "a");
    if (!st.stream) return false;
    st.path = p;
    return true;
}

std::string listing_file() { return listing().path; }

}  // namespace fileutil
