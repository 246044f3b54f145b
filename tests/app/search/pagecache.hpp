// What the page cache holds of a file, asked of the cache page by page,
// and the file's pages let go of: for tests of reads from the disk.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pagecache {

// Which pages of `pageSize` bytes of the file open as `fd` the page cache
// holds whole, by asking of every page of the cache over the whole file.
inline std::vector<bool> heldPages(int fd, std::size_t pageSize) {
    struct stat file {};
    EXPECT_EQ(fstat(fd, &file), 0);
    const auto size = std::size_t(file.st_size), system = std::size_t(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    EXPECT_NE(map, MAP_FAILED);
    std::vector<unsigned char> resident((size + system - 1) / system);
    EXPECT_EQ(mincore(map, size, resident.data()), 0);
    munmap(map, size);
    std::vector<bool> held(size / pageSize);
    for (std::size_t page = 0; page < held.size(); ++page) {
        bool whole = true;
        for (std::size_t at = page * pageSize; at < (page + 1) * pageSize; at += std::min(system, pageSize))
            whole = whole && (resident[at / system] & 1u);
        held[page] = whole;
    }
    return held;
}

// The file's pages let go of by the page cache: false where the cache
// keeps them (a file system in memory).
inline bool dropped(int fd, std::size_t pageSize) {
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const std::vector<bool> held = heldPages(fd, pageSize);
    return std::none_of(held.begin(), held.end(), [](bool h) { return h; });
}

}  // namespace pagecache
