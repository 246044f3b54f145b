#!/usr/bin/python3
"""Damages real pattern files one byte at a time and checks that no damage
inside a number passes unnoticed.

    /usr/bin/python3 scripts/mutate_patterns.py [--velmo build/app/shell/velmo]
        [--cifdir samples/cif] [--copies 300] [--seed 65] [PATTERN_DIR ...]

Builds a database from the CIF folder with the console, searches every
pattern under the folders (default: ../shared/data/patterns beside the
repository, when it is there, and samples/patterns) once as it is, then
makes the copies: each a seeded random pick of one file and of one change,
a byte replaced by another, a byte inserted or a byte deleted, and searches
the copy with `velmo --nogui --search`.  Settings, the database, the copies
and their listings live in a temporary folder; the user's are never read and
nothing is written beside the patterns.

Then, with --targeted N (default 2), N copies of each pattern for each of
twenty-seven kinds of damage, or of text no reader reads, that a reader once
passed in silence or refused, where the file has what they change:

  first data row damaged        a byte of the last number of the first row
                                of numbers replaced by a byte of 128 or
                                above, a no-break space or a letter
  counts line replaced          a whole line of numbers (not the first)
                                become one no-break space, 0x80 or a word
                                of Arabic-Indic digits
  header key damaged            a byte of a header key (UXD "_KEY=", UDF
                                "Key,", XRDML kAlpha1) replaced by a byte
                                of 128 or above
  header key repeated           a header key line given again after it
                                with one digit of its value changed
  control code for a digit      a digit of a row of numbers (any row, the
                                last one too) replaced by a NUL or a SUB
                                (never as the file's last byte, where a
                                SUB is the DOS end mark)
  row replaced by control code  a whole line of numbers (not the first nor
                                the last) become one NUL, SUB or another
                                control code (a line of one VT or FF is a
                                page break: see below)
  GSAS first digit              the first or last digit of a count of a
                                GSAS record replaced by a Latin-1 sign
                                (degree, micro, ordinal, A-ring) or another
                                byte of 128 or above
  pdCIF first digit             the first digit of the first row of a loop
                                of a powder CIF replaced by a form feed, a
                                vertical tab or a byte of 128 or above
  page-break line               a line of one form feed (or a vertical tab
                                and a form feed) put between two lines of
                                numbers: the copy must read as the file
  text after numbers            a note in another script put after a blank
                                behind the last number of a line of numbers
  count digit lost              a digit of a count of two digits or more
                                deleted (4844 read as 844)
  blank inside a count          a blank put between two digits of a count
                                (3478 read as 3 478)
  header line dropped           a line of the header (before the first line
                                of numbers; a single XML element of an
                                XRDML file; a data name or single item of a
                                pdCIF) deleted
  second spike                  two counts, far apart, each joined with the
                                digits of the count after it, as when the
                                blank between them is lost (735 763 read as
                                735763)
  spikes one point apart        two counts with one count between them, each
                                joined with the digits of the count after it
  dips one point apart          two counts of three digits or more (before
                                any point) with one count between them, each
                                losing its last two digits and its decimals
                                (4844 read as 48)
  spike at the first point,     the first or the last count of the scan
  spike at the last point       joined with the digits of the count beside it
  dip at the first point,       the first or the last count of the scan (of
  dip at the last point         three digits or more) losing its last two
                                digits and its decimals
  last count cut short          the file ends after the first digit of its
                                last count (3348.0 cut to 3)
  negative count                a minus sign put before a count (not the
                                first nor the last)
  row dropped                   a row of two or three numbers (not the first
                                nor the last) of a column scan deleted, line
                                end and all
  digit put in at a top,        a digit put before the point (or at the end)
  on a flank,                   of a whole count: the highest count of the
  in the background             scan, a count on the flank beside it (about
                                a third of the way down), or a count of the
                                lowest fifth
  spike beside zeros            a count of the lowest fifth made thirty
                                times as high, and the one or two counts
                                after it (or the one before it) made 0
  scaled, spike in the          the points of a column scan divided by 10,
  background,                   100 or 1000 and written as integers or with
  scaled, digit lost in the     decimals (as counts per second, per cent or
  background                    normalised scans are written), a point of
                                the lowest fifth, whose two neighbours on
                                each side lie within a tenth of it, then
                                made ten times as high or ten times as low
                                (and still 1 or more)
  summed, spike at a top,       the points of a column scan summed 2 to 8 at
  summed, spike in the          a time (a very sharp scan at a coarse step),
  background                    the highest sum or a quiet one of the lowest
                                fifth then made ten times as high
  digit lost between two        a quiet count of the lowest fifth (three
  neighbours                    digits or more) losing its first digit
  spike after a long gap        16 to 40 counts of the lowest fifth made 0
                                and the count after them thirty times as high

The scaled and summed kinds are judged against the same scan scaled or
summed without the damage, written as a two-column file.

and, for a column scan, three notations of its 2theta, each with one row
(not the first nor the last) dropped; a copy of these that is read in
silence, with the cards it had or others, fails:

  2theta with an exponent,      every row written again as numpy's savetxt
  row dropped                   writes it by default ("%.18e" for every
                                number: 1.000271700000000052e+01)
  2theta to 17 digits,          the 2theta of every row written again with
  row dropped                   every digit of a double ("%.17g":
                                10.002717000000001)
  2theta in %g, row dropped     the 2theta of every row written again as C's
                                "%g" and awk's print write it (six
                                significant digits: 10.0027, 100.003)

and the same scan in %g with no row dropped, a valid scan: a copy of it
that warns of more than the file as written fails:

  2theta in %g                  as above, every row kept

The counts are the numbers of an XRDML file's <counts> or <intensities>,
the intensity (second number) of a row of two or three numbers that is not
a file's first line of numbers, and every number of a row of more.  The
points of a scan, for the kinds that name a point of it, are the same
counts in file order, with the intensity of the first line of numbers
among them where that line has as many numbers (two or three) as the next
one.

Each change is put in a class by what it does to the text:

  non-number byte in a number   a byte that no number holds (a letter, a
                                control code, a byte of 128 or above,
                                punctuation) put into or against a number
  number character in a number  a digit, point, sign or exponent letter
                                put into or against a number (another
                                number, which no reader can tell)
  separator in a number         a blank, tab, line end or comma put into a
                                number (two numbers, told only where the
                                file gives its number of points)
  byte deleted from a number
  elsewhere                     headers, tags, text, blanks between numbers

and each outcome by what the search made of the copy: refused (exit code
other than 0), warned (exit 0 with more on standard error than the original
gave), the same (exit 0, the original's standard error and card list) or
changed silently (exit 0, the original's standard error, another card list).
Standard error is compared with the file's path taken out, and without the
notice that the file states no wavelength: that notice says which default
is used, not that anything is damaged.  Prints one line of counts per class
and exits 1 when a copy of the first class or of a targeted kind changed
silently, naming each such copy.

With --forms it opens instead every form of each scan as other programs
write the same measurement (the points as `pattern_points` reads them:
x2, x7.3, /10 and /100 with decimals, summed by 2 to 16, every second
point, a smooth background taken off), each as a two-column file with
`velmo --nogui --auto`, and --forms-copies copies of each form per kind of
damage (a digit put in, lost or changed at the highest top, on its flank
or in the background, a spike beside zeros); it counts the forms that warn
where the scan as read does not and the damaged copies that say nothing
their undamaged form does not, and exits 1 when a form warns anew.

With --cif-rows N it damages instead the loop rows of the CIFs of --cifdir
(N copies of each file per kind: a digit of a row replaced by NUL or SUB, a
row replaced by a line of one control code) and compares the card record
of each copy, from `card_bench --record`, with the original's; it exits 1
when a copy gives another card without a refusal, naming each.
"""
import argparse
import bisect
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

