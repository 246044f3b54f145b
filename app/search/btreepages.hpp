// The pages of a SQLite database file as its file format lays them out,
// read with plain read calls: the page size its header gives, and the
// leaf pages of a table b-tree that hold given rows.
#pragma once

#include <cstddef>
#include <vector>

namespace btreepages {

/// The page size of the database file open as `fd`, from its header: 0
/// when it cannot be read.
std::size_t filePageSize(int fd);

/// The leaf pages (numbered from 1) of the table b-tree whose root is page
/// `root` of the database file open as `fd` that hold the rows numbered
/// rows[0..n) (ascending), each once, in the tree's order; those the file
/// does not show as such a tree (damaged, changed, not a table) are left
/// out.  Reads only the tree's inner pages.
std::vector<unsigned> leafPages(int fd, unsigned root, const long long* rows, std::size_t n);

}  // namespace btreepages
