#!/usr/bin/python3
"""Reference G(r) curves of silicon and rock salt for the directive tests.

An independent calculation of the pair distribution function as the "pdf"
command defines it: ordered pairs of distinct atoms of the infinite crystal
counted in bins of dr, weighted by f_a f_b / <f>^2 (X-ray form factors at
s = 0 from gemmi's IT92 table), normalised to

    G(r) = sum / (n r dr) - 4 pi r n / V,

n the atoms of the unit cell, and convolved with the termination function
sin(Qmax r) / (pi r) over +-2048 steps.  Pairs are counted up to the search
radius the calculation uses with Qmax = 25: 40 / Qmax + 10 A.

Run with /usr/bin/python3 (numpy, gemmi); writes
tests/data/directives/{si,nacl}_pdf_reference.txt: every tenth point of r
from 0.01 to 10 A.
"""
import itertools
import math
import os

import gemmi
import numpy as np

DR = 0.001
QMAX = 25.0
RFMAX = 10.0
RSEARCH = 40.0 / QMAX + RFMAX       # 11.6
NBIN = 11600                        # curve points computed: r = k dr, k = 1..NBIN

FCC = [(0, 0, 0), (0, .5, .5), (.5, 0, .5), (.5, .5, 0)]


def f0(symbol):
    c = gemmi.Element(symbol).it92
    return sum(c.a) + c.c


def structure(name):
    if name == "si":   # F d -3 m, origin choice 1, Si at 0 0 0 and 1/4 1/4 1/4
        a = 5.4307
        sites = [((x, y, z), "Si") for x, y, z in FCC]
        sites += [((x + .25, y + .25, z + .25), "Si") for x, y, z in FCC]
    else:              # F m -3 m, Na at 0 0 0, Cl at 1/2 1/2 1/2
        a = 5.64056
        sites = [((x, y, z), "Na") for x, y, z in FCC]
        sites += [(((x + .5) % 1, (y + .5) % 1, (z + .5) % 1), "Cl") for x, y, z in FCC]
    return a, sites


def curve(name):
    a, sites = structure(name)
    pos = np.array([s[0] for s in sites]) * a
    f = np.array([f0(s[1]) for s in sites])
    n = len(sites)
    bave = f.mean()
    hist = np.zeros(NBIN + 2)
    m = math.ceil(RSEARCH / a)
    shifts = np.array(list(itertools.product(range(-m, m + 1), repeat=3))) * a
    for i in range(n):
        for j in range(n):
            d = np.linalg.norm(pos[j] + shifts - pos[i], axis=1)
            d = d[(d > 0) & (d <= RSEARCH)]
            k = np.floor((d + DR / 2) / DR).astype(int)
            k = k[k <= NBIN]
            np.add.at(hist, k, f[i] * f[j] / bave**2)
    k = np.arange(1, NBIN + 1)
    r = k * DR
    g = hist[1:NBIN + 1] / (n * r * DR) - 4 * math.pi * r * n / a**3
    lags = np.arange(-2048, 2049)
    kern = np.empty(lags.size)
    kern[2048] = QMAX
    for lag in range(1, 2049):
        m2 = 2049 if lag == 2048 else lag    # the outermost lags repeat the 2049th value
        v = math.sin(m2 * DR * QMAX) / (m2 * DR)
        kern[2048 + lag] = kern[2048 - lag] = v
    gt = np.convolve(g, kern, mode="same") * DR / math.pi
    return r, gt


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "directives")
    for name in ("si", "nacl"):
        r, g = curve(name)
        with open(os.path.join(out, f"{name}_pdf_reference.txt"), "w") as fh:
            fh.write(f"# {name}: r  G(r); rmax 10, qmax 25, X-ray, B = 0 (scripts/pdf_oracle.py)\n")
            for k in range(10, 10001, 10):
                fh.write(f"{r[k - 1]:.3f} {g[k - 1]:.6f}\n")


if __name__ == "__main__":
    main()
