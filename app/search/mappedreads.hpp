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
/// call, with guardMaps).
const char* layerName();

/// Guards every map of a database file that SQLite makes in this process,
/// the library's own memory-mapped reads and this layer's alike, against a
/// file shortened under it (truncated, or copied over in place): a read
/// past the file's new end, which would end the process with SIGBUS, reads
/// zeros (SQLite then finds the page damaged) and is counted in faults().
/// Call before the first database is opened; later calls do nothing.
void guardMaps();

/// Reads of a guarded map that fell past the end of its file, so far in
/// this process.
unsigned long faults();

/// Turns the map on for a handle opened through the layer, read only:
/// false when the handle's main file does not go through it.
bool start(sqlite3* handle);

/// Lets go of the map's pages in memory (the file's pages stay in the page
/// cache, and are mapped again when read again), so that a long pass holds
/// only the pages of its last stretch.
void releasePages(sqlite3* handle);

}  // namespace mappedreads
