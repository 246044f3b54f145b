#!/usr/bin/python3
"""Times the console program as a whole process, run by run alternated:

  velmo --version                                  (the baseline: start and exit)
  velmo --nogui --search PATTERN                   (tables, database, pattern, search)
  velmo --nogui --createdb --cifdir samples/cif    (the demo database, card workers)

    /usr/bin/python3 bench/startup.py [-n runs] [--velmo build/app/shell/velmo]

Settings, the database and the copy of the pattern that is searched live in a
temporary folder (as in scripts/demo.sh); the user's are never read.  Prints
the median and fastest wall time of each, the search's median over the
version's, and the load average before and after.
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


def timed(cmd, env):
    t = time.perf_counter()
    r = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    dt = time.perf_counter() - t
    if r.returncode != 0:
        sys.exit("failed (%d): %s" % (r.returncode, " ".join(cmd)))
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
        os.makedirs(os.path.join(tmp, "config/Wq"))
        os.makedirs(os.path.join(tmp, "db"))
        with open(os.path.join(tmp, "config/Wq/velmo.conf"), "w") as f:
            f.write("[databases]\ndefaultDir=%s/db\n\n[SearchOptions]\nmaxEntries=10\n" % tmp)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"), HOME=tmp)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        build = [a.velmo, "--nogui", "--createdb", "--cifdir", a.cifdir, "--dbout", os.path.join(tmp, "db/samples")]
        version = [a.velmo, "--version"]
        # The search lists beside the pattern it opens: a copy in the
        # temporary folder keeps the listing out of the pattern's own.
        pattern = os.path.join(tmp, os.path.basename(a.pattern))
        shutil.copyfile(a.pattern, pattern)
        search = [a.velmo, "--nogui", "--search", pattern]
        before = load()
        timed(build, env)  # the database the searches read
        times = {"version": [], "search": [], "build": []}
        for _ in range(a.n):
            times["version"].append(timed(version, env))
            times["search"].append(timed(search, env))
            times["build"].append(timed(build, env))
        after = load()
    med = {k: statistics.median(v) for k, v in times.items()}
    print("load average before %s, after %s; %d rounds, alternated" % (before, after, a.n))
    print("| run | median s | fastest s |")
    print("|---|---|---|")
    for k, label in (("version", "velmo --version"), ("search", "velmo --nogui --search " + os.path.basename(a.pattern)),
                     ("build", "velmo --nogui --createdb --cifdir " + os.path.relpath(a.cifdir, ROOT))):
        print("| %s | %.3f | %.3f |" % (label, med[k], min(times[k])))
    print("search / version (medians): %.2f" % (med["search"] / med["version"]))


if __name__ == "__main__":
    main()
