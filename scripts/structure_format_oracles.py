#!/usr/bin/python3
"""Oracle fixtures of the structure-format tests.

Reads the golden files that velmo's writers produce (tests/data/formats/
golden/) with independent programs and writes what they find into
tests/data/formats/oracle/:

  formic_cif_gemmi.txt     gemmi: cell, space group, operators and sites of formic.cif
  formic_res_cctbx.txt     cctbx (iotbx.shelx): cell, space group, sites and U of formic.res
  quartz_relax_ase.txt     ASE: cell and fractional sites of the last structure of
                           tests/data/formats/listings/quartz_relax.pwo
  obabel/                  Open Babel: its reading of our PDB, XYZ and MOPAC files
                           (as XYZ), and the PDB, MOL2, MOPAC (Cartesian and internal)
                           and Fenske-Hall z-matrix files it writes from our XYZ file
  phases_refln_gemmi.txt   gemmi: block names and the reflection loop of phases.cif
  geometry_esd_numpy.txt   numpy: uncertainties of two angles and a torsion by numeric
                           propagation of isotropic position errors (a fixture defined here)
  nitrobenzyl_rdkit.txt    RDKit: bonds by element pair and order of the Kekule form of
                           3-acetamido-2-nitrobenzyl acetate (COD 2007300), from its SMILES

Run with the system Python that has gemmi, cctbx and ASE, and obabel on the
path:  /usr/bin/python3 scripts/structure_format_oracles.py [part ...]
(parts: cif res ase obabel reflections esd rdkit; all without arguments).
The tests read only the committed results.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOLDEN = os.path.join(ROOT, "tests/data/formats/golden")
ORACLE = os.path.join(ROOT, "tests/data/formats/oracle")
LISTINGS = os.path.join(ROOT, "tests/data/formats/listings")


def gemmi_cif():
    import gemmi
    s = gemmi.read_small_structure(os.path.join(GOLDEN, "formic.cif"))
    c = s.cell
    ops = gemmi.find_spacegroup_by_name(s.spacegroup_hm).operations() if s.spacegroup_hm else None
    lines = ["cell %.5f %.5f %.5f %.3f %.3f %.3f" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma),
             "hm %s" % s.spacegroup_hm,
             "operators %d" % (len(list(ops)) if ops else 0)]
    for site in s.sites:
        lines.append("site %s %s %.4f %.4f %.4f %.4f %.4f"
                     % (site.label, site.element.name, site.fract.x, site.fract.y, site.fract.z, site.occ, site.u_iso))
    with open(os.path.join(ORACLE, "formic_cif_gemmi.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


def cctbx_res():
    import iotbx.shelx
    from cctbx import adptbx
    with open(os.path.join(GOLDEN, "formic.res")) as f:
        xs = iotbx.shelx._cctbx_xray_structure_from(file=f)
    uc = xs.unit_cell()
    p = uc.parameters()
    lines = ["cell %.5f %.5f %.5f %.3f %.3f %.3f" % tuple(p),
             "number %d" % xs.space_group_info().type().number(),
             "operators %d" % xs.space_group().order_z()]
    for sc in xs.scatterers():
        if sc.flags.use_u_aniso():
            u = adptbx.u_star_as_u_cif(uc, sc.u_star)
            uiso = "aniso " + " ".join("%.5f" % v for v in u)
        else:
            uiso = "iso %.5f" % sc.u_iso
        lines.append("site %s %s %.5f %.5f %.5f %.4f %s"
                     % (sc.label, sc.scattering_type, sc.site[0], sc.site[1], sc.site[2], sc.occupancy, uiso))
    with open(os.path.join(ORACLE, "formic_res_cctbx.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


def ase_listing():
    import ase.io
    a = ase.io.read(os.path.join(LISTINGS, "quartz_relax.pwo"), format="espresso-out", index=-1)
    lines = ["cell %.4f %.4f %.4f %.3f %.3f %.3f" % tuple(a.cell.cellpar())]
    for sym, p in zip(a.get_chemical_symbols(), a.get_scaled_positions(wrap=False)):
        lines.append("site %s %.5f %.5f %.5f" % (sym, p[0], p[1], p[2]))
    with open(os.path.join(ORACLE, "quartz_relax_ase.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


def obabel(args):
    subprocess.run(["obabel"] + args, check=True, capture_output=True)


def openbabel_files():
    out = os.path.join(ORACLE, "obabel")
    os.makedirs(out, exist_ok=True)
    # Our files as Open Babel reads them.
    for name, fmt in (("formic.pdb", "pdb"), ("formic.xyz", "xyz"), ("formic.mop", "mopcrt")):
        obabel(["-i" + fmt, os.path.join(GOLDEN, name), "-oxyz", "-O",
                os.path.join(out, "read_" + name.replace(".", "_") + ".xyz")])
    # Files Open Babel writes from our XYZ list.
    src = os.path.join(GOLDEN, "formic.xyz")
    for fmt, ext in (("pdb", "pdb"), ("mol2", "mol2"), ("mopcrt", "mop"), ("mopin", "mopin"), ("fh", "fh"),
                     ("xyz", "xyz")):
        obabel(["-ixyz", src, "-o" + fmt, "-O", os.path.join(out, "written." + ext)])


def gemmi_reflections():
    import gemmi
    doc = gemmi.cif.read(os.path.join(GOLDEN, "phases.cif"))
    lines = ["blocks " + " ".join(b.name for b in doc)]
    block = doc[-1]
    tags = ["_refln_index_h", "_refln_index_k", "_refln_index_l", "_pd_refln_phase_id",
            "_refln_F_squared_meas", "_refln_d_spacing", "_refln_intensity_meas"]
    table = block.find(tags)
    lines.append("rows %d" % len(table))
    for row in table:
        lines.append("refln " + " ".join(row[i] for i in range(len(tags))))
    with open(os.path.join(ORACLE, "phases_refln_gemmi.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


def geometry_esd_numpy():
    """Numeric propagation: each atom's Cartesian position carries an
    isotropic error of variance s2/3 per axis, s2 from its fractional
    uncertainties (lengths-weighted for angles, through the orthogonalisation
    matrix for torsions)."""
    import numpy as np
    a, b, c, al, be, ga = 5.1, 6.3, 7.4, 95.0, 103.0, 88.0
    ca, cb, cg = (np.cos(np.radians(t)) for t in (al, be, ga))
    sg = np.sin(np.radians(ga))
    v = np.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    m = np.array([[a, b * cg, c * cb],
                  [0, b * sg, c * (ca - cb * cg) / sg],
                  [0, 0, c * v / sg]])
    frac = np.array([[0.10, 0.20, 0.30], [0.35, 0.28, 0.33], [0.47, 0.49, 0.37], [0.71, 0.52, 0.52]])
    su = np.array([[0.0010, 0.0008, 0.0007], [0.0006, 0.0009, 0.0005],
                   [0.0012, 0.0004, 0.0008], [0.0007, 0.0011, 0.0006]])
    cart = frac @ m.T

    def angle(p):
        u, w = p[0] - p[1], p[2] - p[1]
        return np.degrees(np.arccos(u @ w / np.linalg.norm(u) / np.linalg.norm(w)))

    def torsion(p):
        b1, b2, b3 = p[1] - p[0], p[2] - p[1], p[3] - p[2]
        n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
        x = n1 @ n2
        y = np.cross(n1, n2) @ b2 / np.linalg.norm(b2)
        return np.degrees(np.arctan2(y, x))

    def esd(f, p, var):
        h = 1e-6
        total = 0.0
        for k in range(len(p)):
            for axis in range(3):
                q1, q2 = p.copy(), p.copy()
                q1[k, axis] += h
                q2[k, axis] -= h
                g = (f(q1) - f(q2)) / (2 * h)
                total += g * g * var[k] / 3.0
        return np.sqrt(total)

    var_angle = [(a * s[0]) ** 2 + (b * s[1]) ** 2 + (c * s[2]) ** 2 for s in su]
    var_torsion = [float(np.sum((m @ s) ** 2)) for s in su]
    lines = ["cell %g %g %g %g %g %g" % (a, b, c, al, be, ga)]
    for x, s in zip(frac, su):
        lines.append("atom %.4f %.4f %.4f %.4f %.4f %.4f" % (tuple(x) + tuple(s)))
    for name, idx in (("angle123", [0, 1, 2]), ("angle234", [1, 2, 3])):
        p = cart[idx]
        lines.append("%s %.6f %.6f" % (name, angle(p), esd(angle, p, [var_angle[i] for i in idx])))
    lines.append("torsion %.6f %.6f" % (torsion(cart), esd(torsion, cart, var_torsion)))
    with open(os.path.join(ORACLE, "geometry_esd_numpy.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


def rdkit_bond_orders():
    from rdkit import Chem
    from rdkit.Chem import rdMolDescriptors
    mol = Chem.AddHs(Chem.MolFromSmiles("CC(=O)OCc1cccc(NC(C)=O)c1[N+](=O)[O-]"))
    assert rdMolDescriptors.CalcMolFormula(mol) == "C11H12N2O5"
    Chem.Kekulize(mol, clearAromaticFlags=True)
    counts = {}
    for bond in mol.GetBonds():
        pair = "-".join(sorted((bond.GetBeginAtom().GetSymbol(), bond.GetEndAtom().GetSymbol())))
        order = int(bond.GetBondTypeAsDouble())
        counts[(pair, order)] = counts.get((pair, order), 0) + 1
    lines = ["atoms %d" % mol.GetNumAtoms()]
    lines += ["bonds %s %d %d" % (pair, order, n) for (pair, order), n in sorted(counts.items())]
    with open(os.path.join(ORACLE, "nitrobenzyl_rdkit.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


PARTS = {"cif": gemmi_cif, "res": cctbx_res, "ase": ase_listing, "obabel": openbabel_files,
         "reflections": gemmi_reflections, "esd": geometry_esd_numpy, "rdkit": rdkit_bond_orders}


def main():
    os.makedirs(ORACLE, exist_ok=True)
    for name in sys.argv[1:] or PARTS:
        PARTS[name]()
    return 0


if __name__ == "__main__":
    sys.exit(main())
