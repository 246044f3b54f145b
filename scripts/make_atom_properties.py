#!/usr/bin/env python3
"""Generate data/AtomProperties.xen, the element-property file of the core.

Standard library only.  Sources (all public):
  /usr/share/ccp4/atomsf.lib           X-ray Cromer-Mann a1-a4, b1-b4, c and the
                                       Cu/Mo delta f', f'' (Debian libccp4-data;
                                       Int. Tab. Vol. IV Table 2.2B)
  /usr/share/ccp4/atomsf_neutron.lib   bound coherent neutron lengths, 10^-12 cm
                                       (Sears 1992)
  /usr/share/ccp4/atomsf_electron.lib  electron 5-Gaussian coefficients
                                       (Int. Tab. Vol. C Table 4.3.2.2)
  ../shared/data/atomic-weights/       IUPAC/CIAAW 2021 standard atomic weights
  ../shared/data/radii/                covalent radii, Cordero et al. 2008
  scripts/data/element_supplement.csv  names, van der Waals radii, weights of
                                       elements without a standard weight,
                                       missing neutron lengths (made by
                                       extract_element_supplement.py)

Layout: neutral elements first, entry Z = element Z for Z = 1..103, then D and
the ions of atomsf.lib with their charge written digits-then-sign (Fe+3 is
written Fe3+).  Choices that the sources do not settle:
  * Z = 99..103 have no X-ray coefficients in atomsf.lib: zeros.
  * Electron block (4 Gaussians + c): the five Gaussians of atomsf_electron.lib
    with the two terms of closest exponent merged into one (a = a1 + a2,
    b = (a1 b1 + a2 b2) / (a1 + a2), which keeps f(0) and its slope); c = 0.
    Ions take the block of their neutral element; Z > 98 get zeros.
  * Neutron length: the neutral element's value for its ions; elements that
    atomsf_neutron.lib lacks take periodictable's b_c, or 0 where none exists.
  * Atomic weight: the IUPAC value, the abridged (conventional) value for
    interval elements, the mass number of the longest-lived isotope otherwise.
  * Radius: Cordero covalent radius (gemmi's beyond Cm); contact radius:
    gemmi's van der Waals radius.

Usage: make_atom_properties.py [--ccp4 DIR] [--shared DIR] [--out FILE]
"""
import argparse
import csv
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def default_shared():
    """shared/data beside the repository (or beside its worktree folder)."""
    for up in (os.path.dirname(REPO), os.path.dirname(os.path.dirname(REPO))):
        cand = os.path.join(up, "shared", "data")
        if os.path.isdir(cand):
            return cand
    return os.path.join(os.path.dirname(REPO), "shared", "data")


def read_ccp4_lib(path):
    """Entries of a CCP4 atomsf-style library: list of (id, [4 lines of tokens])."""
    with open(path) as f:
        lines = [ln.rstrip("\n") for ln in f if not ln.startswith("AD")]
    entries = []
    for i in range(0, len(lines) - 4, 5):
        ident = lines[i].strip()
        entries.append((ident, [lines[i + k].split() for k in range(1, 5)]))
    return entries


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


ION_RE = re.compile(r"^([A-Z][a-z]?)([+-])(\d)$")
NEUTRAL_RE = re.compile(r"^[A-Z][a-z]?$")


def ion_symbol(ident):
    m = ION_RE.match(ident)
    return m.group(1) + m.group(3) + m.group(2) if m else None


def merge_electron(a, b):
    """Five Gaussians -> four: merge the pair of closest exponents."""
    a = [float(x) for x in a]
    b = [float(x) for x in b]
    best = None
    for i in range(5):
        for j in range(i + 1, 5):
            if b[i] <= 0 or b[j] <= 0:
                continue
            r = max(b[i], b[j]) / min(b[i], b[j])
            if best is None or r < best[0]:
                best = (r, i, j)
    _, i, j = best
    s = a[i] + a[j]
    bm = (a[i] * b[i] + a[j] * b[j]) / s if s != 0 else 0.5 * (b[i] + b[j])
    na = [a[k] for k in range(5) if k not in (i, j)]
    nb = [b[k] for k in range(5) if k not in (i, j)]
    na.insert(i, s)
    nb.insert(i, bm)
    return na, nb


