#!/usr/bin/python3
"""Pattern reading and preparation against numpy and scipy, in turns.

    /usr/bin/python3 bench/pattern/against_numpy.py [-r rounds] [--velmo VELMO]
        [--bench BENCH_PATTERN] [--before OTHER_VELMO] [--bench-before OTHER_BENCH]
        [--points N] [PATTERN]

PATTERN (default ../shared/data/patterns/xy/BiFeO3.xy) is copied into a
temporary folder with two files made from it by linear interpolation between
its points: its ten-fold copy (nine points between each two) and a column
file of N points (default 2 000 000).  Then, `rounds` times (default 5), in
turns:

- open: `velmo --nogui --auto` on the N-point file, the CPU time of the
  whole process (user + system, from wait4), against the CPU time of
  numpy's `loadtxt` of the same file alone (time.process_time around the
  call, the interpreter and its imports left out);
- open + background + peak search of PATTERN and of its ten-fold copy:
  `bench_pattern -n 5`, the median CPU time of all its threads over the
  road, against `loadtxt`, scipy's `find_peaks` (height 1.5 % of the
  strongest point) and `peak_widths` at half height, CPU and wall time.

With --before / --bench-before the other build's programs run in the same
turns.  Medians over the rounds are printed with the ratios (and the fastest and
slowest wall time of each road); the 1-minute load average is printed at
the start and at the end.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.signal import find_peaks, peak_widths


def interpolate(src, dst, per):
    """dst: src with per-1 points between each two (2θ %.6f, counts %.0f)."""
    data = np.loadtxt(src, ndmin=2)
    x, y = data[:, 0], data[:, 1]
    with open(dst, "w") as out:
        for i in range(len(x) - 1):
            for k in range(per):
                out.write("%.6f %.0f\n" % (x[i] + k * (x[i + 1] - x[i]) / per, y[i] + k * (y[i + 1] - y[i]) / per))
        out.write("%.6f %.0f\n" % (x[-1], y[-1]))


def points_file(src, dst, points):
    data = np.loadtxt(src, ndmin=2)
    per = max(1, -(-points // (len(data) - 1)))
    tmp = dst + ".all"
    interpolate(src, tmp, per)
    with open(tmp) as inp, open(dst, "w") as out:
        for i, line in enumerate(inp):
            if i >= points:
                break
            out.write(line)
    os.remove(tmp)


def process_cpu(cmd):
    """CPU seconds (user + system) of a whole process."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return usage.ru_utime + usage.ru_stime


def numpy_open(path):
    t = time.process_time()
    np.loadtxt(path, ndmin=2)
    return time.process_time() - t


def scipy_chain(path):
    c, w = time.process_time(), time.perf_counter()
    data = np.loadtxt(path, ndmin=2)
    y = data[:, 1]
    peaks, _ = find_peaks(y, height=0.015 * float(y.max()))
    peak_widths(y, peaks, rel_height=0.5)
    return time.process_time() - c, time.perf_counter() - w


ROAD = re.compile(r"median ([0-9.]+) ms \(min [0-9.]+, CPU ([0-9.]+) ms")


def bench_road(bench, path):
    """Median wall and CPU seconds of open + background + peak search."""
    out = subprocess.run([bench, "-n", "5", path], check=True, capture_output=True, text=True).stdout
    m = ROAD.search(out)
    if not m:
        sys.exit("no road figures from " + bench + ": " + out)
    return float(m.group(2)) / 1e3, float(m.group(1)) / 1e3


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pattern", nargs="?", default="../shared/data/patterns/xy/BiFeO3.xy")
    ap.add_argument("-r", "--rounds", type=int, default=5)
    ap.add_argument("--velmo", default="build/app/shell/velmo")
    ap.add_argument("--bench", default="build/bench/pattern/bench_pattern")
    ap.add_argument("--before")
    ap.add_argument("--bench-before")
    ap.add_argument("--points", type=int, default=2000000)
    a = ap.parse_args()
    folder = tempfile.mkdtemp(prefix="against_numpy_")
    base = os.path.join(folder, os.path.basename(a.pattern))
    with open(a.pattern, "rb") as s, open(base, "wb") as d:
        d.write(s.read())
    tenfold = os.path.join(folder, "tenfold.xy")
    big = os.path.join(folder, "points_%d.xy" % a.points)
    interpolate(base, tenfold, 10)
    points_file(base, big, a.points)
    print("load at start", load())
    builds = [("now", a.velmo, a.bench)]
    if a.before:
        builds.append(("before", a.before, a.bench_before))
    opened = {name: [] for name, _, _ in builds}
    opened["numpy loadtxt"] = []
    roads = {}
    for _ in range(a.rounds):
        for name, velmo, _ in builds:
            opened[name].append(process_cpu([velmo, "--nogui", "--auto", big]))
        opened["numpy loadtxt"].append(numpy_open(big))
        for path in (base, tenfold):
            for name, _, bench in builds:
                if bench:
                    roads.setdefault((path, name), []).append(bench_road(bench, path))
            roads.setdefault((path, "numpy + scipy"), []).append(scipy_chain(path))
    print("load at end", load())
    med = statistics.median
    ref = med(opened["numpy loadtxt"])
    print("\nopen of %d points (%s), CPU s, median of %d" % (a.points, os.path.getsize(big), a.rounds))
    for name, values in opened.items():
        print("  %-14s %.3f  (%.3f-%.3f)  %.2fx numpy" % (name, med(values), min(values), max(values), med(values) / ref))
    for path in (base, tenfold):
        chain = roads[(path, "numpy + scipy")]
        cpu_ref, wall_ref = med([c for c, _ in chain]), med([w for _, w in chain])
        print("\nopen + background + peak search, %s: CPU s / wall s, median of %d" % (os.path.basename(path), a.rounds))
        for (p, name), values in roads.items():
            if p != path:
                continue
            cpu, wall = med([c for c, _ in values]), med([w for _, w in values])
            walls = [w for _, w in values]
            print("  %-14s CPU %.4f  wall %.4f (%.4f-%.4f)   %.2fx / %.2fx numpy + scipy"
                  % (name, cpu, wall, min(walls), max(walls), cpu / cpu_ref, wall / wall_ref))
    for f in os.listdir(folder):
        os.remove(os.path.join(folder, f))
    os.rmdir(folder)


if __name__ == "__main__":
    main()
