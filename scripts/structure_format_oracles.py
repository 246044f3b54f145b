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

Run with the system Python that has gemmi, cctbx and ASE, and obabel on the
path:  /usr/bin/python3 scripts/structure_format_oracles.py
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


def main():
    os.makedirs(ORACLE, exist_ok=True)
    gemmi_cif()
    cctbx_res()
    ase_listing()
    openbabel_files()
    return 0


if __name__ == "__main__":
    sys.exit(main())
