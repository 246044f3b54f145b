#!/usr/bin/python3
"""Extract the element values that no staged public table holds.

Writes scripts/data/element_supplement.csv, read by make_atom_properties.py
and make_dispersion_table.py.  Run once by a developer (needs Debian's
python3-gemmi, python3-periodictable and python3-xraylib); the output is
committed so that the generators themselves need the standard library only.

Columns:
  (a last row, symbol D, holds deuterium)
  Z, symbol, name            English name (periodictable, capitalised)
  weight                     periodictable mass: for elements without a
                             standard atomic weight the mass number of the
                             longest-lived isotope
  covalent_r                 gemmi covalent radius (used beyond Cordero 2008)
  vdw_r                      gemmi van der Waals radius (contact radius)
  neutron_b                  periodictable bound coherent length b_c in
                             10^-12 cm (fm / 10); empty where none is known
  mu_rho_1 .. mu_rho_24      xraylib CS_Total (cm^2/g) at the 24 anode-line
                             energies, for Z = 93..98 only (beyond FFAST)
"""
import csv
import os
import sys

import gemmi
import periodictable
import xraylib

ANODE_ENERGIES_MEV = [0.004509, 0.004932, 0.005412, 0.005895, 0.005947, 0.0064,
                      0.00649, 0.006925, 0.007058, 0.007472, 0.007649, 0.008041,
                      0.008265, 0.008631, 0.008905, 0.009572, 0.01744, 0.01961,
                      0.02017, 0.02112, 0.0221, 0.02272, 0.02382, 0.02494]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "data", "element_supplement.csv")
    with open(out, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["Z", "symbol", "name", "weight", "covalent_r", "vdw_r", "neutron_b"]
                   + ["mu_rho_%d" % (i + 1) for i in range(24)])
        for z in range(1, 112):
            el = periodictable.elements[z]
            g = gemmi.Element(z)
            name = el.name[:1].upper() + el.name[1:]
            b = el.neutron.b_c
            row = [z, el.symbol, name, "%g" % el.mass,
                   "%.2f" % g.covalent_r, "%.2f" % g.vdw_r,
                   "" if b is None else "%.4f" % (b / 10.0)]
            if 93 <= z <= 98:
                row += ["%.4g" % xraylib.CS_Total(z, e * 1000.0) for e in ANODE_ENERGIES_MEV]
            else:
                row += [""] * 24
            w.writerow(row)
        d = periodictable.D
        w.writerow([1, "D", "Deuterium", "%g" % d.mass, "%.2f" % gemmi.Element(1).covalent_r,
                    "%.2f" % gemmi.Element(1).vdw_r, "%.4f" % (d.neutron.b_c / 10.0)] + [""] * 24)
    print("wrote", out)


if __name__ == "__main__":
    sys.exit(main())