from console_home import build_command, console_env

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXTENSIONS = {".xy", ".xye", ".dat", ".txt", ".pow", ".gda", ".cif", ".rtv", ".uxd", ".cpi", ".xdd", ".dbw",
              ".xda", ".udf", ".xrdml"}
DIGITS = b"0123456789"
NUMBER_CHARS = b"0123456789.+-eEdD"
SEPARATORS = b" \t\r\n,;"
CLASSES = ["non-number byte in a number", "number character in a number", "separator in a number",
           "byte deleted from a number", "elsewhere"]
TARGETED = ["first data row damaged", "counts line replaced", "header key damaged", "header key repeated",
            "control code for a digit", "row replaced by control code", "GSAS first digit", "pdCIF first digit",
            "page-break line", "text after numbers", "count digit lost", "blank inside a count", "header line dropped",
            "second spike", "spikes one point apart", "dips one point apart", "spike at the first point",
            "dip at the first point", "spike at the last point", "dip at the last point", "last count cut short",
            "negative count", "row dropped", "digit put in at a top", "digit put in on a flank",
            "digit put in the background", "spike beside zeros", "scaled, spike in the background",
            "scaled, digit lost in the background", "summed, spike at a top", "summed, spike in the background",
            "digit lost between two neighbours", "spike after a long gap"]
SCAN_KINDS = TARGETED[TARGETED.index("scaled, spike in the background"):]
# A column scan written again in another notation of its 2theta, as other
# programs save it, with one row dropped: the missing-row check must hear it
# whatever the notation (a copy of these kinds that is read in silence
# fails, whatever its cards).
NOTATION_KINDS = ["2theta with an exponent, row dropped", "2theta to 17 digits, row dropped",
                  "2theta in %g, row dropped"]
# A column scan in a notation of fewer digits, every row kept: valid, it
# must warn of nothing the file as written does not.
VALID_NOTATION_KINDS = ["2theta in %g"]
# How each notation writes a row: the format of its 2theta, and whether it
# writes the other numbers of the row so too.
NOTATION_FORMS = {"2theta with an exponent": (b"%.18e", True), "2theta to 17 digits": (b"%.17g", False),
                  "2theta in %g": (b"%g", False)}
POINT_KINDS = TARGETED[TARGETED.index("spikes one point apart"):TARGETED.index("negative count") + 1]
PLACED_KINDS = TARGETED[TARGETED.index("digit put in at a top"):TARGETED.index("spike beside zeros") + 1]
LATIN1_SIGNS = [b"\xb0", b"\xb5", b"\xba", b"\xc5"]
NOTES = ["  \u2190 \u6700\u5927".encode(), "  \u5f00\u59cb".encode(), " \u2014 first".encode(),
         "  \u2190 first point (25 \u00b0C)".encode()]
DEFAULT_WAVELENGTH = "velmo: the file holds no wavelength that velmo reads; it is read with Cu K\u03b11 (1.54056 \u00c5).\n".encode()
NUMBER_LINE = re.compile(rb"^[ \t]*[-+]?\d[-+.\deEdD]*([ \t,;]+[-+]?[.\d][-+.\deEdD]*)*[ \t,;/]*\r?$")
KEY_LINE = re.compile(rb"^(_[A-Za-z0-9_]+)[ \t]*=[ \t]*[-+]?\d|^([A-Za-z][A-Za-z0-9]+),[ \t]*[-+]?\d|<(kAlpha1)\b")
OUTCOMES = ["refused", "warned", "same", "changed silently"]


def pattern_files(folders):
    files = []
    for folder in folders:
        for base, _, names in os.walk(folder):
            for name in sorted(names):
                if os.path.splitext(name)[1].lower() in EXTENSIONS:
                    files.append(os.path.join(base, name))
    return sorted(files)


def number_spans(text):
    """(start, end) of each number in the text: a run of digits with at most
    points between them, not part of a word such as _WL1 or 2Theta."""
    spans = []
    i, n = 0, len(text)
    while i < n:
        if text[i] in DIGITS or (text[i] == ord(".") and i + 1 < n and text[i + 1] in DIGITS):
            j = i
            while j < n and (text[j] in DIGITS or text[j] == ord(".")):
                j += 1
            before = text[i - 1] if i > 0 else 32
            after = text[j] if j < n else 32
            word = lambda c: chr(c).isalpha() or c == ord("_")
            # An exponent belongs to its number ("1.5E-3").
            if after in b"eEdD" and j + 1 < n and (text[j + 1] in DIGITS or text[j + 1] in b"+-"):
                k = j + 1 + (text[j + 1] in b"+-")
                while k < n and text[k] in DIGITS:
                    k += 1
                after = text[k] if k < n else 32
                j = k
            if not word(before) and not word(after):
                spans.append((i, j))
            i = j
        else:
            i += 1
    return spans


def spans_near(spans, pos):
    """The number spans that may hold or touch position pos."""
    k = bisect.bisect_right(spans, (pos, float("inf")))
    return spans[max(0, k - 2):k + 1]


def mutate(data, rng):
    """The damaged copy, the change made and its class."""
    spans = number_spans(data)
    op = rng.choice(["replace", "insert", "delete"])
    if op == "delete" or not data:
        pos = rng.randrange(len(data))
        copy = data[:pos] + data[pos + 1:]
        inside = any(s <= pos < e for s, e in spans_near(spans, pos))
        cls = "byte deleted from a number" if inside else "elsewhere"
        return copy, "delete byte %d (0x%02X)" % (pos + 1, data[pos]), cls
    if op == "replace":
        pos = rng.randrange(len(data))
        byte = rng.choice([b for b in range(256) if b != data[pos]])
        copy = data[:pos] + bytes([byte]) + data[pos + 1:]
        # The byte replaced is one of a number or stands right before or after one.
        inside = any(s - 1 <= pos <= e for s, e in spans_near(spans, pos))
        what = "replace byte %d (0x%02X) by 0x%02X" % (pos + 1, data[pos], byte)
    else:
        pos = rng.randrange(len(data) + 1)
        byte = rng.randrange(256)
        copy = data[:pos] + bytes([byte]) + data[pos:]
        # Between bytes pos - 1 and pos of the original.
        inside = any(s <= pos <= e for s, e in spans_near(spans, pos))
        what = "insert 0x%02X before byte %d" % (byte, pos + 1)
    if not inside:
        cls = "elsewhere"
    elif byte in SEPARATORS:
        cls = "separator in a number"
    elif byte in NUMBER_CHARS:
        cls = "number character in a number"
    else:
        cls = "non-number byte in a number"
    return copy, what, cls


