#!/usr/bin/python3
"""Oriented site-symmetry symbols of every special Wyckoff position of every
space-group setting spglib knows (its 530 Hall numbers), written as the
fixture tests/data/sitesym/oriented_symbols.csv.

Representative positions come from cctbx's Wyckoff tables (the special
operator of each position applied to a generic point); the symbol is the one
spglib reports for an atom there, in a structure that also holds a general
orbit so that the structure has exactly the group's symmetry.  Rows where
spglib would describe the site in other axes (its transformation to the
setting is not the identity, in groups whose symbols carry an orientation)
are left out.  spglib gives the symbols of a non-standard setting in the
axes of the standard one; they are turned into the setting's axes here.

Run with Debian's python3-spglib and python3-cctbx; CI reads only the
fixture.  Usage: site_symmetry_oracle.py OUTPUT_CSV
"""
import random
import re
import sys

import numpy as np
import spglib
from cctbx import sgtbx


def orbit(group, x):
    pts = []
    for op in group.all_ops():
        y = np.array(op * x, dtype=float) % 1.0
        if not any(np.allclose(((y - p + 0.5) % 1.0) - 0.5, 0, atol=1e-6) for p in pts):
            pts.append(y)
    return pts


SYMBOL_PART = re.compile(r"2/m|-1|[12m.]")


def setting_symbol(symbol, number, choice):
    """spglib's symbol, given in the axes of the group's standard setting, as
    the oriented symbol of the setting itself; monoclinic symbols ("2", "m",
    "2/m") written in three positions, the unique axis named by its place."""
    axes = [c for c in choice if c in "abc"]
    if symbol in ("1", "-1") or number < 3:
        return symbol
    if number <= 15:
        place = "abc".index(axes[0]) if axes else 1
        parts = ["."] * 3
        parts[place] = symbol
        return "".join(parts)
    if number <= 74 and axes:
        parts = SYMBOL_PART.findall(symbol)
        if "".join(parts) != symbol or len(parts) != 3:
            raise ValueError(f"unexpected orthorhombic symbol {symbol}")
        # setting axis i is standard axis axes[i]
        return "".join(parts["abc".index(a)] for a in axes)
    return symbol


def main():
    out_path = sys.argv[1]
    rng = random.Random(20261215)
    rows = []
    skipped = 0
    skipped_numbers = set()
    for hall in range(1, 531):
        t = spglib.get_spacegroup_type(hall)
        sgi = sgtbx.space_group_info(symbol="Hall: " + t["hall_symbol"])
        group = sgi.group()
        cell = sgi.any_compatible_unit_cell(volume=1000.0)
        lattice = np.array(cell.orthogonalization_matrix()).reshape(3, 3).T
        general = (0.1213, 0.2371, 0.3419)
        gen_orbit = orbit(group, general)
        table = sgi.wyckoff_table()
        for i in range(table.size()):
            pos = table.position(i)
            if pos.multiplicity() == group.order_z():
                continue
            generic = (rng.uniform(0.05, 0.2), rng.uniform(0.25, 0.4), rng.uniform(0.45, 0.6))
            x = tuple(float(v) % 1.0 for v in pos.special_op() * generic)
            site_orbit = orbit(group, x)
            positions = site_orbit + gen_orbit
            numbers = [1] * len(site_orbit) + [2] * len(gen_orbit)
            ds = spglib.get_symmetry_dataset((lattice, positions, numbers), symprec=1e-4, hall_number=hall)
            # Monoclinic and triclinic symbols carry no axis, so spglib's
            # choice of cell there does not matter.
            oriented = t["number"] > 15
            if (ds is None or ds["hall_number"] != hall
                    or (oriented and not np.allclose(ds["transformation_matrix"], np.eye(3)))):
                skipped += 1
                skipped_numbers.add(t["number"])
                continue
            rows.append([hall, t["hall_symbol"], t["number"], *("%.6f" % v for v in cell.parameters()),
                         *("%.6f" % v for v in x), pos.letter(), group.order_z() // pos.multiplicity(),
                         setting_symbol(ds["site_symmetry_symbols"][0], t["number"], t["choice"])])
    # Hall symbols hold quotes but no commas: fields are written unquoted.
    with open(out_path, "w") as f:
        f.write("hall_number,hall_symbol,number,a,b,c,alpha,beta,gamma,x,y,z,wyckoff,site_order,symbol\n")
        for r in rows:
            f.write(",".join(str(v) for v in r) + "\n")
    print(f"{len(rows)} positions, {skipped} left out (groups {sorted(skipped_numbers)})", file=sys.stderr)


if __name__ == "__main__":
    main()
