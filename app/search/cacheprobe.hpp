// Whether the page cache holds pages of a database file, asked of the
// kernel without reading them: the probe that tells a warm read from a
// cold one.
#pragma once

#include <cstddef>
#include <vector>

namespace cacheprobe {

/// Whether the page cache holds the pages (numbered from 1) of the file
/// open as `fd`, in pages of `pageSize` bytes, judged by four of them
/// spread over the list: false when one of those is not held whole, when
/// a page lies past the file's end, or when the platform cannot tell.
/// Reads nothing of the file.
bool pagesCached(int fd, const std::vector<unsigned>& pages, std::size_t pageSize);

/// Whether the page cache holds the leaf pages of the rows numbered
/// rows[0..n) (ascending) of the table whose root is page `root` of the
/// database file at `path`, judged by the pages of four rows spread over
/// the list (pagesCached): false when the file cannot be opened or shows
/// no such tree.  Reads the inner pages above those four rows.
bool rowsCached(const char* path, unsigned root, const long long* rows, std::size_t n);

}  // namespace cacheprobe
