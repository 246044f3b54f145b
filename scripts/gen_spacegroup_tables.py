#!/usr/bin/python3
"""Generate the built-in space-group tables of core/crystal and the oracle
fixtures of tests/data/crystal2.

Sources: the space-group library syminfo.lib (Debian libccp4-data) for the
order of the settings and their operators, and cctbx (Debian python3-cctbx,
used here only, never at run time) for the list of the 530 settings of
International Tables Vol. B Table A1.4.2.7 with their Hall symbols, the
Schoenflies symbols and the general multiplicities.  The change-of-basis texts
follow the setting codes; every text is checked against cctbx by transforming
the operators of the standard setting.

Usage: /usr/bin/python3 scripts/gen_spacegroup_tables.py [syminfo.lib]
"""
import os
import sys
from fractions import Fraction as F

from cctbx import sgtbx, uctbx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYMINFO = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/ccp4/syminfo.lib"
OUT_TABLE = os.path.join(ROOT, "core", "crystal", "spg_tables_data.cpp")
OUT_FIXTURE = os.path.join(ROOT, "tests", "data", "crystal2", "syminfo_oracle.txt")

# ---------------------------------------------------------------- syminfo.lib
def read_syminfo(path):
    records, cur = [], None
    for raw in open(path):
        line = raw.strip()
        if cur is None:
            if not line or line[0] in "#!>":
                continue
            if "begin_spacegroup" in line:
                cur = {"symop": [], "cenop": [], "xhm": "", "hall": ""}
            continue
        words = line.split()
        if not words:
            continue
        if words[0] == "end_spacegroup":
            records.append(cur)
            cur = None
        elif words[0] == "number":
            cur["number"] = int(words[1])
        elif words[0] == "symbol" and len(words) > 1 and words[1] == "xHM":
            cur["xhm"] = line.split("xHM", 1)[1].strip().strip("'").strip()
        elif words[0] == "symbol" and len(words) > 1 and words[1] == "Hall":
            cur["hall"] = line.split("Hall", 1)[1].strip().strip("'").strip()
        elif words[0] == "symop":
            cur["symop"].append(line[5:].strip())
        elif words[0] == "cenop":
            cur["cenop"].append(line[5:].strip())
    return records


# ------------------------------------------------------------- the 530 rows
def cctbx_settings():
    it = sgtbx.space_group_symbol_iterator()
    rows = []
    while True:
        try:
            rows.append(it.next())
        except StopIteration:
            return rows


def setting_code(s):
    ext = s.extension()
    ext = "" if ext == "\x00" else ext.lower()
    return ext + s.qualifier()


def short_monoclinic(full):
    parts = full.split()
    return " ".join([parts[0]] + [p for p in parts[1:] if p != "1"])


CODE_TEXTS = {
    "": ("a,b,c", "a,b,c"), "b": ("a,b,c", "a,b,c"), "b1": ("a,b,c", "a,b,c"),
    "2": ("a,b,c", "a,b,c"), "h": ("a,b,c", "a,b,c"),
    "c": ("c,a,b", "b,c,a"), "c1": ("c,a,b", "b,c,a"), "cab": ("c,a,b", "b,c,a"),
    "2cab": ("c,a,b", "b,c,a"),
    "a": ("b,c,a", "c,a,b"), "a1": ("b,c,a", "c,a,b"), "bca": ("b,c,a", "c,a,b"),
    "2bca": ("b,c,a", "c,a,b"),
    "b2": ("-a-c,b,a", "c,b,-a-c"), "b3": ("c,b,-a-c", "-a-c,b,a"),
    "c2": ("a,-a-c,b", "a,c,-a-b"), "c3": ("-a-c,c,b", "-a-b,c,b"),
    "a2": ("b,a,-a-c", "b,a,-b-c"), "a3": ("b,-a-c,c", "-b-c,a,c"),
    "-b1": ("c,-b,a", "c,-b,a"), "-b2": ("a,-b,-a-c", "a,-b,-a-c"),
    "-b3": ("-a-c,-b,c", "-a-c,-b,c"),
    "-c1": ("a,c,-b", "a,-c,b"), "-c2": ("-a-c,a,-b", "b,-c,-a-b"),
    "-c3": ("c,-a-c,-b", "-a-b,-c,a"),
    "-a1": ("-b,a,c", "b,-a,c"), "-a2": ("-b,-a-c,a", "c,-a,-b-c"),
    "-a3": ("-b,c,-a-c", "-b-c,-a,b"),
    "ba-c": ("b,a,-c", "b,a,-c"), "2ba-c": ("b,a,-c", "b,a,-c"),
    "-cba": ("-c,b,a", "c,b,-a"), "2-cba": ("-c,b,a", "c,b,-a"),
    "a-cb": ("a,-c,b", "a,c,-b"), "2a-cb": ("a,-c,b", "a,c,-b"),
    "r": ("2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c", "a-b,b-c,a+b+c"),
    "1ba-c": ("", ""), "1-cba": ("", ""), "1a-cb": ("", ""),
}

