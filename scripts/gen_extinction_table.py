#!/usr/bin/python3
"""Generate the extinction-symbol table of core/crystal (spg_extinction_data.cpp).

The 217 extinction symbols (International Tables Vol. A) are fixed, in their
order.  Each setting of the built-in settings table is assigned to the symbol
whose reflection conditions give exactly the systematic absences that cctbx
(Debian python3-cctbx, used here only) computes for the setting's Hall
symbol.  Left out, as the table is defined: origin choice 1 of the groups
with two origins, the hexagonal-axes settings of the rhombohedral groups and
the monoclinic cell choices with a reversed unique axis, and Icab (whose
absences are those of Ibca); the rhombohedral
symbols list the rhombohedral-axes settings.

Usage: /usr/bin/python3 scripts/gen_extinction_table.py
"""
import os
import re
import sys

from cctbx import sgtbx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "core", "crystal", "spg_tables_data.cpp")
OUT = os.path.join(ROOT, "core", "crystal", "spg_extinction_data.cpp")

SYMBOLS = [
    "P - 1 1", "P 21 1 1", "P b 1 1", "P 21/b 1 1", "P c 1 1", "P 21/c 1 1", "P n 1 1", "P 21/n 1 1",
    "C - 1 1", "C n 1 1", "B - 1 1", "B b 1 1", "I - 1 1", "I c 1 1", "P 1 - 1", "P 1 21 1", "P 1 a 1",
    "P 1 21/a 1", "P 1 c 1", "P 1 21/c 1", "P 1 n 1", "P 1 21/n 1", "C 1 - 1", "C 1 c 1", "A 1 - 1",
    "A 1 n 1", "I 1 - 1", "I 1 a 1", "P 1 1 -", "P 1 1 21", "P 1 1 a", "P 1 1 21/a", "P 1 1 b",
    "P 1 1 21/b", "P 1 1 n", "P 1 1 21/n", "B 1 1 -", "B 1 1 n", "A 1 1 -", "A 1 1 a", "I 1 1 -",
    "I 1 1 b", "P - - -", "P - - 21", "P - 21 -", "P - 21 21", "P 21 - -", "P 21 - 21", "P 21 21 -",
    "P 21 21 21", "P - - a", "P - - b", "P - - n", "P - a -", "P - a a", "P - a b", "P - a n", "P - c -",
    "P - c a", "P - c b", "P - c n", "P - n -", "P - n a", "P - n b", "P - n n", "P b - -", "P b - a",
    "P b - b", "P b - n", "P b a -", "P b a a", "P b a b", "P b a n", "P b c -", "P b c a", "P b c b",
    "P b c n", "P b n -", "P b n a", "P b n b", "P b n n", "P c - -", "P c - a", "P c - b", "P c - n",
    "P c a -", "P c a a", "P c a b", "P c a n", "P c c -", "P c c a", "P c c b", "P c c n", "P c n -",
    "P c n a", "P c n b", "P c n n", "P n - -", "P n - a", "P n - b", "P n - n", "P n a -", "P n a a",
    "P n a b", "P n a n", "P n c -", "P n c a", "P n c b", "P n c n", "P n n -", "P n n a", "P n n b",
    "P n n n", "C - - -", "C - - 21", "C - - (ab)", "C - c -", "C - c (ab)", "C c - -", "C c - (ab)",
    "C c c -", "C c c (ab)", "B - - -", "B - 21 -", "B - - b", "B - (ac)-", "B - (ac)b", "B b - -",
    "B b - b", "B b (ac)-", "B b (ac)b", "A - - -", "A 21 - -", "A - - a", "A - a -", "A - a a",
    "A(bc)- -", "A(bc)- a", "A(bc)a -", "A(bc)a a", "I - - -", "I - - (ab)", "I - (ac)-", "I - c b",
    "I(bc)- -", "I c - a", "I b a -", "I b c a", "F - - -", "F - d d", "F d - d", "F d d -", "F d d d",
    "P - - -", "P - 21 -", "P 42 - -", "P 42 21 -", "P 41 - -", "P 41 21 -", "P - - c", "P - 21 c",
    "P - b -", "P - b c", "P - c -", "P - c c", "P - n -", "P - n c", "P n - -", "P 42/n - -", "P n - c",
    "P n b -", "P n b c", "P n c -", "P n c c", "P n n -", "P n n c", "I - - -", "I 41 - -", "I - - d",
    "I - c -", "I - c d", "I 41/a - -", "I a - d", "I a c d", "P - - -", "P 31 - -", "P - - c", "P - c -",
    "R (obv) - -", "R (obv)- - c", "R (rev) - -", "R (rev)- - c", "R - - -", "R - - c", "P 63 - -",
    "P 62 - -", "P 61 - -", "P - c c", "P - - -", "P 21 - -", "P 42 - -", "P 41 - -", "P - - n", "P a - -",
    "P n - -", "P n - n", "I - - -", "I 41 - -", "I - - d", "I a - -", "I a - d", "F - - -", "F 41 - -",
    "F - - c", "F d - -", "F d - c", "P -",
]
assert len(SYMBOLS) == 217