def lines_of(data):
    """(start, end) of each line, its line end left out."""
    out, at = [], 0
    for line in data.split(b"\n"):
        out.append((at, at + len(line)))
        at += len(line) + 1
    return out


def replace_middle_row(data, numbers, rng, choices):
    """A row of numbers other than the first and last, replaced by one of the choices (its CR kept)."""
    if len(numbers) < 3:
        return None
    s, e = numbers[rng.randrange(1, len(numbers) - 1)]
    cr = b"\r" if data[s:e].endswith(b"\r") else b""
    new = rng.choice(choices)
    return data[:s] + new + cr + data[e:], "line at byte %d replaced by %s" % (s + 1, new.hex())

XML_COUNTS = re.compile(rb"<(counts|intensities)\b[^>]*>([^<]*)</")
XML_ELEMENT = re.compile(rb"^[ \t]*<(\w+)\b[^>]*>[^<]*</\1>[ \t]*\r?$")


def count_spans(data, numbers):
    """(start, end) of each count of the file (see the docstring)."""
    out = []
    for m in XML_COUNTS.finditer(data):
        out += [(m.start(2) + a, m.start(2) + b) for a, b in number_spans(m.group(2))]
    for k, (s, e) in enumerate(numbers):
        inside = [(s + a, s + b) for a, b in number_spans(data[s:e])]
        if len(inside) > 3:
            out += inside
        elif len(inside) >= 2 and k > 0:
            out.append(inside[1])
    return out


def header_lines(data, spans, numbers):
    """(start, end) of the lines a header drop may take (see the docstring)."""
    if XML_COUNTS.search(data):
        return [(s, e) for s, e in spans if XML_ELEMENT.match(data[s:e]) and not XML_COUNTS.search(data[s:e])]
    if re.search(rb"^data_", data, re.M) and re.search(rb"^_pd_", data, re.M):
        return [(s, e) for s, e in spans if data[s:e].lstrip().startswith(b"_")]
    first = numbers[0][0] if numbers else len(data)
    return [(s, e) for s, e in spans if e < first and data[s:e].strip()]


def count_damage(data, kind, numbers, rng):
    """A digit lost, a blank put inside, or two spikes, in the counts."""
    counts = [(a, b) for a, b in count_spans(data, numbers) if sum(c in DIGITS for c in data[a:b]) >= 2]
    if kind == "second spike":
        if len(counts) < 100:
            return None
        k1 = rng.randrange(len(counts) - 1)
        k2 = (k1 + rng.randrange(50, len(counts) - 50)) % (len(counts) - 1)
        copy = data
        for k in sorted({k1, k2}, reverse=True):
            (a, b), (c, d) = counts[k], counts[k + 1]
            digits = bytes(ch for ch in data[c:d] if ch in DIGITS)
            copy = copy[:b] + digits + copy[b:]
        return copy, "counts at bytes %d and %d joined with the next count's digits" % (counts[k1][0] + 1,
                                                                                         counts[k2][0] + 1)
    if not counts:
        return None
    a, b = rng.choice(counts)
    digits = [i for i in range(a, b) if data[i] in DIGITS]
    if kind == "count digit lost":
        pos = rng.choice(digits)
        return data[:pos] + data[pos + 1:], "count at byte %d: digit %s lost" % (a + 1, chr(data[pos]))
    pairs = [i for i in digits if i + 1 < b and data[i + 1] in DIGITS]
    if not pairs:
        return None
    pos = rng.choice(pairs) + 1
    return data[:pos] + b" " + data[pos:], "count at byte %d: a blank put before byte %d" % (a + 1, pos + 1)


def point_counts(data, numbers):
    """(start, end) of the count of each point of the scan, in file order
    (see the docstring)."""
    out = count_spans(data, numbers)
    if len(numbers) >= 2:
        first = number_spans(data[numbers[0][0]:numbers[0][1]])
        second = number_spans(data[numbers[1][0]:numbers[1][1]])
        if len(first) == len(second) and len(first) in (2, 3):
            out.append((numbers[0][0] + first[1][0], numbers[0][0] + first[1][1]))
    return sorted(set(out))


def whole_digits(data, span):
    """The digits of the count before any point; None for a count with an
    exponent or a sign."""
    a, b = span
    text = data[a:b]
    if any(c in b"eEdD+-" for c in text):
        return None
    return text.split(b".")[0]


def spiked(data, counts, k):
    """The count k joined with the digits of the count after it (before it,
    for the last): the bytes to put after it."""
    c, d = counts[k + 1] if k + 1 < len(counts) else counts[k - 1]
    return bytes(ch for ch in data[c:d] if ch in DIGITS)


def point_damage(data, kind, numbers, rng):
    """Damage of the kinds that name points of the scan: spikes and dips,
    one point apart or at an end, the last count cut short, a negative
    count."""
    counts = point_counts(data, numbers)
    if len(counts) < 20:
        return None
    if kind == "last count cut short":
        a, b = counts[-1]
        if b - a < 2:
            return None
        return data[:a + 1], "the file ends after the first digit of its last count (byte %d)" % (a + 1)
    if kind == "negative count":
        k = rng.randrange(1, len(counts) - 1)
        a, b = counts[k]
        if data[a - 1:a] in (b"-", b"+"):
            return None
        return data[:a] + b"-" + data[a:], "count at byte %d made negative" % (a + 1)
    if kind == "spikes one point apart":
        k = rng.randrange(1, len(counts) - 4)
        picks = [k, k + 2]
    elif kind == "dips one point apart":
        ok = [k for k in range(1, len(counts) - 4)
              if all(len(whole_digits(data, counts[j]) or b"") >= 3 for j in (k, k + 2))]
        if not ok:
            return None
        picks = [rng.choice(ok)]
        picks.append(picks[0] + 2)
    else:
        picks = [0 if "first" in kind else len(counts) - 1]
    copy = data
    for k in sorted(picks, reverse=True):
        a, b = counts[k]
        if kind.startswith("spike"):
            copy = copy[:b] + spiked(data, counts, k) + copy[b:]
        else:
            digits = whole_digits(data, counts[k])
            if digits is None or len(digits) < 3:
                return None
            copy = copy[:a] + digits[:-2] + copy[b:]
    return copy, "%s: counts at bytes %s" % (kind, ", ".join(str(counts[k][0] + 1) for k in picks))