ORIGIN1 = {}
for names, frm, to in [
    ("Pnnn:1", "a+1/4,b+1/4,c+1/4", "a-1/4,b-1/4,c-1/4"),
    ("Pban:1 Pmmn:1", "a+1/4,b+1/4,c", "a-1/4,b-1/4,c"),
    ("Pncb:1 Pnmm:1", "c+1/4,a+1/4,b", "b,c-1/4,a-1/4"),
    ("Pcna:1 Pmnm:1", "b+1/4,c+1/4,a", "c-1/4,a,b-1/4"),
    ("Ccca:1", "a,b+1/4,c+1/4", "a,b-1/4,c-1/4"),
    ("Abaa:1", "c,a+1/4,b+1/4", "b-1/4,c,a-1/4"),
    ("Bbcb:1", "b,c+1/4,a+1/4", "c-1/4,a-1/4,b"),
    ("Fddd:1 Fd-3:1 Fd-3m:1", "a-1/8,b-1/8,c-1/8", "a+1/8,b+1/8,c+1/8"),
    ("P4/n:1 P4/nmm:1 P4/ncc:1", "a-1/4,b+1/4,c", "a+1/4,b-1/4,c"),
    ("P42/n:1 P4/nnc:1 Pn-3:1 Pn-3n:1 Pn-3m:1", "a-1/4,b-1/4,c-1/4", "a+1/4,b+1/4,c+1/4"),
    ("P4/nbm:1", "a-1/4,b-1/4,c", "a+1/4,b+1/4,c"),
    ("P42/nbc:1 P42/nnm:1 P42/nmc:1 P42/ncm:1", "a-1/4,b+1/4,c-1/4", "a+1/4,b-1/4,c+1/4"),
    ("I41/a:1", "a,b-1/4,c-1/8", "a,b+1/4,c+1/8"),
    ("I41/amd:1 I41/acd:1", "a,b+1/4,c-1/8", "a,b-1/4,c+1/8"),
    ("Fd-3c:1", "a-3/8,b-3/8,c-3/8", "a+3/8,b+3/8,c+3/8"),
]:
    for n in names.split():
        ORIGIN1[n] = (frm, to)


def make_rows(settings):
    rows = []
    for s in settings:
        num, code, full = s.number(), setting_code(s), s.hermann_mauguin()
        compact = full.replace(" ", "")
        if 3 <= num <= 15:
            short = short_monoclinic(full)
            name = short.replace(" ", "") + ":" + code + " = " + compact
            hm = short if code.startswith("b") else full
        elif code and code[0] in "12hr":
            name = compact + ":" + code[0]
            hm = full
        else:
            name = compact
            hm = full
        if code[:1] == "1" and code not in CODE_TEXTS:
            frm, to = ORIGIN1[name]
        elif code == "1":
            frm, to = ORIGIN1[name]
        elif num == 14 and code == "b3":
            frm, to = "c,b,a", "c,b,a"
        else:
            frm, to = CODE_TEXTS[code]
        hall = s.hall()
        if not hall.startswith("-") and not hall.startswith(" "):
            hall = " " + hall
        assert len(name) <= 20 and len(hm) <= 11 and len(hall) <= 17, (name, hm, hall)
        rows.append(dict(number=num, code=code, name=name, hm=hm, hall=hall,
                         frm=frm, to=to, xhm=s.universal_hermann_mauguin()))
    return rows


# --------------------------------------------- checking the basis texts
def parse_basis(text):
    """Column i = coefficients of a, b, c of term i; shift i = its constant."""
    cols, shifts = [], []
    for item in text.split(","):
        col, shift, sign, frac, i = [F(0)] * 3, F(0), 1, None, 0
        while i < len(item):
            ch = item[i]
            if ch in "+-":
                sign = 1 if ch == "+" else -1
            elif ch in "abc":
                col["abc".index(ch)] = frac if frac is not None else F(sign)
                frac, sign = None, 1
            elif ch.isdigit():
                num, den = int(ch), 1
                if i + 2 < len(item) + 1 and i + 1 < len(item) and item[i + 1] == "/":
                    den = int(item[i + 2])
                    i += 2
                frac = F(num * sign, den)
                if i + 1 >= len(item) or item[i + 1] not in "abc":
                    shift, frac = frac, None
            i += 1
        cols.append(col)
        shifts.append(shift)
    P = [[cols[j][i] for j in range(3)] for i in range(3)]
    return P, shifts


