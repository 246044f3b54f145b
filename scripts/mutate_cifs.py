#!/usr/bin/python3
"""Makes one-edit copies of real CIF files and counts, by kind of edit, the
copies whose card changes while the build says nothing.

    /usr/bin/python3 scripts/mutate_cifs.py [--velmo build/app/shell/velmo]
        [--copies 4] [--seed 99] [--batch 150] [-v] [--kinds KIND ...] [CIF_DIR ...]

CIF_DIR defaults to ../shared/data/cif beside the repository (searched
recursively).  For every file and every kind of edit below that the file
has room for, --copies copies are made, each with one seeded random edit:

  cell length        a digit of an _cell_length_ value lost or changed
  cell angle         a digit of an _cell_angle_ value lost or changed
  coordinate         a digit of an _atom_site_fract_ value lost or changed
  occupancy          a digit of an _atom_site_occupancy value lost or changed
  displacement       a digit of an isotropic or anisotropic displacement
                     (U or B) lost or changed
  line dropped       one line that is neither blank nor a comment left out
  byte in a tag      a byte of 128 or above or a letter put into a tag name
  byte in a label    a byte of 128 or above or a letter put into an
                     _atom_site_label value
  atom row twice     a row of the atom-site loop given twice
  aniso beside iso   an off-diagonal anisotropic term (U_12, U_13, U_23) of
                     an atom that has an isotropic value lost or changed, or
                     set to 5 (a U_23 of 5.000 for 0.000)
  decimal point lost the decimal point of a fractional coordinate left out
                     (0.03020 written 003020)
  byte in the code   a byte of 128 or above, a letter or a blank put into
                     the file's _cod_database_code, first made a number of
                     its own per copy (the copy's card id is that number
                     when it is read right); such copies are named codeN.cif
                     so that the code gives the id
  R-setting cell     a digit of a cell parameter of a group with
                     rhombohedral lattice (R, on hexagonal or rhombohedral
                     axes) lost or changed
  Hall symbol        a character of _symmetry_space_group_name_Hall changed
  e symbol           the Hermann-Mauguin symbol of a setting that the
                     current tables write with the double glide plane e
                     given in that form (C m c a as C m c e), the operators
                     kept or left out; the card must be the original's,
                     named with the symbol written
  centred triclinic  a structure in P 1 or P -1 without anisotropic rows
                     given in a centred cell (A, B, C, I or F) of two or four
                     times the volume, its symbol A 1 .. F -1, the operators
                     left out or written for that cell; the card must be the
                     original's, named with the symbol written
  full e symbol      the Hermann-Mauguin symbol of a setting whose full
                     symbol the library writes and the current tables write
                     with e (C m c a, C m m a) given as the full symbol with
                     e (C 2/m 2/c 21/e), the operators kept or left out; the
                     card must be the original's, named with the symbol
                     with e
  Hall with change of basis
                     the Hall symbol written with a change of basis that
                     moves the origin (an operator, "-P 2ybc (x+1/4,y,z)",
                     or twelfths of the axes, "-P 2ybc (3 0 0)"), the
                     coordinates moved with it, the Hermann-Mauguin symbol
                     and the operators left out; the card must be the
                     original's
  cell precision     a cell parameter that the group ties (a length equal
                     to another, an angle of 90 or 120 degrees, the group
                     not triclinic) written with few digits (5.46295 as 5.5
                     or 5), or with a digit changed and its esd widened to
                     (999), which no refinement gives; the card of such a
                     copy must keep its group's cell (every length and
                     angle the original card ties, tied), else the copy
                     counts as "untied" and the run fails
  volume witnessed   a digit of a cell parameter changed so that the cell's
                     volume moves past what a stated _cell_volume written
                     with an esd lets pass, but by less than 0.2 % of it
                     beyond three esd and half a digit (COD 1552546: beta
                     95.7520(10) made 96.7520(10) beside 930.54(4))
  plain two-origin symbol
                     a group of two origins written as its plain
                     Hermann-Mauguin symbol, its operators and Hall symbol
                     left out, half the copies with the coordinates moved to
                     the other origin; the card must stay the original's
  two-origin symbol forms
                     as the plain two-origin symbol, the symbol written in
                     another form: the full symbol (F 41/d -3 2/m), or with
                     words naming the origin the coordinates are in
                     ("(origin choice 1)", "{origin @ -1}", "{origin @
                     centre}"); the card must stay the original's; the
                     words count as the witness "symbols"
  supercell          the structure written anew in P 1 on 2, 3 or 4 of its
                     cells along one axis or all three, every image of every
                     site listed (anisotropic terms turned with their
                     operators); its card is judged by its lines alone
                     ("same": the original's d-values and intensities), the
                     note of a card cut at its line window counting as a
                     word; a copy whose card's strongest line is none of the
                     original's lines (a card of absent reflections) is
                     named and the run fails
  defect supercell   the supercell above with one atom moved by 0.001 of
                     the supercell's axis along one axis, as computed
                     structures are written; judged and named as the
                     supercell is (its superstructure reflections are
                     nothing a pattern shows), lines below 1 of the
                     strongest's 1000 set aside
  off special position
                     a digit of a coordinate of an atom on a special
                     position changed so that the atom leaves it (more
                     images in the cell: bismuth's z 0.237 made 0.637 on
                     rhombohedral axes)

The originals and the copies are built with the console (`--createdb`),
in folders of --batch files each, under temporary settings; each file is
given a number as its name, so that its card is the database row of that
number.  Each copy's outcome against its original: refused (no card), warned
(a card, and the build's lines about the file differ from the original's),
same (the original's card and lines; numbers within a relative 1e-4, the
intensities within 1e-4 of the strongest) or
changed silently (another card, the original's lines; the line saying where
a card's line window ends is not compared, as it follows any edit of the
cell or the intensities).  A copy also counts as "with a witness" when the file
holds a second statement of the value edited that can tell the edit: a
stated _cell_volume that the edited cell misses by more than the reader lets
pass (cell edits), the group's metric (a length equal to another, an angle
of 90 or 120 degrees, the group not triclinic) where the edit departs from it
by more than the reader lets pass, a _chemical_formula_sum (an occupancy edit that moves
its element's share of the sites by more than 2 % plus the rounding of its
count as the formula writes it, and dropped site rows,
hydrogen aside), the atom's stated equivalent against its
anisotropic row where the edit moves them apart by more than the reader
lets pass (a diagonal term counted at a third), the anisotropic rows for a
label; the site-sharing check (a row given twice fills its site past 1.05
when its occupancy is above 0.525), the tensor test (an edited tensor that
is not positive definite), the range of fractional coordinates (-1 to 2),
the database code itself (a code that is no whole number), the
Hermann-Mauguin symbol or the operators beside a Hall symbol (Hall edits),
and the file's _cell_formula_units_Z times its _chemical_formula_sum where
the sites fit it in the origin they are in and not in the other (plain
two-origin symbols), or where the original's sites fit it and those of a
coordinate moved off its special position do not (off special position,
counted as "formula").  --kinds builds only the copies of the kinds named.
Prints one table row per kind, the silent copies by the witness their file
holds, and the copies changed silently, each with its edit; exits 1 when a
copy with a witness changed silently, and names the batch when a build crashes.
"""
import argparse
import collections
import fractions
import math
import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile

from console_home import console_env

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ["cell length", "cell angle", "coordinate", "occupancy", "displacement", "line dropped", "byte in a tag",
         "byte in a label"]
OUTCOMES = ["refused", "warned", "same", "changed silently"]
DIGITS = b"0123456789"
ITEM = re.compile(rb"^[ \t]*(_[^\s]+)[ \t]+('[^'\n]*'|\"[^\"\n]*\"|[^\s]+)", re.M)
DISPLACEMENT = re.compile(rb"^_atom_site_(aniso_)?[ub]_?(iso|equiv|iso_or_equiv|\d\d)", re.I)


def cif_files(folders):
    files = []
    for folder in folders:
        for base, _, names in os.walk(folder):
            files += [os.path.join(base, n) for n in sorted(names) if n.lower().endswith(".cif")]
    return sorted(files)


def tokens(data, start, end):
    """(start, end) of each value of data[start:end]: words, quoted words and
    text fields (a line beginning with ';')."""
    out, i = [], start
    while i < end:
        c = data[i:i + 1]
        if c in (b" ", b"\t", b"\r", b"\n"):
            i += 1
        elif c == b"#":
            while i < end and data[i:i + 1] != b"\n":
                i += 1
        elif c == b";" and (i == 0 or data[i - 1:i] == b"\n"):
            j = data.find(b"\n;", i + 1)
            j = end if j < 0 else j + 2
            out.append((i, j))
            i = j
        elif c in (b"'", b'"'):
            j = i + 1
            while j < end and not (data[j:j + 1] == c and (j + 1 >= end or data[j + 1:j + 2] in b" \t\r\n")):
                j += 1
            out.append((i, min(j + 1, end)))
            i = j + 1
        else:
            j = i
            while j < end and data[j:j + 1] not in (b" ", b"\t", b"\r", b"\n"):
                j += 1
            out.append((i, j))
            i = j
    return out


def loop_heads(data):
    """(start, tags in lower case, where its values begin, end) of each
    loop of the file that names tags."""
    for m in re.finditer(rb"(?im)^[ \t]*loop_[ \t]*\r?$", data):
        i, tags = m.end(), []
        while True:
            t = re.compile(rb"\s*(_[^\s]+)").match(data, i)
            if not t:
                break
            tags.append(t.group(1).lower())
            i = t.end()
        if not tags:
            continue
        stop = re.compile(rb"(?im)^[ \t]*(loop_|_|data_|save_)").search(data, i)
        yield m.start(), tags, i, stop.start() if stop else len(data)


def loops(data):
    """Each loop of the file: its tags (lower case) and its values by
    column, as (start, end) spans."""
    found = []
    for _, tags, i, end in loop_heads(data):
        values = tokens(data, i, end)
        columns = {t: values[k::len(tags)] for k, t in enumerate(tags)}
        found.append((tags, columns))
    return found


def items(data):
    """Tag (lower case) -> value span of the items outside loops."""
    out = {}
    for m in ITEM.finditer(data):
        out.setdefault(m.group(1).lower(), (m.start(2), m.end(2)))
    return out


def digit_edit(data, spans, rng):
    """A digit of one of the spans lost or changed; None when they hold none."""
    digits = [i for s, e in spans for i in range(s, e) if data[i] in DIGITS]
    if not digits:
        return None
    pos = rng.choice(digits)
    if rng.random() < 0.5:
        return data[:pos] + data[pos + 1:], "digit at byte %d lost" % (pos + 1)
    new = rng.choice([d for d in DIGITS if d != data[pos]])
    return data[:pos] + bytes([new]) + data[pos + 1:], "digit at byte %d changed to %s" % (pos + 1, chr(new))


def value_text(data, span):
    return data[span[0]:span[1]].decode("latin-1")


def number(text):
    try:
        return float(re.sub(r"\(.*", "", text))
    except ValueError:
        return None


# What the reader lets pass: a length 0.02 % and an angle 0.1 degree off the
# cell the group's rotations keep, or a parameter off its group's condition
# within three of its standard uncertainties and half its last written digit
# (stated_precision); a cell volume off the stated one by three of its
# standard uncertainties (at most 0.2 % of it), half its last written digit
# and the rounding of the cell as written, never less than 0.02 % of it.
kMetricLength = 2e-4
kMetricAngle = 0.1
kVolumeFloor = 2e-4
kVolumeBound = 2e-3


