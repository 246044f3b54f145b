#!/usr/bin/python3 -u
"""Card computation against its peers, in one run.

    /usr/bin/python3 bench/card_peers.py --card-bench build/bench/card_bench \
        [--cif-dir samples/cif] [--large-dir ../shared/data/large-structures]

Ordinary structures: `card_bench FOLDER` (every card of the folder, one
process, its own clock) against pymatgen's XRDCalculator (Cu Ka1, 1-150
degrees 2theta) on the same files, per structure it computes.

Large structures (macromolecular mmCIF): the card of each file as
`card_bench FOLDER` times it (wall and CPU of all threads), against gemmi
reading the same file and summing the structure factors directly
(StructureFactorCalculatorX, every atom and symmetry image) for the lowest
--gemmi-reflections reflections (default 5 000), its time scaled to as many
reflections as the card takes (the lowest 50 000, or all to 150 degrees when
fewer; the direct sum is linear in them); gemmi runs on one thread, so its
time is set beside the card's CPU time as well as its wall time.  Files
without a card (status other than 0) are not given to gemmi.

Python's own figures come from time.perf_counter around the calls; the
machine load (os.getloadavg) is printed at the start and the end.
"""
import argparse
import os
import re
import subprocess
import sys
import time
import warnings

CARD_WAVELENGTH = 1.54056
MAX_REFLECTIONS = 50000


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def card_bench_folder(card_bench, folder):
    """(seconds, cards, {file name: (wall ms, cpu ms, status)}) of card_bench FOLDER."""
    out = subprocess.run([card_bench, folder], capture_output=True, text=True, check=True).stdout
    m = re.search(r"(\d+) files, (\d+) cards in ([0-9.]+) s", out)
    files = {}
    for line in out.splitlines():
        f = re.match(r"\s+([0-9.]+) ms\s+([0-9.]+) ms\s+(-?\d+)\s+(\S+)$", line)
        if f:
            files[f.group(4)] = (float(f.group(1)), float(f.group(2)), int(f.group(3)))
    return float(m.group(3)), int(m.group(2)), files


def cif_files(folder):
    found = []
    for root, _, names in os.walk(folder):
        for n in names:
            if n.lower().endswith(".cif"):
                found.append(os.path.join(root, n))
    return sorted(found)


def pymatgen_cards(folder):
    from pymatgen.analysis.diffraction.xrd import XRDCalculator
    from pymatgen.io.cif import CifParser
    calc = XRDCalculator(wavelength=CARD_WAVELENGTH)
    done, failed, seconds = 0, 0, 0.0
    for path in cif_files(folder):
        t0 = time.perf_counter()
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                structure = CifParser(path).get_structures(primitive=False)[0]
                calc.get_pattern(structure, scaled=True, two_theta_range=(1, 150))
            done += 1
            seconds += time.perf_counter() - t0
        except Exception:  # pymatgen refuses some files; they are left out of its time
            failed += 1
    return done, failed, seconds


def gemmi_card(path, sample):
    import gemmi
    t0 = time.perf_counter()
    st = gemmi.read_structure(path)
    st.setup_entities()
    t_read = time.perf_counter() - t0
    cell, group = st.cell, st.find_spacegroup()
    if group is None:
        return None
    # The lowest reflections up to the card's count (asymmetric unit, as the
    # card takes one reflection per class).
    dmin = CARD_WAVELENGTH / (2 * 0.96592583)  # 150 degrees 2theta
    hkl = gemmi.make_miller_array(cell, group, dmin)
    card_count = min(len(hkl), MAX_REFLECTIONS)
    d = [cell.calculate_d(list(map(int, h))) for h in hkl]
    order = sorted(range(len(hkl)), key=lambda i: -d[i])[:min(card_count, sample)]
    calc = gemmi.StructureFactorCalculatorX(cell)
    model = st[0]
    t1 = time.perf_counter()
    for i in order:
        h = hkl[i]
        calc.calculate_sf_from_model(model, [int(h[0]), int(h[1]), int(h[2])])
    t_sf = (time.perf_counter() - t1) * card_count / len(order)
    return t_read, t_sf, card_count, len(order), model.count_atom_sites()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--card-bench", required=True)
    ap.add_argument("--cif-dir", default="samples/cif")
    ap.add_argument("--large-dir", default="../shared/data/large-structures")
    ap.add_argument("--gemmi-reflections", type=int, default=5000)
    ap.add_argument("--skip-ordinary", action="store_true")
    ap.add_argument("--skip-large", action="store_true")
    args = ap.parse_args()
    print("load average at start:", load())
    if not args.skip_ordinary:
        s, cards, _ = card_bench_folder(args.card_bench, args.cif_dir)
        done, failed, ps = pymatgen_cards(args.cif_dir)
        print("ordinary: card_bench %d cards in %.2f s (%.2f ms per card); pymatgen %d patterns in %.2f s "
              "(%.2f ms per pattern, %d files refused); pymatgen / card_bench per structure: %.1f"
              % (cards, s, 1e3 * s / max(cards, 1), done, ps, 1e3 * ps / max(done, 1), failed,
                 (ps / max(done, 1)) / (s / max(cards, 1))))
    if not args.skip_large:
        _, _, files = card_bench_folder(args.card_bench, args.large_dir)
        for name in sorted(files):
            wall, cpu, status = files[name]
            if status != 0:
                print("%s: no card (status %d) in %.0f ms wall, %.0f ms CPU" % (name, status, wall, cpu))
                continue
            g = gemmi_card(os.path.join(args.large_dir, name), args.gemmi_reflections)
            if g is None:
                print("%s: card %.0f ms wall, %.0f ms CPU, status %d; gemmi: no space group" % (name, wall, cpu, status))
                continue
            t_read, t_sf, n, timed, atoms = g
            print("%s: card %.0f ms wall, %.0f ms CPU (status %d); gemmi read %.0f ms, direct sum of %d "
                  "reflections over %d atoms %.0f ms (one thread; %d timed); gemmi / card: %.1f (wall), %.1f (CPU)"
                  % (name, wall, cpu, status, 1e3 * t_read, n, atoms, 1e3 * t_sf, timed,
                     1e3 * (t_read + t_sf) / wall, 1e3 * (t_read + t_sf) / cpu))
    print("load average at end:", load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
