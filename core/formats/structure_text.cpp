/*
 * Loads a structure file into an in-memory text source and picks its lines apart into columns,
 * words and numbers; in the other direction it formats numbers and commits a finished text to
 * disk. Reading starts with load_structure_text, after which next_line takes one record per call
 * until the source returns a nonzero code. A regular file is replaced through a temporary one, so
 * a failed write leaves the earlier content in place.
 */
#include "core/formats/structure_text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cif/cif_lexer.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace structure_text {

using cif_lex::cif_read_file_text;

bool load_structure_text(const std::string& file_name, fileutil::TEXT_SOURCE& source,
                         errormod::ERROR_TYPE& err) {
    std::string text, message;
    if (!cif_read_file_text(file_name, text, message)) {
        errormod::error_set(err, "Cannot open: " + trimmed(file_name) + "\nMessage: " + trimmed(message));
        return false;
    }
    source = fileutil::TEXT_SOURCE::own(std::move(text), file_name);
    return true;
}

bool next_line(fileutil::TEXT_SOURCE& source, std::string& line, std::size_t width) {
    std::string_view record;
    if (source.read_record(record) != 0) return false;
    // A width of 0 means no limit; with width 80, a record of 95 characters loses its last 15.
    if (width > 0 && record.size() > width) record = record.substr(0, width);
    line.assign(record);
    return true;
}

// Columns are 1-based and inclusive, and the result is blank-padded to its full width: on ABCDE,
// columns 4 to 7 give DE and two blanks. The first column must be at least 1, or the index would
// fall before the line.
std::string columns(std::string_view line, int first, int last) {
    std::string out(static_cast<std::size_t>(last - first + 1), ' ');
    for (int c = first; c <= last; ++c)
        if (static_cast<std::size_t>(c) <= line.size()) out[static_cast<std::size_t>(c - first)] = line[static_cast<std::size_t>(c - 1)];
    return out;
}

// Not textutil's trim: tabs and NULs go at both ends, and a CR left by a
// DOS line end at the end too.
std::string trimmed(std::string_view text) {
    return std::string(
        textutil::trim_left(textutil::trim_right(text, charclass::kBlankTabNulOrCr), charclass::kBlankTabOrNul));
}

bool blank(std::string_view text) { return trimmed(text).empty(); }

std::string line_error(long long n) { return "Error on reading " + textutil::line_ref(n); }

std::vector<std::string> words_of(std::string_view line) {
    const std::vector<std::string_view> words = getnum::words_of(line);
    return {words.begin(), words.end()};
}

std::vector<float> numbers_of(std::string_view text, std::vector<int>* ints) {
    std::vector<float> reals;
    std::vector<int> whole;
    int count = 0;
    getnum::getnum_alloc(text, &reals, &whole, count, 20);
    reals.resize(static_cast<std::size_t>(count));
    if (ints) {
        whole.resize(static_cast<std::size_t>(count));
        *ints = std::move(whole);
    }
    return reals;
}

std::string fmt_f(double value, int w, int d) { return numfmt::edit_f(value, w, d); }
std::string fmt_i(long long value, int w) { return numfmt::edit_i(value, w); }
std::string fmt_f0(double value, int d) { return numfmt::edit_f(value, 0, d); }

namespace {

std::string failure(const char* what, const std::string& name, int code) {
    return std::string(what) + trimmed(name) + "\nMessage: " + std::strerror(code);
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // One call may take only part of the text, so done advances by what was accepted and the
        // loop sends the rest.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int commit_text_file(const std::string& file_name, const std::string& text, errormod::ERROR_TYPE& err) {
    const std::string name = trimmed(file_name);
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (name.empty() || (exists && S_ISDIR(st.st_mode))) {
        errormod::error_set(err, failure("Cannot open: ", name, exists ? EISDIR : ENOENT));
        return 1;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: no temporary file can stand in for it.
        const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            errormod::error_set(err, failure("Cannot open: ", name, errno));
            return 1;
        }
        const bool ok = write_all(fd, text);
        // Saved at once because close may overwrite errno; the message then gives the write error
        // if there was one, else the close error.
        const int code = errno;
        if (::close(fd) != 0 || !ok) {
            errormod::error_set(err, failure("Cannot write: ", name, ok ? errno : code));
            return 1;
        }
        return 0;
    }
    // The temporary file lies in the target's folder, hence on the same file system, which rename
    // needs.
    std::string temp = name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        errormod::error_set(err, failure("Cannot open: ", name, errno));
        return 1;
    }
    // The umask can only be read by setting it, so it is put back at once. mkstemp makes the file
    // private to its owner; fchmod then gives it the old file's mode or, for a new file, the usual
    // one, such as 0644 under mask 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    bool ok = write_all(fd, text);
    int code = errno;
    // EINVAL is tolerated because it means the file does not support syncing, not that data was
    // lost.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL) {
        ok = false;
        code = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temp.c_str(), name.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errormod::error_set(err, failure("Cannot write: ", name, code));
        return 1;
    }
    return 0;
}

std::string linux_path(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME both give the current folder.
    return home && *home ? linux_path(home) : std::string(".");
}

}  // namespace structure_text