def cell_values(data):
    """The six cell values of a file and their texts, None when one is missing."""
    single = items(data)
    names = (b"_cell_length_a", b"_cell_length_b", b"_cell_length_c",
             b"_cell_angle_alpha", b"_cell_angle_beta", b"_cell_angle_gamma")
    texts = [value_text(data, single[t]) if t in single else None for t in names]
    values = [number(t) if t is not None else None for t in texts]
    if any(v is None for v in values):
        return None
    return values, texts


def volume_of(values):
    a, b, c = values[:3]
    ca, cb, cg = (math.cos(math.radians(v)) for v in values[3:])
    root = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg
    return a * b * c * math.sqrt(root) if root > 0 else None


def cell_volume(data):
    """The volume of the six cell values of a file, None when one is missing."""
    cell = cell_values(data)
    return volume_of(cell[0]) if cell else None


def volume_allowance(text, stated, data):
    """What a stated volume as written lets the volume of the cell of `data`
    depart from it."""
    digits = re.sub(r"\(.*", "", text)
    decimals = len(digits.split(".")[1]) if "." in digits else 0
    esd = re.search(r"\((\d+)\)", text)
    three_esd = 3 * int(esd.group(1)) * 10 ** -decimals if esd else 0.0
    allowed = max(kVolumeFloor * stated, min(three_esd, kVolumeBound * stated) + 0.5 * 10 ** -decimals)
    cell = cell_values(data)
    if cell:
        values, texts = cell
        # An angle of 90 or 120 degrees is one the group fixes (the group
        # not triclinic): exact, however written.
        triclinic = symbol_of(data, items(data)) in (b"P1", b"P-1", b"")
        for k in range(6):
            if k > 2 and not triclinic and values[k] in (90.0, 120.0):
                continue
            half = stated_precision(texts[k]) - 3 * stated_esd(texts[k])
            up, down = list(values), list(values)
            up[k] += half
            down[k] -= half
            if volume_of(up) and volume_of(down):
                allowed += 0.5 * abs(volume_of(up) - volume_of(down))
    return allowed


def volume_departs(copy, span, original):
    """Whether the copy's cell gives a volume its stated _cell_volume (at
    `span` of the original) does not let pass."""
    text = value_text(original, span)
    stated = number(text)
    v = cell_volume(copy)
    if stated is None or v is None:
        return False
    return abs(v - stated) > volume_allowance(text, stated, copy)


# The formula check lets a proportion pass 2 % off (and sets H and D aside).
kFormulaShare = 0.02


def formula_rounding(data):
    """Element -> the relative rounding of its count in the file's formula
    sum as written ("Fe.2": 0.25), the check's own allowance."""
    single = items(data)
    if b"_chemical_formula_sum" not in single:
        return {}
    out = {}
    for el, count in re.findall(r"([A-Z][a-z]?)([0-9.]*)", value_text(data, single[b"_chemical_formula_sum"])):
        value = number(count) if count else 1.0
        decimals = len(count.split(".")[1]) if "." in count else 0
        if value:
            out[el.encode()] = max(out.get(el.encode(), 0.0), (0.5 * 10 ** -decimals if decimals else 0.0) / value)
    return out


# The elements whose symbols begin with H or D.
HYDROGEN_LIKE = {b"He", b"Hf", b"Hg", b"Ho", b"Hs", b"Db", b"Ds", b"Dy"}


def site_rows(data, all_loops):
    """(start, end, share) of the first value of each row of the site loop;
    share: the row's occupancy over the sum of its element's (multiplicities
    taken as equal), 0 for hydrogen and deuterium, which the formula check
    sets aside."""
    for tags, c in all_loops:
        if b"_atom_site_label" in c or b"_atom_site_type_symbol" in c:
            first = c[tags[0]]
            names = c.get(b"_atom_site_type_symbol") or c.get(b"_atom_site_label")
            occ = c.get(b"_atom_site_occupancy", [])
            rows = []
            for k, (s, e) in enumerate(first):
                name = data[names[k][0]:names[k][1]].strip(b"'\"") if k < len(names) else b""
                element = re.match(rb"[A-Z][a-z]?", name)
                symbol = element.group(0) if element else b""
                # A label's letters name the longest element they begin with: Dd is deuterium.
                if len(symbol) == 2 and symbol[:1] in b"HD" and symbol not in HYDROGEN_LIKE:
                    symbol = symbol[:1]
                o = number(value_text(data, occ[k])) if k < len(occ) else 1.0
                rows.append((s, e, symbol, 1.0 if o is None else o))
            total = collections.Counter()
            for _, _, el, o in rows:
                total[el] += o
            rounding = formula_rounding(data)
            return [(s, e, 0.0 if re.match(rb"[HD]$", el) or not total[el] else
                     o / total[el] - rounding.get(el, 0.0)) for s, e, el, o in rows]
    return []


def first_difference(a, b):
    """The first byte at which two texts differ."""
    n = min(len(a), len(b))
    return next((i for i in range(n) if a[i] != b[i]), n)


# The element symbols a label or type symbol can begin with.
ELEMENTS = set("""H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se
Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb
Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr D""".split())


def element_of(text):
    """The element a type symbol or label names, None when it names none."""
    m = re.match(rb"([A-Z][a-z]?)", text.strip(b"'\""))
    if m and m.group(1).decode() in ELEMENTS:
        return m.group(1)
    m = re.match(rb"([A-Z])", text.strip(b"'\""))
    return m.group(1) if m and m.group(1).decode() in ELEMENTS else None


def operators(data, all_loops):
    """The file's symmetry operators as functions of (x, y, z), [] when none."""
    ops = []
    for tags, c in all_loops:
        for tag in (b"_symmetry_equiv_pos_as_xyz", b"_space_group_symop_operation_xyz"):
            for span in c.get(tag, []):
                text = value_text(data, span).strip("'\"").lower().replace(" ", "")
                parts = text.split(",")
                if len(parts) != 3 or not all(re.fullmatch(r"[-+xyz0-9./]+", q) for q in parts):
                    return []
                ops.append([compile(q, "op", "eval") for q in parts])
    return ops


def multiplicity(ops, xyz):
    """How many images of a position the operators give within the cell."""
    images = set()
    for op in ops:
        x, y, z = xyz
        image = tuple(round((eval(q, {}, {"x": x, "y": y, "z": z}) % 1.0) * 1000) % 1000 for q in op)
        images.add(image)
    return len(images)


kShareMargin = 1e-3


def occupancy_heard(original, copy, all_loops):
    """Whether an occupancy edit moves its element's share of the sites' sum
    past what the formula check lets pass.  Sites of one element are weighed
    by their multiplicities under the file's operators; where the element has
    several sites and the file gives no operators the share is not told, nor
    where the label names no element the script knows (the reader may read
    another, 'Wat' as O)."""
    for tags, c in all_loops:
        if b"_atom_site_occupancy" not in c:
            continue
        names = c.get(b"_atom_site_type_symbol") or c.get(b"_atom_site_label") or []
        occ = c[b"_atom_site_occupancy"]
        at = first_difference(original, copy)
        for k, span in enumerate(occ):
            if not span[0] <= at < span[1]:
                continue
            if k >= len(names):
                return False
            element = element_of(original[names[k][0]:names[k][1]])
            if not element or element in (b"H", b"D"):
                return False
            old = number(value_text(original, span))
            end = span[1] + len(copy) - len(original)
            new = number(copy[span[0]:end].decode("latin-1"))
            same = [j for j in range(min(len(occ), len(names)))
                    if element_of(original[names[j][0]:names[j][1]]) == element]
            weight = {j: 1 for j in same}
            if len(same) > 1:
                ops = operators(original, all_loops)
                coords = [c.get(b"_atom_site_fract_" + a) for a in (b"x", b"y", b"z")]
                if not ops or not all(coords):
                    return False
                for j in same:
                    xyz = [number(value_text(original, coords[a][j])) for a in range(3)]
                    if any(v is None for v in xyz):
                        return False
                    weight[j] = multiplicity(ops, xyz)
            values = {j: number(value_text(original, occ[j])) for j in same}
            total = sum(weight[j] * v for j, v in values.items() if v is not None)
            allowed = kFormulaShare + formula_rounding(original).get(element, 0.0)
            # A shift at the allowance itself (0.16 of 8.00) is told by neither
            # side's rounding: it needs a margin to be a witness.
            return (old is not None and new is not None and total > 0 and
                    weight[k] * abs(new - old) / total > allowed + kShareMargin)
        return False
    return False


# What the reader lets pass between an atom's anisotropic row and its stated
# equivalent: 5 % of the stated value beyond three of its standard
# uncertainties and half its last written digit.
kEquivalentShare = 0.05
DIAGONAL = re.compile(rb"^_atom_site_aniso_[ub]_?(11|22|33)$", re.I)
ISOTROPIC = re.compile(rb"^_atom_site_[ub]_?iso_or_equiv$", re.I)


def allowed_miss(text):
    """What a stated value as written ("0.0123(4)") lets pass."""
    digits = re.sub(r"\(.*", "", text)
    decimals = len(digits.split(".")[1]) if "." in digits else 0
    esd = re.search(r"\((\d+)\)", text)
    value = number(text) or 0.0
    return kEquivalentShare * abs(value) + 0.5 * 10 ** -decimals + (
        3 * int(esd.group(1)) * 10 ** -decimals if esd else 0)


def displacement_heard(original, copy, all_loops):
    """Whether a displacement edit moves an atom's anisotropic row and its
    stated equivalent apart by more than the reader lets pass: an edit of
    a diagonal term moves the equivalent by a third of the edit (exactly so
    in an orthogonal cell), one of the stated value by the edit itself; an
    off-diagonal term is not told."""
    moved = len(copy) - len(original)
    at = first_difference(original, copy)
    stated, rows, edit = {}, {}, None
    for tags, c in all_loops:
        labels = c.get(b"_atom_site_label") or c.get(b"_atom_site_aniso_label")
        if not labels:
            continue
        for t, spans in c.items():
            for k, span in enumerate(spans):
                if k >= len(labels):
                    break
                label = original[labels[k][0]:labels[k][1]]
                if ISOTROPIC.match(t) and b"_atom_site_label" in c:
                    stated[label] = span
                if DIAGONAL.match(t):
                    rows[label] = True
                if span[0] <= at < span[1] and (DIAGONAL.match(t) or ISOTROPIC.match(t)):
                    edit = (t, label, span)
    if edit is None:
        return False
    t, label, span = edit
    if label not in stated or label not in rows:
        return False
    old = number(value_text(original, span))
    new = number(copy[span[0]:span[1] + moved].decode("latin-1"))
    if old is None or new is None:
        return False
    shift = abs(new - old) / (3 if DIAGONAL.match(t) else 1)
    return shift > allowed_miss(value_text(original, stated[label]))


def witnesses(**held):
    """The names of the witnesses held, joined by commas ("volume,metric")."""
    return ",".join(name for name, there in held.items() if there)


