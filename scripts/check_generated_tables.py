#!/usr/bin/env python3
"""Check that every table the program compiles in is its generator's output.

Each generator whose inputs and Python modules are here is run into a
temporary folder, and what it writes is compared byte for byte with the
committed file.  A generator that cannot run here is named with the reason
and skipped:
  * the space-group and extinction tables need cctbx (Debian python3-cctbx),
    which only their generators use;
  * the tables made from the shared reference data (bond windows, X-ray
    dispersion) need ../shared/data beside the repository;
  * the site-symbol keys need the crystal test program, which writes the
    keys the program computes (--crystal-test).

Usage: check_generated_tables.py [--crystal-test PROGRAM] [--shared DIR]
                                 [--committed DIR] [--only NAME ...]
                                 [--skipped-status N]
       check_generated_tables.py --list

--committed reads the committed tables from another copy of the tree (the
check's own test uses it).  Exit status 0 when every table that could be
regenerated is equal, 1 when one differs or its generator failed, and N
(--skipped-status, default 0) when every chosen generator was skipped.
--list prints the tables' names, one a line: the build makes one test of
each (`generated_tables.<name>`, reported as skipped when its generator
cannot run here).
"""

import argparse
import difflib
import importlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def has_module(name):
    try:
        importlib.import_module(name)
    except ImportError:
        return False
    return True


def script(name):
    return os.path.join(HERE, name)


def run(args, env=None):
    """Runs a command; None when it succeeded, else its words."""
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    if done.returncode == 0:
        return None
    tail = done.stdout.decode("utf-8", "replace").strip().splitlines()[-5:]
    return "exit status %d: %s" % (done.returncode, " / ".join(tail))


def run_module(path, argv, outputs):
    """Runs a generator that writes to fixed places with those places
    (module globals) pointed into the temporary folder."""
    code = (
        "import importlib.machinery, sys, types\n"
        "sys.argv = %r\n"
        "m = types.ModuleType('generator')\n"
        "m.__file__ = %r\n"
        "importlib.machinery.SourceFileLoader('generator', m.__file__).exec_module(m)\n"
        "for k, v in %r.items(): setattr(m, k, v)\n"
        "sys.exit(m.main())\n" % ([path] + argv, path, outputs))
    return run([sys.executable, "-c", code])


class Table:
    """One generated file: where it is committed, how to make it, and what
    it needs."""

    def __init__(self, name, files, make, needs=()):
        self.name = name
        self.files = files  # paths below the repository
        self.make = make    # make(out_dir, options) -> None or failure text
        self.needs = needs  # callables(options) -> None or the reason to skip


def need_file(path_of):
    def check(o):
        p = path_of(o)
        return None if os.path.exists(p) else "%s is not here" % p
    return check


def need_module(name, package):
    return lambda o: None if has_module(name) else "Python module %s (Debian %s) is not installed" % (name, package)


def need_crystal_test(o):
    if not o.crystal_test:
        return "no crystal test program given (--crystal-test)"
    return None if os.access(o.crystal_test, os.X_OK) else "%s is not built" % o.crystal_test


def make_site_keys(out, o):
    keys = os.path.join(out, "site_keys.csv")
    env = dict(os.environ, VELMO_SITE_KEYS_OUT=keys)
    failed = run([o.crystal_test, "--gtest_filter=SiteSymbolTable.EverySpecialPositionGetsTheOracleSymbol"], env)
    if failed:
        return "the crystal test did not write the keys: " + failed
    return run([sys.executable, script("gen_site_symbol_keys.py"), keys,
                os.path.join(out, "core/crystal/site_symbol_keys_data.cpp")])


def make_spacegroup_tables(out, o):
    return run_module(script("gen_spacegroup_tables.py"), [o.syminfo], {
        "OUT_TABLE": os.path.join(out, "core/crystal/spg_tables_data.cpp"),
        # The oracle fixture it writes as well is not a table of the program.
        "OUT_FIXTURE": os.path.join(out, "syminfo_oracle.txt"),
    })


def make_glide_e_symbols(out, o):
    return run_module(script("gen_glide_e_symbols.py"), [o.syminfo], {
        "OUT": os.path.join(out, "core/crystal/spg_glide_e_data.cpp"),
    })


def make_extinction_table(out, o):
    # Made from the committed space-group table, as the generator reads it.
    return run_module(script("gen_extinction_table.py"), [], {
        "TABLE": os.path.join(o.committed, "core/crystal/spg_tables_data.cpp"),
        "OUT": os.path.join(out, "core/crystal/spg_extinction_data.cpp"),
    })


