// A SQLite file layer for reading scattered pages of a database file.  A
// handle of this layer, once started, reads the pages of its main file by
// read calls on a descriptor of its own, advised that the file is read at
// random: each page is read from the disk whole the first time it is
// needed and nothing around it (a read call of the platform's layer reads
// ahead of it, as for a file read in order), and no page is held in this
// process's memory beyond SQLite's own cache.  Pages asked for ahead of
// the reads are asked of the disk a window at a time.  Every other file
// operation is the platform's.
#pragma once

#include "app/search/coldreads.hpp"

#include <cstddef>

struct sqlite3;

namespace scatteredreads {

/// The name of the file layer for sqlite3_open_v2 (registered at the first
/// call, the maps guarded with it: mapguard::guardMaps).
const char* layerName();

/// Turns the reading of scattered pages on for a handle opened through the
/// layer, read only: false when the handle's main file does not go through
/// it.  The descriptor is opened at the first page read after it, and used
/// only while the file is the one SQLite opened, of the size it sees; else
/// the platform's reads go on as before.
bool start(sqlite3* handle);

/// Asks the kernel to read from the disk, ahead of the reads to come, the
/// pages of a handle opened through the layer that hold the rows numbered
/// rows[0..n) (ascending) of the table whose root is page `root`, so that
/// the disk has many of them in hand at a time instead of one.  When the
/// rows are then read `inOrder` (ascending), their pages are asked `ahead`
/// ahead of the page read, else all at once; nothing is asked when the
/// page cache holds them (cacheprobe::pagesCached).  False, with nothing
/// asked, when the handle's main file does not go through the layer.
bool prefetchRows(sqlite3* handle, unsigned root, const long long* rows, std::size_t n, bool inOrder,
                  std::size_t ahead = coldreads::kPagesAhead);

}  // namespace scatteredreads
