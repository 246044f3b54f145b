// Reading scattered pages of a database file, and the guard of the maps of
// database files in this process.  A handle of this file layer, once
// started, reads the pages of its main file by read calls on a descriptor
// of its own, advised that the file is read at random: each page is read
// from the disk whole the first time it is needed and nothing around it
// (a read call of the platform's layer reads ahead of it, as for a file
// read in order), and no page is held in this process's memory beyond
// SQLite's own cache.  Every other file operation is the platform's.
#pragma once

#include <cstddef>
#include <vector>

struct sqlite3;

namespace mappedreads {

/// The name of the file layer for sqlite3_open_v2 (registered at the first
/// call, with guardMaps).
const char* layerName();

/// Guards every map of a database file that SQLite makes in this process
/// (its own memory-mapped reads) against a file shortened under it
/// (truncated, or copied over in place): a read past the file's new end,
/// which would end the process with SIGBUS, reads zeros (SQLite then finds
/// the page damaged) and is counted in faults().
/// Call before the first database is opened; later calls do nothing.
void guardMaps();

/// Reads of a guarded map that fell past the end of its file, so far in
/// this process.
unsigned long faults();

/// Turns the reading of scattered pages on for a handle opened through the
/// layer, read only: false when the handle's main file does not go through
/// it.  The descriptor is opened at the first page read after it, and used
/// only while the file is the one SQLite opened, of the size it sees; else
/// the platform's reads go on as before.
bool start(sqlite3* handle);

/// The leaf pages (numbered from 1) of the table b-tree whose root is page
/// `root` of the database file open as `fd` that hold the rows numbered
/// rows[0..n) (ascending), each once, in the tree's order; those the file
/// does not show as such a tree (damaged, changed, not a table) are left
/// out.  Reads only the tree's inner pages.
std::vector<unsigned> leafPages(int fd, unsigned root, const long long* rows, std::size_t n);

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

/// The pages a reader asks of the disk ahead of the page it reads, unless
/// told otherwise.  All of a range's at once (hundreds of requests from
/// every reader) queue in the kernel's block layer and cost about twice
/// the system time of their reading; some thirty per reader keep the disk
/// as busy.
constexpr std::size_t kPagesAhead = 32;

/// Asks the kernel to read from the disk, ahead of the reads to come, the
/// pages of a handle opened through the layer that hold the rows numbered
/// rows[0..n) (ascending) of the table whose root is page `root`, so that
/// the disk has many of them in hand at a time instead of one.  When the
/// rows are then read `inOrder` (ascending), their pages are asked `ahead`
/// ahead of the page read, else all at once; nothing is asked when the
/// page cache holds them (pagesCached).  False, with nothing asked, when
/// the handle's main file does not go through the layer.
bool prefetchRows(sqlite3* handle, unsigned root, const long long* rows, std::size_t n, bool inOrder,
                  std::size_t ahead = kPagesAhead);

}  // namespace mappedreads
