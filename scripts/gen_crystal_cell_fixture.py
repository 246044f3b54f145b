#!/usr/bin/python3
"""Oracle values for the cell and site-symmetry tests (tests/data/crystal2).

cctbx (Debian python3-cctbx) computes, for four well-known structures, the
cell volume, metric and reciprocal metric tensors, the orthogonalisation
matrix (a along x, c* along z) and the site-symmetry order of each atom.
Usage: /usr/bin/python3 scripts/gen_crystal_cell_fixture.py
"""
import os

from cctbx import crystal, sgtbx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "crystal2", "cells_oracle.txt")

STRUCTURES = [
    ("Si", (5.4309, 5.4309, 5.4309, 90, 90, 90), "F d -3 m :1", [("Si", (0.0, 0.0, 0.0))]),
    ("NaCl", (5.6402, 5.6402, 5.6402, 90, 90, 90), "F m -3 m",
     [("Na", (0.0, 0.0, 0.0)), ("Cl", (0.5, 0.5, 0.5))]),
    ("corundum", (4.7602, 4.7602, 12.9933, 90, 90, 120), "R -3 c :H",
     [("Al", (0.0, 0.0, 0.35216)), ("O", (0.30624, 0.0, 0.25))]),
    ("quartz", (4.9134, 4.9134, 5.4052, 90, 90, 120), "P 32 2 1",
     [("Si", (0.4697, 0.0, 2.0 / 3.0)), ("O", (0.4135, 0.2669, 0.1191))]),
]


def main():
    lines = ["# name a b c alpha beta gamma | space group",
             "# V | G (9, column order) | G* (9) | M (9) | then one line per atom: label x y z order"]
    for name, cell, sg, atoms in STRUCTURES:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sg)
        uc = cs.unit_cell()
        g = uc.metrical_matrix()  # (aa, bb, cc, ab, ac, bc)
        G = [g[0], g[3], g[4], g[3], g[1], g[5], g[4], g[5], g[2]]
        r = uc.reciprocal_metrical_matrix()
        R = [r[0], r[3], r[4], r[3], r[1], r[5], r[4], r[5], r[2]]
        m = uc.orthogonalization_matrix()  # row-major
        M = [m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]]
        lines.append("cell %s %s | %s" % (name, " ".join("%g" % v for v in cell), sg))
        lines.append("%.6f | %s | %s | %s" % (uc.volume(), " ".join("%.8g" % v for v in G),
                                              " ".join("%.8g" % v for v in R),
                                              " ".join("%.8g" % v for v in M)))
        for label, x in atoms:
            ss = sgtbx.site_symmetry(uc, cs.space_group(), x)
            order = cs.space_group().order_z() // ss.multiplicity()
            lines.append("atom %s %g %g %g %d" % (label, x[0], x[1], x[2], order))
    open(OUT, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