def edit(data, kind, rng):
    """(copy, what was done, witnessed) for an edit of the kind, None when the
    file has nothing of the kind."""
    if kind in SYMMETRY_EDITS:
        return SYMMETRY_EDITS[kind](data, rng)
    if kind in SUPERCELL_EDITS:
        return SUPERCELL_EDITS[kind](data, rng)
    if kind in SYMBOL_FORM_EDITS:
        return SYMBOL_FORM_EDITS[kind](data, rng)
    single, all_loops = items(data), loops(data)
    column = lambda name: next((c[name] for _, c in all_loops if name in c), [])
    volume = b"_cell_volume" in single and number(value_text(data, single[b"_cell_volume"])) is not None
    # A formula tells proportions only: it needs two elements besides H and D.
    formula = b"_chemical_formula_sum" in single and len(
        set(re.findall(r"[A-Z][a-z]?", value_text(data, single[b"_chemical_formula_sum"]))) - {"H", "D"}) >= 2
    symbol = b""
    for tag in (b"_symmetry_space_group_name_h-m", b"_space_group_name_h-m_alt"):
        if tag in single:
            symbol = data[single[tag][0]:single[tag][1]].strip(b"'\" ").replace(b" ", b"")
    triclinic = symbol in (b"P1", b"P-1", b"")
    if kind in ("cell length", "cell angle"):
        names = [b"_cell_length_a", b"_cell_length_b", b"_cell_length_c"] if kind == "cell length" else \
                [b"_cell_angle_alpha", b"_cell_angle_beta", b"_cell_angle_gamma"]
        present = [n for n in names if n in single]
        if not present:
            return None
        name = rng.choice(present)
        made = digit_edit(data, [single[name]], rng)
        if not made:
            return None
        value = number(value_text(data, single[name]))
        others = [number(value_text(data, single[n])) for n in names if n in single and n != name]
        edited = items(made[0]).get(name)
        new_value = number(value_text(made[0], edited)) if edited else None
        metric = not triclinic and value is not None and (
            value in others if kind == "cell length" else value in (90.0, 120.0))
        # A witness hears the edit only where the edit moves the value past
        # what the witness itself lets pass (the reader's own tolerances).
        if metric and new_value is not None:
            # Tied lengths are kept at their mean, so a pair departs from it by
            # half their difference.
            metric = abs(new_value - value) > (2 * kMetricLength * value if kind == "cell length" else kMetricAngle)
            # ... and past what the file states of the values compared.
            stated = stated_precision(value_text(made[0], edited)) + (
                stated_precision(value_text(data, single[name])) if kind == "cell length" else 0.0)
            metric = metric and abs(new_value - value) > stated
        volume = volume and volume_departs(made[0], single[b"_cell_volume"], data)
        return made[0], name.decode() + ": " + made[1], witnesses(volume=volume, metric=metric)
    if kind in ("coordinate", "occupancy", "displacement"):
        if kind == "coordinate":
            spans = column(b"_atom_site_fract_x") + column(b"_atom_site_fract_y") + column(b"_atom_site_fract_z")
        elif kind == "occupancy":
            spans = column(b"_atom_site_occupancy")
        else:
            spans = [s for _, c in all_loops for t, v in c.items() if DISPLACEMENT.match(t) for s in v]
        made = digit_edit(data, spans, rng)
        if not made:
            return None
        if kind == "occupancy":
            return made[0], made[1], witnesses(formula=formula and occupancy_heard(data, made[0], all_loops))
        if kind == "displacement":
            return made[0], made[1], witnesses(displacement=displacement_heard(data, made[0], all_loops))
        return made[0], made[1], ""
    if kind == "line dropped":
        lines = [m.span() for m in re.finditer(rb"(?m)^[ \t]*[^\s#][^\n]*\n?", data)]
        if not lines:
            return None
        s, e = rng.choice(lines)
        line = data[s:e]
        site_row = any(s <= a < e and share > kFormulaShare for a, _, share in site_rows(data, all_loops))
        witnessed = witnesses(formula=site_row and formula, volume=line.lstrip().lower().startswith(b"_cell_") and volume)
        return data[:s] + data[e:], "line at byte %d dropped: %s" % (s + 1, line.strip()[:40].decode("latin-1")), \
            witnessed
    if kind == "byte in a tag":
        tags = [m.span(1) for m in re.finditer(rb"(?m)^[ \t]*(_[^\s]+)", data)]
        if not tags:
            return None
        s, e = rng.choice(tags)
        pos = rng.randrange(s + 1, e + 1)
        new = rng.choice([bytes([rng.randrange(128, 256)]), bytes([rng.choice(b"qxzQ")])])
        name = data[s:e].decode("latin-1")
        witnessed = witnesses(volume=name.lower().startswith("_cell_") and volume)
        return data[:pos] + new + data[pos:], "tag %s: %s put before byte %d" % (name, new.hex(), pos + 1), witnessed
    labels = column(b"_atom_site_label")
    if not labels:
        return None
    s, e = rng.choice(labels)
    pos = rng.randrange(s, e + 1)
    new = rng.choice([bytes([rng.randrange(128, 256)]), bytes([rng.choice(b"qxzQ")])])
    witnessed = witnesses(displacement=bool(column(b"_atom_site_aniso_label")))
    return data[:pos] + new + data[pos:], "label %s: %s put before byte %d" % (
        value_text(data, (s, e)), new.hex(), pos + 1), witnessed


# The atom-side edits: kinds, the edit and its witness, and how a copy of
# the database-code kind is named and found.
ATOM_KINDS = ["atom row twice", "aniso beside iso", "decimal point lost", "byte in the code"]
KINDS += ATOM_KINDS
OFF_DIAGONAL = re.compile(rb"^_atom_site_aniso_u_(12|13|23)$", re.I)
ANISO_U = {t: re.compile(rb"^_atom_site_aniso_u_%s$" % t, re.I) for t in (b"11", b"22", b"33", b"12", b"13", b"23")}
# The site check names a site filled past 1.05; a file's coordinates are
# named beyond -1 to 2.
kSiteFill = 1.05
kCoordinateRange = (-1.0, 2.0)
CODE_BASE = 800000000


def positive_definite(u):
    """Whether the symmetric tensor U (11 22 33 12 13 23) is positive
    definite (Sylvester's minors; the scaling by the reciprocal lengths and
    the cell's axes keeps it so)."""
    u11, u22, u33, u12, u13, u23 = u
    return u11 > 0 and u11 * u22 - u12 * u12 > 0 and (
        u11 * (u22 * u33 - u23 * u23) - u12 * (u12 * u33 - u23 * u13) + u13 * (u12 * u23 - u22 * u13)) > 0


def site_loop(all_loops):
    """The columns of the atom-site loop, None when the file has none."""
    return next(((tags, c) for tags, c in all_loops if b"_atom_site_fract_x" in c), None)


def atom_edit(data, kind, rng, k):
    """(copy, what was done, witnessed) for an edit of the atom-side kinds, None
    when the file has nothing of the kind; `k` numbers the copy (the code
    kind gives it a code of its own)."""
    all_loops = loops(data)
    sites = site_loop(all_loops)
    if kind == "atom row twice":
        if not sites:
            return None
        tags, c = sites
        rows = list(zip(*(c[t] for t in tags)))
        if not rows:
            return None
        n = rng.randrange(len(rows))
        start, end = rows[n][0][0], rows[n][-1][1]
        occ = c.get(b"_atom_site_occupancy")
        o = number(value_text(data, occ[n])) if occ and n < len(occ) else 1.0
        copy = data[:end] + b"\n" + data[start:end] + data[end:]
        label = value_text(data, rows[n][0])
        return copy, "row %d (%s) given twice" % (n + 1, label), witnesses(site=o is not None and 2 * o > kSiteFill)
    if kind == "aniso beside iso":
        stated = set()
        if sites:
            _, c = sites
            iso = next((v for t, v in c.items() if ISOTROPIC.match(t)), [])
            labels = c.get(b"_atom_site_label", [])
            stated = {data[s:e] for (s, e), (vs, ve) in zip(labels, iso) if number(data[vs:ve].decode("latin-1")) is not None}
        for _, c in all_loops:
            if b"_atom_site_aniso_label" not in c:
                continue
            names = {t: v for t, v in c.items() if any(r.match(t) for r in ANISO_U.values())}
            order = [next((v for t, v in names.items() if ANISO_U[x].match(t)), None) for x in ANISO_U]
            if any(v is None for v in order):
                return None
            rows = [r for r, (s, e) in enumerate(c[b"_atom_site_aniso_label"]) if data[s:e] in stated]
            if not rows:
                return None
            r = rng.choice(rows)
            term = rng.randrange(3, 6)
            span = order[term][r]
            if rng.random() < 0.5:
                made = digit_edit(data, [span], rng)
                if not made:
                    return None
                copy, what = made
            else:
                copy, what = data[:span[0]] + b"5.000" + data[span[1]:], "set to 5.000"
            moved = len(copy) - len(data)
            u = [number(value_text(data, order[t][r])) for t in range(6)]
            new = number(copy[span[0]:span[1] + moved].decode("latin-1"))
            label = value_text(data, c[b"_atom_site_aniso_label"][r])
            witnessed = None not in u and new is not None and positive_definite(u) and \
                not positive_definite(u[:term] + [new] + u[term + 1:])
            return copy, "U_%s of %s: %s" % (["11", "22", "33", "12", "13", "23"][term], label, what), \
                witnesses(tensor=witnessed)
        return None
    if kind == "decimal point lost":
        if not sites:
            return None
        _, c = sites
        spans = [sp for t in (b"_atom_site_fract_x", b"_atom_site_fract_y", b"_atom_site_fract_z") for sp in c.get(t, [])
                 if b"." in data[sp[0]:sp[1]] and number(value_text(data, sp)) is not None]
        if not spans:
            return None
        s, e = rng.choice(spans)
        dot = data.index(b".", s)
        copy = data[:dot] + data[dot + 1:]
        new = number(copy[s:e - 1].decode("latin-1"))
        far = new is not None and not kCoordinateRange[0] <= new <= kCoordinateRange[1]
        return copy, "%s written %s" % (value_text(data, (s, e)), copy[s:e - 1].decode("latin-1")), witnesses(range=far)
    single = items(data)
    if b"_cod_database_code" not in single:
        return None
    s, e = single[b"_cod_database_code"]
    code = str(CODE_BASE + k).encode()
    pos = rng.randrange(len(code) + 1)
    new = rng.choice([bytes([rng.randrange(128, 256)]), bytes([rng.choice(b"OoIlx")]), b" "])
    damaged = b"'" + code[:pos] + new + code[pos:] + b"'"
    return data[:s] + damaged + data[e:], "code %s written %s" % (code.decode(), damaged.decode("latin-1")), \
        witnesses(code=True)


def copy_name(kind, k):
    """The file name of job k: its number, or codeN.cif for a copy whose
    card id comes from its code."""
    return "code%d.cif" % k if kind == "byte in the code" else "%d.cif" % (900000000 + k)


def code_card(path, numbers, rows, said):
    """The card of a copy of the code kind: the row of its own code, or of
    the running number the build gave it; "another id" when the build made
    its card under neither, None when it made none."""
    if any(line.startswith("no card: ") for line in said):
        return None
    k = int(os.path.basename(path)[4:-4])
    return rows.get(numbers.get(path, CODE_BASE + k), "another id")


# The witnesses of the atom-side edits, for the table of silent copies.
ATOM_WITNESSES = ("site", "tensor", "range", "code")


def statements(lines):
    """The build's lines about a file that can tell an edit: all but the one
    saying where the card's line window ends, which follows any edit of the
    cell or the intensities and tells none of them."""
    return [line for line in lines if "The card's lines come from its " not in line]
# Edits of the cell of a group with a rhombohedral lattice, which the reader
# holds against its setting as written before completing it from a (and
# alpha), and of the Hall symbol, which the reader holds against the
# Hermann-Mauguin symbol and the operators.

CELL_ITEMS = [b"_cell_length_a", b"_cell_length_b", b"_cell_length_c",
              b"_cell_angle_alpha", b"_cell_angle_beta", b"_cell_angle_gamma"]


