/*
 * Wraps numbered file units in handles, reads text line by line, takes paths apart as plain
 * strings and runs other programs. Opening picks a free unit and stores the outcome in the handle,
 * so callers test the handle before they use its unit. The line helpers come in two sets, one on a
 * unit and one on a text source, which share the search loop and the record type test but step
 * back differently: a unit by rewinding and skipping, a source by seeking to a saved offset. File
 * names are cut of trailing blanks before they reach the system.
 */
#include "core/util/fileutil.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/numerics/nrerror.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/text_rows.hpp"

extern char** environ;

namespace fileutil {

namespace {

// Callers may pass blank-padded names; without this trim the padding would become part of the name
// given to stat, open or remove.
std::string name_of(std::string_view name) { return std::string(textutil::trim_right(name)); }

// Buffer of the line reader: lines are read in pieces of this size.
constexpr int kPiece = 4096;
// One buffer serves every call of the unit's line reader, so each piece is copied out before the
// next one is read.
char pieceBuffer[kPiece];

}  // namespace

// ---- File handles ----------------------------------------------------------

int free_unit() {
    // Units count from 1, which leaves 0 free to mean that none was found. The number is not
    // reserved here: it counts as busy only once a file is connected to it, so open on it before
    // asking again.
    for (int u = 1; u <= kMaxUnit; ++u)
        if (!unit_connected(u)) return u;
    return 0;
}

void file_open(FILE_HANDLE& fh, std::string_view name, std::string_view mode) {
    const bool write = mode.find('w') != std::string_view::npos;
    const bool binary = mode.find('b') != std::string_view::npos;
    const std::string path = name_of(name);
    fh.unit = free_unit();
    fh.message.clear();
    // No system call has failed at this point, so the handle gets a status and message of its own;
    // the nonzero status makes file_failed true as after any other failed open.
    if (fh.unit == 0) {
        fh.status = EMFILE;
        fh.message = "No free unit is left to open a file on";
        return;
    }
    fh.status = unit_open(fh.unit, path, write ? OpenStatus::Unknown : OpenStatus::Old,
                          write ? OpenAction::Write : OpenAction::Read,
                          binary ? OpenForm::Unformatted : OpenForm::Formatted, fh.message);
}

// The close overwrites the status of the open, while the unit number and the message stay as they
// were.
void file_close(FILE_HANDLE& fh) { fh.status = unit_close(fh.unit); }
bool file_ok(const FILE_HANDLE& fh) { return fh.status == 0; }
bool file_failed(const FILE_HANDLE& fh) { return fh.status != 0; }
int file_unit(const FILE_HANDLE& fh) { return fh.unit; }
int file_status(const FILE_HANDLE& fh) { return fh.status; }
std::string file_message(const FILE_HANDLE& fh) { return fh.message; }

void file_rewind(const FILE_HANDLE& fh) {
    if (const int rc = unit_rewind(file_unit(fh)); rc != 0)
        numutil::fatal_stop("file_rewind: ", std::strerror(rc), "program terminated by a rewind error");
}

bool file_exists(std::string_view name) {
    struct stat st {};
    const std::string path = name_of(name);
    // Anything but a folder counts, so a device or a FIFO exists here too; input_file_fault is the
    // stricter test.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void delete_file(std::string_view name) {
    // The test also protects folders: std::remove would delete an empty one, but file_exists is
    // false for it.
    if (file_exists(name)) std::remove(name_of(name).c_str());
}

bool read_open_fails(std::string_view name) {
    FILE_HANDLE fh;
    file_open(fh, name);
    if (file_failed(fh)) return true;
    // The probe gives its unit back at once, so repeated calls do not use up the units.
    file_close(fh);
    return false;
}

std::string input_file_fault(std::string_view name, unsigned long long max_bytes) {
    const std::string file = name_of(name);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) return file + " is not a regular file";
    // The limit itself still passes. In the message the limit is rounded down and the size up:
    // with a limit of 256 MiB, a file one byte larger is reported as 257 MiB.
    if (static_cast<unsigned long long>(st.st_size) > max_bytes)
        // The size rounded up: a file a byte over 256 MiB is no "256 MiB".
        return file + " is larger than " + std::to_string(max_bytes >> 20) + " MiB (" +
               std::to_string((static_cast<unsigned long long>(st.st_size) + (1ull << 20) - 1) >> 20) + " MiB)";
    return {};
}

