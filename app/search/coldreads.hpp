// The rule for reading scattered card rows that the page cache does not
// hold: how many threads read them and how far ahead of its reads each asks
// the disk for pages.  The three figures depend on one another: the pages
// asked in all are shared out among the readers, and no reader asks fewer
// than its own window.
#pragma once

#include <algorithm>
#include <cstddef>

namespace coldreads {

/// The threads that read a list's scattered rows when the page cache does
/// not hold them: each waits on the disk most of the time and is woken page
/// by page, and the kernel's time grows with their number while the disk is
/// no busier.  In2O3-MnCO3 over 500 000 cards: 1.57 s of CPU on nine
/// threads, 1.36 on four, 1.21 on two, the wall 0.51, 0.53 and 0.66 s; one
/// thread takes 0.2 s longer than two.
inline constexpr int kColdReaders = 2;

/// The pages a reader asks of the disk ahead of the page it reads, unless
/// told otherwise.  All of a range's at once (hundreds of requests from
/// every reader) queue in the kernel's block layer and cost about twice
/// the system time of their reading; some thirty per reader keep the disk
/// as busy.
inline constexpr std::size_t kPagesAhead = 32;

/// Pages of scattered rows asked of the disk ahead of the reads, over all
/// the readers: some four hundred keep the disk busy.
inline constexpr std::size_t kPagesAskedInAll = 384;

/// The pages each of `readers` asks ahead of its reads: its share of
/// kPagesAskedInAll, never fewer than kPagesAhead.
inline constexpr std::size_t pagesAheadPerReader(int readers) {
    return std::max(kPagesAhead, kPagesAskedInAll / std::size_t(std::max(readers, 1)));
}

}  // namespace coldreads
