#!/bin/sh
# Builds velmo and times the search-match against a reference database of
# ~200 000 cards: the real database built from every CIF of the shared data,
# its cards replicated with new ids and slightly scaled d-values.  The big
# database is kept in $VELMO_BIGDB_DIR (default $BUILD/bench-bigdb) and made
# again only when missing or when VELMO_BIGDB_REMAKE=1; a database made
# elsewhere (its .made marker beside it) is used as it is, read only.
# Shared data: $VELMO_SHARED_DATA, else ../shared/data beside the repository.
# VELMO_BIGDB_CARDS (default 200000), VELMO_BENCH_RUNS (default 5).  Further
# arguments go to `bench_bigdb time` (--patterns-only, --one-thread,
# --after-only, --digest FILE, patterns).  Example, the 500 000-card comparison:
#   VELMO_BIGDB_CARDS=500000 VELMO_BIGDB_DIR=/work/bigdb VELMO_BENCH_RUNS=3 \
#       scripts/bench_bigdb.sh --patterns-only
# The console search on the database so made, as whole processes, warm and
# with its files dropped from the page cache, one or more builds alternated:
#   /usr/bin/python3 bench/bigdb/console_search.py --db DIR/cod500000 \
#       --velmo OTHER/build/app/shell/velmo --velmo build/app/shell/velmo
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
SHARED=${VELMO_SHARED_DATA:-$ROOT/../shared/data}
CARDS=${VELMO_BIGDB_CARDS:-200000}
if [ ! -f "${VELMO_BIGDB_DIR:-$BUILD/bench-bigdb}/cod$CARDS.made" ] && [ ! -d "$SHARED/cif" ]; then
    echo "bench_bigdb.sh: shared data not found at $SHARED (set VELMO_SHARED_DATA)" >&2
    exit 1
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "${VELMO_JOBS:-3}" --target velmo bench_bigdb >/dev/null
BASE="${VELMO_BIGDB_DIR:-$BUILD/bench-bigdb}/cod$CARDS"
if [ "${VELMO_BIGDB_REMAKE:-0}" = 1 ] || [ ! -f "$BASE.made" ]; then
    rm -f "$BASE.made"
    "$BUILD/bench/bigdb/bench_bigdb" make --cifdir "$SHARED/cif" --out "$BASE" --cards "$CARDS"
    touch "$BASE.made"
fi
echo "machine: $(nproc) cores, $(uname -m), load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The core reports the files it cannot read on standard error.
"$BUILD/bench/bigdb/bench_bigdb" time --db "$BASE" -n "${VELMO_BENCH_RUNS:-5}" "$@" 2>/dev/null
