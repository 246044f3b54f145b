#!/usr/bin/python3
"""Reference cards of the bundled sample structures (samples/cif/*.cif) from
independent libraries: symmetry and structure factors from python3-cctbx
(IT1992 form factors, direct summation), CIF parsing and atomic weights from
python3-gemmi, mu/rho from python3-xraylib.

The card is the one the database builder stores: Cu K-alpha1 1.54056 A,
every reflection from 1 to 150 deg 2theta, coincident reflections (2theta
within 5e-5 deg of the previous one) summed into one line at the first,
line intensity = sum of multiplicity x (0.5 + 0.4 cos^2 2theta) /
(sin^2 theta cos theta) x |F|^2, scaled with the strongest = 1000.

The choices of the program that are not physics are followed here, from the
file's own items and without reading anything of the program:
  - symmetry: the operators listed in the file (the H-M symbol only when the
    file lists none); cell lengths (and rhombohedral angles) that the crystal
    system ties or fixes (b = a, 90 deg, ...) take those values when the file
    gives them within 0.2 % (0.2 deg);
  - anisotropic rows of a label that several atoms share go to those atoms
    in turn;
  - scattering species: the file's type symbol (else the label's letters),
    its charge matched to the nearest-charge ion of the IT1992 table as the
    program's element table has it (no O2-: an O2- site scatters as O1-;
    a tie goes to the first in table order: Mo4+ scatters as Mo3+; D as H);
  - displacement: U or B iso of the file, anisotropic U or B when given and
    positive definite; none given: B = 4 for H, 1 for every other element;
    a B (or equivalent B) outside 0 < B <= 100 takes 6 for H, 3 for B, C, N,
    O, F, P, S, Cl, Br, I and 1 for the rest;
  - site multiplicity: symmetry images closer than 0.3 A count as one,
    except where the occupancy shows them as the alternative positions of a
    split site (occupancy x images merged <= 1.02: each image, closer than
    0.05 A still one, counts); positions are used as given, not moved onto
    the special position;
  - Z: the greatest common divisor of the cell counts that lie within 0.1
    of a positive integer; formula per Z with C first, H second and the
    rest in alphabetical order, a count of 1 left out, other counts to two
    decimals (trailing zeros dropped) when more than 0.05 off an integer.

Run:  /usr/bin/python3 scripts/make_calc_sample_card_fixture.py
Writes tests/data/calc/sample_cards.txt (the structures of samples/cif/) and
tests/data/calc/cod_cards.txt (the COD files tests/data/calc/cod_*.cif): per
structure a "card" line, a
"values" line (Z, density g/cm3, mu 1/cm, RIR, volume A^3, line count,
formula) and one "line" per line down to 1 per mille of the strongest:
h k l (representative: largest of the +-h.R images) and multiplicity of the
first member, number of reflections in the line, 2theta, d, intensity on
0..1000.  Like the card, the lines are those of the 500 reflections of
lowest angle.
"""
import glob
import math
import os
import re

import gemmi
import xraylib
from cctbx import crystal, miller, sgtbx, uctbx, xray, adptbx
from cctbx.eltbx import xray_scattering

SRC = "samples/cif/"
OUT = "tests/data/calc/sample_cards.txt"
OUT_COD = "tests/data/calc/cod_cards.txt"
LAMBDA = 1.54056
GROUP_TOL = 5e-5
MAX_REFLECTIONS = 500
SITE_TOL = 0.3     # A: images closer than this are one site ...
SPLIT_TOL = 0.05   # ... unless they are the alternative positions of a split site:
SPLIT_LIMIT = 1.02  # occupancy x images per merged site at most this
MIN_LINE = 1.0  # per mille of the strongest line

# The program's table is CCP4's atomsf.lib (International Tables Vol. IV):
# the IT1992 species less O2- and the valence/iso variants.
IT1992 = [e.label() for e in xray_scattering.it1992_iterator() if e.label() not in ("O2-", "Cval", "Sival", "Hiso")]
DEFAULT_B = {1: 6.0, 5: 3.0, 6: 3.0, 7: 3.0, 8: 3.0, 9: 3.0, 15: 3.0, 16: 3.0, 17: 3.0, 35: 3.0, 53: 3.0}


