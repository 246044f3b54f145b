#!/usr/bin/python3
"""Oracle reflection lists of the structure tests' fixture phases.

For each phase: the unique reflections (Laue class, systematic absences
removed) between 2theta 1 and 150 degrees at 1.54056 A, computed with cctbx
(Debian package python3-cctbx), one line per reflection: phase, multiplicity,
2theta in degrees (6 decimals), sorted by 2theta.

Run: /usr/bin/python3 scripts/structure_reflection_oracle.py > tests/data/structure/reflections_cuka1.csv
"""
import math
from cctbx import crystal, miller

LAMBDA = 1.54056
PHASES = [
    ("silicon", (5.43070, 5.43070, 5.43070, 90, 90, 90), "F d -3 m :1"),
    ("halite", (5.64056, 5.64056, 5.64056, 90, 90, 90), "F m -3 m"),
    ("corundum", (5.12, 5.12, 5.12, 55.28, 55.28, 55.28), "R -3 c :R"),
    ("quartz", (4.91239, 4.91239, 5.40385, 90, 90, 120), "P 32 2 1"),
    ("calcite", (4.9920, 4.9920, 17.069, 90, 90, 120), "R -3 c :H"),
]

print("phase,mult,two_theta")
for name, cell, symbol in PHASES:
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    dmin = LAMBDA / (2 * math.sin(math.radians(75.0)))
    ms = miller.build_set(cs, anomalous_flag=False, d_min=dmin).remove_systematic_absences()
    rows = []
    for (hkl, d, m) in zip(ms.indices(), ms.d_spacings().data(), ms.multiplicities().data()):
        tt = 2 * math.degrees(math.asin(LAMBDA / (2 * d)))
        if 1.0 <= tt <= 150.0:
            rows.append((tt, m))
    for tt, m in sorted(rows):
        print(f"{name},{m},{tt:.6f}")