def stated_precision(text):
    """What a value as written ("4.9920", "5.12(1)") states of its
    precision: three standard uncertainties and half its last digit."""
    digits = re.sub(r"\(.*", "", text)
    mantissa = re.split(r"[eEdD]", digits)[0]
    decimals = len(mantissa.split(".")[1]) if "." in mantissa else 0
    esd = re.search(r"\((\d+)\)", text)
    return 0.5 * 10 ** -decimals + (3 * int(esd.group(1)) * 10 ** -decimals if esd else 0)


def stated_esd(text):
    """The standard uncertainty a value as written states, 0 when none."""
    digits = re.sub(r"\(.*", "", text)
    mantissa = re.split(r"[eEdD]", digits)[0]
    decimals = len(mantissa.split(".")[1]) if "." in mantissa else 0
    esd = re.search(r"\((\d+)\)", text)
    return int(esd.group(1)) * 10 ** -decimals if esd else 0.0


def symbol_of(data, single):
    """The Hermann-Mauguin symbol as written, without quotes and blanks."""
    for tag in (b"_symmetry_space_group_name_h-m", b"_space_group_name_h-m_alt"):
        if tag in single:
            return data[single[tag][0]:single[tag][1]].strip(b"'\" ").replace(b" ", b"")
    return b""


def r_setting_edit(data, rng):
    """A digit of a cell parameter of an R group lost or changed.  Witnesses:
    the setting's conditions (a = b, alpha = beta = 90, gamma = 120 on
    hexagonal axes; a = b = c, alpha = beta = gamma on rhombohedral ones)
    where the edit departs past what the reader lets pass (the file's
    precision, and the cell the rotations keep within 0.02 % of a length
    or 0.1 degree: the mean of a pair, or of three, moves by a half or two
    thirds of an edit), and the stated _cell_volume."""
    single = items(data)
    if not symbol_of(data, single).upper().startswith(b"R") or any(n not in single for n in CELL_ITEMS):
        return None
    old = [number(value_text(data, single[n])) for n in CELL_ITEMS]
    if any(v is None for v in old):
        return None
    k = rng.randrange(6)
    made = digit_edit(data, [single[CELL_ITEMS[k]]], rng)
    if not made:
        return None
    edited = items(made[0]).get(CELL_ITEMS[k])
    new = number(value_text(made[0], edited)) if edited else None
    rhombohedral = max(old[:3]) - min(old[:3]) < 0.01 * max(old[:3]) and max(old[3:]) - min(old[3:]) < 1
    metric = False
    if new is not None:
        allowed = stated_precision(value_text(made[0], edited))
        if rhombohedral:
            tied = [j for j in ((0, 1, 2) if k < 3 else (3, 4, 5)) if j != k]
            floor = 1.5 * (kMetricLength * old[k] if k < 3 else kMetricAngle)
            metric = all(abs(new - old[j]) > max(floor, allowed + stated_precision(value_text(data, single[CELL_ITEMS[j]])))
                         for j in tied)
        elif k in (0, 1):
            j = 1 - k
            metric = abs(new - old[j]) > max(2 * kMetricLength * old[k],
                                             allowed + stated_precision(value_text(data, single[CELL_ITEMS[j]])))
        elif k > 2:
            metric = abs(new - (120.0 if k == 5 else 90.0)) > max(kMetricAngle, allowed)
    volume = b"_cell_volume" in single and volume_departs(made[0], single[b"_cell_volume"], data)
    return made[0], CELL_ITEMS[k].decode() + ": " + made[1], witnesses(volume=volume, metric=metric)


HALL_CHARACTERS = b"-123456PIFCABRabcnuvwdxyz*"


def hall_edit(data, rng):
    """A character of the Hall symbol changed.  Witness: the
    Hermann-Mauguin symbol or the operator list beside it, by which the
    reader hears a Hall symbol of another group."""
    single = items(data)
    span = single.get(b"_symmetry_space_group_name_hall") or single.get(b"_space_group_name_hall")
    if not span:
        return None
    s, e = span
    if data[s:s + 1] in (b"'", b'"'):
        s, e = s + 1, e - 1
    if e <= s:
        return None
    pos = rng.randrange(s, e)
    new = rng.choice([c for c in HALL_CHARACTERS if c != data[pos]])
    operators = any(t in (b"_symmetry_equiv_pos_as_xyz", b"_space_group_symop_operation_xyz")
                    for tags, _ in loops(data) for t in tags)
    symbols = bool(symbol_of(data, single).strip(b"?.")) or operators
    return data[:pos] + bytes([new]) + data[pos + 1:], "Hall symbol %s: byte %d changed to %s" % (
        value_text(data, span), pos + 1, chr(new)), witnesses(symbols=symbols)


def precision_edit(data, rng):
    """A tied cell parameter written with few digits, or moved by a digit
    and given a wide esd.  Witness: the group's metric, always."""
    single = items(data)
    symbol = symbol_of(data, single)
    if symbol in (b"P1", b"P-1", b"") or any(n not in single for n in CELL_ITEMS):
        return None
    old = [number(value_text(data, single[n])) for n in CELL_ITEMS]
    if any(v is None for v in old):
        return None
    tied = [k for k in range(6)
            if (k < 3 and any(old[j] == old[k] for j in range(3) if j != k)) or (k >= 3 and old[k] in (90.0, 120.0))]
    if not tied:
        return None
    k = rng.choice(tied)
    s, e = single[CELL_ITEMS[k]]
    text = value_text(data, (s, e))
    plain = re.sub(r"\(.*", "", text)
    if rng.random() < 0.5:
        decimals = rng.choice([0, 1])
        new = "%.*f" % (decimals, old[k]) if decimals else "%d" % round(old[k])
        if new == plain:
            return None
        what = "written with %d decimals: %s" % (decimals, new)
    else:
        made = digit_edit(plain.encode("latin-1"), [(0, len(plain))], rng)
        if not made or number(made[0].decode("latin-1")) in (None, old[k]):
            return None
        new = made[0].decode("latin-1") + "(999)"
        what = "%s and esd (999): %s" % (made[1], new)
    return data[:s] + new.encode("latin-1") + data[e:], "%s %s: %s" % (CELL_ITEMS[k].decode(), text, what), \
        witnesses(metric=True)


SYMMETRY_EDITS = {"R-setting cell": r_setting_edit, "Hall symbol": hall_edit, "cell precision": precision_edit}
# Copies whose card must keep the cell that the original's card ties.
CELL_KEPT = ("cell precision",)


def cell_kept(copy, original):
    """Whether the copy's card cell (a, b, c, alpha, beta, gamma, crystal
    system) ties what the original's ties: its equal lengths and angles and
    its angles of 90 or 120 degrees, as far as the system ties them (of a
    monoclinic cell's right angles one may be free: two must stay)."""
    system = original[6]
    fixed = [k for k in range(3, 6) if original[k] in (90.0, 120.0)]
    if system.startswith(("Triclinic", "Monoclinic", "Orthorhombic")):
        pairs = []
    else:
        pairs = [(i, j) for i, j in ((0, 1), (0, 2), (1, 2), (3, 4), (3, 5), (4, 5)) if original[i] == original[j]]
    lengths = all(abs(copy[i] - copy[j]) <= 1e-6 * abs(copy[i]) for i, j in pairs)
    kept = [k for k in fixed if copy[k] == original[k]]
    if system.startswith("Triclinic"):
        return True
    if system.startswith("Monoclinic"):
        return len(kept) >= min(2, len(fixed))
    return lengths and len(kept) == len(fixed)
KINDS += list(SYMMETRY_EDITS)
# Edits that a witness hears only at its own precision: a cell parameter
# moved by less than 0.2 % of the stated volume but past what that volume,
# as the file writes it, lets pass; and a group of two origins written as
# its plain symbol, without operators or Hall symbol, its coordinates in
# either origin.


def volume_witnessed_edit(data, rng):
    """A digit of a cell parameter changed so that the volume moves past what
    the stated _cell_volume (written with an esd) lets pass, yet by less than
    0.2 % of it beyond three esd and half a digit (the share once let pass
    whatever the esd).  Witness: the stated volume, always."""
    single = items(data)
    span = single.get(b"_cell_volume")
    if not span or "(" not in value_text(data, span) or not cell_values(data):
        return None
    text = value_text(data, span)
    stated = number(text)
    if not stated:
        return None
    old_share = kVolumeBound * stated + 3 * stated_esd(text) + stated_precision(text) - 3 * stated_esd(text)
    for _ in range(40):
        name = rng.choice(CELL_ITEMS)
        value_span = single[name]
        # The digits of the value itself, not of its esd.
        plain = re.sub(r"\(.*", "", value_text(data, value_span))
        made = digit_edit(data, [(value_span[0], value_span[0] + len(plain))], rng)
        if not made or not made[1].startswith("digit at byte") or "lost" in made[1]:
            continue
        v = cell_volume(made[0])
        if v is None:
            continue
        off = abs(v - stated)
        if 1.5 * volume_allowance(text, stated, made[0]) < off < old_share:
            return made[0], name.decode() + ": " + made[1], witnesses(volume=True)
    return None


# The shift from origin choice 1 to origin choice 2 of the groups with two
# origins (x2 = x1 + shift), by group number.
ORIGIN_SHIFTS = {48: (1 / 4, 1 / 4, 1 / 4), 50: (1 / 4, 1 / 4, 0), 59: (1 / 4, 1 / 4, 0), 68: (0, 1 / 4, 1 / 4),
                 70: (-1 / 8, -1 / 8, -1 / 8), 85: (-1 / 4, 1 / 4, 0), 86: (-1 / 4, -1 / 4, -1 / 4),
                 88: (0, -1 / 4, -1 / 8), 125: (-1 / 4, -1 / 4, 0), 126: (-1 / 4, -1 / 4, -1 / 4),
                 129: (-1 / 4, 1 / 4, 0), 130: (-1 / 4, 1 / 4, 0), 133: (-1 / 4, 1 / 4, -1 / 4),
                 134: (-1 / 4, 1 / 4, -1 / 4), 137: (-1 / 4, 1 / 4, -1 / 4), 138: (-1 / 4, 1 / 4, -1 / 4),
                 141: (0, 1 / 4, -1 / 8), 142: (0, 1 / 4, -1 / 8), 201: (-1 / 4, -1 / 4, -1 / 4),
                 203: (-1 / 8, -1 / 8, -1 / 8), 222: (-1 / 4, -1 / 4, -1 / 4), 224: (-1 / 4, -1 / 4, -1 / 4),
                 227: (-1 / 8, -1 / 8, -1 / 8), 228: (-3 / 8, -3 / 8, -3 / 8)}
SYMOP_TAGS = (b"_symmetry_equiv_pos_as_xyz", b"_space_group_symop_operation_xyz")


def cell_content(ops, sites, shift):
    """Element -> atoms in the cell (H and D aside) of sites (element, x, y,
    z, occupancy) under the operators moved by `shift`: op(x - shift) + shift."""
    content = collections.Counter()
    for el, x, y, z, o in sites:
        if el in (b"H", b"D"):
            continue
        images = set()
        for op in ops:
            at = {"x": x - shift[0], "y": y - shift[1], "z": z - shift[2]}
            images.add(tuple(round(((eval(q, {}, at) + shift[i]) % 1.0) * 1000) % 1000 for i, q in enumerate(op)))
        content[el] += len(images) * o
    return content


def formula_units_content(data, single):
    """Element -> atoms in the cell that _cell_formula_units_Z times
    _chemical_formula_sum gives (H and D aside); None without either."""
    z, formula = single.get(b"_cell_formula_units_z"), single.get(b"_chemical_formula_sum")
    units = number(value_text(data, z)) if z else None
    if not units or not formula:
        return None
    stated = collections.Counter()
    for el, count in re.findall(r"([A-Z][a-z]?)([0-9.]*)", value_text(data, formula)):
        if el not in ("H", "D"):
            stated[el.encode()] += units * (number(count) if count else 1.0)
    return stated