def number(text):
    """A CIF number without its standard uncertainty, None for ? and ."""
    if text is None or text in ("?", "."):
        return None
    text = re.sub(r"\(.*\)$", "", gemmi.cif.as_string(text))
    try:
        return float(text)
    except ValueError:
        return None


def species(type_symbol, label):
    """Element and IT1992 species: the symbol's charge matched to the nearest ion."""
    text = type_symbol if type_symbol else label
    m = re.match(r"\s*([A-Za-z]{1,2})(\d?)([+-]?)(\d?)", text)  # Fe3+ or Fe+3
    letters, digits, sign = m.group(1), m.group(2) or m.group(4), m.group(3)
    el = letters[0].upper() + letters[1:].lower()
    if not type_symbol or gemmi.Element(el).atomic_number == 0:
        # label: the longest leading letters that name an element; "Wat" is
        # the water oxygen of files from the American Mineralogist database
        if text.strip().lower().startswith("wat"):
            el = "O"
        el = el if len(el) == 2 and gemmi.Element(el).atomic_number else el[0]
        charge = 0
    else:
        charge = (int(digits) if digits else (1 if sign else 0)) * (-1 if sign == "-" else 1)
    if el == "D":  # deuterium scatters and counts as hydrogen
        el = "H"
    if charge == 0:
        return el, el
    best = None
    for lab in IT1992:
        mm = re.fullmatch(r"([A-Z][a-z]?)(\d)([+-])", lab)
        c = 0
        if mm:
            if mm.group(1) != el:
                continue
            c = int(mm.group(2)) * (1 if mm.group(3) == "+" else -1)
        elif lab != el:
            continue
        d = abs(c - charge)
        if best is None or d < best[0]:  # a tie goes to the first in table order
            best = (d, lab)
    return el, best[1]


def table(block, prefix, names):
    cols = {}
    for n in names:
        col = block.find_values(prefix + n)
        if col:
            cols[n] = [col[i] for i in range(len(col))]
    return cols


def space_group(block, cell):
    ops = []
    for tag in ("_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"):
        col = block.find_values(tag)
        if col:
            ops = [gemmi.cif.as_string(col[i]) for i in range(len(col))]
            break
    if ops:
        sg = sgtbx.space_group()
        for o in ops:
            sg.expand_smx(sgtbx.rt_mx(o.replace(" ", "")))
        return sg
    hm = gemmi.cif.as_string(block.find_value("_symmetry_space_group_name_H-M") or
                             block.find_value("_space_group_name_H-M_alt"))
    return sgtbx.space_group_info(hm).group()


def distinct_images(sg, uc, site, tol):
    """Images of the site under all operators, those within tol (A) of an
    earlier distinct one merged."""
    kept = []
    for op in sg.all_ops():
        p = op * site
        if all(uc.length([(p[k] - q[k]) - round(p[k] - q[k]) for k in range(3)]) > tol for q in kept):
            kept.append(p)
    return len(kept)


def tie_cell(p, sg):
    """The lengths and angles the crystal system ties or fixes, when the file
    gives them within 0.2 % and 0.2 deg of those values."""
    system = sg.crystal_system()
    q = list(p)
    rhombohedral = system == "Trigonal" and abs(p[3] - 90) > 1 and abs(p[5] - 120) > 1
    if system in ("Tetragonal", "Trigonal", "Hexagonal", "Cubic"):
        q[1] = q[0]
    if system == "Cubic" or rhombohedral:
        q[2] = q[0]
    if rhombohedral:
        q[4], q[5] = q[3], q[3]
    elif system in ("Trigonal", "Hexagonal"):
        q[3], q[4], q[5] = 90.0, 90.0, 120.0
    elif system in ("Orthorhombic", "Tetragonal", "Cubic"):
        q[3], q[4], q[5] = 90.0, 90.0, 90.0
    elif system == "Monoclinic":
        # the unique axis is the one whose diagonal element of the twofold
        # rotation (or mirror) differs from the other two
        for op in sg.all_ops():
            r = op.r().as_double()
            diag = [r[0], r[4], r[8]]
            if op.r().order() == 2 and op.r().type() in (2, -2):
                unique = [i for i in range(3) if diag.count(diag[i]) == 1][0]
                for i in range(3):
                    if i != unique:
                        q[3 + i] = 90.0
                break
    if all(abs(p[i] - q[i]) <= (0.002 * q[i] if i < 3 else 0.2) for i in range(6)):
        return q
    return p


