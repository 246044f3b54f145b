#!/bin/sh
# Writes tests/data/calc/card_intensities_samples.txt: the lines (h k l and
# intensity before scaling) of every bundled sample structure.  The
# committed file was made with the scalar structure-factor kernel, before
# it took four atoms at a time; the card test holds later kernels to it.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
cmake --build "$BUILD" --target card_bench >/dev/null
cd "$ROOT/samples/cif"
"$BUILD/bench/card_bench" --intensities *.cif >"$ROOT/tests/data/calc/card_intensities_samples.txt"