def content_fits(content, stated):
    """Whether a cell content agrees with Z times the formula: within 2 %
    of each element's count and 0.05 of an atom."""
    return all(abs(content.get(el, 0) - stated.get(el, 0)) <= 0.02 * stated.get(el, 0) + 0.05
               for el in set(content) | set(stated))


def site_atoms(data, c):
    """(coordinate spans by axis, [(element, x, y, z, occupancy)]) of the
    site loop's columns `c`; atoms None when a coordinate is no number or a
    row names no element."""
    coords = [c.get(b"_atom_site_fract_" + a) for a in (b"x", b"y", b"z")]
    names = c.get(b"_atom_site_type_symbol") or c.get(b"_atom_site_label")
    if not all(coords) or not names:
        return coords, None
    occ = c.get(b"_atom_site_occupancy", [])
    atoms = []
    for k in range(len(coords[0])):
        xyz = [number(value_text(data, coords[i][k])) if k < len(coords[i]) else None for i in range(3)]
        o = number(value_text(data, occ[k])) if k < len(occ) else 1.0
        el = element_of(data[names[k][0]:names[k][1]]) if k < len(names) else None
        if None in xyz or el is None:
            return coords, None
        atoms.append((el, xyz[0], xyz[1], xyz[2], 1.0 if o is None else o))
    return coords, atoms


def plain_origin_edit(data, rng):
    """A group of two origins named by its plain Hermann-Mauguin symbol: its
    operator loop and Hall symbol left out, the symbol without its origin
    choice, and half the time the coordinates moved to the other origin.
    Witness: the file's _cell_formula_units_Z times its formula, where the
    sites fit it in the origin they are in and not in the other."""
    single, all_loops = items(data), loops(data)
    span = single.get(b"_space_group_it_number") or single.get(b"_symmetry_int_tables_number")
    number_of = number(value_text(data, span)) if span else None
    if number_of not in ORIGIN_SHIFTS:
        return None
    ops = operators(data, all_loops)
    sites = site_loop(all_loops)
    if not ops or not sites:
        return None
    # Origin choice 2 puts the centre of symmetry at the origin.
    origin = 2 if any(all(compile_text == "-" + v for compile_text, v in zip(texts, "xyz"))
                      for texts in symop_texts(data, all_loops)) else 1
    coords, atoms = site_atoms(data, sites[1])
    if atoms is None:
        return None
    shift = ORIGIN_SHIFTS[number_of]
    if origin == 2:
        shift = tuple(-v for v in shift)
    move = rng.random() < 0.5
    # The copy: coordinates moved when asked (rows written anew), then the
    # symbol made plain and the operators and the Hall symbol left out.
    copy = data
    if move:
        for k in reversed(range(len(atoms))):
            for i in reversed(range(3)):
                s, e = coords[i][k]
                copy = copy[:s] + ("%.5f" % ((atoms[k][1 + i] + shift[i]) % 1.0)).encode() + copy[e:]
    lines = []
    for line in copy.split(b"\n"):
        low = line.strip().lower()
        if low.startswith((b"_symmetry_space_group_name_hall", b"_space_group_name_hall")):
            continue
        if low.startswith((b"_symmetry_space_group_name_h-m", b"_space_group_name_h-m_alt")):
            tag = line.split()[0]
            plain = re.sub(rb"\s*(:\s*[12]|\(origin.*|\s[SZsz])\s*$", b"",
                           line[len(line) - len(line.lstrip()) + len(tag):].strip().strip(b"'\"").strip())
            line = tag + b" '" + re.sub(rb"\s*:\s*[12]\s*", b"", plain) + b"'"
        lines.append(line)
    copy = drop_symop_loop(b"\n".join(lines))
    if copy is None:
        return None
    stated = formula_units_content(data, single)
    witnessed = stated is not None and content_fits(cell_content(ops, atoms, (0, 0, 0)), stated) and \
        not content_fits(cell_content(ops, atoms, shift), stated)
    return copy, "origin choice %d, coordinates %s, plain symbol" % (origin, "moved to the other origin" if move
                                                                     else "kept"), witnesses(origin=witnessed)


def symop_texts(data, all_loops):
    """The operators of the file as their three texts, without blanks."""
    out = []
    for _, c in all_loops:
        for tag in SYMOP_TAGS:
            for span in c.get(tag, []):
                parts = value_text(data, span).strip("'\"").lower().replace(" ", "").split(",")
                if len(parts) == 3:
                    out.append(parts)
    return out


def drop_symop_loop(data):
    """The file without the loop of its operators (and the operator ids
    beside them), None when the loop holds other columns."""
    for start, tags, _, end in loop_heads(data):
        if not any(t in SYMOP_TAGS for t in tags):
            continue
        if not all(t.startswith((b"_symmetry_equiv_pos", b"_space_group_symop")) for t in tags):
            return None
        return data[:start] + data[end:]
    return None


_FULL_SYMBOLS = None


def full_symbols():
    """Group number -> the full Hermann-Mauguin symbol the library gives its
    origin choice 1 ('F 41/d -3 2/m'), for the groups of two origins whose
    first older symbol is a full one."""
    global _FULL_SYMBOLS
    if _FULL_SYMBOLS is None:
        _FULL_SYMBOLS = {}
        for number, symbol, old in library_records(SYMINFO):
            plain = re.sub(r"\s*:\s*1$", "", symbol)
            if number in ORIGIN_SHIFTS and symbol.endswith(":1") and "/" in old and \
                    old.replace(" ", "") != plain.replace(" ", ""):
                _FULL_SYMBOLS.setdefault(number, old)
    return _FULL_SYMBOLS


def symbol_form(number, plain, origin, rng):
    """One other form of a two-origin symbol for coordinates in origin
    choice `origin`: the full symbol, which names no origin; the choice in
    words ("(origin choice 1)"); or, for origin choice 2, its centre of
    symmetry ("{origin @ -1}", "{origin @ centre}")."""
    plain = re.sub(r"\s*(:\s*[12]|\(origin.*|\{origin.*|\s[SZsz])\s*$", "", plain.strip("'\" ")).strip()
    if not plain:
        return None
    forms = ["words"] + (["full"] if number in full_symbols() else []) + (["centre"] if origin == 2 else [])
    kind = rng.choice(forms)
    if kind == "full":
        return full_symbols()[number], "full", False
    if kind == "centre":
        text = "%s %s" % (plain, rng.choice(["{origin @ -1}", "{origin @ centre}"]))
        return text, "'%s'" % text, True
    text = "%s (origin choice %d)" % (plain, origin)
    return text, "'%s'" % text, True


def origin_form_edit(data, rng):
    """A group of two origins named by another form of its symbol (full, or
    with origin words), made as the plain two-origin copy is, its symbol
    then written in the form drawn (the words name the origin the copy's
    coordinates are in).  Witness: the file's Z times its formula as for
    the plain symbol, or the symbol's own words (counted as symbols)."""
    made = plain_origin_edit(data, rng)
    if made is None:
        return None
    copy, what, held = made
    m = re.match(r"origin choice (\d), coordinates (kept|moved)", what)
    span = item_span(copy, HM_TAGS)
    single = items(data)
    number_span = single.get(b"_space_group_it_number") or single.get(b"_symmetry_int_tables_number")
    if not m or not span or not number_span:
        return None
    origin = int(m.group(1)) if m.group(2) == "kept" else 3 - int(m.group(1))
    written = symbol_form(number(value_text(data, number_span)), value_text(copy, span), origin, rng)
    if written is None:
        return None
    copy = copy[:span[0]] + ("'%s'" % written[0]).encode() + copy[span[1]:]
    return copy, what.replace("plain symbol", "symbol " + written[1]), \
        ",".join(w for w in (held, "symbols" if written[2] else "") if w)


# Copies whose card may name the group in the other origin: the same
# structure, its space-group field without the origin choice compared.
ORIGIN_FREE = ("plain two-origin symbol", "two-origin symbol forms")


def without_origin(card):
    """A card row (name, mineral, formula, space group, ...) with its space
    group named without an origin choice."""
    if card is None or not isinstance(card[3], str):
        return card
    return card[:3] + (re.sub(r"\s*:\s*[12]\s*$", "", card[3]),) + card[4:]


WITNESS_PRECISION_EDITS = {"volume witnessed": volume_witnessed_edit, "plain two-origin symbol": plain_origin_edit,
                           "two-origin symbol forms": origin_form_edit}
SYMMETRY_EDITS.update(WITNESS_PRECISION_EDITS)
KINDS += list(WITNESS_PRECISION_EDITS)


# Supercells: the file's structure written anew in P 1 on a cell of 2, 3 or
# 4 of its cells along one axis or all three, every image of every site
# listed (anisotropic displacements turned with their operators).  Such a
# copy describes the same crystal: its card must show the original's lines
# (d-values, intensities) or say why it does not.

# Multiples of the cell a copy may take, and the most atoms and volume (A^3)
# of a copy: a card of more reflections than its cap is another card.
SUPERCELLS = [(2, 1, 1), (1, 2, 1), (1, 1, 2), (2, 2, 2), (3, 3, 3), (4, 4, 4)]
kSupercellAtoms = 3000
kSupercellVolume = 11500.0
# Images of a site closer than this (A) are one atom; images a little
# further apart than that, up to the card's site tolerance and beyond it,
# are sites whose card the copy cannot repeat (the card counts them as one).
kSameImage = 0.01
kNearImage = 0.35
ANISO_TAGS = [b"_atom_site_aniso_%s_%s" % (kind, t) for kind in (b"u", b"b")
              for t in (b"11", b"22", b"33", b"12", b"13", b"23")]


def cell_parameters(data):
    """The six cell values of a file, None when one is missing."""
    single = items(data)
    values = [number(value_text(data, single[t])) if t in single else None for t in CELL_ITEMS]
    return None if any(v is None for v in values) else values


def metric_of(cell):
    """The metric tensor of the cell, and the reciprocal lengths."""
    a, b, c = cell[:3]
    ca, cb, cg = (math.cos(math.radians(v)) for v in cell[3:])
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]]
    det = (g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
           g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]))
    if det <= 0:
        return None, None
    cof = [g[1][1] * g[2][2] - g[1][2] ** 2, g[0][0] * g[2][2] - g[0][2] ** 2, g[0][0] * g[1][1] - g[0][1] ** 2]
    return g, [math.sqrt(cof[i] / det) for i in range(3)]


def frac_distance(g, p, q):
    """The distance (A) between two fractional positions, nearest images."""
    d = [(p[i] - q[i]) - round(p[i] - q[i]) for i in range(3)]
    return math.sqrt(max(0.0, sum(d[i] * g[i][j] * d[j] for i in range(3) for j in range(3))))


def apply_op(op, xyz):
    x, y, z = xyz
    return [eval(q, {}, {"x": x, "y": y, "z": z}) for q in op]


def turned(op, u, recip):
    """The anisotropic terms (11 22 33 12 13 23, a*-scaled as CIF writes
    them) of the image under the operator: beta' = R beta R^T."""
    t = apply_op(op, (0.0, 0.0, 0.0))
    r = [[apply_op(op, [1.0 if k == j else 0.0 for k in range(3)])[i] - t[i] for j in range(3)] for i in range(3)]
    idx = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
    beta = [[0.0] * 3 for _ in range(3)]
    for v, (i, j) in zip(u, idx):
        beta[i][j] = beta[j][i] = v * recip[i] * recip[j]
    out = [[sum(r[i][k] * beta[k][l] * r[j][l] for k in range(3) for l in range(3)) for j in range(3)] for i in range(3)]
    return [out[i][j] / (recip[i] * recip[j]) for i, j in idx]