bool can_write_file(std::string_view name) {
    const std::string path = name_of(name);
    if (path.empty()) return false;
    struct stat st {};
    // An existing file is judged by its permissions alone and is never opened, so its contents and
    // times stay as they are.
    if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
    // A new file: create it exclusively and remove it again at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    // O_EXCL makes the open fail if the file has appeared since the stat, so the unlink below can
    // only remove a file that this call created. A missing folder also ends here.
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
}

// ---- Reading text files by line ----------------------------------------

bool read_text_line(int unit, std::string* line, bool adjust, bool tabs) {
    std::string joined;
    // Pieces are joined until the end of the record is reported: a line of 10000 characters takes
    // several reads of at most 4096. When line is null the pieces are still read, which moves the
    // unit on, but nothing is kept.
    for (;;) {
        int n = 0;
        const int rc = unit_read_piece(unit, pieceBuffer, kPiece, n);
        if (rc == kIostatEnd || rc > 0) return false;  // a read error ends the input
        if (line) joined.append(pieceBuffer, static_cast<std::size_t>(n));
        if (rc == kIostatEor) break;
    }
    if (!line) return true;
    // Tabs go first, so that a tab at either end is already a blank when the line is trimmed.
    if (tabs) textutil::tabs_to_blanks(joined);
    if (adjust) joined = std::string(textutil::trim_both(joined));
    *line = std::move(joined);
    return true;
}

namespace {

int read_unit_record(int unit, std::string& record) {
    const int rc = unit_read_record(unit, record);
    // Positive system codes become one negative status, because the search loop ends only on a
    // negative one; a positive code would be taken for a record.
    return rc > 0 ? kIostatReadError : rc;
}

// The search of both find_line_containing forms, over records that `read`
// gives (its status, < 0 at the end).
template <class Read>
void find_line_with(Read read, std::string_view text, int& counter, std::string& line, int& status,
                    std::size_t width) {
    // The entry value is kept so that a failed search can restore it. Entered with 5, a match in
    // the third record leaves 8, and reaching the end leaves 5.
    const int entry = counter;
    std::string record;
    for (int k = 1;; ++k) {
        counter = entry + k;
        status = read(record);
        if (status < 0) {
            counter = entry;
            return;
        }
        // Padding affects the match: with a width of 10, a record "END" is found by the text "END
        // ", which it would not contain unpadded.
        if (width > 0) record.resize(width, ' ');
        // Each record is stored before the test, so after a failed search line holds the last
        // record read, not its value at entry.
        line = record;
        if (line.find(text) != std::string::npos) return;
    }
}

}  // namespace

void find_line_containing(int unit, std::string_view text, int& counter, std::string& line,
                          int& status, std::size_t width) {
    find_line_with([unit](std::string& record) { return read_unit_record(unit, record); }, text, counter, line, status,
                   width);
}

void seek_keyword(int unit, std::string_view keyword, int& counter, std::string& result,
                  int& status) {
    // Unlike find_line_containing, the counter is not set back on failure and includes the read
    // that failed: from 0, two records without the keyword and then the end leave 3.
    result = " ";
    std::string record;
    for (;;) {
        ++counter;
        status = read_unit_record(unit, record);
        if (status != 0) return;
        // The cut comes before the search, so a keyword that reaches past character 4096 is not
        // found.
        if (record.size() > static_cast<std::size_t>(kPiece)) record.resize(kPiece);
        if (record.find(keyword) != std::string::npos) {
            result = std::string(textutil::trim_right(record));
            return;
        }
    }
}

int skip_lines(int unit, int n, int* failed_line) {
    // With n of 0 or less nothing is read and the result is 0. failed_line is written only on
    // failure.
    for (int k = 1; k <= n; ++k) {
        if (const int rc = unit_skip_record(unit); rc != 0) {
            if (failed_line) *failed_line = k;
            return rc;
        }
    }
    return 0;
}