def count_value(data, span):
    try:
        return float(data[span[0]:span[1]])
    except ValueError:
        return None


def damage_point(kind, values, inner, rng):
    """The point a damage of the kind is put at, of the points `inner`: the
    strongest top, the first point of its high-angle flank between a fifth
    and seven tenths of its height above the background, or a background
    point at random; None where the scan has none."""
    low = sorted(values[k] for k in inner)[len(inner) // 5]
    top = max(inner, key=lambda k: values[k])
    if kind.endswith("at a top"):
        return top
    if kind.endswith("on a flank"):
        side = [j for j in range(top + 1, min(top + 20, len(values) - 3))
                if low + (values[top] - low) * 0.2 <= values[j] <= low + (values[top] - low) * 0.7]
        return side[0] if side else None
    ks = [j for j in inner if 0 < values[j] <= low]
    return rng.choice(ks) if ks else None


def placed_damage(data, kind, numbers, rng):
    """A digit put into a count at a top, on a flank or in the background,
    or a spike in the background beside counts made 0."""
    counts = point_counts(data, numbers)
    if len(counts) < 20:
        return None
    values = [count_value(data, c) for c in counts]
    if any(v is None for v in values) or any(whole_digits(data, c) is None for c in counts):
        return None
    inner = range(3, len(counts) - 3)
    k = damage_point(kind, values, inner, rng)
    if k is None:
        return None
    a, b = counts[k]
    if kind == "spike beside zeros":
        zeros = rng.choice([[k + 1], [k + 1, k + 2], [k - 1]])
        copy = data
        for j in sorted(zeros + [k], reverse=True):
            c, d = counts[j]
            copy = copy[:c] + (b"%d" % int(values[k] * 30) if j == k else b"0") + copy[d:]
        return copy, "spike beside zeros: count at byte %d made 30 times as high, counts %s made 0" % (
            a + 1, ", ".join(str(counts[j][0] + 1) for j in zeros))
    pos = a + len(whole_digits(data, counts[k]))
    digit = bytes([rng.choice(DIGITS)])
    return data[:pos] + digit + data[pos:], "%s: count at byte %d (%s) given a digit %s" % (
        kind, a + 1, data[a:b].decode(), digit.decode())


def column_points(data, numbers):
    """(2theta text, intensity) of each row of two or three numbers of a
    column scan; None for other files."""
    if XML_COUNTS.search(data) or re.search(rb"^data_", data, re.M):
        return None
    rows = []
    for s, e in numbers:
        spans = number_spans(data[s:e])
        if len(spans) in (2, 3):
            try:
                rows.append((data[s + spans[0][0]:s + spans[0][1]].decode(),
                             float(data[s + spans[1][0]:s + spans[1][1]])))
            except ValueError:
                return None
    return rows if len(rows) >= 40 else None


def quiet_points(values):
    """The points of the lowest fifth whose two neighbours on each side lie
    within a tenth of them."""
    inner = range(2, len(values) - 2)
    low = sorted(values[k] for k in inner)[len(inner) // 5]
    return [k for k in inner if 0 < values[k] <= low and
            all(abs(values[j] - values[k]) <= 0.1 * values[k] for j in range(k - 2, k + 3))]


def scan_damage(data, kind, numbers, rng):
    """Damage of the kinds that work on a scan's points: (copy, what, the
    same scan undamaged) or None."""
    if kind in ("digit lost between two neighbours", "spike after a long gap"):
        counts = point_counts(data, numbers)
        values = [count_value(data, c) for c in counts]
        if len(counts) < 60 or any(v is None for v in values):
            return None
        if kind == "digit lost between two neighbours":
            ks = [k for k in quiet_points(values) if len(whole_digits(data, counts[k]) or b"") >= 3]
            if not ks:
                return None
            a, b = counts[rng.choice(ks)]
            return data[:a] + data[a + 1:b] + data[b:], "count at byte %d (%s) lost its first digit" % (
                a + 1, data[a:b].decode())
        ks = [k for k in quiet_points(values) if k + 45 < len(counts)]
        if not ks:
            return None
        k, zeros = rng.choice(ks), rng.randrange(16, 41)
        copy = data
        a, b = counts[k + zeros]
        copy = copy[:a] + b"%d" % int(values[k + zeros] * 30) + copy[b:]
        for j in range(k + zeros - 1, k - 1, -1):
            c, d = counts[j]
            copy = copy[:c] + b"0" + copy[d:]
        return copy, "%d counts from byte %d made 0, the next thirty times as high" % (zeros, counts[k][0] + 1)
    rows = column_points(data, numbers)
    if rows is None:
        return None
    if kind.startswith("scaled"):
        by = rng.choice([10, 100, 1000])
        decimals = rng.choice([0, 2, 3])
        rows = [(x, y / by) for x, y in rows]
        what = "divided by %d, %s" % (by, "as integers" if decimals == 0 else "%d decimals" % decimals)
    else:
        n = rng.randrange(2, 9)
        rows = [(rows[k][0], sum(y for _, y in rows[k:k + n])) for k in range(0, len(rows) - n + 1, n)]
        decimals = 0 if all(y == int(y) for _, y in rows) else 3
        what = "summed %d at a time" % n
    values = [round(y, decimals) for _, y in rows]
    if kind.endswith("top"):
        ks = [max(range(2, len(values) - 2), key=lambda k: values[k])]
    else:
        # A count lost to 0 is a channel that counted nothing: a tenth of it
        # must keep a digit.
        ks = [k for k in quiet_points(values) if "lost" not in kind or round(values[k] / 10, decimals) >= 1]
    if not ks:
        return None
    k = rng.choice(ks)
    damaged = list(values)
    damaged[k] = round(values[k] / 10 if "lost" in kind else values[k] * 10, decimals)
    text = lambda v: "".join("%s %.*f\n" % (x, decimals, y) for (x, _), y in zip(rows, v)).encode()
    return text(damaged), "%s, point %d (%s) made %s" % (what, k + 1, values[k], damaged[k]), text(values)


def targeted(data, kind, rng):
    """The copy with damage of the kind and what was done, None when the
    file has nothing of the kind."""
    spans = lines_of(data)
    numbers = [(s, e) for s, e in spans if e > s and NUMBER_LINE.match(data[s:e])]
    if kind in ("count digit lost", "blank inside a count", "second spike"):
        return count_damage(data, kind, numbers, rng)
    if kind in POINT_KINDS:
        return point_damage(data, kind, numbers, rng)
    if kind in PLACED_KINDS:
        return placed_damage(data, kind, numbers, rng)
    if kind in NOTATION_KINDS + VALID_NOTATION_KINDS:
        return notation_damage(data, kind, rng)
    if kind in SCAN_KINDS:
        return scan_damage(data, kind, numbers, rng)
    if kind == "row dropped":
        rows = [(s, e) for s, e in numbers if len(number_spans(data[s:e])) in (2, 3)]
        if len(rows) < 20 or XML_COUNTS.search(data):
            return None
        s, e = rows[rng.randrange(1, len(rows) - 1)]
        return data[:s] + data[min(e + 1, len(data)):], "row at byte %d dropped (%s)" % (
            s + 1, data[s:e].strip()[:40].decode("utf-8", "replace"))
    if kind == "header line dropped":
        lines = header_lines(data, spans, numbers)
        if not lines:
            return None
        s, e = rng.choice(lines)
        return data[:s] + data[min(e + 1, len(data)):], "header line at byte %d dropped (%s)" % (
            s + 1, data[s:e].strip()[:40].decode("utf-8", "replace"))
    if kind == "first data row damaged":
        if not numbers:
            return None
        s, e = numbers[0]
        inside = [(a, b) for a, b in number_spans(data[s:e])]
        if len(inside) < 2:
            return None
        a, b = inside[-1]
        pos = s + rng.randrange(a, b)
        new = rng.choice([bytes([rng.randrange(128, 256)]), b"\xc2\xa0", bytes([rng.choice(b"qxzQ")])])
        return data[:pos] + new + data[pos + 1:], "first data row: byte %d by %s" % (pos + 1, new.hex())
    if kind == "counts line replaced":
        return replace_middle_row(data, numbers, rng, [b"\xc2\xa0", b"\x80", "\u0661\u0662\u0663".encode()])
    if kind == "control code for a digit":
        digits = [s + a + k for s, e in numbers for a, b in number_spans(data[s:e]) for k in range(b - a)
                  if data[s + a + k] in DIGITS]
        if not digits:
            return None
        pos = rng.choice(digits)
        new = rng.choice([b"\x00", b"\x1a"]) if pos + 1 < len(data) else b"\x00"
        return data[:pos] + new + data[pos + 1:], "digit at byte %d by %s" % (pos + 1, new.hex())
    if kind == "row replaced by control code":
        return replace_middle_row(data, numbers, rng, [b"\x00", b"\x1a", b"\x01", b"\x1b"])
    if kind == "GSAS first digit":
        return gsas_digit(data, spans, rng)
    if kind == "pdCIF first digit":
        return pdcif_first_digit(data, rng)
    if kind == "page-break line":
        if len(numbers) < 2:
            return None
        k = rng.randrange(1, len(numbers))
        s, _ = numbers[k]
        new = rng.choice([b"\x0c", b"\x0b\x0c", b" \x0c "])
        cr = b"\r" if data[numbers[k - 1][0]:numbers[k - 1][1]].endswith(b"\r") else b""
        return data[:s] + new + cr + b"\n" + data[s:], "page break put before the line at byte %d" % (s + 1)
    if kind == "text after numbers":
        if not numbers:
            return None
        s, e = rng.choice(numbers)
        end = e - 1 if data[s:e].endswith(b"\r") else e
        note = rng.choice(NOTES)
        return data[:end] + note + data[end:], "note put after the line at byte %d" % (s + 1)
    keys = [(s, e, m) for s, e in spans for m in [KEY_LINE.search(data[s:e])] if m]
    if not keys:
        return None
    s, e, m = rng.choice(keys)
    group = next(g for g in (1, 2, 3) if m.group(g))
    ks, ke = s + m.start(group), s + m.end(group)
    if kind == "header key damaged":
        pos = rng.randrange(ks + (1 if data[ks:ks + 1] == b"_" else 0), ke)
        new = bytes([rng.randrange(128, 256)])
        return data[:pos] + new + data[pos + 1:], "key %s: byte %d by %s" % (data[ks:ke].decode(), pos + 1, new.hex())
    line = data[s:e]
    digits = [i for i in range(m.end(), len(line)) if line[i:i + 1].isdigit()]
    if not digits:
        return None
    i = rng.choice(digits)
    again = line[:i] + bytes([ord("0") + (int(line[i:i + 1]) + rng.randrange(1, 10)) % 10]) + line[i + 1:]
    return data[:e + 1] + again + b"\n" + data[e + 1:], "key %s given again as %s" % (
        data[ks:ke].decode(), again.decode("utf-8", "replace").strip())


def notation_damage(data, kind, rng):
    """A column scan with every row of two or three numbers written again,
    as numpy's savetxt writes it by default (every number "%.18e":
    1.000271700000000052e+01), with the 2theta to every digit of a double
    ("%.17g": 10.002717000000001) or as "%g" writes it (10.0027), and, for
    a kind that says so, one row (not the first nor the last) dropped; None
    for a file that is no column scan."""
    if XML_COUNTS.search(data):
        return None
    spans = lines_of(data)
    rows = [(s, e) for s, e in spans if e > s and NUMBER_LINE.match(data[s:e])
            and len(number_spans(data[s:e])) in (2, 3)]
    if len(rows) < 20:
        return None
    fmt, every = NOTATION_FORMS[kind.split(", ")[0]]
    drop = rng.randrange(1, len(rows) - 1) if kind.endswith("row dropped") else None
    out, at = [], 0
    for k, (s, e) in enumerate(rows):
        out.append(data[at:s])
        at = min(e + 1, len(data))
        if k == drop:
            continue
        line = data[s:e]
        cr = b"\r" if line.endswith(b"\r") else b""
        words = [line[a:b] for a, b in number_spans(line)]
        try:
            values = [float(w.replace(b"d", b"e").replace(b"D", b"e")) for w in words]
        except ValueError:
            return None
        if every:
            new = b" ".join(fmt % v for v in values)
        else:
            new = b" ".join([fmt % values[0]] + words[1:])
        out.append(new + cr + (b"\n" if e < len(data) else b""))
    out.append(data[at:])
    if drop is None:
        return b"".join(out), kind
    s, e = rows[drop]
    return b"".join(out), "%s: row at byte %d dropped (%s)" % (
        kind, s + 1, data[s:e].strip()[:40].decode("utf-8", "replace"))


def gsas_digit(data, spans, rng):
    """A GSAS file with the first or last digit of a count of a record
    after the BANK line replaced by a Latin-1 sign or another byte of 128 or
    above; None when the file has no such record."""
    bank = next((i for i, (s, e) in enumerate(spans) if data[s:s + 4] == b"BANK"), None)
    if bank is None:
        return None
    fields = []
    for s, e in spans[bank + 1:]:
        if data[s:s + 4] == b"BANK":
            break
        for a, b in number_spans(data[s:e]):
            fields.append((s + a, s + b))
    if not fields:
        return None
    a, b = rng.choice(fields)
    pos = rng.choice([a, b - 1])
    new = rng.choice(LATIN1_SIGNS + [bytes([rng.randrange(128, 256)])])
    return data[:pos] + new + data[pos + 1:], "GSAS count at byte %d: %s digit by %s" % (
        a + 1, "first" if pos == a else "last", new.hex())


def pdcif_first_digit(data, rng):
    """A powder CIF with the first digit of the first row of its loop of
    measured or processed points (a _pd_meas_ or _pd_proc_ tag of 2theta,
    counts, intensity, d-spacing or time of flight) replaced by a form feed, a vertical tab or a byte of 128 or above; None
    when the file has no such row."""
    tags, place = [], None
    for s, e in lines_of(data):
        word = data[s:e].strip()
        if word.lower().startswith(b"loop_"):
            tags, place = [], "tags"
        elif place == "tags" and word.startswith(b"_"):
            tags.append(word.split()[0].lower())
        elif place == "tags" and word and not word.startswith(b"#"):
            place = None
            if any(t.startswith((b"_pd_meas_", b"_pd_proc_")) and
                   any(w in t for w in (b"2theta", b"counts", b"intensity", b"d_spacing", b"time_of_flight"))
                   for t in tags):
                pos = s + data[s:e].index(word[:1])
                while pos < e and not data[pos:pos + 1].isdigit():
                    pos += 1
                if pos == e:
                    return None
                new = rng.choice([b"\x0c", b"\x0b", bytes([rng.randrange(128, 256)])])
                return data[:pos] + new + data[pos + 1:], "first row of the points' loop at byte %d: first digit by %s" % (
                    s + 1, new.hex())
    return None


def plain_stderr(err, path):
    """Standard error without the file's path and the default-wavelength notice."""
    return err.replace(os.fsencode(path), b"FILE").replace(DEFAULT_WAVELENGTH, b"")


def search(velmo, env, path):
    r = subprocess.run([velmo, "--nogui", "--search", path], env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=600)
    return r.returncode, cards(r.stdout), r.stderr


def cards(stdout):
    """The card list: the lines of the cards found, best first."""
    text = stdout.decode("utf-8", "replace").replace("\r", "\n")
    return [l for l in text.split("\n") if re.match(r"\s*\[\d+\]", l)]


CIF_ROW_KINDS = ["loop row digit", "loop row replaced"]


def cif_loop_rows(data):
    """(start, end) of each row of a loop of a CIF, its line end left out:
    the value lines after a loop's tags, text fields and comments left out."""
    rows, in_field, place = [], False, None
    for s, e in lines_of(data):
        line = data[s:e].rstrip(b"\r")
        if line.startswith(b";"):
            in_field = not in_field
            continue
        word = line.strip()
        if in_field or not word or word.startswith(b"#"):
            continue
        if word.lower().startswith(b"loop_"):
            place = "tags"
        elif word.startswith(b"_"):
            place = "tags" if place == "tags" else None
        elif word.lower().startswith((b"data_", b"save_", b"global_", b"stop_")):
            place = None
        elif place:
            place = "rows"
            rows.append((s, s + len(line)))
    return rows


def cif_row_damage(data, kind, rng):
    """The CIF with a loop row damaged and what was done, None when the file
    has no such row: a NUL or SUB in place of a digit of a row, or a row
    replaced by a line of one control code (NUL, SUB, SOH or ESC; a line of
    form feeds or vertical tabs is a page break, a blank line, and so a row
    lost to one cannot be told from a file without it)."""
    rows = cif_loop_rows(data)
    if kind == "loop row digit":
        digits = [i for s, e in rows for i in range(s, e) if data[i] in DIGITS]
        if not digits:
            return None
        pos = rng.choice(digits)
        new = rng.choice([b"\x00", b"\x1a"])
        return data[:pos] + new + data[pos + 1:], "row digit at byte %d by %s" % (pos + 1, new.hex())
    if not rows:
        return None
    s, e = rng.choice(rows)
    code = rng.choice([b"\x00", b"\x1a", b"\x01", b"\x1b"])
    new = code * rng.choice([1, e - s])
    return data[:s] + new + data[e:], "row at byte %d replaced by %d x %s" % (s + 1, len(new), code.hex())


def records(card_bench, paths):
    """The card record of each file, its path left out, as card_bench prints it."""
    out = subprocess.run([card_bench, "--record"] + paths, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=3600).stdout
    found, current = {}, None
    for line in out.decode("utf-8", "replace").split("\n"):
        if line.startswith("file "):
            path, rest = line[5:].split(" status ", 1)
            current = found.setdefault(path, ["status " + rest])
        elif current is not None and line:
            current.append(line)
    return found


def cif_rows_main(a):
    """Damages the loop rows of the CIFs of --cifdir, N copies of each file
    per kind, and compares the card of each copy with the original's:
    refused (a status other than 0), the same card, or another card (changed
    silently).  Exits 1 when a copy changed silently, naming each."""
    files = [f for f in pattern_files([a.cifdir]) if f.lower().endswith(".cif")]
    rng = random.Random(a.seed)
    counts = {k: collections.Counter() for k in CIF_ROW_KINDS}
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        made = []
        for n, path in enumerate(files):
            with open(path, "rb") as f:
                data = f.read()
            for kind in CIF_ROW_KINDS:
                for k in range(a.cif_rows):
                    damaged = cif_row_damage(data, kind, rng)
                    if damaged:
                        target = os.path.join(tmp, "%d_%s_%d.cif" % (n, kind.replace(" ", "_"), k))
                        with open(target, "wb") as f:
                            f.write(damaged[0])
                        made.append((path, target, kind, damaged[1]))
        originals = records(a.card_bench, files)
        copies = records(a.card_bench, [m[1] for m in made])
        for path, target, kind, what in made:
            mine, original = copies[target], originals[path]
            if not mine[0].startswith("status 0 "):
                outcome = "refused"
            elif mine == original:
                outcome = "same"
            else:
                outcome = "changed silently"
                failures.append("%s: %s" % (os.path.relpath(path, a.cifdir), what))
            counts[kind][outcome] += 1
            if a.verbose:
                print("%-40s %-18s %-16s %s" % (os.path.relpath(path, a.cifdir)[-40:], kind, outcome, what))
    print("%d CIFs, %d copies of each per kind, seed %d" % (len(files), a.cif_rows, a.seed))
    print("| change | copies | refused | same | changed silently |")
    print("|---|---|---|---|---|")
    for k in CIF_ROW_KINDS:
        print("| %s | %d | %d | %d | %d |" % (k, sum(counts[k].values()), counts[k]["refused"], counts[k]["same"],
                                            counts[k]["changed silently"]))
    if failures:
        print("\nDamaged loop rows that gave another card silently:")
        for f in failures:
            print("  " + f)
        return 1
    return 0


# Valid forms of a scan, as other programs write the same measurement, and
# damage put into each (--forms): every form must warn of nothing its
# written form does not, and damage must be heard as often in each form.
FORM_DAMAGE = ["digit put in at a top", "digit put in on a flank", "digit put in the background",
               "digit lost at a top", "digit lost on a flank", "digit lost in the background",
               "digit changed at a top", "spike beside zeros"]


def smooth_background(values, blocks=40):
    """A smooth background under the values: the 30th percentile of each of
    `blocks` stretches of the scan, joined by straight lines, so that the
    residuals lie about zero where no peak stands."""
    n = len(values)
    width = max(8, n // blocks)
    knots = []
    for a in range(0, n, width):
        part = sorted(values[a:a + width])
        knots.append((a + len(part) / 2.0, part[int(0.3 * (len(part) - 1))]))
    out, k = [], 0
    for i in range(n):
        while k + 1 < len(knots) and knots[k + 1][0] < i:
            k += 1
        if k + 1 >= len(knots) or i <= knots[0][0]:
            out.append(knots[min(k, len(knots) - 1)][1] if i > knots[0][0] else knots[0][1])
        else:
            (x0, y0), (x1, y1) = knots[k], knots[k + 1]
            out.append(y0 + (y1 - y0) * (i - x0) / (x1 - x0))
    return out


def scan_forms(pts):
    """(name, points, decimals) of each form of a scan: as read, scaled
    (x2, x7.3), divided down with decimals (/10, /100), summed by 2 to 16
    (the channels of 0 or less at either end left out first, 2theta the
    mean), every second point, and with a smooth background taken off (the
    same ends left out first)."""
    yield "as read", pts, 6
    for by in (2, 7.3):
        yield "x%g" % by, [(x, y * by) for x, y in pts], 3
    for by, dec in ((10, 1), (10, 2), (100, 2), (100, 3)):
        yield "/%d, %d decimals" % (by, dec), [(x, round(y / by, dec)) for x, y in pts], dec
    inner = list(pts)
    while inner and inner[0][1] <= 0:
        inner = inner[1:]
    while inner and inner[-1][1] <= 0:
        inner = inner[:-1]
    for n in range(2, 17):
        groups = [inner[k:k + n] for k in range(0, len(inner) - n + 1, n)]
        yield "summed by %d" % n, [(sum(p[0] for p in g) / n, sum(p[1] for p in g)) for g in groups], 3
    yield "every second point", pts[::2], 6
    bg = smooth_background([y for _, y in inner])
    yield "background taken off", [(x, y - b) for (x, y), b in zip(inner, bg)], 3


def form_text(pts, decimals):
    return "".join("%.6f %.*f\n" % (x, decimals, y) for x, y in pts)


def form_damage(pts, decimals, kind, rng):
    """The form's text with damage of the kind put into one count, and what
    was done; None where the form has no such count."""
    values = [y for _, y in pts]
    inner = range(3, len(values) - 3)
    if len(inner) < 20:
        return None
    words = ["%.*f" % (decimals, v) for v in values]
    k = damage_point(kind, values, inner, rng)
    if k is None:
        return None
    word = words[k]
    sign = "-" if word.startswith("-") else ""
    whole, _, frac = word.lstrip("-").partition(".")
    tail = "." + frac if frac else ""
    if kind == "spike beside zeros":
        made = list(words)
        made[k] = "%.*f" % (decimals, values[k] * 30)
        for j in rng.choice([[k + 1], [k + 1, k + 2], [k - 1]]):
            made[j] = "0"
        what = "count %d (%s) made 30 times as high beside counts of 0" % (k + 1, word)
    else:
        if kind.startswith("digit put in"):
            new = whole + rng.choice("0123456789")
        elif kind.startswith("digit lost"):
            if len(whole) < 2:
                return None
            at = rng.randrange(len(whole))
            new = whole[:at] + whole[at + 1:]
        else:
            new = rng.choice([d for d in "123456789" if d != whole[0]]) + whole[1:]
        made = list(words)
        made[k] = sign + new + tail
        what = "count %d: %s made %s" % (k + 1, word, made[k])
    return "".join("%.6f %s\n" % (x, w) for (x, _), w in zip(pts, made)), what


def auto_stderr(velmo, env, path):
    """What `velmo --nogui --auto` says of a file, the notices that it states
    no wavelength and finds no database left out, and its exit code."""
    r = subprocess.run([velmo, "--nogui", "--auto", path], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=600)
    said = [l.replace(path, "FILE") for l in r.stderr.decode("utf-8", "replace").split("\n")
            if l.strip() and not l.startswith(("velmo: the file holds no wavelength",
                                               "velmo: no reference database found"))]
    return r.returncode, said


def said_text(lines):
    """The words of a boxed warning, its frame left out."""
    return " ".join(w for l in lines for w in [l.strip(" *")] if w and w != "WARNING")


def forms_main(a, files):
    """Opens every form of every scan (scan_forms) and a damaged copy of it
    per kind (form_damage), with --forms-copies copies per kind: counts the
    forms that warn where the scan as read does not (warned valid copies)
    and the damaged copies that say nothing their undamaged form does not
    (silent damaged copies), per form and per kind.  Exits 1 when a valid
    form warns anew."""
    import concurrent.futures
    from summed_scans import points as read_points
    rng = random.Random(a.seed)
    velmo = os.path.abspath(a.velmo)
    warned = collections.Counter()
    forms_seen = collections.Counter()
    silent = collections.Counter()
    damaged = collections.Counter()
    new_warnings = []
    with tempfile.TemporaryDirectory() as tmp:
        env = console_env(tmp)
        jobs = []
        for n, path in enumerate(files):
            pts = read_points(a.points, path)
            if not pts or len(pts) < 40:
                continue
            for f, (form, fpts, dec) in enumerate(scan_forms(pts)):
                if len(fpts) < 30:
                    continue
                d = os.path.join(tmp, "%d_%d" % (n, f))
                os.makedirs(d)
                valid = os.path.join(d, "scan.xy")
                with open(valid, "w") as out:
                    out.write(form_text(fpts, dec))
                copies = []
                for kind in [k for k in FORM_DAMAGE if not a.kinds or k in a.kinds.split(";")]:
                    for c in range(a.forms_copies):
                        made = form_damage(fpts, dec, kind, rng)
                        if made:
                            target = os.path.join(d, "damaged_%d_%d.xy" % (FORM_DAMAGE.index(kind), c))
                            with open(target, "w") as out:
                                out.write(made[0])
                            copies.append((kind, target, made[1]))
                jobs.append((path, form, valid, copies))
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            said = dict(zip([p for job in jobs for p in [job[2]] + [c[1] for c in job[3]]],
                            pool.map(lambda p: auto_stderr(velmo, env, p),
                                     [p for job in jobs for p in [job[2]] + [c[1] for c in job[3]]])))
        written = {}
        for path, form, valid, copies in jobs:
            if form == "as read":
                written[path] = said[valid][1]
        for path, form, valid, copies in jobs:
            key = form.split(",")[0] if not form.startswith("summed") else "summed by 2-16"
            forms_seen[key] += 1
            new = [l for l in said[valid][1] if l not in written.get(path, [])]
            if form != "as read" and new:
                warned[key] += 1
                new_warnings.append("%s, %s: %s" % (os.path.basename(path), form, said_text(said[valid][1])[:300]))
            for kind, target, what in copies:
                damaged[kind] += 1
                if said[target][0] == said[valid][0] and said[target][1] == said[valid][1]:
                    silent[kind] += 1
                    if a.verbose:
                        print("silent: %s, %s, %s: %s" % (kind, os.path.basename(path), form, what))
    print("| form | copies | warned anew |")
    print("|---|---|---|")
    for key in forms_seen:
        print("| %s | %d | %d |" % (key, forms_seen[key], warned[key]))
    print("\n| damage | copies | silent |")
    print("|---|---|---|")
    for kind in FORM_DAMAGE:
        print("| %s | %d | %d |" % (kind, damaged[kind], silent[kind]))
    if new_warnings:
        print("\nValid forms warned of anew:")
        for w in new_warnings:
            print("  " + w)
        return 1
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--cifdir", default=os.path.join(ROOT, "samples/cif"))
    ap.add_argument("--copies", type=int, default=300)
    ap.add_argument("--seed", type=int, default=65)
    ap.add_argument("--targeted", type=int, default=2, help="copies of each pattern per targeted kind")
    ap.add_argument("--kinds", default="", help="the targeted kinds to make, separated by semicolons (default: all)")
    ap.add_argument("-v", "--verbose", action="store_true", help="one line per copy")
    ap.add_argument("--cif-rows", type=int, default=0, metavar="N",
                    help="instead: N copies of each CIF of --cifdir per kind of loop-row damage, cards compared")
    ap.add_argument("--card-bench", default=os.path.join(ROOT, "build/bench/card_bench"))
    ap.add_argument("--forms", action="store_true",
                    help="instead: open every form of each scan and damaged copies of it (see forms_main)")
    ap.add_argument("--forms-copies", type=int, default=2, help="damaged copies of each form per kind")
    ap.add_argument("--points", default=os.path.join(ROOT, "build/bench/pattern/pattern_points"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("folders", nargs="*")
    a = ap.parse_args()
    if a.cif_rows > 0:
        return cif_rows_main(a)
    folders = a.folders or [f for f in (os.path.join(ROOT, "..", "shared", "data", "patterns"),
                                        os.path.join(ROOT, "samples", "patterns")) if os.path.isdir(f)]
    files = pattern_files(folders)
    if not files:
        sys.exit("no pattern files under " + ", ".join(folders))
    if a.forms:
        return forms_main(a, files)
    velmo = os.path.abspath(a.velmo)
    kinds = [k for k in a.kinds.split(";") if k] or TARGETED + NOTATION_KINDS + VALID_NOTATION_KINDS
    unknown = [k for k in kinds if k not in TARGETED + NOTATION_KINDS + VALID_NOTATION_KINDS]
    if unknown:
        sys.exit("unknown kinds: " + ", ".join(unknown))
    with tempfile.TemporaryDirectory() as tmp:
        env = console_env(tmp)
        build = subprocess.run(build_command(velmo, tmp, a.cifdir), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        if build.returncode != 0:
            sys.exit("the database build failed: " + build.stderr.decode("utf-8", "replace"))
        rng = random.Random(a.seed)
        originals = {}
        counts = {c: collections.Counter() for c in CLASSES + TARGETED + NOTATION_KINDS + VALID_NOTATION_KINDS}
        failures = []

        def jobs():
            for _ in range(a.copies):
                path = rng.choice(files)
                with open(path, "rb") as f:
                    data = f.read()
                yield (path,) + mutate(data, rng) + (None,)
            for path in files:
                with open(path, "rb") as f:
                    data = f.read()
                for kind in kinds:
                    for _ in range(a.targeted):
                        made = targeted(data, kind, rng)
                        if made:
                            yield (path, made[0], made[1], kind, made[2] if len(made) > 2 else None)

        for i, (path, copy, what, cls, undamaged) in enumerate(jobs()):
            if path not in originals:
                d = os.path.join(tmp, "original", str(len(originals)))
                os.makedirs(d)
                shutil.copyfile(path, os.path.join(d, os.path.basename(path)))
                originals[path] = search(velmo, env, os.path.join(d, os.path.basename(path)))
            d = os.path.join(tmp, "copy", str(i))
            os.makedirs(d)
            target = os.path.join(d, os.path.basename(path) if undamaged is None else "scan.xy")
            with open(target, "wb") as f:
                f.write(copy)
            code, found, err = search(velmo, env, target)
            err = plain_stderr(err, target)
            if undamaged is None:
                ocode, ofound, oerr = originals[path]
                oerr = plain_stderr(oerr, os.path.join(tmp, "original", str(list(originals).index(path)),
                                                       os.path.basename(path)))
            else:
                # Judged against the same scan scaled or summed, undamaged.
                os.makedirs(os.path.join(d, "undamaged"))
                reference = os.path.join(d, "undamaged", "scan.xy")
                with open(reference, "wb") as f:
                    f.write(undamaged)
                ocode, ofound, oerr = search(velmo, env, reference)
                oerr = plain_stderr(oerr, reference)
            if code != 0:
                outcome = "refused"
            elif err != oerr:
                outcome = "warned"
            elif found == ofound:
                outcome = "same"
            else:
                outcome = "changed silently"
            counts[cls][outcome] += 1
            name = os.path.join(os.path.basename(os.path.dirname(path)), os.path.basename(path))
            if a.verbose:
                print("%3d %-30s %-28s %-16s %s" % (i + 1, name[-30:], cls, outcome, what))
            if (cls == CLASSES[0] or cls in TARGETED) and outcome == "changed silently":
                failures.append("%s: %s" % (name, what))
            if cls in NOTATION_KINDS and outcome in ("same", "changed silently"):
                failures.append("%s: %s, read in silence" % (name, what))
            if cls in VALID_NOTATION_KINDS and outcome == "warned":
                failures.append("%s: %s, a valid scan warned: %s" % (
                    name, what, err.decode("utf-8", "replace").strip()[:200]))
    print("%d copies of %d patterns, seed %d, %d targeted copies of each per kind" % (a.copies, len(files), a.seed,
                                                                                   a.targeted))
    print("| change | copies | " + " | ".join(OUTCOMES) + " |")
    print("|---|---|" + "---|" * len(OUTCOMES))
    for c in CLASSES + TARGETED + NOTATION_KINDS + VALID_NOTATION_KINDS:
        print("| %s | %d | " % (c, sum(counts[c].values())) + " | ".join(str(counts[c][o]) for o in OUTCOMES) + " |")
    if failures:
        print("\nCopies that changed the card list silently, dropped rows read in silence and valid scans warned:")
        for f in failures:
            print("  " + f)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