def supercell_edit(data, rng, defect=False):
    """The structure as a supercell in P 1 (see SUPERCELLS); None when the
    file gives no operators (nor P 1), a value that is no number, sites
    whose images the card would merge, or no multiple fits the limits.
    With `defect`, one atom of the supercell moved by kDefectShift along one
    axis, as computed structures are written."""
    cell = cell_parameters(data)
    all_loops = loops(data)
    sites = site_loop(all_loops)
    if cell is None or not sites:
        return None
    g, recip = metric_of(cell)
    if g is None:
        return None
    ops = operators(data, all_loops)
    if not ops:
        if symbol_of(data, items(data)) not in (b"P1", b"P 1"):
            return None
        ops = [[compile(q, "op", "eval") for q in ("x", "y", "z")]]
    tags, c = sites
    labels = c.get(b"_atom_site_label")
    if not labels:
        return None
    column = lambda name: c.get(name, [])
    iso_tag = next((t for t in tags if ISOTROPIC.match(t) or re.match(rb"^_atom_site_[ub]_iso$", t, re.I)), None)
    aniso = {}
    for _, a in all_loops:
        if b"_atom_site_aniso_label" not in a:
            continue
        present = [t for t in ANISO_TAGS if t in a]
        if len(present) != 6:
            return None
        for k, span in enumerate(a[b"_atom_site_aniso_label"]):
            values = [number(value_text(data, a[t][k])) if k < len(a[t]) else None for t in present]
            if any(v is None for v in values):
                return None
            aniso[data[span[0]:span[1]]] = (values, present[0][16:17])
    rows = []
    for k, span in enumerate(labels):
        text = lambda name: value_text(data, column(name)[k]) if k < len(column(name)) else None
        if (text(b"_atom_site_calc_flag") or "").lower() == "dum":
            continue
        xyz = [number(text(b"_atom_site_fract_" + a) or "?") for a in (b"x", b"y", b"z")]
        if any(v is None for v in xyz):
            return None
        images = []
        for op in ops:
            p = [v % 1.0 for v in apply_op(op, xyz)]
            near = [frac_distance(g, p, q) for q, _ in images]
            if any(d < kSameImage for d in near):
                continue
            if any(d < kNearImage for d in near):
                return None
            images.append((p, op))
        # Without a type symbol the label names the element; written as a
        # type symbol, "La2" would name an ion.
        symbol = text(b"_atom_site_type_symbol")
        if symbol is None:
            element = element_of(data[span[0]:span[1]])
            if element is None:
                return None
            symbol = element.decode()
        rows.append((data[span[0]:span[1]].decode("latin-1"), symbol, text(b"_atom_site_occupancy"),
                     text(iso_tag) if iso_tag else None, aniso.get(data[span[0]:span[1]]), images))
    fits = [m for m in SUPERCELLS
            if m[0] * m[1] * m[2] * sum(len(r[5]) for r in rows) <= kSupercellAtoms and
            m[0] * m[1] * m[2] * math.sqrt(max(0.0, g[0][0] * g[1][1] * g[2][2])) <= kSupercellVolume * 4]
    volume = math.sqrt(abs(g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                           g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                           g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0])))
    fits = [m for m in fits if m[0] * m[1] * m[2] * volume <= kSupercellVolume]
    if not rows or not fits:
        return None
    n = rng.choice(fits)
    single = items(data)
    out = ["data_supercell"]
    if b"_chemical_formula_sum" in single:
        out.append("_chemical_formula_sum " + value_text(data, single[b"_chemical_formula_sum"]))
    for i, tag in enumerate(CELL_ITEMS):
        out.append("%s %s" % (tag.decode(), ("%.6f" % (cell[i] * n[i])) if i < 3 else
                               re.sub(r"\(.*", "", value_text(data, single[tag]))))
    out += ["_symmetry_space_group_name_H-M 'P 1'", "loop_", "_symmetry_equiv_pos_as_xyz", "x,y,z", "loop_",
            "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
            "_atom_site_fract_z", "_atom_site_occupancy"]
    if iso_tag:
        out.append(iso_tag.decode())
    turned_rows, count, atom_lines = [], 0, []
    for label, symbol, occupancy, iso, anis, images in rows:
        for p, op in images:
            for i in range(n[0]):
                for j in range(n[1]):
                    for k in range(n[2]):
                        count += 1
                        name = "%s_%d" % (label, count)
                        row = [name, symbol, "%.6f" % ((p[0] + i) / n[0]), "%.6f" % ((p[1] + j) / n[1]),
                               "%.6f" % ((p[2] + k) / n[2]), occupancy or "1"]
                        if iso_tag:
                            row.append(iso or "?")
                        atom_lines.append(len(out))
                        out.append(" ".join(row))
                        if anis:
                            turned_rows.append((name, turned(op, anis[0], recip), anis[1]))
    if turned_rows:
        kind = turned_rows[0][2].decode().upper()
        out += ["loop_", "_atom_site_aniso_label"] + ["_atom_site_aniso_%s_%s" % (kind, t)
                                                       for t in ("11", "22", "33", "12", "13", "23")]
        out += [name + " " + " ".join("%.6f" % v for v in u) for name, u, _ in turned_rows]
    what = "%dx%dx%d supercell in P 1 (%d atoms)" % (n + (count,))
    if defect:
        at, axis = rng.choice(atom_lines), rng.randrange(3)
        fields = out[at].split(" ")
        fields[2 + axis] = "%.6f" % (float(fields[2 + axis]) + kDefectShift)
        out[at] = " ".join(fields)
        what += ", %s moved by %g along %s" % (fields[0], kDefectShift, "xyz"[axis])
    return ("\n".join(out) + "\n").encode("latin-1"), what, ""


def card_lines(card):
    """The lines of a card row as (d, intensity) pairs, by descending d;
    None when the row holds none."""
    d, i = numbers_of(card[10] or ""), numbers_of(card[11] or "")
    if not d or not i or len(d) != len(i):
        return None
    return sorted(zip(d, i), key=lambda x: -x[0])


def same_lines(copy, original, floor=0.0):
    """Whether two cards show one pattern: the same lines, their d-values
    within a relative 1e-4, their intensities (1000 for the strongest)
    within 1e-3 of the strongest; lines weaker than `floor` (on that scale)
    set aside."""
    a, b = card_lines(copy), card_lines(original)
    if floor > 0.0 and a is not None and b is not None:
        a, b = [x for x in a if x[1] >= floor], [y for y in b if y[1] >= floor]
    if a is None or b is None or len(a) != len(b):
        return a == b
    return all(abs(x[0] - y[0]) <= 1e-4 * y[0] and abs(x[1] - y[1]) <= 1.0 for x, y in zip(a, b))


def foreign_strongest(copy, original):
    """Whether the strongest line of the copy's card lies at a d-value that
    the original's lines cover but none of them has: a card of noise."""
    a, b = card_lines(copy), card_lines(original)
    if not a or not b:
        return False
    d = max(a, key=lambda x: x[1])[0]
    return d >= b[-1][0] * (1 - 1e-4) and not any(abs(d - y[0]) <= 1e-4 * y[0] for y in b)


SUPERCELL_EDITS = {"supercell": supercell_edit}
# Copies judged by the lines of their card (the cell, group and atoms differ).
PATTERN_KEPT = tuple(SUPERCELL_EDITS)
KINDS += list(SUPERCELL_EDITS)


# ---------------------------------------------------------------- symbol forms
# Symbols a file may write for its group beside the library's: the symbol
# with e of the current tables (C m c e for C m c a), and a triclinic
# structure described in a centred cell (A -1).  The copy's card must be
# the original's, named with the symbol the copy writes.

from gen_glide_e_symbols import e_full_symbol, e_symbol, library_records

SYMINFO = "/usr/share/ccp4/syminfo.lib"
HM_TAGS = (b"_symmetry_space_group_name_h-m", b"_space_group_name_h-m_alt")
HALL_TAGS = (b"_symmetry_space_group_name_hall", b"_space_group_name_hall")
OPERATOR_TAGS = (b"_symmetry_equiv_pos_as_xyz", b"_space_group_symop_operation_xyz")
_E_FORMS = None


def e_forms():
    """Library symbol without blanks, lower case -> (its symbol with e,
    whether the symbol alone names it), the suffix-less form of origin
    choice 2 as well.  A symbol with e that two settings share (C m m e of
    C m m a and C m m b) alone names the first."""
    global _E_FORMS
    if _E_FORMS is None:
        _E_FORMS, named = {}, set()
        for number, symbol, _ in library_records(SYMINFO):
            e = e_symbol(number, symbol)
            if not e:
                continue
            key = symbol.replace(" ", "").lower()
            form = (e, e not in named)
            named.add(e)
            _E_FORMS.setdefault(key, form)
            if key.endswith(":2"):
                _E_FORMS.setdefault(key[:-2], form)
    return _E_FORMS


def item_span(data, tags):
    """The value span of the first of the tags the file gives, None if none."""
    single = items(data)
    return next((single[t] for t in tags if t in single), None)


def item_line(data, tags):
    """The (start, end) of the whole line of the first of the tags given."""
    span = item_span(data, tags)
    if not span:
        return None
    start = data.rfind(b"\n", 0, span[0]) + 1
    end = data.find(b"\n", span[1])
    return start, len(data) if end < 0 else end + 1


def operator_spans(data):
    """(start, end) of each loop of symmetry operators and of each line
    that gives one as a single item, in file order."""
    spans = [(start, end) for start, tags, _, end in loop_heads(data) if any(t in OPERATOR_TAGS for t in tags)]
    for m in re.finditer(rb"(?im)^[ \t]*(_[^\s]+)[ \t]+[^\s].*\n?", data):
        if m.group(1).lower() in OPERATOR_TAGS:
            spans.append((m.start(), m.end()))
    return sorted(spans)


def operator_loop_span(data):
    """(start, end) of the first loop or item of symmetry operators, None
    when none."""
    spans = operator_spans(data)
    return spans[0] if spans else None


def replaced(data, edits):
    """The data with each (start, end, bytes) of non-overlapping spans put in."""
    for s, e, new in sorted(edits, reverse=True):
        data = data[:s] + new + data[e:]
    return data


def e_symbol_edit(data, rng):
    """The Hermann-Mauguin symbol of a setting that the current tables write
    with e given in that form, the operators kept or, half of the time,
    left out (the symbol then names the group).  The setting that a symbol
    with e it shares with another does not name alone keeps its operators,
    and a file of it without operators is left alone."""
    span = item_span(data, HM_TAGS)
    if not span:
        return None
    written = value_text(data, span).strip("'\" ")
    form = e_forms().get(written.replace(" ", "").lower())
    loop = operator_loop_span(data)
    if not form or (not form[1] and not loop):
        return None
    edits = [(span[0], span[1], ("'%s'" % form[0]).encode())]
    what = "H-M symbol %s written %s" % (written, form[0])
    if loop and form[1] and rng.random() < 0.5:
        edits += [(start, end, b"") for start, end in operator_spans(data)]
        what += ", operators left out"
    return replaced(data, edits), what, ""


