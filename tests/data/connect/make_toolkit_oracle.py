#!/usr/bin/python3
"""Independent reference coordinates for the structure-building toolkit.

Sections of the output (one record per line, fractional coordinates):
- cell / vertex / distorted / regular: a regular hexagon of side 1.39 A in a
  tilted plane of a triclinic cell (built in Cartesian space with numpy and
  fractionalised with gemmi's cell), a distorted copy of it, and that copy
  made regular by the construction: least-squares plane (numpy SVD),
  projection, centroid, the atom nearest the centroid moved out to the
  circumradius, the other vertices by turning it about the plane normal in
  steps of 360/n degrees, each vertex taken by the nearest free atom.
- site: every site of the unit cell of COD 2203315 (gemmi's symmetry
  operators, images wrapped into [0, 1), images of one site closer than
  0.3 A to an earlier one dropped).
- anchor_cell / anchor / ligand / ligand_near: a Cu atom and an O atom at a
  far symmetry-equivalent place in P 1 21/c 1, and the image of the O atom
  nearest to the Cu atom over all operators and translations -2..2.
- pack_cell / pack_atom / pack_image / pack_bond: the asymmetric unit of
  COD 2000724 (P 1 21/c 1); its image under every operator, shifted so that
  its centroid lies in [0, 1), and under every further translation -1..1
  that leaves at least one atom inside the cell [0, 1] (the molecule
  packing with no margin, any-atom test); and the pairs of atoms of
  different images closer than the sum of gemmi's covalent radii plus
  0.1 A (1-based indices into the image atom list).

Usage: /usr/bin/python3 make_toolkit_oracle.py > toolkit_geometry.txt
"""
import os

import gemmi
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def fmt(v):
    return " ".join("%.7f" % x for x in v)


def ops_of(symbol):
    out = []
    for op in gemmi.SpaceGroup(symbol).operations():
        out.append((np.array(op.rot, dtype=float) / gemmi.Op.DEN, np.array(op.tran, dtype=float) / gemmi.Op.DEN))
    return out


def orth_of(cell):
    return np.array(cell.orthogonalization_matrix.tolist())


def ring_section():
    cell = gemmi.UnitCell(7.1, 8.3, 9.7, 78, 103, 96)
    orth = orth_of(cell)
    frac = np.linalg.inv(orth)
    side = 1.39
    centre = orth @ np.array([0.45, 0.52, 0.48])
    normal = np.array([1.0, 2.0, 3.0])
    normal /= np.linalg.norm(normal)
    u = np.cross(normal, [0.0, 0.0, 1.0])
    u /= np.linalg.norm(u)
    v = np.cross(normal, u)
    vertices = [centre + side * (np.cos(k * np.pi / 3) * u + np.sin(k * np.pi / 3) * v) for k in range(6)]
    print("cell 7.1 8.3 9.7 78 103 96")
    for k, p in enumerate(vertices):
        print("vertex", k + 1, fmt(frac @ p))
    # Distorted: each vertex moved in and out of the plane and along the ring.
    shifts = [(0.06, 0.04, -0.03), (-0.05, 0.02, 0.05), (0.03, -0.06, 0.02),
              (-0.02, 0.05, -0.04), (0.05, -0.03, -0.02), (-0.04, -0.02, 0.06)]
    distorted = [p + s[0] * u + s[1] * v + s[2] * normal for p, s in zip(vertices, shifts)]
    for k, p in enumerate(distorted):
        print("distorted", k + 1, fmt(frac @ p))
    x = np.array(distorted)
    c = x.mean(axis=0)
    _, _, vt = np.linalg.svd(x - c)
    nrm = vt[2]
    x = x - np.outer((x - c) @ nrm, nrm)
    c = x.mean(axis=0)
    n = len(x)
    r = int(np.argmin(np.linalg.norm(x - c, axis=1)))
    radius = side / (2 * np.sin(np.pi / n))
    x[r] = c + (x[r] - c) * radius / np.linalg.norm(x[r] - c)
    placed = {r}
    for k in range(1, n):
        t = 2 * np.pi * k / n
        w = x[r] - c
        rot = w * np.cos(t) + np.cross(nrm, w) * np.sin(t) + nrm * (nrm @ w) * (1 - np.cos(t))
        target = c + rot
        free = [i for i in range(n) if i not in placed]
        j = min(free, key=lambda i: np.linalg.norm(x[i] - target))
        x[j] = target
        placed.add(j)
    for k, p in enumerate(x):
        print("regular", k + 1, fmt(frac @ p))


