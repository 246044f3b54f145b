#!/usr/bin/python3
"""Times the console program as a whole process, run by run alternated:

  velmo --version                                  (the baseline: start and exit)
  velmo --nogui --search PATTERN                   (tables, database, pattern, search)
  velmo --nogui --createdb --cifdir samples/cif    (the demo database, card workers)
  velmo-cardworker < /dev/null                     (a card worker's start: tables, then the end of its input)

    /usr/bin/python3 bench/startup.py [-n runs] [--velmo build/app/shell/velmo]

Settings, the database and the copy of the pattern that is searched live in a
temporary folder (as in scripts/demo.sh); the user's are never read.  Prints
the median and fastest wall time of each and the median CPU time (user +
system of the process and its children), the search's median over the
version's, and the load average before and after.  The worker is the one
beside the program.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from console_home import build_command, console_env  # noqa: E402


def timed(cmd, env, cpu):
    """Wall seconds of one run; its CPU seconds (children included) go to `cpu`."""
    t = time.perf_counter()
    with open(os.devnull, "rb") as empty:
        p = subprocess.Popen(cmd, env=env, stdin=empty, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
    dt = time.perf_counter() - t
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("failed (%d): %s" % (p.returncode, " ".join(cmd)))
    cpu.append(usage.ru_utime + usage.ru_stime)
    return dt


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-n", type=int, default=10, help="rounds")
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--pattern", default=os.path.join(ROOT, "samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml"))
    ap.add_argument("--cifdir", default=os.path.join(ROOT, "samples/cif"))
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        env = console_env(tmp)
        build = build_command(a.velmo, tmp, a.cifdir)
        version = [a.velmo, "--version"]
        # The search lists beside the pattern it opens: a copy in the
        # temporary folder keeps the listing out of the pattern's own.
        pattern = os.path.join(tmp, os.path.basename(a.pattern))
        shutil.copyfile(a.pattern, pattern)
        search = [a.velmo, "--nogui", "--search", pattern]
        worker = [os.path.join(os.path.dirname(a.velmo), "velmo-cardworker")]
        runs = (("version", version), ("search", search), ("build", build), ("worker", worker))
        before = load()
        timed(build, env, [])  # the database the searches read
        times = {k: [] for k, _ in runs}
        cpus = {k: [] for k, _ in runs}
        for _ in range(a.n):
            for k, cmd in runs:
                times[k].append(timed(cmd, env, cpus[k]))
        after = load()
    med = {k: statistics.median(v) for k, v in times.items()}
    print("load average before %s, after %s; %d rounds, alternated" % (before, after, a.n))
    print("| run | median s | fastest s | median CPU s |")
    print("|---|---|---|---|")
    for k, label in (("version", "velmo --version"), ("search", "velmo --nogui --search " + os.path.basename(a.pattern)),
                     ("build", "velmo --nogui --createdb --cifdir " + os.path.relpath(a.cifdir, ROOT)),
                     ("worker", "velmo-cardworker < /dev/null")):
        print("| %s | %.3f | %.3f | %.3f |" % (label, med[k], min(times[k]), statistics.median(cpus[k])))
    print("search / version (medians): %.2f" % (med["search"] / med["version"]))


if __name__ == "__main__":
    main()
