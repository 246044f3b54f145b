#include "app/search/btreepages.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace btreepages {

namespace {

// The page size a database file's header gives in its two bytes at offset
// 16 (1 standing for 65 536).
std::size_t headerPageSize(const unsigned char* field) {
    return field[0] == 0 && field[1] == 1 ? 65536 : std::size_t(field[0]) << 8 | field[1];
}


// The pages of a table b-tree as the file format lays them out: a page
// header (after the file header on page 1), then two-byte offsets of its
// cells; an inner page's cell is its left child's page number (four bytes)
// and the largest row number under it (a varint), its rightmost child's
// number in the header.
constexpr unsigned char kInnerTablePage = 5, kLeafTablePage = 13;
constexpr int kDeepestTree = 20;

struct TreeReader {
    int fd;
    std::size_t pageSize;
    unsigned pages;
    const long long* rows;
    std::vector<unsigned>& out;
    std::vector<unsigned char> page = {};

    static unsigned be32(const unsigned char* p) {
        return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | unsigned(p[3]);
    }

    // A varint of [p, end): false when it runs past the end.
    static bool varint(const unsigned char* p, const unsigned char* end, long long& value) {
        unsigned long long v = 0;
        for (int i = 0; i < 9; ++i) {
            if (p + i >= end) return false;
            if (i == 8) {
                v = v << 8 | p[i];
                break;
            }
            v = v << 7 | (p[i] & 0x7fu);
            if ((p[i] & 0x80u) == 0) break;
        }
        value = static_cast<long long>(v);
        return true;
    }

    // Page `number` read whole, its header at `at`: false when it is no
    // page of the file or no page of a table.
    bool read(unsigned number, std::size_t& at) {
        if (number < 1 || number > pages) return false;
        page.resize(pageSize);
        if (::pread(fd, page.data(), pageSize, off_t(number - 1) * off_t(pageSize)) != ssize_t(pageSize)) return false;
        at = number == 1 ? 100 : 0;
        return page[at] == kInnerTablePage || page[at] == kLeafTablePage;
    }

    // The levels of inner pages above the leaves, from the first leaf's
    // path (every leaf of the tree lies as deep); -1 when the path is
    // broken.
    int innerLevels(unsigned root) {
        unsigned number = root;
        for (int level = 0; level <= kDeepestTree; ++level) {
            std::size_t at = 0;
            if (!read(number, at)) return -1;
            if (page[at] == kLeafTablePage) return level;
            const std::size_t cells = std::size_t(page[at + 3]) << 8 | page[at + 4];
            const std::size_t offset = cells == 0 ? 0 : std::size_t(page[at + 12]) << 8 | page[at + 13];
            if (cells > 0 && offset + 4 > pageSize) return -1;
            number = be32(cells == 0 ? page.data() + at + 8 : page.data() + offset);
        }
        return -1;
    }

    // Rows [lo, hi) under inner page `number`, `levels` above the leaves:
    // the leaves are named by their parents and never read.
    void visit(unsigned number, std::size_t lo, std::size_t hi, int levels) {
        if (levels == 0) {
            if (number >= 1 && number <= pages) out.push_back(number);
            return;
        }
        std::size_t at = 0;
        if (!read(number, at) || page[at] != kInnerTablePage) return;
        const unsigned char* p = page.data();
        const unsigned char* const end = p + pageSize;
        const std::size_t cells = std::size_t(p[at + 3]) << 8 | p[at + 4];
        if (at + 12 + 2 * cells > pageSize) return;
        const std::size_t first = lo;
        // The children and their counts of rows, taken before the page is
        // read over by the children's visits.
        std::vector<std::pair<unsigned, std::size_t>> children;
        for (std::size_t c = 0; c < cells && lo < hi; ++c) {
            const std::size_t offset = std::size_t(p[at + 12 + 2 * c]) << 8 | p[at + 13 + 2 * c];
            long long largest = 0;
            if (offset + 4 >= pageSize || !varint(p + offset + 4, end, largest)) return;
            const std::size_t past = std::size_t(std::upper_bound(rows + lo, rows + hi, largest) - rows);
            if (past > lo) children.emplace_back(be32(p + offset), past - lo);
            lo = past;
        }
        if (lo < hi) children.emplace_back(be32(p + at + 8), hi - lo);
        std::size_t from = first;
        for (const auto& [child, count] : children) {
            visit(child, from, from + count, levels - 1);
            from += count;
        }
    }
};

}  // namespace

std::size_t filePageSize(int fd) {
    unsigned char field[2] = {};
    return ::pread(fd, field, 2, 16) == 2 ? headerPageSize(field) : 0;
}

std::vector<unsigned> leafPages(int fd, unsigned root, const long long* rows, std::size_t n) {
    std::vector<unsigned> out;
    unsigned char header[100] = {};
    struct stat file {};
    if (n == 0 || ::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) || fstat(fd, &file) != 0 ||
        std::memcmp(header, "SQLite format 3", 16) != 0)
        return out;
    const std::size_t pageSize = headerPageSize(header + 16);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return out;
    TreeReader tree{fd, pageSize, unsigned(std::min<off_t>(file.st_size / off_t(pageSize), 0xffffffff)), rows, out};
    const int levels = tree.innerLevels(root);
    if (levels >= 0) tree.visit(root, 0, n, levels);
    return out;
}

}  // namespace btreepages
