#include "core/util/units.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/notice_sink.hpp"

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

// The listing file is named first and opened at its first write, so a run
// that has nothing to list leaves no file behind.  When it cannot be
// written, the user is told once and the listing output stays off.
struct ListingState {
    std::FILE* stream = nullptr;
    std::string path;
    std::string data_file;  // the file the listing belongs to: never written
    std::string refusal;    // why it cannot be written, when known
    bool failed = false;    // the notice was given; nothing more is tried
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

// Cards are computed on several threads, and each may be the first to list.
std::recursive_mutex& listing_mutex() {
    static std::recursive_mutex m;
    return m;
}

bool reserved(int unit) {
    return unit == kStderrUnit || unit == kStdinUnit || unit == kStdoutUnit || unit == 9 ||
           unit == kListingUnit;
}

UnitSlot* slot(int unit) {
    if (unit < 0 || unit > kMaxUnit) return nullptr;
    return &units()[static_cast<std::size_t>(unit)];
}

int failure() { return errno > 0 ? errno : EIO; }

const char* kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

bool same_file(const struct stat& a, const std::string& other) {
    struct stat b {};
    return !other.empty() && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why what stands at the listing's name may not be written to: a listing
// goes only into a regular file of its own (no link of either kind, not
// the data file); empty when it may, or when nothing is there yet.
std::string refusal_of(const struct stat& st, const std::string& data_file) {
    if (!S_ISREG(st.st_mode)) return std::string("it is ") + kind_of(st.st_mode) + ", not a regular file";
    if (same_file(st, data_file)) return "it is the data file itself";
    if (st.st_nlink > 1) return "it has other names (hard links)";
    return {};
}

// What is known before anything is opened.
std::string refusal_before_open(const std::string& path, const std::string& data_file) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return refusal_of(st, data_file);
    if (errno != ENOENT) return std::strerror(errno);
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0) return "its folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "its folder " + folder + " is not a folder";
    return {};
}

void listing_fails(ListingState& st, const std::string& reason) {
    const std::lock_guard<std::recursive_mutex> lock(listing_mutex());
    if (st.stream) std::fclose(st.stream);
    st.stream = nullptr;
    if (st.failed) return;
    st.failed = true;
    listing_notice("The listing file " + st.path + " cannot be written (" + reason +
                   "); the run goes on without it.");
}

// Opens the named listing for appending: never through a link, never a
// pipe or a device (a pipe without a reader would block the run).
std::FILE* open_listing(ListingState& st) {
    const std::lock_guard<std::recursive_mutex> lock(listing_mutex());
    if (st.stream || st.failed || st.path.empty()) return st.stream;
    if (st.refusal.empty()) st.refusal = refusal_before_open(st.path, st.data_file);
    if (!st.refusal.empty()) {
        listing_fails(st, st.refusal);
        return nullptr;
    }
    const int fd = ::open(st.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                               O_CLOEXEC, 0644);
    if (fd < 0) {
        listing_fails(st, errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
        return nullptr;
    }
    // What was opened is checked, not what stood there a moment before.
    struct stat opened {};
    std::string reason = ::fstat(fd, &opened) != 0 ? std::strerror(errno) : refusal_of(opened, st.data_file);
    if (reason.empty()) {
        ::fcntl(fd, F_SETFL, O_APPEND);  // blocking writes again
        st.stream = ::fdopen(fd, "a");
        if (!st.stream) reason = std::strerror(errno);
    }
    if (!reason.empty()) {
        ::close(fd);
        listing_fails(st, reason);
        return nullptr;
    }
    return st.stream;
}

// A write to the listing that failed (a full disk, a quota): said once, and
// the listing output stops.
int listing_write_failed() {
    const int e = failure();
    listing_fails(listing(), std::strerror(e));
    return e;
}

std::FILE* stream_of(int unit) {
    if (unit == kListingUnit) return open_listing(listing());
    UnitSlot* s = slot(unit);
    return s ? s->stream : nullptr;
}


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
        message = "no file name given";
        return ENOENT;
    }
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        message = "Is a directory";
        return EISDIR;
    }
    const char* mode = action == OpenAction::Read ? "rb" : "wb";
    if (status == OpenStatus::Old && action == OpenAction::Write) {
        // The file must exist; it is still rewritten from its beginning.
        if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
            std::fclose(probe);
        } else {
            const int e = failure();
            message = std::strerror(e);
            return e;
        }
    }
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) {
        const int e = failure();
        message = std::strerror(e);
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
    std::FILE* f = stream_of(unit);
    if (!f) return unit == kListingUnit ? 0 : EBADF;  // no listing named yet: nothing
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
        return unit == kListingUnit ? listing_write_failed() : failure();
    if (UnitSlot* s = slot(unit); s && unit != kListingUnit) s->lineOpen = true;
    return 0;
}