def tables():
    shared = lambda rel: (lambda o: os.path.join(o.shared, rel))
    return [
        Table("bond windows", ["core/connect/bond_table_data.cpp"],
              lambda out, o: run([sys.executable, script("gen_bond_table.py"),
                                  os.path.join(o.shared, "radii/covalent_radii_cordero2008.csv"),
                                  script("bond_windows_listed.csv"),
                                  os.path.join(out, "core/connect/bond_table_data.cpp")]),
              [need_file(shared("radii/covalent_radii_cordero2008.csv"))]),
        Table("bond valences", ["core/restraints/bval_table_data.cpp"],
              lambda out, o: run([sys.executable, script("gen_bval_table.py"),
                                  os.path.join(REPO, "tests/data/connect/bvparm2016.cif"),
                                  os.path.join(REPO, "data/AtomProperties.xen"),
                                  os.path.join(out, "core/restraints/bval_table_data.cpp")])),
        Table("display colours", ["app/tables/colortables.hpp"],
              lambda out, o: run([sys.executable, script("gen_color_tables.py"),
                                  "--out", os.path.join(out, "app/tables/colortables.hpp")])),
        Table("electron scattering factors", ["core/crystal/electron_tables_data.cpp"],
              lambda out, o: run([sys.executable, script("gen_electron_tables.py"),
                                  script("data/electron_scattering"),
                                  os.path.join(out, "core/crystal/electron_tables_data.cpp")])),
        Table("X-ray dispersion and attenuation", ["core/crystal/nist_table.cpp", "core/crystal/mu_rho_table.cpp"],
              lambda out, o: run([sys.executable, script("make_dispersion_table.py"),
                                  "--ffast", os.path.join(o.shared, "ffast"),
                                  "--outdir", os.path.join(out, "core/crystal")]),
              [need_file(shared("ffast/shelldata.csv"))]),
        Table("pseudopotentials", ["core/formats/qe_pseudo_table_data.cpp"],
              lambda out, o: run([sys.executable, script("gen_pseudo_table.py"),
                                  script("data/sssp/sssp_efficiency_pbe_1.1.csv"),
                                  os.path.join(out, "core/formats/qe_pseudo_table_data.cpp")])),
        Table("site-symbol keys", ["core/crystal/site_symbol_keys_data.cpp"], make_site_keys,
              [need_crystal_test, need_file(lambda o: os.path.join(REPO, "tests/data/sitesym/oriented_symbols.csv"))]),
        Table("space-group settings", ["core/crystal/spg_tables_data.cpp"], make_spacegroup_tables,
              [need_module("cctbx", "python3-cctbx"), need_file(lambda o: o.syminfo)]),
        Table("symbols with e", ["core/crystal/spg_glide_e_data.cpp"], make_glide_e_symbols,
              [need_file(lambda o: o.syminfo)]),
        Table("extinction symbols", ["core/crystal/spg_extinction_data.cpp"], make_extinction_table,
              [need_module("cctbx", "python3-cctbx")]),
    ]


def compare(made, committed, rel):
    """None when equal, else how they differ (the first lines of a diff)."""
    if not os.path.exists(made):
        return "the generator wrote no %s" % rel
    with open(made, "rb") as f:
        a = f.read()
    try:
        with open(committed, "rb") as f:
            b = f.read()
    except OSError as e:
        return "%s cannot be read: %s" % (committed, e.strerror)
    if a == b:
        return None
    diff = difflib.unified_diff(b.decode("utf-8", "replace").splitlines(), a.decode("utf-8", "replace").splitlines(),
                                "committed/" + rel, "generated/" + rel, lineterm="", n=1)
    lines = list(diff)
    shown = "\n".join("    " + l for l in lines[:12])
    more = "\n    ... (%d more diff lines)" % (len(lines) - 12) if len(lines) > 12 else ""
    return "%s differs from its generator's output:\n%s%s" % (rel, shown, more)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--crystal-test", default="", help="the crystal test program (writes the site keys)")
    ap.add_argument("--shared", default=os.path.join(os.path.dirname(REPO), "shared", "data"),
                    help="the shared reference data (default ../shared/data)")
    ap.add_argument("--syminfo", default="/usr/share/ccp4/syminfo.lib")
    ap.add_argument("--committed", default=REPO, help="the tree whose committed tables are compared")
    ap.add_argument("--only", nargs="*", default=None, help="check only the tables of these names")
    ap.add_argument("--skipped-status", type=int, default=0,
                    help="exit status when every chosen generator was skipped (default 0)")
    ap.add_argument("--list", action="store_true", help="print the tables' names and stop")
    o = ap.parse_args()
    if o.list:
        print("\n".join(t.name for t in tables()))
        return 0
    chosen = [t for t in tables() if o.only is None or t.name in o.only]
    if o.only is not None and len(chosen) != len(o.only):
        known = ", ".join(t.name for t in tables())
        sys.exit("unknown table name among %s (known: %s)" % (o.only, known))
    faults = checked = 0
    for t in chosen:
        skip = next((why for why in (need(o) for need in t.needs) if why), None)
        if skip:
            print("skipped  %s: %s" % (t.name, skip))
            continue
        with tempfile.TemporaryDirectory(prefix="velmo-tables-") as out:
            for rel in t.files:
                os.makedirs(os.path.dirname(os.path.join(out, rel)), exist_ok=True)
            failed = t.make(out, o)
            problems = ["its generator failed (%s)" % failed] if failed else [
                p for p in (compare(os.path.join(out, rel), os.path.join(o.committed, rel), rel) for rel in t.files)
                if p]
        checked += 1
        if problems:
            faults += 1
            print("DIFFERS  %s: %s" % (t.name, "\n".join(problems)))
        else:
            print("same     %s (%s)" % (t.name, ", ".join(t.files)))
    print("%d of %d generators run, %d of them with a difference" % (checked, len(chosen), faults))
    if faults:
        return 1
    return o.skipped_status if chosen and checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