# New basis vectors (rows, in terms of the primitive a, b, c) of a centred
# cell whose centring translations are lattice vectors of the primitive one.
CENTRED_BASES = {
    "A": ((1, 0, 0), (0, 1, -1), (0, 1, 1)), "B": ((1, 0, -1), (0, 1, 0), (1, 0, 1)),
    "C": ((1, -1, 0), (1, 1, 0), (0, 0, 1)), "I": ((0, 1, 1), (1, 0, 1), (1, 1, 0)),
    "F": ((-1, 1, 1), (1, -1, 1), (1, 1, -1)),
}
CENTRINGS = {"A": [(0, .5, .5)], "B": [(.5, 0, .5)], "C": [(.5, .5, 0)], "I": [(.5, .5, .5)],
             "F": [(0, .5, .5), (.5, 0, .5), (.5, .5, 0)]}


def fraction(v):
    """A translation as an operator writes it (1/2, or nothing for 0)."""
    return {0: "", .5: "+1/2"}[v]


def centred_triclinic_edit(data, rng):
    """A structure in P 1 or P -1 (no anisotropic rows) described in a
    centred cell of twice or four times its volume: the cell, the volume,
    Z and the coordinates transformed, the symbol written A 1 .. F -1, the
    Hall symbol left out, the operators left out or written for the new
    cell."""
    span = item_span(data, HM_TAGS)
    single, all_loops = items(data), loops(data)
    if not span or any(n not in single for n in CELL_ITEMS) or re.search(rb"(?im)^\s*_atom_site_aniso_", data):
        return None
    symbol = value_text(data, span).strip("'\" ").replace(" ", "")
    if symbol not in ("P1", "P-1"):
        return None
    p = [number(value_text(data, single[n])) for n in CELL_ITEMS]
    if any(v is None for v in p):
        return None
    letter = rng.choice(sorted(CENTRED_BASES))
    m = CENTRED_BASES[letter]
    a, b, c = p[:3]
    ca, cb, cg = (math.cos(math.radians(x)) for x in p[3:])
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]]
    gn = [[sum(m[i][k] * g[k][l] * m[j][l] for k in range(3) for l in range(3)) for j in range(3)] for i in range(3)]
    lengths = [math.sqrt(gn[i][i]) for i in range(3)]
    angles = [math.degrees(math.acos(gn[j][k] / (lengths[j] * lengths[k]))) for j, k in ((1, 2), (0, 2), (0, 1))]
    det = round(m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    # x = M^T x': x' solves it.
    mt = [[m[j][i] for j in range(3)] for i in range(3)]

    def solve(x):
        def d3(q):
            return (q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                    q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]))
        d = d3(mt)
        out = []
        for col in range(3):
            q = [[x[r] if k == col else mt[r][k] for k in range(3)] for r in range(3)]
            out.append(d3(q) / d)
        return out
    edits = []
    for k, n in enumerate(CELL_ITEMS):
        s, e = single[n]
        edits.append((s, e, ("%.6f" % (lengths + angles)[k]).encode()))
    for tag in (b"_cell_volume", b"_cell_formula_units_z"):
        if tag in single:
            text = value_text(data, single[tag])
            plain = re.sub(r"\(.*", "", text)
            decimals = len(plain.split(".")[1]) if "." in plain else 0
            esd = re.search(r"\((\d+)\)", text)
            v = number(text)
            if v is None:
                return None
            new = "%.*f" % (decimals, v * abs(det)) + ("(%d)" % (int(esd.group(1)) * abs(det)) if esd else "")
            edits.append((single[tag][0], single[tag][1], new.encode()))
    found = site_loop(all_loops)
    site = found[1] if found else None
    if not site or any(t not in site for t in (b"_atom_site_fract_x", b"_atom_site_fract_y", b"_atom_site_fract_z")):
        return None
    xs, ys, zs = (site[t] for t in (b"_atom_site_fract_x", b"_atom_site_fract_y", b"_atom_site_fract_z"))
    for sx, sy, sz in zip(xs, ys, zs):
        x = [number(value_text(data, q)) for q in (sx, sy, sz)]
        if any(v is None for v in x):
            return None
        for q, v in zip((sx, sy, sz), solve(x)):
            edits.append((q[0], q[1], ("%.6f" % v).encode()))
    centric = symbol == "P-1"
    written = letter + (" -1" if centric else " 1")
    edits.append((span[0], span[1], ("'%s'" % written).encode()))
    hall = item_line(data, HALL_TAGS)
    if hall:
        edits.append((hall[0], hall[1], b""))
    spans = operator_spans(data)
    loop = spans[0] if spans else None
    edits += [(start, end, b"") for start, end in spans[1:]]
    with_operators = rng.random() < 0.5
    if with_operators:
        ops = ["x,y,z"] + (["-x,-y,-z"] if centric else [])
        for t in CENTRINGS[letter]:
            ops += ["x%s,y%s,z%s" % tuple(fraction(v) for v in t)]
            if centric:
                ops += ["-x%s,-y%s,-z%s" % tuple(fraction(v) for v in t)]
        text = ("loop_\n_symmetry_equiv_pos_as_xyz\n" + "".join("'%s'\n" % o for o in ops)).encode()
        edits.append((loop[0], loop[1], text) if loop else (span[1], span[1], b"\n" + text))
    elif loop:
        edits.append((loop[0], loop[1], b""))
    return replaced(data, edits), "%s as %s%s" % (symbol, written, " with its operators" if with_operators else ""), ""


def full_e_symbol_edit(data, rng):
    """The Hermann-Mauguin symbol of a setting whose full symbol the library
    writes and the current tables write with e (C m c a, C m m a and their
    full symbols with a glide) given as the full symbol with e
    (C 2/m 2/c 21/e), the operators kept or, half of the time, left out."""
    span = item_span(data, HM_TAGS)
    if not span:
        return None
    written = value_text(data, span).strip("'\" ")
    full = full_e_forms().get(written.replace(" ", "").replace("_", "").lower())
    if not full:
        return None
    edits = [(span[0], span[1], ("'%s'" % full).encode())]
    what = "H-M symbol %s written %s" % (written, full)
    if operator_loop_span(data) and rng.random() < 0.5:
        edits += [(start, end, b"") for start, end in operator_spans(data)]
        what += ", operators left out"
    return replaced(data, edits), what, ""


_FULL_E_FORMS = None


def full_e_forms():
    """Library symbol, its symbol with e and its full symbol, each without
    blanks in lower case -> the full symbol with e, and that full symbol ->
    the symbol with e a card is named by."""
    global _FULL_E_FORMS
    if _FULL_E_FORMS is None:
        _FULL_E_FORMS = {}
        for number, symbol, old in library_records(SYMINFO):
            e = e_symbol(number, symbol)
            full = e_full_symbol(number, symbol, old) if e else ""
            if full:
                for form in (symbol, e, old):
                    _FULL_E_FORMS[form.replace(" ", "").lower()] = full
                FULL_E_NAMES[full] = e
    return _FULL_E_FORMS


FULL_E_NAMES = {}


def twelfths_text(axis, k):
    """An operator's term of a shift of k twelfths ("x+1/4", "y")."""
    f = fractions.Fraction(k, 12)
    return axis + ("+%s" % f if f else "")


def hall_basis_edit(data, rng):
    """A group named by a Hall symbol written with a change of basis that
    moves its origin, the coordinates moved with it (x' = x + s), the
    Hermann-Mauguin symbol and the operators left out; half of the copies
    write the shift as an operator ("-P 2ybc (x+1/4,y,z+1/2)"), half in
    twelfths of the axes ("-P 2ybc (3 0 6)").  The card must be the
    original's."""
    span = item_span(data, HALL_TAGS)
    if not span:
        return None
    hall = value_text(data, span).strip()
    if hall[:1] in ("'", '"') and hall[-1:] == hall[:1]:
        hall = hall[1:-1].strip()  # R 3 -2" keeps its closing mark
    if not hall or hall in ("?", ".") or "(" in hall:
        return None
    found = site_loop(loops(data))
    site = found[1] if found else None
    if not site or any(t not in site for t in (b"_atom_site_fract_x", b"_atom_site_fract_y", b"_atom_site_fract_z")):
        return None
    shift = [rng.randrange(12) for _ in range(3)]
    if not any(shift):
        shift[rng.randrange(3)] = 6
    numeric = rng.random() < 0.5
    basis = "%d %d %d" % tuple(shift) if numeric else ",".join(twelfths_text(a, k) for a, k in zip("xyz", shift))
    edits = []
    columns = [site[t] for t in (b"_atom_site_fract_x", b"_atom_site_fract_y", b"_atom_site_fract_z")]
    for axis, column in enumerate(columns):
        for q in column:
            v = number(value_text(data, q))
            if v is None:
                return None
            edits.append((q[0], q[1], ("%.6f" % (v + shift[axis] / 12.0)).encode()))
    written = "%s (%s)" % (hall, basis)
    edits.append((span[0], span[1], ("'%s'" % written).encode()))
    # A second Hall item (both dictionaries' names given) is left out.
    for tag in HALL_TAGS:
        line = item_line(data, (tag,))
        if line and not line[0] <= span[0] < line[1]:
            edits.append((line[0], line[1], b""))
    for tags in ((t,) for t in HM_TAGS):
        line = item_line(data, tags)
        if line:
            edits.append((line[0], line[1], b""))
    # A file whose text field quotes an operator loop is left alone: the
    # loop found there is none.
    spans = operator_spans(data)
    if any(re.search(rb"(?m)^;", data[start:end]) for start, end in spans):
        return None
    edits += [(start, end, b"") for start, end in spans]
    return replaced(data, edits), "Hall %s written %s, the coordinates moved" % (hall, written), ""


SYMBOL_FORM_EDITS = {"e symbol": e_symbol_edit, "centred triclinic": centred_triclinic_edit,
                     "full e symbol": full_e_symbol_edit, "Hall with change of basis": hall_basis_edit}
# Kinds that draw from a stream of their own, which leaves the copies of the
# kinds drawn before them as they were.
OWN_STREAM_KINDS = ("full e symbol", "Hall with change of basis")
KINDS += list(SYMBOL_FORM_EDITS)


# ---------------------------------------------------------------- atoms moved
# A defect supercell: the supercell above with one atom moved by a
# thousandth of the supercell's axis, whose superstructure reflections are
# some 1e-8 of the strongest, nothing a pattern shows; its card must be the
# original's lines.  A coordinate moved off a special position (bismuth's
# z 0.237 -> 0.637 on rhombohedral axes: 12 atoms in the cell for the 2 of
# Z times the formula): the file's _cell_formula_units_Z times its
# _chemical_formula_sum is the witness, where the original's sites fit it
# and the copy's do not.

kDefectShift = 0.001


def defect_supercell_edit(data, rng):
    """A supercell (supercell_edit) with one atom moved by kDefectShift."""
    return supercell_edit(data, rng, defect=True)


