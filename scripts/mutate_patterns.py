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
Prints one line of counts per class and exits 1 when a copy of the first
class changed silently, naming each such copy.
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


def search(velmo, env, path):
    r = subprocess.run([velmo, "--nogui", "--search", path], env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=600)
    return r.returncode, cards(r.stdout), r.stderr


def cards(stdout):
    """The card list: the lines of the cards found, best first."""
    text = stdout.decode("utf-8", "replace").replace("\r", "\n")
    return [l for l in text.split("\n") if re.match(r"\s*\[\d+\]", l)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--velmo", default=os.path.join(ROOT, "build/app/shell/velmo"))
    ap.add_argument("--cifdir", default=os.path.join(ROOT, "samples/cif"))
    ap.add_argument("--copies", type=int, default=300)
    ap.add_argument("--seed", type=int, default=65)
    ap.add_argument("-v", "--verbose", action="store_true", help="one line per copy")
    ap.add_argument("folders", nargs="*")
    a = ap.parse_args()
    folders = a.folders or [f for f in (os.path.join(ROOT, "..", "shared", "data", "patterns"),
                                        os.path.join(ROOT, "samples", "patterns")) if os.path.isdir(f)]
    files = pattern_files(folders)
    if not files:
        sys.exit("no pattern files under " + ", ".join(folders))
    velmo = os.path.abspath(a.velmo)
    with tempfile.TemporaryDirectory() as tmp:
        env = console_env(tmp)
        build = subprocess.run(build_command(velmo, tmp, a.cifdir), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        if build.returncode != 0:
            sys.exit("the database build failed: " + build.stderr.decode("utf-8", "replace"))
        rng = random.Random(a.seed)
        originals = {}
        counts = {c: collections.Counter() for c in CLASSES}
        failures = []
        for i in range(a.copies):
            path = rng.choice(files)
            with open(path, "rb") as f:
                data = f.read()
            copy, what, cls = mutate(data, rng)
            if path not in originals:
                d = os.path.join(tmp, "original", str(len(originals)))
                os.makedirs(d)
                shutil.copyfile(path, os.path.join(d, os.path.basename(path)))
                originals[path] = search(velmo, env, os.path.join(d, os.path.basename(path)))
            d = os.path.join(tmp, "copy", str(i))
            os.makedirs(d)
            target = os.path.join(d, os.path.basename(path))
            with open(target, "wb") as f:
                f.write(copy)
            code, found, err = search(velmo, env, target)
            ocode, ofound, oerr = originals[path]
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
            if cls == CLASSES[0] and outcome == "changed silently":
                failures.append("%s: %s" % (name, what))
    print("%d copies of %d patterns, seed %d" % (a.copies, len(files), a.seed))
    print("| change | copies | " + " | ".join(OUTCOMES) + " |")
    print("|---|---|" + "---|" * len(OUTCOMES))
    for c in CLASSES:
        print("| %s | %d | " % (c, sum(counts[c].values())) + " | ".join(str(counts[c][o]) for o in OUTCOMES) + " |")
    if failures:
        print("\nNon-number bytes in a number that changed the card list silently:")
        for f in failures:
            print("  " + f)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