def cell_sites_section():
    st = gemmi.read_small_structure(os.path.join(HERE, "../restraints/cod_2203315_C6H7N3O3.cif"))
    orth = orth_of(st.cell)
    ops = ops_of(st.spacegroup_hm)
    for s in st.sites:
        p = np.array([s.fract.x, s.fract.y, s.fract.z])
        kept = []
        for rot, tran in ops:
            q = rot @ p + tran
            q -= np.floor(q)
            if any(np.linalg.norm(orth @ (q - k - np.round(q - k))) < 0.3 for k in kept):
                continue
            kept.append(q)
            print("site", s.label, fmt(q))


def anchor_section():
    cell = gemmi.UnitCell(9.0, 7.5, 11.0, 90, 115, 90)
    orth = orth_of(cell)
    frac = np.linalg.inv(orth)
    ops = ops_of("P 1 21/c 1")
    cu = np.array([0.31, 0.22, 0.17])
    near = frac @ (orth @ cu + np.array([1.95, 0.0, 0.0]))
    rot, tran = ops[1]
    far = rot @ near + tran + np.array([1, 0, 1])
    best = None
    for rot, tran in ops:
        for t in np.ndindex(5, 5, 5):
            q = rot @ far + tran + np.array(t) - 2
            d = np.linalg.norm(orth @ (q - cu))
            if best is None or d < best[0]:
                best = (d, q)
    assert abs(best[0] - 1.95) < 1e-6
    print("anchor_cell 9.0 7.5 11.0 90 115 90")
    print("anchor Cu", fmt(cu))
    print("ligand O", fmt(far))
    print("ligand_near O", fmt(best[1]))


def packing_section():
    st = gemmi.read_small_structure(os.path.join(HERE, "../restraints/cod_2000724_C20H12N2S2.cif"))
    c = st.cell
    orth = orth_of(c)
    ops = ops_of(st.spacegroup_hm)
    print("pack_cell %.4f %.4f %.4f %.3f %.3f %.3f" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
    sites = list(st.sites)
    x = np.array([[s.fract.x, s.fract.y, s.fract.z] for s in sites])
    for s in sites:
        print("pack_atom", s.label, s.element.name, fmt([s.fract.x, s.fract.y, s.fract.z]))
    images = []
    count = 0
    for rot, tran in ops:
        y = x @ rot.T + tran
        y -= np.floor(y.mean(axis=0))
        for t in np.ndindex(3, 3, 3):
            z = y + np.array(t) - 1
            if not np.any(np.all((z >= 0) & (z <= 1), axis=1)):
                continue
            for i, q in enumerate(z):
                images.append((i + 1, q, count))
            count += 1
    for parent, q, _ in images:
        print("pack_image", parent, fmt(q))
    radii = [sites[p - 1].element.covalent_r for p, _, _ in images]
    for a in range(len(images)):
        for b in range(a + 1, len(images)):
            if images[a][2] == images[b][2]:
                continue
            d = np.linalg.norm(orth @ (images[a][1] - images[b][1]))
            if d < radii[a] + radii[b] + 0.1:
                print("pack_bond", a + 1, b + 1, "%.4f" % d)


if __name__ == "__main__":
    ring_section()
    cell_sites_section()
    anchor_section()
    packing_section()
