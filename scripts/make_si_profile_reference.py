#!/usr/bin/python3
"""Independent reference for the calculated profile of silicon.

Line positions and intensities of tests/data/calc/Si_silicon_9008566.cif at
Cu Ka1 (1.54056 A) from pymatgen's XRD calculator (Debian package
python3-pymatgen), with B = 1.0 A^2 on Si as the card computation gives an
atom without a displacement parameter, broadened with the pseudo-Voigt of
the profile defaults (FWHM 0.1 deg, eta 0.5, unit area).  pymatgen's
intensities carry the unpolarised Lorentz-polarisation factor
(1 + cos^2 2theta) / (sin^2 theta cos theta).

Writes tests/data/calc/si_pvoigt_reference.txt: the lines as comments, then "2theta y" for
every grid point (step 0.02 deg) within 0.5 deg of a line, y scaled so the
highest point is 1000.

Run from the repository root:  /usr/bin/python3 scripts/make_si_profile_reference.py
"""
import math
import os

from pymatgen.analysis.diffraction.xrd import XRDCalculator
from pymatgen.io.cif import CifParser

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "calc")
CIF = os.path.join(HERE, "Si_silicon_9008566.cif")
H, ETA = 0.1, 0.5


def pseudo_voigt(d):
    lor = (2.0 / (math.pi * H)) / (1.0 + 4.0 * d * d / (H * H))
    gau = (2.0 * math.sqrt(math.log(2.0) / math.pi) / H) * math.exp(-4.0 * math.log(2.0) * d * d / (H * H))
    return ETA * lor + (1.0 - ETA) * gau


structure = CifParser(CIF).get_structures(primitive=False)[0]
calc = XRDCalculator(wavelength=1.54056, debye_waller_factors={"Si": 1.0})
pattern = calc.get_pattern(structure, scaled=False, two_theta_range=(20, 140))
lines = list(zip(pattern.x, pattern.y, pattern.hkls))

grid = [round(20.0 + 0.02 * i, 2) for i in range(int((140.0 - 20.0) / 0.02) + 1)]
near = [t for t in grid if any(abs(t - x) <= 0.5 for x, _, _ in lines)]
# Every line's profile over the whole range (the reference has no window).
values = [sum(i * pseudo_voigt(t - x) for x, i, _ in lines) for t in near]
top = max(values)

with open(os.path.join(HERE, "si_pvoigt_reference.txt"), "w") as out:
    out.write("# Si (COD 9008566), Cu Ka1 1.54056 A, B(Si) 1.0, pseudo-Voigt FWHM 0.1 eta 0.5\n")
    out.write("# made by make_si_profile_reference.py with pymatgen's XRDCalculator\n")
    for x, i, hkls in lines:
        out.write("# line %.4f %.3f %s\n" % (x, i, "".join(str(abs(v)) for v in hkls[0]["hkl"])))
    for t, v in zip(near, values):
        out.write("%.2f %.4f\n" % (t, 1000.0 * v / top))
