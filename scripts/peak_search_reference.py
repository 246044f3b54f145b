#!/usr/bin/python3
"""Loose time reference for the peak search: scipy's find_peaks with widths.

Reads the background-subtracted patterns that `bench_pattern --dump` writes
("2theta intensity" per line), finds the peaks above 1.5 % of the strongest
point (the program's default threshold) and measures their prominences and
widths at half prominence, as the program measures a width for every peak
it finds.  Prints the median time of `-n` runs per file (default 20).

    /usr/bin/python3 scripts/peak_search_reference.py [-n runs] DUMP...

With --bench it runs the whole comparison and prints one table: each
pattern is dumped by that bench_pattern, searched by scipy and by the
program (`bench_pattern -n runs`, the peak search alone: median, fastest
run, CPU time); --before names the bench_pattern of an earlier build, whose
runs alternate with the present one's (`-r` rounds, default 3), and whose
peak lists (`--peaks`, every figure to the last bit) are compared with the
present ones on the patterns given and on those of --compare FILE... .

    /usr/bin/python3 scripts/peak_search_reference.py --bench build/bench/pattern/bench_pattern \\
        [--before OLD/bench_pattern] [-n runs] [-r rounds] PATTERN... [--compare PATTERN...]
"""
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.signal import find_peaks


def search(y):
    return find_peaks(y, height=0.015 * float(y.max()), width=1.0, rel_height=0.5)


def time_scipy(path, runs):
    data = np.loadtxt(path, ndmin=2)
    y = data[:, 1].astype(np.float64)
    times = []
    peaks = None
    for _ in range(runs):
        t0 = time.perf_counter()
        peaks, _props = search(y)
        times.append((time.perf_counter() - t0) * 1000.0)
    times.sort()
    return len(y), len(peaks), times[len(times) // 2]


LINE = re.compile(r": (\d+) points, (\d+) peaks, .*peak search alone ([0-9.]+) ms"
                  r"(?: \(min ([0-9.]+), CPU ([0-9.]+) ms\))?")


def time_program(bench, pattern, runs):
    out = subprocess.run([bench, "-n", str(runs), pattern], capture_output=True, text=True, check=True).stdout
    m = LINE.search(out)
    if not m:
        raise RuntimeError("%s: no timing in %r" % (bench, out))
    cpu = float(m.group(5)) if m.group(5) else None
    fastest = float(m.group(4)) if m.group(4) else None
    return int(m.group(1)), int(m.group(2)), float(m.group(3)), fastest, cpu


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def bench_table(argv):
    bench, before, runs, rounds, patterns, compare = None, None, 20, 3, [], []
    target = patterns
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--bench":
            bench = argv[i + 1]
            i += 1
        elif a == "--before":
            before = argv[i + 1]
            i += 1
        elif a == "-n":
            runs = max(1, int(argv[i + 1]))
            i += 1
        elif a == "-r":
            rounds = max(1, int(argv[i + 1]))
            i += 1
        elif a == "--compare":
            target = compare
        else:
            target.append(a)
        i += 1
    print("machine: %d cores; load average %s" % (os.cpu_count(), " ".join(open("/proc/loadavg").read().split()[:3])))
    print()
    head = "| pattern | points | peaks | "
    if before:
        head += "before ms | "
    head += "after ms | after fastest | after CPU ms | scipy ms | after / scipy |"
    print(head)
    print("|" + "---|" * (head.count("|") - 1))
    with tempfile.TemporaryDirectory() as tmp:
        for pattern in patterns:
            dump = os.path.join(tmp, "dump.txt")
            subprocess.run([bench, "--dump", pattern, dump], check=True)
            points, found, scipy_ms = time_scipy(dump, runs)
            old, new, fastest, cpu = [], [], [], []
            for _ in range(rounds):
                if before:
                    old.append(time_program(before, pattern, runs)[2])
                n_points, n_peaks, ms, fast, cpu_ms = time_program(bench, pattern, runs)
                new.append(ms)
                fastest.append(fast if fast is not None else ms)
                cpu.append(cpu_ms if cpu_ms is not None else float("nan"))
            row = "| %s | %d | %d | " % (os.path.basename(pattern), n_points, n_peaks)
            if before:
                row += "%.2f | " % median(old)
            row += "%.2f | %.2f | %.2f | %.3f | %.1f |" % (median(new), min(fastest), median(cpu), scipy_ms,
                                                            median(new) / scipy_ms)
            print(row)
            sys.stdout.flush()
    if before:
        files = patterns + compare
        lists = [subprocess.run([b, "--peaks"] + files, capture_output=True, text=True).stdout
                 for b in (before, bench)]
        print()
        print("peak lists of %d patterns (%d lines), before and after: %s" %
              (len(files), lists[1].count("\n"), "identical" if lists[0] == lists[1] else "DIFFERENT"))
        return 0 if lists[0] == lists[1] else 2
    return 0


def main(argv):
    if "--bench" in argv:
        return bench_table(argv)
    runs = 20
    if len(argv) > 2 and argv[0] == "-n":
        runs = max(1, int(argv[1]))
        argv = argv[2:]
    if not argv:
        print(__doc__)
        return 1
    for path in argv:
        points, found, ms = time_scipy(path, runs)
        print("%s: %d points, %d peaks, median %.3f ms" % (path, points, found, ms))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
