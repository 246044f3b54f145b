#!/usr/bin/python3
"""The open of a large GSAS file and of the same counts as XY, against a
whole python process that reads each with numpy, in turns.

    /usr/bin/python3 bench/pattern/open_against_numpy.py [-n pairs] [--points N]
        [--velmo VELMO] [--read-limit BENCH_READ_LIMIT] [--keep FOLDER] [PATTERN]

PATTERN (default ../shared/data/patterns/xy/BiFeO3.xy) is interpolated
linearly to N points (default 2 000 000) and its counts, rounded, are
written twice into a temporary folder (FOLDER with --keep, where they stay):
`counts_N.gda`, a GSAS raw file of one CONST bank of STD records (ten counts
a record in fields of 8, the counter columns blank, every record 80
characters), and `counts_N.xy`, the 2theta and count of each point.  Then,
`pairs` times (default 20), each pair in turn, as whole processes:

- `velmo --nogui --auto counts_N.gda` against `bench/pattern/numpy_open.py
  counts_N.gda` (python, numpy imported, the records read by `loadtxt`);
- the same for `counts_N.xy`;
- with --read-limit, `velmo --nogui --auto counts_N.xy` against
  `bench_read_limit counts_N.xy` (one read() and from_chars), and both
  programs on a three-line file (their start), so that the open above each
  program's start is compared too.

Each process's CPU time is user + system from wait4.  Printed: the median
CPU of each command and the median of the ratios pair by pair, and the
1-minute load average at the start and at the end.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def write_files(pattern, folder, points):
    data = np.loadtxt(pattern, ndmin=2)
    x0, x1 = float(data[0, 0]), float(data[-1, 0])
    step = (x1 - x0) / (points - 1)
    y = np.rint(np.interp(x0 + step * np.arange(points), data[:, 0], data[:, 1])).astype(np.int64)
    gda = os.path.join(folder, "counts_%d.gda" % points)
    xy = os.path.join(folder, "counts_%d.xy" % points)
    records = (points + 9) // 10
    with open(gda, "w") as out:
        out.write("%-80s\n" % ("Counts interpolated from " + os.path.basename(pattern)))
        out.write("%-80s\n" % ("BANK 1 %d %d CONST %.4f %.8f 0 0 STD" % (points, records, 100 * x0, 100 * step)))
        for r in range(records):
            out.write("".join("  %6d" % v for v in y[10 * r:10 * r + 10]).ljust(80) + "\n")
    with open(xy, "w") as out:
        for i in range(points):
            out.write("%.6f %d\n" % (x0 + step * i, y[i]))
    tiny = os.path.join(folder, "start.xy")
    with open(tiny, "w") as out:
        out.write("10 1\n10.02 2\n10.04 3\n")
    return gda, xy, tiny


def process_cpu(cmd, env):
    with open(os.devnull, "rb") as empty:
        p = subprocess.Popen(cmd, env=env, stdin=empty, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return usage.ru_utime + usage.ru_stime


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pattern", nargs="?", default=os.path.join(ROOT, "../shared/data/patterns/xy/BiFeO3.xy"))
    ap.add_argument("-n", "--pairs", type=int, default=20)
    ap.add_argument("--points", type=int, default=2000000)
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--read-limit")
    ap.add_argument("--keep")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        folder = a.keep or os.path.join(tmp, "files")
        os.makedirs(folder, exist_ok=True)
        gda, xy, tiny = write_files(a.pattern, folder, a.points)
        # The console's settings in a folder of their own: the user's are not read.
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        velmo = lambda f: [a.velmo, "--nogui", "--auto", f]
        numpy = lambda f: [sys.executable, os.path.join(HERE, "numpy_open.py"), f]
        pairs = [("GSAS open / numpy", velmo(gda), numpy(gda)), ("XY open / numpy", velmo(xy), numpy(xy))]
        if a.read_limit:
            pairs += [("XY open / read() + from_chars", velmo(xy), [a.read_limit, xy]),
                      ("start / start", velmo(tiny), [a.read_limit, tiny])]
        print("load at start", load())
        times = {name: ([], []) for name, _, _ in pairs}
        for _ in range(a.pairs):
            for name, first, second in pairs:
                times[name][0].append(process_cpu(first, env))
                times[name][1].append(process_cpu(second, env))
        print("load at end", load())
        med = statistics.median
        print("%d points; CPU s, medians of %d pairs" % (a.points, a.pairs))
        for name, (first, second) in times.items():
            ratio = med([p / q for p, q in zip(first, second)])
            print("  %-30s %.3f / %.3f   %.2fx" % (name, med(first), med(second), ratio))
        if a.read_limit:
            (opens, limits), (starts, limitStarts) = times["XY open / read() + from_chars"], times["start / start"]
            above = med([(p - s) / (q - t) for p, q, s, t in zip(opens, limits, starts, limitStarts)])
            print("  %-30s %.3f / %.3f   %.2fx" % ("XY open above each start", med(opens) - med(starts),
                                                   med(limits) - med(limitStarts), above))


if __name__ == "__main__":
    main()
