#!/usr/bin/python3
"""Write the operators that gemmi (Debian python3-gemmi, used here only)
gives for the symbols files write beside the library's: the symbols with
the double glide plane e of the current International Tables, each setting
suffix written out, and the centred triclinic symbols (A -1, C 1, ...).

Usage: /usr/bin/python3 scripts/symbol_forms_oracle.py
Writes tests/data/crystal2/symbol_forms_gemmi.txt.
"""
import os

import gemmi

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "crystal2", "symbol_forms_gemmi.txt")

E_SYMBOLS = ["A e m 2", "B m e 2", "B 2 e m", "C 2 m e", "C m 2 e", "A e 2 m",
             "A e a 2", "B b e 2", "B 2 e b", "C 2 c e", "C c 2 e", "A e 2 a",
             "C m c e", "C c m e", "A e m a", "A e a m", "B b e m", "B m e b",
             "C m m e", "A e m m", "B m e m"]
E_SYMBOLS += [s + suffix for s in ("C c c e", "A e a a", "B b e b") for suffix in (":1", ":2")]
TRICLINIC = [letter + bar for letter in "ABCIF" for bar in (" 1", " -1")]


def main():
    lines = ["# Symbols with e and centred triclinic symbols, the group gemmi " + gemmi.__version__ +
             " gives for each:",
             "# symbol | number | operators ('x,y,z' triplets, ';'-separated, gemmi's order)"]
    for symbol in E_SYMBOLS + TRICLINIC:
        g = gemmi.find_spacegroup_by_name(symbol)
        ops = [op.triplet() for op in g.operations()]
        lines.append("%s | %d | %s" % (symbol, g.number, ";".join(ops)))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
