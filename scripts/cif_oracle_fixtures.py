#!/usr/bin/python3
"""Oracle fixtures of the CIF reader tests, made with gemmi (python3-gemmi).

Usage: /usr/bin/python3 scripts/cif_oracle_fixtures.py tests/data/formats/cif

Writes into that folder:
  lexer_digest.txt   one line per data block as gemmi parses it:
                     BLOCK <file> <block name> <pairs> <loops> <fnv1a-64 digest>
                     or FAIL <file> <gemmi's message> for files gemmi refuses.
  structures.txt     one line per block with atom sites:
                     STRUCT <file> <block> a b c alpha beta gamma <H-M> <Hall> <IT number>
                            <sites> <formula sum from the file or -> <group number, 0 if none>
                     (blanks in texts as "_", "-" for none; sites with all
                     three coordinates given)
  atoms.txt          one line per atom site of the reference/ and variants/
                     files: ATOM <file> <block> <label> <Z> x y z occupancy Uiso
                     (Uiso 0 when the file gives none).
The digest runs over every item of the block in order: a pair as
tag US value RS; a loop as "loop_" US tags (each followed by US) RS values
(each followed by US) RS; values unquoted (text fields without their
semicolons), carriage returns removed.  The test computes the same digest.
"""
import glob
import os
import sys

import gemmi

US, RS = "\x1f", "\x1e"


def fnv1a(data: bytes) -> int:
    h = 0xcbf29ce484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def value(raw: str) -> str:
    if raw.startswith(";") or raw.startswith("'") or raw.startswith('"'):
        raw = gemmi.cif.as_string(raw)
    return raw.replace("\r", "")


def digest(block) -> tuple:
    out = []
    pairs = loops = 0
    for item in block:
        if item.pair is not None:
            pairs += 1
            out.append(item.pair[0] + US + value(item.pair[1]) + RS)
        elif item.loop is not None:
            loops += 1
            lp = item.loop
            out.append("loop_" + US + "".join(t + US for t in lp.tags) + RS)
            out.append("".join(value(v) + US for v in lp.values) + RS)
    return pairs, loops, fnv1a("".join(out).encode("utf-8", "surrogateescape"))


def main(folder: str) -> None:
    files = sorted(glob.glob(os.path.join(folder, "*", "*.cif")))
    lex, st, at = [], [], []
    for path in files:
        rel = os.path.relpath(path, folder)
        try:
            doc = gemmi.cif.read_file(path)
        except Exception as e:  # gemmi refuses the file
            msg = str(e).split(": ", 1)[-1].replace("\n", " ")
            lex.append(f"FAIL {rel} {msg}")
            continue
        for b in doc:
            pairs, loops, h = digest(b)
            lex.append(f"BLOCK {rel} data_{b.name} {pairs} {loops} {h:016x}")
            try:
                s = gemmi.make_small_structure_from_block(b)
            except Exception:
                continue
            import math
            sites = [x for x in s.sites if not any(math.isnan(v) for v in x.fract.tolist())]
            if not sites:
                continue
            c = s.cell
            sg = s.find_spacegroup()
            sg_number = sg.number if sg else 0
            formula = b.find_value("_chemical_formula_sum")
            formula = "_".join(gemmi.cif.as_string(formula).split()) if formula else ""
            formula = formula or "-"
            hm = s.spacegroup_hm.strip().replace(" ", "_") or "-"
            hall = (b.find_value("_symmetry_space_group_name_Hall") or
                    b.find_value("_space_group_name_Hall") or "-")
            hall = gemmi.cif.as_string(hall).strip().replace(" ", "_") if hall != "-" else ""
            hall = hall or "-"
            it = (b.find_value("_symmetry_Int_Tables_number") or
                  b.find_value("_space_group_IT_number") or "0")
            if not rel.startswith("cod-sample/"):
                for x in sites:
                    f = x.fract
                    at.append(f"ATOM {rel} data_{b.name} {x.label} {x.element.atomic_number} "
                              f"{f.x:.6f} {f.y:.6f} {f.z:.6f} {x.occ:.5f} {x.u_iso:.6f}")
            st.append(f"STRUCT {rel} data_{b.name} {c.a:.5f} {c.b:.5f} {c.c:.5f} "
                      f"{c.alpha:.4f} {c.beta:.4f} {c.gamma:.4f} {hm} {hall} {it} "
                      f"{len(sites)} {formula} {sg_number}")
    with open(os.path.join(folder, "lexer_digest.txt"), "w") as f:
        f.write("\n".join(lex) + "\n")
    with open(os.path.join(folder, "structures.txt"), "w") as f:
        f.write("\n".join(st) + "\n")
    with open(os.path.join(folder, "atoms.txt"), "w") as f:
        f.write("\n".join(at) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