def inv3(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, k = m[2]
    det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g)
    return [[(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det],
            [(f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mulv(a, v):
    return [sum(a[i][k] * v[k] for k in range(3)) for i in range(3)]


def ops_of(group):
    out = set()
    for op in group.all_ops():
        r = op.r().as_double()
        t = op.t().as_double()
        out.add((tuple(int(round(x)) for x in r),
                 tuple(F(x).limit_denominator(24) % 1 for x in t)))
    return out


def transformed(ops, P, s):
    """Operators in the coordinates x' = P^-1 (x - s), s the new origin in the
    old coordinates; the old lattice translations are added as well."""
    Pi = inv3(P)
    s = [-x for x in s]
    ident = (1, 0, 0, 0, 1, 0, 0, 0, 1)
    out = set((ident, tuple(Pi[i][j] % 1 for i in range(3))) for j in range(3))
    for r, t in ops:
        W = [[F(r[3 * i + j]) for j in range(3)] for i in range(3)]
        W2 = mul(mul(Pi, W), P)
        # x' = Pi(x+s); x = P x' - s; image Wx + t -> Pi(W(Px' - s) + t + s)
        Ws = mulv(W, s)
        w2 = mulv(Pi, [t[i] - Ws[i] + s[i] for i in range(3)])
        out.add((tuple(int(W2[i][j]) for i in range(3) for j in range(3)),
                 tuple(x % 1 for x in w2)))
    return out


def closure(ops):
    """The operator set of the group that the operators generate."""
    g = sgtbx.space_group("P 1", t_den=24)
    for r, t in ops:
        g.expand_smx(sgtbx.rt_mx(sgtbx.rot_mx(r), sgtbx.tr_vec([int(x * 24) for x in t], 24)))
    return ops_of(g)


def check_rows(rows):
    std = {}
    for r in rows:
        if r["frm"].replace(" ", "") == "a,b,c" and r["number"] not in std:
            std[r["number"]] = r
    bad = 0
    for r in rows:
        if not r["frm"]:
            continue
        ref = ops_of(sgtbx.space_group(std[r["number"]]["hall"].strip()))
        mine = ops_of(sgtbx.space_group(r["hall"].strip()))
        P, s = parse_basis(r["frm"])
        Q, q = parse_basis(r["to"])
        if closure(transformed(ref, P, s)) != mine or closure(transformed(mine, Q, q)) != ref:
            bad += 1
            print("basis texts disagree:", r["number"], r["code"], r["name"], file=sys.stderr)
    return bad


# ------------------------------------------------------------- CSD survey
# Only the counts that are published with the table's description are known
# here; the rest of the survey is not available to the generator.
CSD_COUNTS = {14: 279041, 2: 198014, 15: 67434, 19: 58438, 4: 41791, 105: 2, 99: 3}
CSD_RANKS = {14: 1, 2: 2, 15: 3, 19: 4, 4: 5, 99: 229, 105: 230}


def c_str(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_table(rows):
    out = []
    out.append("// Generated by scripts/gen_spacegroup_tables.py from syminfo.lib and cctbx.")
    out.append("// Do not edit by hand.")
    out.append('#include "core/crystal/spg_tables.hpp"')
    out.append("")
    out.append("namespace spginfom {")
    out.append("")
    out.append("const std::array<SettingRow, kBuiltinSettings> builtin_settings = {{")
    for r in rows:
        out.append("    {%d, %s, %s, %s, %s, %s, %s}," % (
            r["number"], c_str(r["code"]), c_str(r["name"]), c_str(r["hm"]), c_str(r["hall"]),
            c_str(r["frm"]), c_str(r["to"])))
    out.append("}};")
    out.append("")
    out.append("const std::array<const char*, 230> schoenflies_symbols = {{")
    for n in range(1, 231):
        out.append("    %s," % c_str(sgtbx.space_group_symbols(n).schoenflies()))
    out.append("}};")
    out.append("")
    out.append("const std::array<int, 230> general_multiplicities = {{")
    mult = [sgtbx.space_group_info(n).group().order_z() for n in range(1, 231)]
    for i in range(0, 230, 10):
        out.append("    " + ", ".join(str(m) for m in mult[i:i + 10]) + ",")
    out.append("}};")
    out.append("")
    out.append("// Survey counts by number; 0 where the survey value is not known.")
    out.append("const std::array<int, 230> csd_counts = {{")
    counts = [CSD_COUNTS.get(n, 0) for n in range(1, 231)]
    for i in range(0, 230, 10):
        out.append("    " + ", ".join(str(m) for m in counts[i:i + 10]) + ",")
    out.append("}};")
    out.append("")
    out.append("// Rank of each number by its survey count, 1 the most frequent; 0 where not known.")
    out.append("const std::array<int, 230> csd_ranks = {{")
    ranks = [CSD_RANKS.get(n, 0) for n in range(1, 231)]
    for i in range(0, 230, 10):
        out.append("    " + ", ".join(str(m) for m in ranks[i:i + 10]) + ",")
    out.append("}};")
    out.append("")
    out.append("}  // namespace spginfom")
    open(OUT_TABLE, "w").write("\n".join(out) + "\n")


# ------------------------------------------------------------- oracle fixture
LAUE_CANON = {"-3m1": "-3m", "-31m": "-3m"}
PG_CANON = {"321": "32", "312": "32", "3m1": "3m", "31m": "3m", "-3m1": "-3m", "-31m": "-3m",
            "-4m2": "-42m", "-62m": "-6m2"}


def op_key(op):
    r = [int(round(x)) for x in op.r().as_double()]
    t = [int(round((F(x).limit_denominator(24) % 1) * 24)) for x in op.t().as_double()]
    return " ".join(str(v) for v in r + t)


def system_code(g):
    name = g.crystal_system()
    return ["Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal",
            "Hexagonal", "Cubic"].index(name) + 1


CANDIDATES = [F(0), F(1, 6), F(1, 2), F(1, 3), F(2, 3), F(1, 4), F(3, 4), F(5, 6)]


def origin_shifts(g, polar):
    """The origin shifts that map the group onto itself, (0,0,0) first, the
    candidates in the order of the library reader, at most 16, in 24ths."""
    ref = ops_of(g)
    out = ["0,0,0"]
    for cx in CANDIDATES:
        for cy in CANDIDATES:
            for cz in CANDIDATES:
                p = (cx, cy, cz)
                if p == (0, 0, 0) or any(polar[i] and p[i] != 0 for i in range(3)):
                    continue
                if len(out) >= 16:
                    break
                identity = [[F(int(i == j)) for j in range(3)] for i in range(3)]
                if closure(transformed(ref, identity, list(p))) == ref:
                    out.append(",".join(str(int(x * 24)) for x in p))
    return ";".join(out)


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def write_fixture(records):
    lines = ["# One line per syminfo.lib record (file order), computed by cctbx from the",
             "# record's own symop and cenop lines:",
             "# index number n_ops n_centring lattice centrosymmetry laue point_group system",
             "# polar_xyz fnv1a64(sorted operators as 'R11..R33 t1 t2 t3', t in 24ths)",
             "# origin shifts mapping the operator set onto itself (24ths, the reader's order, at most 16)"]
    for k, rec in enumerate(records):
        g = sgtbx.space_group()
        for c in rec["cenop"]:
            g.expand_ltr(sgtbx.rt_mx(c).t())
        for s in rec["symop"]:
            g.expand_smx(sgtbx.rt_mx(s))
        ops = sorted(op_key(op) for op in g.all_ops())
        digest = "%016x" % fnv1a64("\n".join(ops).encode())
        if not g.is_centric():
            centro = 0
        else:
            centro = 1 if g.is_origin_centric() else 2
        ss = sgtbx.structure_seminvariants(g)
        if ss.continuous_shifts_are_principal():
            flags = ss.principal_continuous_shift_flags()
        else:  # a free direction off the axes: no single axis is free
            flags = [all(op.r().as_double()[3 * k:3 * k + 3] == tuple(float(i == k) for i in range(3))
                         for op in g.all_ops()) for k in range(3)]
        polar = "".join("1" if f else "0" for f in flags)
        laue = str(g.laue_group_type())
        pg = str(g.point_group_type())
        lines.append("%d %d %d %d %s %d %s %s %d %s %s %s" % (
            k, rec["number"], g.order_z(), g.n_ltr(), g.conventional_centring_type_symbol(),
            centro, LAUE_CANON.get(laue, laue), PG_CANON.get(pg, pg), system_code(g), polar, digest,
            origin_shifts(g, flags)))
    os.makedirs(os.path.dirname(OUT_FIXTURE), exist_ok=True)
    open(OUT_FIXTURE, "w").write("\n".join(lines) + "\n")


def main():
    records = read_syminfo(SYMINFO)
    settings = cctbx_settings()
    rows = make_rows(settings)
    assert len(rows) == 530
    for r, rec in zip(rows, records):
        if r["xhm"].replace(" ", "").lower() != rec["xhm"].replace(" ", "").lower():
            print("order differs:", r["xhm"], rec["xhm"], file=sys.stderr)
    bad = check_rows(rows)
    write_table(rows)
    write_fixture(records)
    print("%d rows, %d library records, %d basis disagreements" % (len(rows), len(records), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
