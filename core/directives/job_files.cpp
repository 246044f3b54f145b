/*
 * Decides whether a path may receive output and writes text to it in full. The writer asks the
 * refusal check first, fills a temporary file beside the target, asks the check again and then
 * renames the result over the target. A failure once the temporary file exists removes it again.
 */
#include "core/directives/job_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace job_files {

std::string output_refusal(const std::string& path) {
    if (path.empty()) return "no file is named";
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report the kind of its
    // target, so a symbolic link could not be told apart.
    if (::lstat(path.c_str(), &st) != 0) return {};  // absent (or unreachable: the write says why)
    const char* kind = nullptr;
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = "a device";
    else if (S_ISDIR(st.st_mode)) kind = "a folder";
    else if (S_ISFIFO(st.st_mode)) kind = "a pipe";
    else if (S_ISSOCK(st.st_mode)) kind = "a socket";
    else if (S_ISLNK(st.st_mode)) kind = "a symbolic link";
    else kind = "a special file";
    return std::string("it is ") + kind + ", not a regular file";
}

bool write_output_file(const std::string& path, std::string_view text, std::string& reason) {
    reason = output_refusal(path);
    if (!reason.empty()) return false;
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;  // a file replaced keeps its permissions

    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".part.XXXXXX";
    // mkstemp fills in the X characters in place, so this buffer afterwards holds the real name
    // that the unlink and rename calls use.
    name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminating zero
    const int fd = ::mkstemp(name.data());                    // a new file, created exclusively
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const auto fail = [&](int err) {
        reason = std::strerror(err);
        ::unlink(name.data());
        return false;
    };
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round starts at
        // byte 4 with 6 left.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may set errno itself.
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(errno);
    // The target may have been swapped since it was checked: check again just before it is replaced.
    reason = output_refusal(path);
    if (!reason.empty()) {
        ::unlink(name.data());
        return false;
    }
    if (std::rename(name.data(), path.c_str()) != 0) return fail(errno);
    return true;
}

}  // namespace job_files