def reflection_rows(cs, xs, images_of):
    """The reflections from 1 to 150 deg 2theta, sorted: [2theta, d, hkl, multiplicity, m x Lp x |F|^2], hkl
    the largest of the +-h.R images that images_of(hkl) lists."""
    dmin = LAMBDA / (2 * math.sin(math.radians(75.0)))
    ms = miller.build_set(crystal_symmetry=cs, anomalous_flag=False, d_min=dmin * 0.9999)
    fc = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
    rows = []
    for idx, f, m, d in zip(ms.indices(), fc.data(), ms.multiplicities().data(), ms.d_spacings().data()):
        s = LAMBDA / (2 * d)
        if s > 1:
            continue
        tt = 2 * math.degrees(math.asin(s))
        if tt < 1.0 or tt > 150.0:
            continue
        th = math.radians(tt / 2)
        lp = (0.5 + 0.4 * math.cos(2 * th) ** 2) / (math.sin(th) ** 2 * math.cos(th))
        images = set()
        for h in images_of(idx):
            images.add(tuple(h))
            images.add(tuple(-x for x in h))
        rows.append([tt, d, max(images), int(m), m * lp * abs(f) ** 2])
    rows.sort()
    return rows


def reflections(cs, xs):
    sg = cs.space_group()
    rows = reflection_rows(cs, xs, lambda idx: [e.h() for e in miller.sym_equiv_indices(sg, idx).indices()])
    lines = []
    prev = None
    for i, r in enumerate(rows):
        if lines and r[0] - prev <= GROUP_TOL:
            lines[-1][4] += r[4]
            lines[-1][6] += 1
        else:
            lines.append(list(r) + [i, 1])
        prev = r[0]
    # a card holds the lines of its 500 reflections of lowest angle
    return [l for l in lines if l[5] < MAX_REFLECTIONS]