def section(entry):
    if entry <= 42:
        return 2
    if entry <= 153:
        return 3
    if entry <= 184:
        return 4
    if entry <= 198:
        return 6
    if entry <= 216:
        return 7
    return 1


def system_of_number(n):
    for top, s in ((2, 1), (15, 2), (74, 3), (142, 4), (194, 6), (230, 7)):
        if n <= top:
            return s


def tokens(symbol):
    rest = symbol[1:]
    out, i = [], 0
    while i < len(rest):
        ch = rest[i]
        if ch == " ":
            i += 1
        elif ch == "(":
            j = rest.index(")", i)
            out.append(rest[i:j + 1])
            i = j + 1
        elif ch.isdigit():
            m = re.match(r"\d+(/[a-z])?", rest[i:])
            out.append(m.group(0))
            i += len(m.group(0))
        else:
            out.append(ch)
            i += 1
    return symbol[0], out


LATTICE = {
    "P": lambda h, k, l: True,
    "A": lambda h, k, l: (k + l) % 2 == 0,
    "B": lambda h, k, l: (h + l) % 2 == 0,
    "C": lambda h, k, l: (h + k) % 2 == 0,
    "I": lambda h, k, l: (h + k + l) % 2 == 0,
    "F": lambda h, k, l: (h + k) % 2 == 0 and (k + l) % 2 == 0,
}


def glide_condition(axis, letter):
    """Condition on the zone of reflections with index `axis` zero."""
    others = [i for i in range(3) if i != axis]
    if letter in "abc":
        j = "abc".index(letter)
        return lambda v: v[axis] != 0 or v[j] % 2 == 0
    if letter == "n":
        return lambda v: v[axis] != 0 or (v[others[0]] + v[others[1]]) % 2 == 0
    if letter == "d":
        return lambda v: v[axis] != 0 or (v[others[0]] + v[others[1]]) % 4 == 0
    if letter.startswith("("):
        i, j = ("abc".index(letter[1]), "abc".index(letter[2]))
        return lambda v: v[axis] != 0 or (v[i] % 2 == 0 and v[j] % 2 == 0)
    return None


def screw_condition(axis, screw):
    n, m = int(screw[0]), int(screw[1])
    from math import gcd
    mod = n // gcd(n, m)
    others = [i for i in range(3) if i != axis]
    return lambda v: v[others[0]] != 0 or v[others[1]] != 0 or v[axis] % mod == 0


def field_conditions(system, field, tok):
    conds = []
    parts = tok.split("/")
    for p in parts:
        if p in ("-", "1", "m"):
            continue
        if p[0].isdigit():
            axis = {2: field, 3: field, 4: [2, 0, None][field], 6: [2, 0, None][field],
                    7: [2, 0, None][field]}[system]
            conds.append(screw_condition(axis, p))
        elif system in (2, 3):
            conds.append(glide_condition(field, p))
        elif field == 0:  # tetragonal, hexagonal and cubic: plane normal to c
            conds.append(glide_condition(2, p))
        elif field == 1 and system in (4, 7):
            conds.append(glide_condition(0, p))
        elif field == 1 and system == 6:  # zone h -h l
            conds.append(lambda v: v[0] + v[1] != 0 or v[2] % 2 == 0)
        elif system == 6:  # zone h h l
            conds.append(lambda v: v[0] != v[1] or v[2] % 2 == 0)
        elif p == "d":  # zone h h l of the tetragonal and cubic diagonal direction
            conds.append(lambda v: v[0] != v[1] or (2 * v[0] + v[2]) % 4 == 0)
        else:
            conds.append(lambda v: v[0] != v[1] or v[2] % 2 == 0)
    return conds


GRID = [(h, k, l) for h in range(-6, 7) for k in range(-6, 7) for l in range(-6, 7) if (h, k, l) != (0, 0, 0)]


