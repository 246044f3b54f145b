#!/usr/bin/python3
"""Independent riding-hydrogen reference of a molecular CIF.

Reads the structure with gemmi.  Each hydrogen atom's carrier is the
non-hydrogen atom of the asymmetric unit nearest to it over lattice
translations (it must lie within 1.3 A).  For each carrier the stabiliser
of its site (the operators that map it onto itself up to a lattice
translation, found by gemmi's symmetry operations) gives the projector
P = mean(R); coordinate k of the carrier is fixed by the site symmetry when
row k of P is zero.  One line per hydrogen: its label, the carrier's label
and three flags (1 = the carrier's x, y, z is free, 0 = fixed).

Usage: /usr/bin/python3 make_riding_oracle.py file.cif > fixture.txt
"""
import itertools
import sys

import gemmi
import numpy as np


def main(path):
    st = gemmi.read_small_structure(path)
    cell = st.cell
    sites = list(st.sites)
    orth = np.array(cell.orthogonalization_matrix.tolist())
    frac = np.array([[s.fract.x, s.fract.y, s.fract.z] for s in sites])
    ops = list(st.find_spacegroup().operations())

    def distance(p, q):
        d = p - q
        d -= np.round(d)
        return float(np.linalg.norm(orth @ d))

    def free_flags(p):
        rotations = []
        for op in ops:
            r = np.array(op.rot, dtype=float) / gemmi.Op.DEN
            t = np.array(op.tran, dtype=float) / gemmi.Op.DEN
            image = r @ p + t
            if distance(image, p) < 0.01:
                rotations.append(r)
        projector = sum(rotations) / len(rotations)
        return [0 if np.allclose(projector[k], 0.0, atol=1e-6) else 1 for k in range(3)]

    print("# hydrogen carrier x_free y_free z_free")
    for i, s in enumerate(sites):
        if s.element.name != "H":
            continue
        best = None
        for j, t in enumerate(sites):
            if t.element.name == "H":
                continue
            d = distance(frac[i], frac[j])
            if best is None or d < best[0]:
                best = (d, j)
        assert best[0] < 1.3, (s.label, best)
        flags = free_flags(frac[best[1]])
        print(s.label, sites[best[1]].label, *flags)


if __name__ == "__main__":
    main(sys.argv[1])