void rewind_and_skip(int unit, int n) {
    int rc = unit_rewind(unit);
    if (rc == 0) rc = skip_lines(unit, n);
    if (rc != 0)
        numutil::fatal_stop("rewind_and_skip: ",
                            rc == kIostatEnd ? "end of file" : std::strerror(rc),
                            "program terminated by a read error");
}

bool skip_to_numeric_line(int unit) {
    std::string line;
    // count is the number of lines before the current one. If the fourth line is the first to
    // start with a digit, count is 3, and a rewind plus three skips makes that line the next to be
    // read. A failure while going back gives true, like the end of the input.
    for (int count = 0;; ++count) {
        if (!read_text_line(unit, &line, true)) return true;
        // The line was trimmed on reading, so leading blanks do not matter, but a sign does:
        // "-1.5" is not taken as numeric. The empty test must come before line[0].
        if (!line.empty() && textutil::is_digit(line[0])) {
            if (unit_rewind(unit) != 0 || skip_lines(unit, count) != 0) return true;
            return false;
        }
    }
}

bool is_comment_line(std::string_view line) {
    static constexpr textrows::RowSyntax kMarks{.comment_marks = "#!>", .marks_in_first_column = true};
    return textrows::classify_row(line, kMarks).kind == textrows::RowKind::Comment;
}

bool is_comment_line(std::string_view line, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes) {
        const std::string_view t = textutil::trim_right(p);
        // substr stops at the end of the line, so a line shorter than the prefix compares unequal.
        if (line.substr(0, t.size()) == t) return true;
    }
    return false;
}

namespace {

std::string record_type_of(std::string_view head) {
    // The pair must be tested first, since a text with "\r\n" also contains both single
    // characters. All results are 11 characters long, the shorter names being blank padded.
    if (head.find("\r\n") != std::string_view::npos) return "STREAM_CRLF";
    if (head.find('\r') != std::string_view::npos) return "STREAM_CR  ";
    if (head.find('\n') != std::string_view::npos) return "STREAM_LF  ";
    return std::string(11, ' ');
}

}  // namespace

std::string detect_record_type(std::string_view name) {
    FILE_HANDLE fh;
    // Opened as unformatted so that the line ends arrive as stored and can be told apart.
    file_open(fh, name, "b");
    if (file_failed(fh)) return std::string(11, ' ');
    char buf[500];
    const std::size_t n = std::fread(buf, 1, sizeof buf, unit_stream(fh.unit));
    file_close(fh);
    return record_type_of(std::string_view(buf, n));
}

// ---- Reading a text source by line --------------------------------------

bool read_text_line(TEXT_SOURCE& source, std::string* line, bool adjust, bool tabs) {
    std::string_view record;
    if (source.read_record(record) != 0) return false;
    if (!line) return true;
    // The record is only a view, so it is copied before tabs and blanks are edited.
    std::string joined(record);
    if (tabs) textutil::tabs_to_blanks(joined);
    if (adjust) joined = std::string(textutil::trim_both(joined));
    *line = std::move(joined);
    return true;
}

void find_line_containing(TEXT_SOURCE& source, std::string_view text, int& counter, std::string& line,
                          int& status, std::size_t width) {
    find_line_with([&source](std::string& record) { return source.read_record(record); }, text, counter, line,
                   status, width);
}

void seek_keyword(TEXT_SOURCE& source, std::string_view keyword, int& counter, std::string& result,
                  int& status) {
    result = " ";
    std::string_view record;
    for (;;) {
        ++counter;
        status = source.read_record(record);
        if (status != 0) return;
        if (record.size() > static_cast<std::size_t>(kPiece)) record = record.substr(0, kPiece);
        if (record.find(keyword) != std::string_view::npos) {
            result = std::string(textutil::trim_right(record));
            return;
        }
    }
}

int skip_lines(TEXT_SOURCE& source, int n, int* failed_line) {
    for (int k = 1; k <= n; ++k) {
        if (const int rc = source.skip_record(); rc != 0) {
            if (failed_line) *failed_line = k;
            return rc;
        }
    }
    return 0;
}