def fmt(x):
    return "%.6f" % float(x)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--ccp4", default="/usr/share/ccp4")
    ap.add_argument("--shared", default=default_shared())
    ap.add_argument("--out", default=os.path.join(REPO, "data", "AtomProperties.xen"))
    args = ap.parse_args()

    xray = read_ccp4_lib(os.path.join(args.ccp4, "atomsf.lib"))
    neutron = {i: t for i, t in read_ccp4_lib(os.path.join(args.ccp4, "atomsf_neutron.lib"))}
    electron = {i: t for i, t in read_ccp4_lib(os.path.join(args.ccp4, "atomsf_electron.lib"))}
    weights = {int(r["Z"]): r for r in read_csv(os.path.join(
        args.shared, "atomic-weights", "atomic_weights_iupac2021.csv"))}
    covalent = {int(r["Z"]): r["radius_A"] for r in read_csv(os.path.join(
        args.shared, "radii", "covalent_radii_cordero2008.csv"))}
    supp_rows = read_csv(os.path.join(HERE, "data", "element_supplement.csv"))
    supp = {int(r["Z"]): r for r in supp_rows if r["symbol"] != "D"}
    deuterium = [r for r in supp_rows if r["symbol"] == "D"][0]
    symbol_of = {z: r["symbol"] for z, r in supp.items()}
    z_of = {s: z for z, s in symbol_of.items()}

    xray_by_id = {i: t for i, t in xray}

    def weight(z):
        r = weights.get(z)
        if r and r["value"]:
            return r["value"]
        if r and r["abridged_value"]:
            return r["abridged_value"]
        return supp[z]["weight"]

    def neutron_b(sym, z):
        t = neutron.get(sym)
        if t:
            return t[1][0]
        b = supp[z]["neutron_b"]
        return b if b else "0.0"

    def electron_block(z):
        t = electron.get(symbol_of[z])
        if not t:
            return [0.0] * 4, [0.0] * 4
        return merge_electron(t[1], t[2])

    def block(sym, z, xr):
        out = []
        out.append("%s %d %s %s %s" % (sym, z, weight(z),
                                        covalent.get(z, supp[z]["covalent_r"]), supp[z]["vdw_r"]))
        if xr:
            c, a, b, anom = xr[0][2], xr[1], xr[2], xr[3]
        else:
            c, a, b, anom = "0", ["0"] * 4, ["0"] * 4, ["0"] * 4
        out.append("XA " + " ".join(fmt(v) for v in (a[0], b[0], a[1], b[1], a[2], b[2])))
        out.append("XB " + " ".join(fmt(v) for v in (a[3], b[3], c)))
        out.append("L4 %s %s 0.0" % (fmt(anom[0]), fmt(anom[1])))
        out.append("L5 %s %s 0.0" % (fmt(anom[2]), fmt(anom[3])))
        ea, eb = electron_block(z)
        out.append("EA " + " ".join(fmt(v) for v in (ea[0], eb[0], ea[1], eb[1], ea[2], eb[2])))
        out.append("EB " + " ".join(fmt(v) for v in (ea[3], eb[3], 0.0)))
        out.append("NB " + fmt(neutron_b(sym if sym in neutron else symbol_of[z], z)))
        out.append("NM " + supp[z]["name"][:20])
        return out

    lines = ["XEN01 element properties: X-ray, electron and neutron scattering, weights, radii",
             "velmo element-property table (generated by scripts/make_atom_properties.py)",
             "# Generated file, do not edit: rerun scripts/make_atom_properties.py.",
             "# X-ray: CCP4 atomsf.lib (Int. Tab. Vol. IV Table 2.2B); neutron: atomsf_neutron.lib",
             "# (Sears 1992, 10^-12 cm); electron: atomsf_electron.lib 5 Gaussians merged to 4;",
             "# weights: IUPAC/CIAAW 2021; radius: covalent (Cordero 2008); contact: van der Waals.",
             "# Block: symbol Z weight radius contact / XA a1 b1 a2 b2 a3 b3 / XB a4 b4 c /",
             "# L4 Cu df' df'' 0 / L5 Mo df' df'' 0 / EA, EB electron / NB neutron b / NM name"]
    count = 0
    for z in range(1, 104):
        sym = symbol_of[z]
        lines += block(sym, z, xray_by_id.get(sym))
        count += 1
    for ident, t in xray:
        if ident == "D":
            d = block("D", 1, t)
            d[0] = "D 1 %s %s %s" % (deuterium["weight"], covalent[1], deuterium["vdw_r"])
            d[-1] = "NM " + deuterium["name"]
            lines += d
            count += 1
            continue
        sym = ion_symbol(ident)
        if sym is None:
            if not NEUTRAL_RE.match(ident):
                continue  # CCP4 extras: Cv, Siv, Ano, 2-Gaussian H/C/N/O/S
            continue      # neutral elements were written above
        z = int(t[0][0])
        if z_of[ident[:len(ident) - 2]] != z:
            raise SystemExit("atomic number mismatch for " + ident)
        lines += block(sym, z, t)
        count += 1
    for ln in lines:
        if len(ln) > 200:
            raise SystemExit("line too long: " + ln)
    with open(args.out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %s: %d entries" % (args.out, count))


if __name__ == "__main__":
    sys.exit(main())
