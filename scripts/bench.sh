#!/bin/sh
# Builds velmo and prints the end-to-end benchmark table: database build
# from every CIF of the shared data (cards/s, peak memory), search-match
# latency against that database, open + peak search of the largest pattern.
# Shared data: $VELMO_SHARED_DATA, else ../shared/data beside the repository.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
SHARED=${VELMO_SHARED_DATA:-$ROOT/../shared/data}
if [ ! -d "$SHARED/cif" ]; then
    echo "bench.sh: shared data not found at $SHARED (set VELMO_SHARED_DATA)" >&2
    exit 1
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "${VELMO_JOBS:-$(nproc)}" --target velmo bench_e2e >/dev/null
echo "machine: $(nproc) cores, $(uname -m)"
# The core reports the files it cannot read on standard error; the table is
# on standard output.
"$BUILD/bench/e2e/bench_e2e" -n "${VELMO_BENCH_RUNS:-20}" --cifdir "$SHARED/cif" --patterns "$SHARED/patterns" 2>/dev/null