bool skip_to_numeric_line(TEXT_SOURCE& source) {
    std::string line;
    for (;;) {
        // The offset is taken before each read, so seeking to it makes the numeric line the next
        // record; no counting of lines is needed.
        const std::size_t start = source.offset();
        if (!read_text_line(source, &line, true)) return true;
        if (!line.empty() && textutil::is_digit(line[0])) {
            source.seek(start);
            return false;
        }
    }
}

std::string detect_record_type(const TEXT_SOURCE& source) {
    const std::string_view t = source.text();
    return record_type_of(t.substr(0, std::min<std::size_t>(t.size(), 500)));
}

// ---- File names and paths ------------------------------------------------

namespace {

// Position of the last folder separator, either kind; npos when none.
std::size_t last_separator(std::string_view path) {
    const std::size_t p = path.find_last_of("/\\");
    return p;
}

// Position of the "." that starts the extension of the last component.
std::size_t extension_dot(std::string_view trimmed) {
    const std::size_t sep = last_separator(trimmed);
    const std::size_t dot = trimmed.rfind('.');
    if (dot == std::string_view::npos) return dot;
    // A dot before the last separator belongs to a folder: in "/data/v1.2/scan" the last dot is at
    // 8 and the separator at 10, so there is no extension.
    if (sep != std::string_view::npos && dot < sep) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string file_extension(std::string_view name) {
    const std::string_view t = textutil::trim_right(name);
    const std::size_t dot = extension_dot(t);
    if (dot == std::string_view::npos || dot + 1 == t.size()) return " ";
    return std::string(t.substr(dot + 1));
}

bool has_dot(std::string_view name) { return name.find('.') != std::string_view::npos; }

bool has_extension(std::string_view name, std::string_view extension) {
    return textutil::equal_ignore_case(file_extension(name), extension);
}

std::string path_separator() { return "/"; }

std::string path_file_name(std::string_view path) {
    const std::string_view t = textutil::trim_right(path);
    const std::size_t sep = last_separator(t);
    if (sep == std::string_view::npos) return std::string(t);
    if (sep + 1 == t.size()) return " ";
    return std::string(t.substr(sep + 1));
}

std::string path_head(std::string_view path) {
    const std::string_view t = textutil::trim_right(path);
    // Starts as blanks of the full length and overwrites the front: "/a/b.txt" gives "/a/"
    // followed by five blanks, and a path without a separator gives blanks only.
    std::string out(t.size(), ' ');
    const std::size_t sep = last_separator(t);
    if (sep != std::string_view::npos) out.replace(0, sep + 1, t.substr(0, sep + 1));
    return out;
}

std::string strip_extension(std::string_view name) {
    const std::string_view t = textutil::trim_right(name);
    const std::size_t dot = extension_dot(t);
    // The length limit keeps names with a long last part whole: "scan.xy" has 2 characters after
    // the dot and is cut, "scan.backup" has 6 and stays.
    if (dot != std::string_view::npos && t.size() - dot - 1 <= 4) return std::string(t.substr(0, dot));
    return std::string(t);
}

std::string file_base_name(std::string_view path) {
    const std::string f = path_file_name(path);
    // The single blank that marks a missing file name is passed on as it is; strip_extension would
    // trim it to an empty string.
    if (f == " ") return f;
    return strip_extension(f);
}

std::string change_extension(std::string_view name, std::string_view extension) {
    // An extension too long to be stripped is kept and the new one added: "scan.backup" with "xy"
    // becomes "scan.backup.xy".
    return strip_extension(name) + "." + std::string(textutil::trim_right(extension));
}

std::string replace_file_name(std::string_view path, std::string_view new_name) {
    const std::string_view t = textutil::trim_right(path);
    const std::size_t sep = last_separator(t);
    std::string out = sep == std::string_view::npos ? std::string() : std::string(t.substr(0, sep + 1));
    out.append(textutil::trim_right(new_name));
    return out;
}

int run_system_command(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to the caller's strings, which must stay unchanged until the spawn
    // returns. The list has to end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so the wait is repeated;
        // giving up would leave the child unreaped.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

std::string home_directory() {
    // An empty HOME counts as unset, and the password database is asked instead.
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(textutil::trim_right(h));
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string current_directory() {
    std::error_code ec;
    // The error code form reports failure, such as a removed folder, without throwing; the caller
    // then gets an empty string.
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

}  // namespace fileutil
