#!/bin/bash
# Fuzzes the readers of outside input (pattern files, CIF, PDF-2 card images)
# with libFuzzer for a bounded time.  Not part of the normal test run.
#
#   scripts/fuzz.sh [seconds per target, default 240] [target ...]
#
# Builds build-fuzz/ with clang (address and undefined-behaviour checks),
# seeds each target's corpus from tests/data/ and the shared data folder,
# and runs the targets side by side.  A crash, hang or sanitizer report
# leaves its input in build-fuzz/artifacts/<target>/ and makes the script
# exit non-zero.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_PER_TARGET=${1:-240}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(fuzz_pattern_readers fuzz_cif fuzz_structure_readers fuzz_pdf2)
SHARED=${VELMO_SHARED_DATA:-$ROOT/../shared/data}
[ -d "$SHARED" ] || SHARED=$ROOT/../../shared/data  # from a worktree of wt/
BUILD=${VELMO_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
CLANG_CXX=${CLANG_CXX:-clang++-14}
CLANG_C=${CLANG_C:-clang-14}
MAX_LEN=${FUZZ_MAX_LEN:-65536}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$CLANG_C" -DCMAKE_CXX_COMPILER="$CLANG_CXX" \
  -DVELMO_BUILD_FUZZ=ON -DVELMO_BUILD_TESTS=OFF >/dev/null
HELPERS=()
[[ " ${TARGETS[*]} " == *" fuzz_pattern_readers "* ]] && HELPERS=(fuzz_format_rows)
cmake --build "$BUILD" -j "${VELMO_JOBS:-3}" --target "${TARGETS[@]}" "${HELPERS[@]}"

# Seed files no larger than the fuzzer's input limit.
seeds() {  # folder... -> file names
  for d in "$@"; do [ -d "$d" ] && find "$d" -type f -size -"$((MAX_LEN / 1024))"k ! -name 'README*'; done
}

make_corpus() {  # target
  local out="$BUILD/corpus/$1"
  mkdir -p "$out"
  case $1 in
  fuzz_pattern_readers)
    # The first byte picks a row of the format table (its rows in the order
    # of their codes, as the program prints them): the row of the file's
    # extension, row 0 (no format) for any other.
    "$BUILD/fuzz/fuzz_format_rows" > "$BUILD/format_rows.txt"
    python3 - "$out" "$BUILD/format_rows.txt" \
        $(seeds "$ROOT/tests/data/pattern" "$SHARED/patterns" "$ROOT/tests/data/fuzz/pattern") <<'PY'
import os, sys, hashlib
out = sys.argv[1]
rows = [line.split() for line in open(sys.argv[2]).read().splitlines()]
assert len(rows) > 14, "the format table printed by fuzz_format_rows is short"
for f in sys.argv[3:]:
    data = open(f, "rb").read()
    ext = os.path.splitext(f)[1][1:].lower()
    row = next((i for i, exts in enumerate(rows) if ext in exts), 0)
    blob = bytes([row]) + data
    open(os.path.join(out, hashlib.sha1(blob).hexdigest()), "wb").write(blob)
PY
    ;;
  fuzz_cif)
    for f in $(seeds "$ROOT/tests/data" "$SHARED/cif/reference" "$SHARED/cif/variants" "$SHARED/cif/cod-sample" \
               "$SHARED/patterns/cif"); do
      case $f in *.cif|*.CIF|*/fuzz/cif/*) cp "$f" "$out/$(sha1sum "$f" | cut -c1-40)" ;; esac
    done
    ;;
  fuzz_structure_readers)
    # The first byte picks the reader (the order of the target's list).
    python3 - "$out" $(seeds "$ROOT/tests/data/formats/golden" "$ROOT/tests/data/formats/listings" \
                             "$ROOT/tests/data/formats/oracle/obabel") <<'PY'
import os, sys, hashlib
readers = {"xyz": [0], "fra": [1, 2], "zmt": [3], "fh": [3], "mop": [4, 5], "mopin": [4], "mol2": [6], "pdb": [7],
           "res": [8], "out": [9, 10], "pwo": [10, 9]}
out = sys.argv[1]
for f in sys.argv[2:]:
    data = open(f, "rb").read()
    for r in readers.get(os.path.splitext(f)[1][1:].lower(), []):
        for keep in (0, 0x80):
            blob = bytes([r | keep]) + data
            open(os.path.join(out, hashlib.sha1(blob).hexdigest()), "wb").write(blob)
PY
    ;;
  fuzz_pdf2)
    # Card images made from the record layout: one card with every record
    # type, as 80-byte records and as lines.
    python3 - "$out" <<'PY'
import os, sys
def rec(card, kind, fields):
    r = bytearray(b" " * 80)
    for col, text in fields:
        r[col - 1:col - 1 + len(text)] = text.encode()
    r[72:72 + len(card)] = card.encode()
    r[79] = ord(kind)
    return bytes(r)
recs = [rec("010001", "1", [(1, "5.4309"), (79, "C")]), rec("010001", "3", [(1, "Fd3m"), (31, "2.329"), (61, "160.19")]),
        rec("010001", "4", [(23, "8"), (39, "148.0")]), rec("010001", "5", [(1, "IM"), (6, "AB")]),
        rec("010001", "6", [(1, "Silicon, syn"), (69, "M")]), rec("010001", "7", [(1, "Fe2 (S"), (70, "C")]),
        rec("010001", "7", [(1, " O4)3")]), rec("010001", "9", [(1, "JACSAT"), (7, "12"), (11, "345"), (17, "1990"), (21, "Smith, J.")]),
        rec("010001", "B", [(1, "Colorless."), (68, "CL")]), rec("010001", "G", [(5, "4.70"), (25, "*")]),
        rec("010001", "I", [(1, " 3.1355"), (8, "100"), (47, " 1.9201"), (54, " 55")]),
        rec("010001", "K", []), rec("010002", "1", [(1, "7.1"), (10, "8.2"), (19, "9.3"), (28, "90.0"), (36, "100.5"), (44, "90.0"), (79, "M")]),
        rec("010002", "3", [(1, "P21/c")]), rec("010002", "G", [(25, "I"), (72, "D")])]
out = sys.argv[1]
open(os.path.join(out, "records"), "wb").write(b"".join(recs))
open(os.path.join(out, "lines"), "wb").write(b"\n".join(recs) + b"\n")
open(os.path.join(out, "crlf"), "wb").write(b"\r\n".join(recs) + b"\r\n")
PY
    for f in $(seeds "$ROOT/tests/data/fuzz/pdf2"); do cp "$f" "$out/"; done
    ;;
  esac
}

status=0
pids=()
for t in "${TARGETS[@]}"; do
  make_corpus "$t"
  mkdir -p "$BUILD/artifacts/$t"
  echo "fuzz: $t for ${SECONDS_PER_TARGET}s, $(ls "$BUILD/corpus/$t" | wc -l) inputs in its corpus"
  (cd "$BUILD/artifacts/$t" &&
   "$BUILD/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=4096 \
     -max_len="$MAX_LEN" -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t/" \
     "$BUILD/corpus/$t" > "$BUILD/$t.log" 2>&1) &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  t=${TARGETS[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $t clean: $(grep -E '^stat::number_of_executed_units' "$BUILD/$t.log" | awk '{print $2}') runs"
  else
    status=1
    echo "fuzz: $t FOUND A FAULT (log $BUILD/$t.log; inputs in $BUILD/artifacts/$t/)"
    grep -E "^==[0-9]+==ERROR|runtime error|SUMMARY|Test unit written" "$BUILD/$t.log" | head -5 || true
  fi
done
exit $status
