#include "app/search/cacheprobe.hpp"

#include "app/search/btreepages.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace cacheprobe {

bool pagesCached(int fd, const std::vector<unsigned>& pages, std::size_t pageSize) {
    if (pages.empty()) return true;
    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    struct stat file {};
    // Past the end, a page may share the last page of the cache with the
    // file's last bytes.
    if (pageSize == 0 || *low < 1 || fstat(fd, &file) != 0 || off_t(*high) * off_t(pageSize) > file.st_size)
        return false;
    const auto system = std::size_t(sysconf(_SC_PAGESIZE));
    const off_t first = off_t(*low - 1) * off_t(pageSize);
    const off_t begin = first - first % off_t(system);
    const auto length = std::size_t(off_t(*high) * off_t(pageSize) - begin);
    // A map only asked which of its pages the cache holds: none of them is
    // read, so none is mapped in and letting it go costs nothing.
    void* const map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, begin);
    if (map == MAP_FAILED) return false;
    constexpr std::size_t kProbes = 4;
    std::vector<unsigned char> resident;
    bool cached = true;
    for (std::size_t k = 0; k < kProbes && cached; ++k) {
        const unsigned page = pages[(pages.size() - 1) * k / (kProbes - 1)];
        const off_t at = off_t(page - 1) * off_t(pageSize);
        const off_t from = at - at % off_t(system);
        const auto span = std::size_t(at + off_t(pageSize) - from);
        resident.assign((span + system - 1) / system, 0);
        cached = ::mincore(static_cast<unsigned char*>(map) + (from - begin), span, resident.data()) == 0 &&
                 std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1u) != 0; });
    }
    ::munmap(map, length);
    return cached;
}

bool rowsCached(const char* path, unsigned root, const long long* rows, std::size_t n) {
    if (n == 0) return true;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Four rows spread over the list, the first and the last among them:
    // the pages pagesCached looks at.
    constexpr std::size_t kSampled = 4;
    std::vector<long long> sample;
    for (std::size_t k = 0; k < kSampled; ++k) {
        const long long row = rows[(n - 1) * k / (kSampled - 1)];
        if (sample.empty() || sample.back() < row) sample.push_back(row);
    }
    const std::vector<unsigned> pages = btreepages::leafPages(fd, root, sample.data(), sample.size());
    const std::size_t pageSize = pages.empty() ? 0 : btreepages::filePageSize(fd);
    const bool cached = pageSize >= 512 && pagesCached(fd, pages, pageSize);
    ::close(fd);
    return cached;
}

}  // namespace cacheprobe
