#!/usr/bin/python3
"""Oracle values for the card quantities of the structure tests.

Writes tests/data/structure/card_quantities.csv: for each fixture phase
(published cell and Z of the COD files under shared/data/cif/reference) the
calculated density rho = Z M / (N_A V) with IUPAC standard atomic weights,
and the linear absorption coefficient mu at 1.54056 A from xraylib's total
mass attenuation (Debian package python3-xraylib) and the mass fractions.

Run: /usr/bin/python3 scripts/structure_card_oracle.py > tests/data/structure/card_quantities.csv
"""
import math
import xraylib

# IUPAC standard atomic weights (conventional/abridged values).
WEIGHT = {"C": 12.011, "O": 15.999, "Na": 22.990, "Al": 26.982, "Si": 28.085,
          "Cl": 35.45, "Ca": 40.078}
ZNUM = {"C": 6, "O": 8, "Na": 11, "Al": 13, "Si": 14, "Cl": 17, "Ca": 20}
AVOGADRO = 6.02214076e23
LAMBDA = 1.54056
KEV = 12.398733 / LAMBDA

# name, a, b, c, alpha, beta, gamma, Z, formula per unit
PHASES = [
    ("silicon", 5.43070, 5.43070, 5.43070, 90, 90, 90, 8, {"Si": 1}),
    ("halite", 5.64056, 5.64056, 5.64056, 90, 90, 90, 4, {"Na": 1, "Cl": 1}),
    ("corundum", 5.12, 5.12, 5.12, 55.28, 55.28, 55.28, 2, {"Al": 2, "O": 3}),
    ("quartz", 4.91239, 4.91239, 5.40385, 90, 90, 120, 3, {"Si": 1, "O": 2}),
    ("calcite", 4.9920, 4.9920, 17.069, 90, 90, 120, 6, {"Ca": 1, "C": 1, "O": 3}),
]


def volume(a, b, c, al, be, ga):
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    return a * b * c * math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)


print("phase,z,density,mu")
for name, a, b, c, al, be, ga, z, formula in PHASES:
    v = volume(a, b, c, al, be, ga)
    mass = sum(WEIGHT[e] * n for e, n in formula.items())
    rho = z * mass / (AVOGADRO * v * 1e-24)
    mu_rho = sum(WEIGHT[e] * n * xraylib.CS_Total(ZNUM[e], KEV) for e, n in formula.items()) / mass
    print(f"{name},{z},{rho:.6f},{mu_rho * rho:.3f}")
