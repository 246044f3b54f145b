#!/usr/bin/python3
"""Reference bond-valence sums and global instability indices of a few ionic
structures, for tests/data/restraints/bv_reference.csv.

Computed independently of the program: gemmi reads each CIF and expands the
symmetry into the distinct sites of the unit cell; the neighbours of every
site of the asymmetric unit are found by brute force over lattice
translations; R0 and b come from the first parameter set of the cation-anion
pair with the formal valences in the bond-valence parameter file
(bvparm2016.cif, the file the program's built-in table is made from).

A cation-anion pair counts as bonded inside the program's bond window:
  rmax = R0 - b ln(0.038 v_cation)  (0.1 for an anion of periodic group 5 or 6),
         lowered to the sum of the two contact radii (5th column of the
         element lines of data/AtomProperties.xen);
  rmin = R0 - b ln(s_high), s_high = 3.6 for C with N or O, 2.0 for H,
         else |v_anion| (1 + 0.1 group(anion)).
Cation-cation and anion-anion pairs of these structures never bond.

Sum of atom i: sum over neighbour images j with rmin <= d <= rmax of
occ_j exp((R0 - d)/b).  GII = sqrt(mean((|V_i| - v_i)^2)) over the atoms of
the asymmetric unit.

Needs python3-gemmi (Debian).  Usage, from the repository root:
  /usr/bin/python3 scripts/bv_reference.py ../shared/data/bond-valence/bvparm2016.cif \
      > tests/data/restraints/bv_reference.csv
"""
import math
import sys

import gemmi

CIF_DIR = "tests/data/formats/cif/reference/"

# file, formal valences by element
STRUCTURES = [
    ("TiO2_rutile_9009083.cif", {"Ti": 4, "O": -2}),
    ("Al2O3_corundum_1010914.cif", {"Al": 3, "O": -2}),
    ("CaCO3_calcite_9009668.cif", {"Ca": 2, "C": 4, "O": -2}),
    ("CaTiO3_perovskite_9006172.cif", {"Ca": 2, "Ti": 4, "O": -2}),
    ("MgAl2O4_spinel_9002044.cif", {"Mg": 2, "Al": 3, "O": -2}),
    ("SiO2_quartz-alpha_5000035.cif", {"Si": 4, "O": -2}),
]

GROUP = {"H": 1, "C": 14, "N": 15, "O": 16, "F": 17, "S": 16, "Cl": 17}


def bv_parameters(path):
    params = {}
    with open(path) as f:
        lines = f.read().splitlines()
    start = next(i for i, l in enumerate(lines) if "_valence_param_details" in l) + 2
    for line in lines[start:]:
        if line.startswith("#"):
            break
        w = line.split()
        if len(w) < 6:
            continue
        key = (w[0], int(w[1]), w[2], int(w[3]))
        params.setdefault(key, (float(w[4]), float(w[5])))
    return params


def contact_radii(path="data/AtomProperties.xen"):
    radii = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) == 5 and w[0][0].isupper() and w[1].isdigit():
                radii.setdefault(w[0], float(w[4]))
    return radii


def window(cation, vc, anion, va, r0, b, radii):
    ga = GROUP[anion]
    s_low = 0.1 if ga in (5, 6) else 0.038 * vc
    if cation == "C" and anion in ("N", "O"):
        s_high = 3.6
    elif cation == "H":
        s_high = 2.0
    else:
        s_high = abs(va) * (1 + 0.1 * ga)
    rmax = min(r0 - b * math.log(s_low), radii[cation] + radii[anion])
    rmin = r0 - b * math.log(s_high)
    return (rmin if rmin >= 0 else 0.6), rmax


def analyse(name, valences, params, radii):
    st = gemmi.read_small_structure(CIF_DIR + name)
    cell = st.cell
    all_sites = st.get_all_unit_cell_sites()
    rows = []
    deviations = []
    for site in st.sites:
        el = site.element.name
        v = valences[el]
        total = 0.0
        for other in all_sites:
            oel = other.element.name
            ov = valences[oel]
            if v * ov >= 0:
                continue
            cation, vc, anion, va = (el, v, oel, ov) if v > 0 else (oel, ov, el, v)
            r0, b = params[(cation, vc, anion, va)]
            rmin, rmax = window(cation, vc, anion, va, r0, b, radii)
            reach = 3
            for ta in range(-reach, reach + 1):
                for tb in range(-reach, reach + 1):
                    for tc in range(-reach, reach + 1):
                        f = gemmi.Fractional(other.fract.x + ta, other.fract.y + tb, other.fract.z + tc)
                        d = cell.orthogonalize(f).dist(cell.orthogonalize(site.fract))
                        if rmin <= d <= rmax:
                            total += other.occ * math.exp((r0 - d) / b)
        rows.append((name, site.label, total))
        deviations.append((abs(v) - total) ** 2)
    gii = math.sqrt(sum(deviations) / len(deviations))
    rows.append((name, "GII", gii))
    return rows


def main():
    params = bv_parameters(sys.argv[1])
    radii = contact_radii()
    print("# file,label,value (bond-valence sum of the atom in v.u., or GII of the structure)")
    print("# made by scripts/bv_reference.py from bvparm2016.cif with gemmi " + gemmi.__version__)
    for name, valences in STRUCTURES:
        for file, label, value in analyse(name, valences, params, radii):
            print(f"{file},{label},{value:.5f}")


if __name__ == "__main__":
    main()
