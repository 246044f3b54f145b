#!/usr/bin/python3
"""Independent bond, angle and planar-ring reference of a molecular CIF.

Reads the structure with gemmi, bonds every pair of atoms (nearest lattice
image) closer than the sum of gemmi's covalent radii plus 0.45 A, lists the
bond lengths, the angles between two bonds at one atom (hydrogen atoms left
out of both), and the rings of the bond graph (smallest ring through each
ring bond, up to 8 atoms) whose atoms lie within 0.05 A r.m.s. of their
least-squares plane (numpy SVD).

Usage: /usr/bin/python3 make_geometry_oracle.py file.cif > fixture.txt
"""
import itertools
import sys

import gemmi
import numpy as np


def main(path):
    st = gemmi.read_small_structure(path)
    cell = st.cell
    sites = list(st.sites)
    frac = np.array([[s.fract.x, s.fract.y, s.fract.z] for s in sites])
    orth = np.array(cell.orthogonalization_matrix.tolist())
    elements = [s.element for s in sites]
    labels = [s.label for s in sites]
    n = len(sites)

    def nearest(i, j):
        best = None
        for t in itertools.product((-1, 0, 1), repeat=3):
            d = orth @ (frac[j] + np.array(t) - frac[i])
            if best is None or np.linalg.norm(d) < np.linalg.norm(best[0]):
                best = (d, t)
        return best

    bonds = {}
    for i in range(n):
        for j in range(i + 1, n):
            d, t = nearest(i, j)
            r = elements[i].covalent_r + elements[j].covalent_r + 0.45
            if 0.5 < np.linalg.norm(d) < r:
                bonds[(i, j)] = (float(np.linalg.norm(d)), t)
    neighbours = {i: [] for i in range(n)}
    for i, j in bonds:
        neighbours[i].append(j)
        neighbours[j].append(i)

    heavy = [e.name != "H" for e in elements]
    print("# bonds: label1 label2 length(A) (hydrogen left out)")
    for (i, j), (d, t) in sorted(bonds.items()):
        if heavy[i] and heavy[j]:
            print("bond", labels[i], labels[j], "%.4f" % d)

    def cart_of(centre, other):
        d, _ = nearest(centre, other)
        return d

    print("# angles: end vertex end degrees")
    for v in range(n):
        if not heavy[v]:
            continue
        ends = sorted(k for k in neighbours[v] if heavy[k])
        for a, b in itertools.combinations(ends, 2):
            u, w = cart_of(v, a), cart_of(v, b)
            c = np.dot(u, w) / np.linalg.norm(u) / np.linalg.norm(w)
            print("angle", labels[a], labels[v], labels[b], "%.3f" % np.degrees(np.arccos(np.clip(c, -1, 1))))

    def shortest_cycle_through(i, j):
        # breadth-first path from i to j avoiding the bond i-j itself
        prev = {i: None}
        queue = [i]
        while queue:
            x = queue.pop(0)
            for y in neighbours[x]:
                if (x, y) in ((i, j), (j, i)) or y in prev:
                    continue
                prev[y] = x
                queue.append(y)
        if j not in prev:
            return None
        path, x = [], j
        while x is not None:
            path.append(x)
            x = prev[x]
        return path

    rings = set()
    for i, j in bonds:
        ring = shortest_cycle_through(i, j)
        if ring and len(ring) <= 8:
            rings.add(frozenset(ring))
    print("# planar rings: labels sorted, rms deviation from plane (A)")
    for ring in sorted(rings, key=lambda r: sorted(r)):
        members = sorted(ring)
        first = members[0]
        pts = np.array([cart_of(first, k) for k in members])
        pts -= pts.mean(axis=0)
        rms = np.linalg.svd(pts)[1][-1] / np.sqrt(len(members))
        if rms < 0.05:
            print("plane", " ".join(sorted(labels[k] for k in members)), "%.4f" % rms)


if __name__ == "__main__":
    main(sys.argv[1])
