// Reading scattered pages of a database file through one memory map of the
// whole file: a handle takes its pages straight from the map, with no read
// call and no copy of each page into SQLite's buffers, and each page is
// read from the disk whole the first time it is needed, nothing around it
// (a read call reads ahead of it, as for a file read in order).  A file
// layer of SQLite over the platform's own: every other file operation is
// the platform's, and a page beyond the map (the file grew) is read as
// before.
#pragma once

struct sqlite3;

namespace mappedreads {

/// The name of the file layer for sqlite3_open_v2 (registered at the first
/// call).
const char* layerName();

/// Turns the map on for a handle opened through the layer, read only:
/// false when the handle's main file does not go through it.
bool start(sqlite3* handle);

/// Lets go of the map's pages in memory (the file's pages stay in the page
/// cache, and are mapped again when read again), so that a long pass holds
/// only the pages of its last stretch.
void releasePages(sqlite3* handle);

}  // namespace mappedreads
