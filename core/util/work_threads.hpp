// Threads kept for the process, for short pieces of work split into items
// (the width fits and the filters of a peak search).
#pragma once

#include <cstddef>
#include <functional>

namespace workthreads {

// The processors this process may run on: those of the calling thread's
// affinity mask (which a container or `taskset` narrows, and which the
// threads it starts inherit), else those of the machine; at least one.
// Whatever sizes a set of threads to the machine asks this.
unsigned processors();

// body(i) for every i in [0, count), each exactly once, on the calling
// thread and the kept threads (one fewer than the processors the process
// may use, at most seven, started on first use); returns when every item
// is done.  When items throw, the others still run and the first exception
// caught is raised here.  One caller at a time uses the threads: a call
// from another thread meanwhile, or from inside an item, runs its items
// alone, in order.
void run(std::size_t count, const std::function<void(std::size_t)>& body);

// The length of the pieces run_ranges cuts [0, count) into: about `grain`
// items (at least one piece, at most four per thread, for balance).
std::size_t piece_length(std::size_t count, std::size_t grain);

// Items [0, count) cut into pieces of piece_length(count, grain) items (the
// last shorter); body(begin, end) for each piece, as run does.
void run_ranges(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

// Wakes the kept threads ahead of work that follows shortly (within a
// fraction of a millisecond), so that they are ready when it comes.
void wake();

// How many threads take part in run (the caller included).
unsigned width();

// Caps the threads run uses (the caller included, at least one) for the
// rest of the process; only before the first use of the threads, later
// calls change nothing.  A process that is one of several computing side by
// side (a card worker of a build) takes one: its peers are its parallelism,
// and kept threads of its own would only contend with them for the cores.
void limit_width(unsigned threads);

}  // namespace workthreads