def card(path):
    doc = gemmi.cif.read(path)
    block = doc.sole_block()
    st = gemmi.read_small_structure(path)
    c = st.cell
    cellp = [c.a, c.b, c.c, c.alpha, c.beta, c.gamma]
    sg = space_group(block, cellp)
    cellp = tie_cell(cellp, sg)
    cs = crystal.symmetry(unit_cell=cellp, space_group=sg)
    uc = cs.unit_cell()

    at = table(block, "_atom_site_", ["label", "type_symbol", "fract_x", "fract_y", "fract_z", "occupancy",
                                     "U_iso_or_equiv", "B_iso_or_equiv", "calc_flag"])
    aniso = {}
    for kind, names in (("U", ["U_11", "U_22", "U_33", "U_12", "U_13", "U_23"]),
                        ("B", ["B_11", "B_22", "B_33", "B_12", "B_13", "B_23"])):
        an = table(block, "_atom_site_aniso_", ["label"] + names)
        if len(an) == 7:
            for i, lab in enumerate(an["label"]):
                v = [number(an[n][i]) for n in names]
                if None not in v:
                    if kind == "B":
                        v = [x / (8 * math.pi ** 2) for x in v]
                    # rows of a label several atoms share go to them in turn
                    aniso.setdefault(gemmi.cif.as_string(lab).lower(), []).append(v)
            break
    scatterers = []
    comp = {}
    seen = {}
    for i, lab in enumerate(at["label"]):
        lab = gemmi.cif.as_string(lab)
        if "calc_flag" in at and gemmi.cif.as_string(at["calc_flag"][i]).lower() == "dum":
            continue
        xyz = [number(at[k][i]) for k in ("fract_x", "fract_y", "fract_z")]
        if None in xyz:
            continue
        ts = gemmi.cif.as_string(at["type_symbol"][i]) if "type_symbol" in at else ""
        el, stype = species(ts, lab)
        z = gemmi.Element(el).atomic_number
        occ = number(at["occupancy"][i]) if "occupancy" in at else None
        occ = 1.0 if occ is None else occ
        biso = None
        if "U_iso_or_equiv" in at:
            u = number(at["U_iso_or_equiv"][i])
            biso = None if u is None else 8 * math.pi ** 2 * u
        elif "B_iso_or_equiv" in at:
            biso = number(at["B_iso_or_equiv"][i])
        u_star = None
        nth = seen.get(lab.lower(), 0)
        seen[lab.lower()] = nth + 1
        if nth < len(aniso.get(lab.lower(), [])):
            ustar = adptbx.u_cif_as_u_star(uc, aniso[lab.lower()][nth])
            if adptbx.is_positive_definite(adptbx.u_star_as_u_cart(uc, ustar)):
                u_star = ustar
        if biso is None and u_star is not None:
            biso = adptbx.u_as_b(adptbx.u_star_as_u_iso(uc, u_star))
        if biso is None:
            biso = 4.0 if z == 1 else 1.0
        beq = adptbx.u_as_b(adptbx.u_star_as_u_iso(uc, u_star)) if u_star is not None else biso
        if not (0 < beq <= 100):
            u_star = None
            biso = DEFAULT_B.get(z, 1.0)
        if u_star is not None:
            sc = xray.scatterer(label=lab, site=xyz, u=u_star, occupancy=occ, scattering_type=stype)
        else:
            sc = xray.scatterer(label=lab, site=xyz, u=adptbx.b_as_u(biso), occupancy=occ, scattering_type=stype)
        scatterers.append(sc)
    # Every atom is summed over all operators at its position as given, with
    # the weight occupancy x (distinct images / operators).
    xs = xray.structure(special_position_settings=crystal.special_position_settings(cs, min_distance_sym_equiv=0))
    for sc in scatterers:
        n = distinct_images(sg, uc, sc.site, SITE_TOL)
        apart = distinct_images(sg, uc, sc.site, SPLIT_TOL)
        if apart > n and sc.occupancy * apart / n <= SPLIT_LIMIT:
            n = apart
        el = re.match(r"[A-Z][a-z]?", sc.scattering_type).group(0)
        comp[el] = comp.get(el, 0.0) + sc.occupancy * n
        sc.occupancy *= n / sg.order_z()
        xs.add_scatterer(sc)
    xs.scattering_type_registry(table="it1992")

    lines = reflections(cs, xs)
    imax = max(l[4] for l in lines)
    vol = uc.volume()
    mass = sum(gemmi.Element(e).weight * n for e, n in comp.items())
    rho = mass / vol * 1.66053907
    mu_rho = sum(gemmi.Element(e).weight * n / mass *
                 xraylib.CS_Total(gemmi.Element(e).atomic_number, 12.398420 / LAMBDA) for e, n in comp.items())
    g = 0
    for n in comp.values():
        r = round(n)
        if r >= 1 and abs(n - r) <= 0.1:
            g = math.gcd(g, int(r))
    zf = g if g > 0 else 1

    def count_text(x):
        h = round(x)
        if abs(h - x) > 0.05 or h == 0:
            return ("%.2f" % x).rstrip("0")  # "0.5", "0." as the program writes them
        return "" if h == 1 else str(int(h))

    hill = sorted(comp, key=lambda e: (e != "C", e != "H", e))
    formula = " ".join(e + count_text(comp[e] / zf) for e in hill)
    rir = 0.76007015 * imax / (vol * vol * rho)
    kept = [l for l in lines if 1000.0 * l[4] / imax >= MIN_LINE]
    out = ["card %s" % os.path.basename(path),
           "values %d %.5f %.3f %.4f %.4f %d %s" % (zf, rho, rho * mu_rho, rir, vol, len(kept), formula)]
    for l in kept:
        out.append("line %d %d %d %d %d %.5f %.6f %.3f" % (l[2][0], l[2][1], l[2][2], l[3], l[6], l[0], l[1],
                                                            1000.0 * l[4] / imax))
    return out


def main():
    for out, files in ((OUT, SRC + "*.cif"), (OUT_COD, "tests/data/calc/cod_*.cif")):
        with open(out, "w") as f:
            f.write("# generated by scripts/make_calc_sample_card_fixture.py: cctbx it1992, gemmi %s\n"
                    % gemmi.__version__)
            for path in sorted(glob.glob(files)):
                f.write("\n".join(card(path)) + "\n")


if __name__ == "__main__":
    main()