int unit_end_line(int unit) {
    std::FILE* f = stream_of(unit);
    if (!f) return unit == kListingUnit ? 0 : EBADF;
    if (unit == kListingUnit) {
        if (std::fputc('\n', f) == EOF || std::fflush(f) != 0) return listing_write_failed();
        return 0;
    }
    if (std::fputc('\n', f) == EOF) return failure();
    if (UnitSlot* s = slot(unit)) s->lineOpen = false;
    if (unit == kStdoutUnit || unit == kStderrUnit) std::fflush(f);
    return 0;
}

int unit_write_line(int unit, std::string_view text) {
    if (int rc = unit_write(unit, text); rc != 0) return rc;
    return unit_end_line(unit);
}

int unit_write_bytes(int unit, std::string_view bytes) {
    std::FILE* f = stream_of(unit);
    if (!f) return unit == kListingUnit ? 0 : EBADF;
    const auto n = static_cast<std::uint32_t>(bytes.size());
    unsigned char len[4] = {static_cast<unsigned char>(n & 0xff),
                            static_cast<unsigned char>((n >> 8) & 0xff),
                            static_cast<unsigned char>((n >> 16) & 0xff),
                            static_cast<unsigned char>((n >> 24) & 0xff)};
    if (std::fwrite(len, 1, 4, f) != 4 || (n && std::fwrite(bytes.data(), 1, n, f) != n) ||
        std::fwrite(len, 1, 4, f) != 4)
        return unit == kListingUnit ? listing_write_failed() : failure();
    return 0;
}

int unit_read_bytes(int unit, std::string& bytes) {
    bytes.clear();
    std::FILE* f = stream_of(unit);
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

int unit_read_all(int unit, std::unique_ptr<char[]>& text, std::size_t& size, std::size_t& position) {
    text.reset();
    size = 0;
    position = 0;
    UnitSlot* s = slot(unit);
    if (!s || !s->stream) return EBADF;
    std::FILE* f = s->stream;
    const long here = std::ftell(f);
    const bool seekable = here >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    // The text is read in place, sized from the file first: growing it by
    // appends costs a large column file a sixth of its open time, and
    // zero-filling it first as much again.  One byte more than the size
    // meets the end at once; a file that grew meanwhile (or a stream of no
    // known size) goes on in steps of 64 kB and more.
    struct stat info{};
    const int fd = ::fileno(f);
    std::size_t room = 65536;
    if (seekable && fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        room = static_cast<std::size_t>(info.st_size) + 1;
    std::size_t capacity = room;
    text.reset(new char[capacity]);
    std::size_t filled = 0;
    int rc = 0;
    for (;;) {
        const std::size_t n = std::fread(text.get() + filled, 1, capacity - filled, f);
        filled += n;
        if (filled < capacity) {
            if (std::ferror(f)) rc = failure();
            break;
        }
        const std::size_t more = std::max<std::size_t>(65536, capacity / 2);
        std::unique_ptr<char[]> grown(new char[capacity + more]);
        std::memcpy(grown.get(), text.get(), filled);
        text = std::move(grown);
        capacity += more;
    }
    size = filled;
    std::clearerr(f);
    if (seekable) {
        position = std::min(static_cast<std::size_t>(here), size);
        std::fseek(f, here, SEEK_SET);
    }
    return rc;
}

int unit_read_all(int unit, std::string& text, std::size_t& position) {
    std::unique_ptr<char[]> block;
    std::size_t size = 0;
    const int rc = unit_read_all(unit, block, size, position);
    text.assign(block ? block.get() : "", size);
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

std::FILE* unit_stream(int unit) { return stream_of(unit); }

bool set_listing_file(std::string_view path, std::string_view data_file) {
    const std::lock_guard<std::recursive_mutex> lock(listing_mutex());
    ListingState& st = listing();
    const std::string p(path);
    if (!p.empty() && p == st.path && data_file == st.data_file)  // the same listing goes on
        return st.refusal.empty() && !st.failed;
    if (st.stream) std::fclose(st.stream);
    st = ListingState{};
    if (p.empty()) return true;
    st.path = p;
    st.data_file = std::string(data_file);
    if (st.data_file == p) st.refusal = "it is the data file itself";
    else st.refusal = refusal_before_open(st.path, st.data_file);
    return st.refusal.empty();
}

std::string listing_file() { return listing().path; }

}  // namespace fileutil
