#!/usr/bin/python3
"""Loose time reference for the peak search: scipy's find_peaks with widths.

Reads the background-subtracted patterns that `bench_pattern --dump` writes
("2theta intensity" per line), finds the peaks above 1.5 % of the strongest
point (the program's default threshold) and measures their prominences and
widths at half prominence, as the program measures a width for every peak
it finds.  Prints the median time of `-n` runs per file (default 20).

    /usr/bin/python3 scripts/peak_search_reference.py [-n runs] DUMP...
"""
import sys
import time

import numpy as np
from scipy.signal import find_peaks


def search(y):
    return find_peaks(y, height=0.015 * float(y.max()), width=1.0, rel_height=0.5)


def main(argv):
    runs = 20
    if len(argv) > 2 and argv[0] == "-n":
        runs = max(1, int(argv[1]))
        argv = argv[2:]
    if not argv:
        print(__doc__)
        return 1
    for path in argv:
        data = np.loadtxt(path, ndmin=2)
        y = data[:, 1].astype(np.float64)
        times = []
        peaks = None
        for _ in range(runs):
            t0 = time.perf_counter()
            peaks, _props = search(y)
            times.append((time.perf_counter() - t0) * 1000.0)
        times.sort()
        print("%s: %d points, %d peaks, median %.3f ms" % (path, len(y), len(peaks), times[len(times) // 2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
