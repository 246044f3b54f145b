// The guard of the maps of database files in this process: SQLite's own
// memory-mapped reads of a file shortened under them read zeros instead of
// ending the process with SIGBUS.
#pragma once

namespace mapguard {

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

}  // namespace mapguard
