#!/usr/bin/python3
"""What 8 card workers gain over 4, against what the machine gives at the time.

A build's gain from 8 workers over 4 is bounded by the cores that are free
while it runs; on a shared machine that changes from minute to minute.  So
each round runs, in turn:

  build-4   bench_cifbuild -n FILES -s 0 -w 4 -r 1 SOURCE   (cards per second)
  loop-4    4 copies of a CPU-only loop at once             (copies per second)
  build-8   the same build with 8 workers
  loop-8    8 copies of the loop at once

and prints per round the build's gain (cards/s with 8 over 4), the loop's
gain (copies/s with 8 over 4) and their ratio, then the medians.  A ratio
near 1 means the build gains what the free cores allow.  All runs are
children of this script, in its session, so the build and the loops share
the cores alike with the machine's other sessions.

    /usr/bin/python3 bench/cifbuild/gain_against_loop.py [-r rounds] [-n files]
        [--bench build/bench/cifbuild/bench_cifbuild] [--loop-seconds S] [SOURCE]

The loop's length is set once at the start: its number of steps is scaled
so that one copy alone takes about --loop-seconds (default 0.5, about the
length of a 1 000-file build with 4 workers on a quiet machine).  "load" is
the 1-minute load average before each step.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LOOP = "n = %d\nwhile n:\n    n -= 1\n"


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def build(bench, files, workers, source):
    """Cards per second of one build of `files` files with `workers` workers."""
    out = subprocess.run([bench, "-n", str(files), "-s", "0", "-w", str(workers), "-r", "1", source],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if out.returncode != 0:
        sys.exit("bench_cifbuild failed (%d)" % out.returncode)
    for line in out.stdout.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        # | 1000 files | 4 | cards | s | cards/s | ...
        if len(cells) >= 5 and cells[0] == "%d files" % files and cells[1] == str(workers):
            return float(cells[4])
    sys.exit("bench_cifbuild printed no build of %d files" % files)


def loops(copies, steps):
    """Copies per second of `copies` copies of the loop run at once."""
    t = time.perf_counter()
    procs = [subprocess.Popen([sys.executable, "-S", "-c", LOOP % steps]) for _ in range(copies)]
    for p in procs:
        if p.wait() != 0:
            sys.exit("the loop failed")
    return copies / (time.perf_counter() - t)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-r", type=int, default=4, help="rounds")
    ap.add_argument("-n", type=int, default=1000, help="files per build")
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/bench/cifbuild/bench_cifbuild"))
    ap.add_argument("--loop-seconds", type=float, default=0.5)
    ap.add_argument("source", nargs="?", default=os.path.join(ROOT, "../shared/data/cif"))
    a = ap.parse_args()

    probe = 2_000_000
    alone = statistics.median(1 / loops(1, probe) for _ in range(3))
    steps = max(100_000, int(probe * a.loop_seconds / alone))
    print("machine: %d cores (nproc), load %.2f; %d files per build from %s; loop of %d steps"
          % (os.cpu_count(), load(), a.n, a.source, steps))
    print()
    print("| round | load | build 4 cards/s | loop 4 copies/s | build 8 cards/s | loop 8 copies/s "
          "| build 8/4 | loop 8/4 | ratio |")
    print("|---|---|---|---|---|---|---|---|---|")
    gains, loopGains, ratios, loads = [], [], [], []
    for r in range(a.r):
        step = []
        loads.append(load())
        b4 = build(a.bench, a.n, 4, a.source)
        step.append(load())
        l4 = loops(4, steps)
        step.append(load())
        b8 = build(a.bench, a.n, 8, a.source)
        step.append(load())
        l8 = loops(8, steps)
        loads += step
        g, lg = b8 / b4, l8 / l4
        gains.append(g)
        loopGains.append(lg)
        ratios.append(g / lg)
        print("| %d | %.1f–%.1f | %.0f | %.2f | %.0f | %.2f | %.2f | %.2f | %.2f |"
              % (r + 1, min([loads[-4]] + step), max([loads[-4]] + step), b4, l4, b8, l8, g, lg, g / lg),
              flush=True)
    print()
    print("medians: build 8/4 %.2f, loop 8/4 %.2f, ratio %.2f (rounds %.2f–%.2f); load %.1f–%.1f"
          % (statistics.median(gains), statistics.median(loopGains), statistics.median(ratios),
             min(ratios), max(ratios), min(loads), max(loads)))


if __name__ == "__main__":
    main()
