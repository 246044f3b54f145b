#!/usr/bin/python3
"""Write the operators that gemmi (Debian python3-gemmi, used here only)
gives for the symbols files write beside the library's: the symbols with
the double glide plane e of the current International Tables, each setting
suffix written out, and the centred triclinic symbols (A -1, C 1, ...);
and the operators gemmi gives for Hall symbols with a change of basis.

Usage: /usr/bin/python3 scripts/symbol_forms_oracle.py
Writes tests/data/crystal2/symbol_forms_gemmi.txt and hall_basis_gemmi.txt.
"""
import os
import re

import gemmi

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "crystal2", "symbol_forms_gemmi.txt")
OUT_HALL = os.path.join(ROOT, "tests", "data", "crystal2", "hall_basis_gemmi.txt")

E_SYMBOLS = ["A e m 2", "B m e 2", "B 2 e m", "C 2 m e", "C m 2 e", "A e 2 m",
             "A e a 2", "B b e 2", "B 2 e b", "C 2 c e", "C c 2 e", "A e 2 a",
             "C m c e", "C c m e", "A e m a", "A e a m", "B b e m", "B m e b",
             "C m m e", "A e m m", "B m e m"]
E_SYMBOLS += [s + suffix for s in ("C c c e", "A e a a", "B b e b") for suffix in (":1", ":2")]
TRICLINIC = [letter + bar for letter in "ABCIF" for bar in (" 1", " -1")]
# Full symbols with e; gemmi reads no full symbol, so each is given the
# group of its short symbol, the planes after each "/" (C 2/m 2/c 21/e: C m c e).
FULL_E = ["C 2/m 2/c 21/e", "C 2/m 2/m 2/e"]


def short_of_full(symbol):
    parts = symbol.split()
    return " ".join([parts[0]] + [p.split("/")[-1] for p in parts[1:]])
# Hall symbols with a change of basis: an operator or an origin shift in
# twelfths, of settings the library lists and of others; a change of basis
# of determinant -1 (P 41 into P 43); shifts of twelfths written as an
# operator.
HALL = ["P 2yb (x,y,-x+z)", "-P 2ybc (z,x,y)", "C -2yc (x-1/4,y+1/4,z)", "-P 2ybc (x-1/4,y,z)",
        "P 31 2c (0 0 1)", "P 32 2c (0 0 -1)", "P 61 2 (0 0 -1)", "P 65 2 (0 0 1)", "P 62 2c (0 0 1)",
        "P 64 2c (0 0 -1)", "P 2yb (0 0 1)", "-P 2ac 2n (1 1 1)", "P 41 (x,y,-z)",
        "-F 4vw 2vw 3 (x-1/8,y-1/8,z-1/8)", "-R 3 2\" (z,x,y)", "P 3* (x,y,z+1/4)", "-C 2a 2ac (y,-x,z)",
        "-F 4 2 3 (x+1/4,y+1/3,z+1/12)", "P 61 2 (x,y,z-1/12)"]


def main():
    lines = ["# Symbols with e and centred triclinic symbols, the group gemmi " + gemmi.__version__ +
             " gives for each (for a full symbol, for its short symbol):",
             "# symbol | number | operators ('x,y,z' triplets, ';'-separated, gemmi's order)"]
    for symbol in E_SYMBOLS + TRICLINIC + FULL_E:
        g = gemmi.find_spacegroup_by_name(short_of_full(symbol) if "/" in symbol else symbol)
        ops = [op.triplet() for op in g.operations()]
        lines.append("%s | %d | %s" % (symbol, g.number, ";".join(ops)))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    lines = ["# Hall symbols with a change of basis, the operators gemmi " + gemmi.__version__ +
             " gives for each (fractions written as decimals) and the group it finds by them (0: none of"
             " its table):",
             "# symbol | number | operators ('x,y,z' triplets, ';'-separated, gemmi's order)"]
    for symbol in HALL:
        ops = gemmi.symops_from_hall(symbol)
        g = gemmi.find_spacegroup_by_ops(ops)
        # Fractions as decimals: the operator texts of files take one digit
        # per denominator (7/12 would read as 7/1/2).
        texts = [re.sub(r"(\d+)/(\d+)", lambda m: "%.6f" % (int(m.group(1)) / int(m.group(2))), op.triplet())
                 for op in ops]
        lines.append("%s | %d | %s" % (symbol, g.number if g else 0, ";".join(texts)))
    with open(OUT_HALL, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