def absences_of_entry(symbol, system, rotations):
    letter, toks = tokens(symbol)
    conds = []
    for f, t in enumerate(toks):
        conds += field_conditions(system, f, t)
    lat = LATTICE[letter]
    absent = set()
    for v in GRID:
        if not lat(*v):
            absent.add(v)
            continue
        for r in rotations:
            w = (v[0] * r[0] + v[1] * r[3] + v[2] * r[6], v[0] * r[1] + v[1] * r[4] + v[2] * r[7],
                 v[0] * r[2] + v[1] * r[5] + v[2] * r[8])
            if any(not c(w) for c in conds):
                absent.add(v)
                break
    return frozenset(absent)


def read_rows():
    rows = []
    q = r'"((?:[^"\\]|\\.)*)"'
    pat = re.compile(r'\{(\d+), ' + ", ".join([q] * 6) + r'\}')
    for line in open(TABLE):
        m = pat.search(line)
        if m and len(rows) < 530:
            rows.append(dict(number=int(m.group(1)), code=m.group(2), name=m.group(3), hm=m.group(4),
                             hall=m.group(5).replace('\\"', '"').replace("\\\\", "\\")))
    assert len(rows) == 530
    return rows


def main():
    rows = read_rows()
    listed = {e: [] for e in range(1, 218)}
    left_out = 0
    cache = {}
    for k, r in enumerate(rows, start=1):
        code = r["code"]
        monoclinic = 3 <= r["number"] <= 15
        if code[:1] == "1" or (monoclinic and code[:1] == "-") or code == "h" or r["name"] == "Icab":
            left_out += 1
            continue
        if code == "r":
            entries = (190, 192, 194) if r["name"].startswith(("R3c", "R-3c")) else (189, 191, 193)
            for e in entries:
                listed[e].append(k)
            continue
        g = sgtbx.space_group(r["hall"].strip())
        absent = frozenset(v for v in GRID if g.is_sys_absent(v))
        rotations = sorted(set(tuple(int(x) for x in op.r().as_double()) for op in g.all_ops()))
        system = system_of_number(r["number"])
        if system == 5:
            system = 6
        lattice = g.conventional_centring_type_symbol()
        hits = []
        for e, sym in enumerate(SYMBOLS, start=1):
            if section(e) != system or sym[0] != lattice or sym.startswith("R"):
                continue
            if monoclinic and (e - 1) // 14 != "abc".index(code[0]):
                continue  # the symbol names the unique axis
            key = (e, tuple(rotations))
            if key not in cache:
                cache[key] = absences_of_entry(sym, system, rotations)
            if cache[key] == absent:
                hits.append(e)
        # a screw axis of higher order than the group's rotations cannot be
        # named; of the rest, the symbol with the highest screw order counts
        top = max(abs(sgtbx.rot_mx(r9).info().type()) for r9 in rotations)
        def screw_order(e):
            return max([int(t[0]) for t in tokens(SYMBOLS[e - 1])[1] if t[0].isdigit()] + [0])
        hits = [e for e in hits if screw_order(e) <= top]
        if len(hits) > 1:
            best = max(screw_order(e) for e in hits)
            hits = [e for e in hits if screw_order(e) == best]
        if not hits:
            left_out += 1
            print("no symbol:", k, r["name"], file=sys.stderr)
            continue
        if len(hits) > 1:
            print("several symbols:", k, r["name"], [SYMBOLS[e - 1] for e in hits], file=sys.stderr)
        listed[hits[-1]].append(k)
    out = ["// Generated by scripts/gen_extinction_table.py (cctbx systematic absences).",
           "// Do not edit by hand.", '#include "core/crystal/spg_tables.hpp"', "",
           "namespace spginfom {", "",
           "const std::array<ExtinctionEntry, kExtinctionEntries> extinction_entries = {{"]
    for e in range(1, 218):
        ks = listed[e]
        assert len(ks) <= 16, (e, ks)
        out.append('    {"%s", %d, {%s}},' % (SYMBOLS[e - 1], len(ks), ", ".join(str(x) for x in ks)))
    out += ["}};", "", "}  // namespace spginfom", ""]
    open(OUT, "w").write("\n".join(out))
    empty = [e for e in range(1, 218) if not listed[e]]
    print("%d settings left out, %d entries without settings %s" % (left_out, len(empty), empty))
    return 0


if __name__ == "__main__":
    sys.exit(main())
