#!/usr/bin/python3
"""Times the console search as a whole process in database folders that hold
more and more beside the database it searches:

  clean        the database of samples/cif alone (69 cards, as scripts/demo.sh builds it)
  whole N      and N whole copies of it under other names
  strays N     and N stray sets: an empty NAME.sq, a NAME.sq-journal and a
               NAME.sq-wal that are no files of SQLite's

    /usr/bin/python3 bench/folder_start.py [-n rounds] [--velmo build/app/shell/velmo]
                                           [--whole 100] [--strays 100,400] [--keep DIR]

Each folder has its own HOME and settings (the folder is the database
folder); one search in each first fills its catalogue, so that every timed
start reads the catalogue of all the databases the folder holds, as a start
does after the first.  The searches are run in turn, folder after folder,
round after round; the median wall and CPU time of each (user + system) are
printed, each over the clean folder's, and for the stray sets the cost each
set adds, which a start that lists the folder once keeps the same for any
count.  With --keep the folders stay in DIR and the command of each is
printed, to be timed from outside as well.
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

SUFFIXES = (".sq", ".sq.info", ".sq.infostat", ".sq.search")


def timed(cmd, env):
    """Wall and CPU seconds (children included) of one run."""
    t = time.perf_counter()
    with open(os.devnull, "rb") as empty:
        p = subprocess.Popen(cmd, env=env, stdin=empty, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return wall, usage.ru_utime + usage.ru_stime


def make_folder(top, name, database, plant):
    """A home under top whose database folder holds the database and what plant puts there."""
    home = os.path.join(top, name)
    env = console_env(home)
    for suffix in SUFFIXES:
        shutil.copyfile(database + suffix, os.path.join(home, "db/samples" + suffix))
    plant(os.path.join(home, "db"))
    return env


def whole_copies(n, database):
    def plant(folder):
        for i in range(n):
            for suffix in SUFFIXES:
                shutil.copyfile(database + suffix, os.path.join(folder, "other%d%s" % (i, suffix)))
    return plant


def stray_sets(n):
    def plant(folder):
        for i in range(n):
            open(os.path.join(folder, "stray%d.sq" % i), "w").close()
            for end in ("-journal", "-wal"):
                with open(os.path.join(folder, "stray%d.sq%s" % (i, end)), "w") as f:
                    f.write("not SQLite's\n")
    return plant


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-n", type=int, default=10, help="rounds")
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--pattern", default=os.path.join(ROOT, "samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml"))
    ap.add_argument("--whole", type=int, default=100, help="whole copies beside the database")
    ap.add_argument("--strays", default="100,400", help="counts of stray sets, comma-separated")
    ap.add_argument("--keep", help="make the folders here and keep them")
    a = ap.parse_args()
    velmo = os.path.abspath(a.velmo)
    top = os.path.abspath(a.keep) if a.keep else tempfile.mkdtemp()
    os.makedirs(top, exist_ok=True)
    try:
        # The database every folder holds, built once.
        built = os.path.join(top, "built")
        env = console_env(built)
        subprocess.run(build_command(velmo, built, os.path.join(ROOT, "samples/cif")), env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        database = os.path.join(built, "db/samples")
        strays = [int(n) for n in a.strays.split(",") if n]
        folders = [("clean", lambda f: None), ("whole %d" % a.whole, whole_copies(a.whole, database))]
        folders += [("strays %d" % n, stray_sets(n)) for n in strays]
        # The search lists beside the pattern it opens: a copy here keeps the
        # listing out of the pattern's own folder.
        pattern = os.path.join(top, os.path.basename(a.pattern))
        shutil.copyfile(a.pattern, pattern)
        search = [velmo, "--nogui", "--search", pattern]
        envs = {}
        for name, plant in folders:
            envs[name] = make_folder(top, name.replace(" ", "-"), database, plant)
            timed(search, envs[name])  # fills the catalogue
        if a.keep:
            for name, _ in folders:
                e = envs[name]
                print("%s: env HOME=%s XDG_CONFIG_HOME=%s %s" % (name, e["HOME"], e["XDG_CONFIG_HOME"], " ".join(search)))
        walls = {name: [] for name, _ in folders}
        cpus = {name: [] for name, _ in folders}
        for _ in range(a.n):
            for name, _ in folders:
                wall, cpu = timed(search, envs[name])
                walls[name].append(wall)
                cpus[name].append(cpu)
    finally:
        if not a.keep:
            shutil.rmtree(top, ignore_errors=True)
    wall = {k: statistics.median(v) for k, v in walls.items()}
    cpu = {k: statistics.median(v) for k, v in cpus.items()}
    print("%d rounds, alternated" % a.n)
    print("| folder | median wall s | over clean | median CPU s | over clean |")
    print("|---|---|---|---|---|")
    for name, _ in folders:
        print("| %s | %.3f | %.2f | %.3f | %.2f |" % (name, wall[name], wall[name] / wall["clean"], cpu[name],
                                                    cpu[name] / cpu["clean"]))
    for n in strays:
        name = "strays %d" % n
        print("each stray set of %d adds %.1f us wall, %.1f us CPU" %
              (n, 1e6 * (wall[name] - wall["clean"]) / n, 1e6 * (cpu[name] - cpu["clean"]) / n))


if __name__ == "__main__":
    main()
