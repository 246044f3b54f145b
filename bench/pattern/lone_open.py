#!/usr/bin/python3
"""The open of a 2 000 000-point XY of which many points stand off, against
another build, in turns.

    /usr/bin/python3 bench/pattern/lone_open.py --before OTHER_VELMO [--velmo VELMO]
        [--points N] [--every K] [--pairs P]

Writes into a temporary folder a column file of N points (default
2 000 000): four reflections of 5000 to 30 000 counts over a background of
1000, step 0.00004 degrees, counts drawn from a Poisson law (seeded), with
every K-th point (default 3) made twenty times as high, and a copy without
them.  Then P times (default 30) opens each file with `velmo --nogui --auto`
of both builds in turn and takes the CPU time of the whole process (user +
system, from wait4); prints the medians and the median of the pairs'
ratios (this build over the other).
"""
import argparse
import math
import os
import random
import statistics
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def poisson(rng, lam):
    """A Poisson count of mean lam (normal above 50, Knuth's product below)."""
    if lam > 50:
        return max(0, int(round(rng.gauss(lam, math.sqrt(lam)))))
    limit, k, p = math.exp(-lam), 0, 1.0
    while True:
        p *= rng.random()
        if p <= limit:
            return k
        k += 1


def write_scan(path, n, every, level=1000.0, seed=7):
    rng = random.Random(seed)
    tops = [(0.2 * n, 30000.0), (0.4 * n, 5000.0), (0.6 * n, 12000.0), (0.8 * n, 20000.0)] if level > 100 else []
    sigma = n / 400.0
    with open(path, "w") as f:
        for i in range(n):
            lam = level + sum(h * math.exp(-0.5 * ((i - c) / sigma) ** 2) for c, h in tops if abs(i - c) < 8 * sigma)
            y = poisson(rng, lam)
            if every and i % every == 1:
                y *= 20
            f.write("%.5f %d\n" % (10.0 + 0.00004 * i, y))


def cpu(cmd, env):
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(cmd, stdout=null, stderr=null, env=env)
        _, _, usage = os.wait4(p.pid, 0)
    return usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--before", required=True, help="the other build's velmo")
    ap.add_argument("--points", type=int, default=2000000)
    ap.add_argument("--every", type=int, default=3)
    ap.add_argument("--pairs", type=int, default=30)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        env.pop("DISPLAY", None)
        files = {"many stand off": os.path.join(tmp, "lone.xy"), "none stands off": os.path.join(tmp, "plain.xy"),
                 "low-count": os.path.join(tmp, "low.xy")}
        write_scan(files["many stand off"], a.points, a.every)
        write_scan(files["none stands off"], a.points, 0)
        write_scan(files["low-count"], a.points, 0, level=10.0)
        for name, path in files.items():
            mine, other, ratios = [], [], []
            for k in range(a.pairs):
                first, second = (a.velmo, a.before) if k % 2 == 0 else (a.before, a.velmo)
                t1 = cpu([first, "--nogui", "--auto", path], env)
                t2 = cpu([second, "--nogui", "--auto", path], env)
                m, o = (t1, t2) if first == a.velmo else (t2, t1)
                mine.append(m)
                other.append(o)
                ratios.append(m / o)
            print("%s: %.3f s CPU (the other build %.3f s), ratio %.3f (%d pairs)" % (
                name, statistics.median(mine), statistics.median(other), statistics.median(ratios), a.pairs))


if __name__ == "__main__":
    main()