def off_special_edit(data, rng):
    """A digit of a coordinate of an atom on a special position changed so
    that the atom leaves it (more images in the cell); None when the file
    gives no operators or no atom on a special position, or no draw of a
    few moves one off."""
    single, all_loops = items(data), loops(data)
    ops = operators(data, all_loops)
    sites = site_loop(all_loops)
    if len(ops) < 2 or not sites:
        return None
    c = sites[1]
    coords, atoms = site_atoms(data, c)
    if atoms is None:
        return None
    special = [k for k, a in enumerate(atoms) if multiplicity(ops, a[1:4]) < len(ops)]
    if not special:
        return None
    for _ in range(8):
        k, axis = rng.choice(special), rng.randrange(3)
        s, e = coords[axis][k]
        digits = [i for i in range(s, e) if data[i] in DIGITS]
        if not digits:
            continue
        pos = rng.choice(digits)
        new = rng.choice([d for d in DIGITS if d != data[pos]])
        text = value_text(data, (s, e))
        moved = number(text[:pos - s] + chr(new) + text[pos - s + 1:])
        if moved is None:
            continue
        xyz = list(atoms[k][1:4])
        before = multiplicity(ops, xyz)
        xyz[axis] = moved
        if multiplicity(ops, xyz) <= before:
            continue
        copy = data[:pos] + bytes([new]) + data[pos + 1:]
        stated = formula_units_content(data, single)
        edited = atoms[:k] + [(atoms[k][0],) + tuple(xyz) + (atoms[k][4],)] + atoms[k + 1:]
        witnessed = stated is not None and content_fits(cell_content(ops, atoms, (0, 0, 0)), stated) and \
            not content_fits(cell_content(ops, edited, (0, 0, 0)), stated)
        return copy, "%s of %s: %s -> %g (off its special position)" % (
            "xyz"[axis], value_text(data, c[b"_atom_site_label"][k]) if b"_atom_site_label" in c else "atom %d" % (k + 1),
            text, moved), witnesses(formula=witnessed)
    return None


SUPERCELL_EDITS["defect supercell"] = defect_supercell_edit
PATTERN_KEPT += ("defect supercell",)
# A defect of a small supercell gives real superstructure lines too weak
# for a pattern (one atom of four moved: some 1e-4 of the strongest): lines
# below the comparison's own tolerance, 1 of 1000, are set aside.
LINE_FLOOR = {"defect supercell": 1.0}
SYMMETRY_EDITS["off special position"] = off_special_edit
MOVED_ATOM_KINDS = ["defect supercell", "off special position"]
OWN_STREAM_KINDS += tuple(MOVED_ATOM_KINDS)
KINDS += MOVED_ATOM_KINDS


def expected_card(kind, original, copy):
    """The card a copy must give: the original's, for the symbol forms named
    with the symbol the copy writes (its cell, formula units and indices
    aside for a centred cell: the id table holds none of them)."""
    if kind not in SYMBOL_FORM_EDITS or original is None:
        return original
    span = item_span(copy, HM_TAGS)
    row = list(original)
    if span:
        written = value_text(copy, span).strip("'\" ")
        row[3] = FULL_E_NAMES.get(written, written)
    return tuple(row)


def numbers_of(value):
    """The numbers of a database field: a number, or a text or blob of
    numbers separated by commas; None when it holds other text."""
    if isinstance(value, (int, float)):
        return [float(value)]
    if isinstance(value, bytes):
        value = value.decode("latin-1")
    try:
        return [float(v) for v in value.split(",") if v.strip()]
    except (AttributeError, ValueError):
        return None


def same_card(a, b):
    """Whether two cards (database rows, the intensities last) are one: their
    texts equal, their numbers within a relative 1e-4 and their intensities
    within 1e-4 of the strongest (the rounding of single precision passes,
    a digit of a file's value does not)."""
    if a is None or b is None or len(a) != len(b):
        return a == b
    for k, (x, y) in enumerate(zip(a, b)):
        nx, ny = numbers_of(x), numbers_of(y)
        if nx is None or ny is None or len(nx) != len(ny):
            if x != y:
                return False
            continue
        scale = max([abs(v) for v in nx + ny] + [0.0]) if k == len(a) - 1 else None
        if any(abs(u - v) > 1e-4 * (scale if scale is not None else max(abs(u), abs(v))) for u, v in zip(nx, ny)):
            return False
    return True


def build(velmo, env, folder, db):
    """Card by file path, and the build's lines by file path."""
    r = subprocess.run([velmo, "--nogui", "--createdb", "--cifdir", folder, "--dbout", db], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=3600)
    if r.returncode not in (0, 1):  # 1: no file of the folder gave a card
        sys.exit("the build of %s ended with status %d:\n%s" % (folder, r.returncode,
                                                                r.stderr.decode("utf-8", "replace")[-2000:]))
    out = (r.stdout + r.stderr).decode("utf-8", "replace").split("\n")
    numbers = {}
    lines = collections.defaultdict(list)
    for line in out:
        m = re.match(r"\s+(\S+\.cif): .*card (\d+)$", line)
        if m:
            numbers[m.group(1)] = int(m.group(2))
            if os.path.basename(m.group(1)).startswith("code"):  # its id is what the build says of it
                lines[m.group(1)].append(line.strip())
            continue
        m = re.match(r"\s*(?:no card: )?(/\S+\.cif): (.*)", line)
        if m:
            lines[m.group(1)].append(("no card: " if "no card: " in line else "") + m.group(2))
    rows, cells = {}, {}
    if os.path.exists(db + ".sq"):
        con = sqlite3.connect(db + ".sq")
        for row in con.execute("select id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, "
                               "natoms, nreflections, nd, dvalue, intensita from id"):
            rows[row[0]] = row[1:]
        con.close()
    if os.path.exists(db + ".sq.info"):
        con = sqlite3.connect(db + ".sq.info")
        for row in con.execute("select id, a, b, c, alpha, beta, gamma, type from info"):
            cells[int(row[0])] = [float(v) for v in row[1:7]] + [row[7] or ""]
        con.close()
    cards, card_cells = {}, {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name.startswith("code"):
            cards[path] = code_card(path, numbers, rows, lines.get(path, []))
            continue
        number_of = numbers.get(path, int(name.split(".")[0]))
        cards[path] = rows.get(number_of)
        card_cells[path] = cells.get(number_of)
    return cards, lines, card_cells


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--copies", type=int, default=4, help="copies of each file per kind")
    ap.add_argument("--seed", type=int, default=99)
    ap.add_argument("--batch", type=int, default=150, help="files per build")
    ap.add_argument("-v", "--verbose", action="store_true", help="one line per copy")
    ap.add_argument("--kinds", type=lambda t: t.split(","), default=None,
                    help="only the copies of these kinds (comma separated); the others are drawn all the same")
    ap.add_argument("folders", nargs="*")
    a = ap.parse_args()
    folders = a.folders or [os.path.join(ROOT, "..", "shared", "data", "cif")]
    files = cif_files(folders)
    if not files:
        sys.exit("no CIF files under " + ", ".join(folders))
    velmo = os.path.abspath(a.velmo)
    rng = random.Random(a.seed)
    with tempfile.TemporaryDirectory() as tmp:
        env = console_env(tmp)
        jobs = []  # (original index, kind, what, witnessed, data); kind None for the originals
        for n, path in enumerate(files):
            with open(path, "rb") as f:
                data = f.read()
            jobs.append((n, None, "", False, data))
            for kind in KINDS:
                # The witnessed-precision kinds draw from a stream of their
                # own, which leaves the copies of the other kinds as they were.
                draw = random.Random("%d %d %s" % (a.seed, n, kind)) \
                    if kind in WITNESS_PRECISION_EDITS or kind in OWN_STREAM_KINDS else rng
                for _ in range(a.copies):
                    made = atom_edit(data, kind, draw, len(jobs)) if kind in ATOM_KINDS else edit(data, kind, draw)
                    if made and a.kinds and kind not in a.kinds:
                        continue
                    if made:
                        jobs.append((n, kind, made[1], made[2], made[0]))
        cards, lines, paths, cells = {}, {}, [], {}
        for b in range(0, len(jobs), a.batch):
            folder = os.path.join(tmp, "batch%d" % (b // a.batch))
            os.makedirs(folder)
            for k in range(b, min(b + a.batch, len(jobs))):
                path = os.path.join(folder, copy_name(jobs[k][1], k))
                with open(path, "wb") as f:
                    f.write(jobs[k][4])
                paths.append(path)
            got, said, kept = build(velmo, env, folder, os.path.join(tmp, "db%d" % (b // a.batch)))
            cards.update(got)
            lines.update(said)
            cells.update(kept)
        original = {job[0]: k for k, job in enumerate(jobs) if job[1] is None}
        counts = {k: collections.Counter() for k in KINDS}
        by_witness = collections.Counter()
        silent, untied, noise = [], [], []
        for k, (n, kind, what, witnessed, _) in enumerate(jobs):
            if kind is None:
                continue
            o = original[n]
            if kind in CELL_KEPT and cards[paths[k]] is not None and cells.get(paths[o]) and \
                    not cell_kept(cells[paths[k]], cells[paths[o]]):
                counts[kind]["untied"] += 1
                untied.append("%s: %s: %s: card cell %s" % (kind, os.path.relpath(files[n], folders[0]), what,
                                                           " ".join(str(v) for v in cells[paths[k]])))
            mine, theirs = statements(lines.get(paths[k], [])), statements(lines.get(paths[o], []))
            if kind in PATTERN_KEPT:
                # The note of a card cut at its line window is what tells a
                # supercell's card from its original's.
                mine, theirs = lines.get(paths[k], []), lines.get(paths[o], [])
                if cards[paths[k]] is not None and cards[paths[o]] is not None and \
                        foreign_strongest(cards[paths[k]], cards[paths[o]]):
                    noise.append("%s: %s: %s" % (kind, os.path.relpath(files[n], folders[0]), what))
            if cards[paths[k]] is None:
                outcome = "refused"
            elif kind in PATTERN_KEPT and cards[paths[o]] is not None and \
                    same_lines(cards[paths[k]], cards[paths[o]], LINE_FLOOR.get(kind, 0.0)):
                outcome = "same"
            elif mine != theirs:
                outcome = "warned"
            elif same_card(*(cards[paths[k]], expected_card(kind, cards[paths[o]], jobs[k][4])) if kind not in ORIGIN_FREE else
                           (without_origin(cards[paths[k]]), without_origin(cards[paths[o]]))):
                outcome = "same"
            else:
                outcome = "changed silently"
                silent.append("%s: %s%s: %s" % (kind, os.path.relpath(files[n], folders[0]),
                                                 " (witness: %s)" % witnessed if witnessed else "", what))
            counts[kind][outcome] += 1
            counts[kind]["with a witness"] += bool(witnessed)
            counts[kind]["silent with a witness"] += bool(witnessed) and outcome == "changed silently"
            for name in witnessed.split(","):
                if name and outcome == "changed silently":
                    by_witness[name] += 1
                    by_witness[name + " only"] += witnessed == name
            if a.verbose:
                print("%-40s %-16s %-16s %s" % (os.path.relpath(files[n], folders[0])[-40:], kind, outcome, what))
    print("%d CIFs, %d copies of each per kind, seed %d" % (len(files), a.copies, a.seed))
    print("| edit | copies | " + " | ".join(OUTCOMES) + " | with a witness | silent with a witness |")
    print("|---|---|" + "---|" * (len(OUTCOMES) + 2))
    for k in KINDS:
        c = counts[k]
        print("| %s | %d | " % (k, sum(c[o] for o in OUTCOMES)) + " | ".join(str(c[o]) for o in OUTCOMES) +
              " | %d | %d |" % (c["with a witness"], c["silent with a witness"]))
    print("\nSilent copies by the witness the file holds (alone):")
    for name in ("volume", "metric", "formula", "displacement", "symbols", "origin") + ATOM_WITNESSES:
        print("  %-13s %4d (%d)" % (name, by_witness[name], by_witness[name + " only"]))
    if silent:
        print("\nCopies that gave another card in silence:")
        for s in silent:
            print("  " + s)
    print("\nCopies whose card leaves untied a cell parameter their group ties: %d" % len(untied))
    for s in untied:
        print("  " + s)
    print("\nSupercell copies whose card's strongest line is none of the original's lines: %d" % len(noise))
    for s in noise:
        print("  " + s)
    return 1 if untied or noise or any(counts[k]["silent with a witness"] for k in KINDS) else 0


if __name__ == "__main__":
    sys.exit(main())
