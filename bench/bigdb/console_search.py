#!/usr/bin/python3
"""Times the console search against a large database as whole processes,
warm and cold, for one or more builds, run by run alternated:

  velmo --nogui --search PATTERN        (default options: the best 3 000 cards)

    /usr/bin/python3 bench/bigdb/console_search.py --db BASE \
        [--velmo PATH ...] [-n WARM] [--cold COLD] [PATTERN ...]

BASE names the four files of the database (BASE.sq, BASE.sq.info, ...), such
as scripts/bench_bigdb.sh makes; they are hard-linked (or, across file
systems, symbolically linked) into a temporary database folder and only
read.  The patterns (default: every mixture of tests/data/acceptance/xrdml;
those of samples/patterns are the same files) are copied into the temporary
folder, so that nothing is written beside the originals.  Settings live in
the temporary folder; the user's are never read.

Warm: one run of each build first, not counted, then WARM rounds.  Cold:
before each of COLD rounds of each build, the pages of the four database
files are dropped from the page cache (posix_fadvise DONTNEED, the files'
own pages only; `fincore` shows it), so that the search reads them from the
disk.  Prints min / median / max wall seconds, the median CPU seconds (user +
system) of the warm and of the cold runs and the largest peak of resident memory per pattern
and build, and whether every build printed the same output, byte for byte,
as the first; exits 2 when one did not.
"""
import argparse
import os
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUFFIXES = (".sq", ".sq.info", ".sq.infostat", ".sq.search")


def link_database(base, folder):
    name = os.path.basename(base)
    for s in SUFFIXES:
        target = os.path.join(folder, name + s)
        try:
            os.link(base + s, target)
        except OSError:
            os.symlink(os.path.abspath(base + s), target)


def evict(base):
    for s in SUFFIXES:
        fd = os.open(base + s, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def run(cmd, env, cwd):
    """Wall seconds, CPU seconds, standard output and peak resident MiB of one run."""
    t = time.perf_counter()
    with open(os.devnull, "rb") as empty:
        p = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=empty, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        out = p.stdout.read()
        _, status, usage = os.wait4(p.pid, 0)
    dt = time.perf_counter() - t
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(cmd)))
    return dt, usage.ru_utime + usage.ru_stime, out, usage.ru_maxrss / 1024


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def spread(values):
    return "%.3f / %.3f / %.3f" % (min(values), statistics.median(values), max(values))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--db", required=True, help="BASE of the four database files")
    ap.add_argument("--velmo", action="append", help="a build's program (repeatable)")
    ap.add_argument("-n", type=int, default=5, help="warm rounds")
    ap.add_argument("--cold", type=int, default=3, help="cold rounds")
    ap.add_argument("patterns", nargs="*")
    a = ap.parse_args()
    builds = [os.path.abspath(v) for v in a.velmo or [os.path.join(ROOT, "build/app/shell/velmo")]]
    patterns = a.patterns or sorted(
        os.path.join(ROOT, "tests/data/acceptance/xrdml", f)
        for f in os.listdir(os.path.join(ROOT, "tests/data/acceptance/xrdml")) if f.endswith(".xrdml"))
    for s in SUFFIXES:
        if not os.path.isfile(a.db + s):
            sys.exit("missing %s" % (a.db + s))
    identical = True
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "config/Wq"))
        os.makedirs(os.path.join(tmp, "db"))
        with open(os.path.join(tmp, "config/Wq/velmo.conf"), "w") as f:
            f.write("[databases]\ndefaultDir=%s/db\n" % tmp)
        link_database(a.db, os.path.join(tmp, "db"))
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"), HOME=tmp)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        print("load average at the start %s; %d warm and %d cold rounds, builds alternated" % (load(), a.n, a.cold))
        print("| pattern | build | warm s (min / median / max) | cold s (min / median / max) | CPU warm s "
              "| CPU cold s | peak MiB | same output |")
        print("|---|---|---|---|---|---|---|---|")
        for pattern in patterns:
            name = os.path.basename(pattern)
            work = os.path.join(tmp, "work")
            os.makedirs(work, exist_ok=True)
            shutil.copyfile(pattern, os.path.join(work, name))
            cmd = lambda b: [b, "--nogui", "--search", name]  # noqa: E731
            warm = {b: [] for b in builds}
            cold = {b: [] for b in builds}
            cpu = {b: [] for b in builds}
            coldCpu = {b: [] for b in builds}
            peak = {b: 0.0 for b in builds}
            outs = {}
            for b in builds:
                outs[b] = run(cmd(b), env, work)[2]
            for _ in range(a.n):
                for b in builds:
                    dt, c, out, mib = run(cmd(b), env, work)
                    warm[b].append(dt)
                    cpu[b].append(c)
                    peak[b] = max(peak[b], mib)
                    identical &= out == outs[b]
            for _ in range(a.cold):
                for b in builds:
                    evict(a.db)
                    dt, c, out, mib = run(cmd(b), env, work)
                    cold[b].append(dt)
                    coldCpu[b].append(c)
                    peak[b] = max(peak[b], mib)
                    identical &= out == outs[b]
            for b in builds:
                same = outs[b] == outs[builds[0]]
                identical &= same
                print("| %s | %s | %s | %s | %.3f | %.3f | %.1f | %s |" % (
                    name.replace(".xrdml", ""), b, spread(warm[b]) if warm[b] else "-",
                    spread(cold[b]) if cold[b] else "-", statistics.median(cpu[b]) if cpu[b] else 0,
                    statistics.median(coldCpu[b]) if coldCpu[b] else 0, peak[b],
                    "yes (%d lines)" % outs[b].count(b"\n") if same else "NO"))
            shutil.rmtree(work)
        print("load average at the end %s" % load())
    if not identical:
        print("the outputs differ")
        sys.exit(2)


if __name__ == "__main__":
    main()
