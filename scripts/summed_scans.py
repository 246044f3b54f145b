#!/usr/bin/python3
"""Searches the real scans with this build and a reference build, and the
same scans summed to coarser steps with this build, and says what differs.

    /usr/bin/python3 scripts/summed_scans.py --ref OTHER_VELMO [--velmo build/app/shell/velmo]
        [--points build/bench/pattern/pattern_points] [--cifdir samples/cif] [--factors 2,3,...,16] [PATTERN_DIR ...]

Builds a database from the CIF folder with the console and searches every
pattern under the folders (default: ../shared/data/patterns beside the
repository, when it is there, samples/patterns and tests/data/acceptance)
with both builds (`velmo --nogui --search`): prints each file whose card
list differs, or whose standard error holds a line the reference's does
not.  Then it reads each scan's points as this build reads them
(`pattern_points`), sums every N consecutive points (2θ their mean, the
intensity their sum; the counts of 0 or less at either end of the scan,
channels that measured nothing, left out first, and a last group of fewer
than N points dropped), writes each sum as a two-column XY file and opens
it with both builds (`velmo --nogui --auto`): prints every line this build
says on standard error that the reference does not, beyond the notices
that it states no wavelength and finds no database, and counts the copies
each build warns of.  Settings, the database and the copies live in a
temporary folder; nothing is written beside the patterns.  Exits 1 when
anything differs or a summed scan is warned of anew.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from console_home import build_command, console_env
from mutate_patterns import cards, pattern_files

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOTICES = ("velmo: the file holds no wavelength", "velmo: no reference database found")


def run(cmd, env):
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return r.returncode, r.stdout, r.stderr.decode("utf-8", "replace")


def stderr_lines(err, path):
    return [l.replace(path, "FILE") for l in err.split("\n") if l.strip()]


def points(tool, path):
    r = subprocess.run([tool, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
    if r.returncode != 0:
        return None
    out = []
    for line in r.stdout.decode().split("\n"):
        if line:
            x, y = line.split()
            out.append((float(x), float(y)))
    return out


def summed(pts, n):
    while pts and pts[0][1] <= 0:
        pts = pts[1:]
    while pts and pts[-1][1] <= 0:
        pts = pts[:-1]
    groups = [pts[k:k + n] for k in range(0, len(pts) - n + 1, n)]
    return [(sum(p[0] for p in g) / n, sum(p[1] for p in g)) for g in groups]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--ref", required=True, help="the reference build's velmo")
    ap.add_argument("--points", default=os.path.join(ROOT, "build/bench/pattern/pattern_points"))
    ap.add_argument("--cifdir", default=os.path.join(ROOT, "samples/cif"))
    ap.add_argument("--factors", default=",".join(str(n) for n in range(2, 17)))
    ap.add_argument("folders", nargs="*")
    a = ap.parse_args()
    folders = a.folders or [f for f in (os.path.join(ROOT, "..", "shared", "data", "patterns"),
                                        os.path.join(ROOT, "samples", "patterns"),
                                        os.path.join(ROOT, "tests", "data", "acceptance")) if os.path.isdir(f)]
    files = pattern_files(folders)
    factors = [int(f) for f in a.factors.split(",") if f]
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = console_env(tmp)
        build = subprocess.run(build_command(os.path.abspath(a.velmo), tmp, a.cifdir), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if build.returncode != 0:
            sys.exit("the database build failed: " + build.stderr.decode("utf-8", "replace"))
        same = summed_scans = warned = ref_warned = 0
        for i, path in enumerate(files):
            d = os.path.join(tmp, "scan", str(i))
            os.makedirs(d)
            copy = os.path.join(d, os.path.basename(path))
            shutil.copyfile(path, copy)
            mine = run([a.velmo, "--nogui", "--search", copy], env)
            ref = run([a.ref, "--nogui", "--search", copy], env)
            name = os.path.relpath(path, os.path.dirname(os.path.dirname(path)))
            new = [l for l in stderr_lines(mine[2], copy) if l not in stderr_lines(ref[2], copy)]
            if mine[0] != ref[0] or cards(mine[1]) != cards(ref[1]) or new:
                bad += 1
                print("%s: exit %d (reference %d), %s" % (name, mine[0], ref[0],
                                                         "same cards" if cards(mine[1]) == cards(ref[1])
                                                         else "other cards"))
                for l in new:
                    print("    new: " + l)
            else:
                same += 1
            pts = points(a.points, copy)
            if not pts:
                continue
            for n in factors:
                s = summed(pts, n)
                if len(s) < 10:
                    continue
                summed_scans += 1
                target = os.path.join(d, "summed%d.xy" % n)
                with open(target, "w") as f:
                    f.write("".join("%.6f %.6g\n" % p for p in s))
                code, _, err = run([a.velmo, "--nogui", "--auto", target], env)
                said = [l for l in stderr_lines(err, target) if not l.startswith(NOTICES)]
                rcode, _, rerr = run([a.ref, "--nogui", "--auto", target], env)
                rsaid = [l for l in stderr_lines(rerr, target) if not l.startswith(NOTICES)]
                warned += bool(said)
                ref_warned += bool(rsaid)
                new = [l for l in said if l not in rsaid]
                if code != rcode or new:
                    bad += 1
                    print("%s summed by %d: exit %d (reference %d)" % (name, n, code, rcode))
                    for l in new:
                        print("    new: " + l)
        print("%d scans: %d the same as the reference; %d summed copies (by %s) opened, %d warned of "
              "(the reference: %d)" % (len(files), same, summed_scans, a.factors, warned, ref_warned))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
