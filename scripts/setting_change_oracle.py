#!/usr/bin/env python3
"""Expected results of setting changes of real COD structures, from cctbx.

Each case takes a bundled CIF (samples/cif), reads it with iotbx and moves
the structure to a target setting with cctbx's change of basis (the
composition source -> cctbx reference -> target).  Written to
tests/data/structure/setting_changes.txt, one case per block:

  CASE|<cif file>|<standard or change>|<target symbol>|a|b|c|alpha|beta|gamma
  SITE|<label>|x|y|z|b11|b22|b33|b12|b13|b23     (beta = 2 pi^2 u_star)
  END

"standard" cases go to the program's standard setting of the group,
"change" cases to the given setting.  The test compares the program's cell
with these and every atom up to the symmetry of the target group.

Needs python3-cctbx (Debian).  Run from the repository root:
  /usr/bin/python3 scripts/setting_change_oracle.py
"""
import math
import os

import iotbx.cif
from cctbx import sgtbx

CASES = [
    ("NaHCO3_nahcolite_1011016.cif", "standard", "P 1 21/c 1"),
    ("NaHCO3_nahcolite_1011016.cif", "change", "P 1 21/a 1"),
    ("PbSO4_anglesite_9004484.cif", "standard", "P n m a"),
    ("CaTiO3_perovskite_9006172.cif", "standard", "P n m a"),
    ("Al2O3_corundum_1010914.cif", "standard", "R -3 c :H"),
    ("Si_silicon_9008566.cif", "standard", "F d -3 m :2"),
    ("TiO2_anatase_9009086.cif", "standard", "I 41/a m d :2"),
    ("LiOH_9008958.cif", "standard", "P 4/n m m :2"),
    ("Li2CO3_zabuyelite_9008283.cif", "change", "I 1 2/a 1"),
    ("CaCO3_calcite_9009668.cif", "change", "R -3 c :R"),
]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    lines = []
    for name, kind, target in CASES:
        structures = iotbx.cif.reader(file_path=os.path.join(root, "samples", "cif", name)).build_crystal_structures()
        xs = list(structures.values())[0]
        source_info = xs.space_group_info()
        target_info = sgtbx.space_group_info(symbol=target)
        cb = target_info.change_of_basis_op_to_reference_setting().inverse() * \
            source_info.change_of_basis_op_to_reference_setting()
        moved = xs.change_basis(cb)
        assert moved.space_group() == target_info.group(), (name, target)
        cell = moved.unit_cell().parameters()
        lines.append("CASE|%s|%s|%s|%s" % (name, kind, target, "|".join("%.6f" % v for v in cell)))
        for sc in moved.scatterers():
            if sc.flags.use_u_aniso():
                u = sc.u_star
                beta = [2.0 * math.pi ** 2 * v for v in u]
            else:
                beta = [0.0] * 6
            lines.append("SITE|%s|%s|%s" % (sc.label, "|".join("%.6f" % v for v in sc.site),
                                            "|".join("%.7f" % v for v in beta)))
        lines.append("END")
    out = os.path.join(root, "tests", "data", "structure", "setting_changes.txt")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", out)


if __name__ == "__main__":
    main()
