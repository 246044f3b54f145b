#!/bin/bash
# Runs the whole test suite and the console program on real data under the
# address and undefined-behaviour sanitizers.  Not part of the normal test run.
#
#   scripts/sanitize.sh [gcc|clang]
#
# Builds build-asan/ (gcc, Debug; build-asan-clang/ with clang, which the
# fuzz build uses too), runs ctest there, then builds a database
# from samples/cif and one from every CIF of the shared data folder, and runs
# a console search on every pattern file of the shared collection with each.
# Any sanitizer report, crash or unexpected exit makes the script exit
# non-zero, and the summary names the failed tests; the logs, the test
# suite's among them, stay in the printed work folder.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${VELMO_SHARED_DATA:-$ROOT/../shared/data}
[ -d "$SHARED" ] || SHARED=$ROOT/../../shared/data  # from a worktree of wt/
COMPILER=${1:-gcc}
case $COMPILER in
gcc) CC_=gcc CXX_=g++ DEFAULT_BUILD=$ROOT/build-asan ;;
clang) CC_=${CLANG_C:-clang} CXX_=${CLANG_CXX:-clang++} DEFAULT_BUILD=$ROOT/build-asan-clang ;;
*) echo "usage: scripts/sanitize.sh [gcc|clang]" >&2; exit 2 ;;
esac
BUILD=${VELMO_SAN_BUILD_DIR:-$DEFAULT_BUILD}
JOBS=${VELMO_JOBS:-3}
SAN="-fsanitize=address,undefined,float-cast-overflow"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="$CC_" -DCMAKE_CXX_COMPILER="$CXX_" \
  -DCMAKE_CXX_FLAGS="$SAN -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow" \
  -DCMAKE_EXE_LINKER_FLAGS="$SAN" >/dev/null || exit 1
cmake --build "$BUILD" -j "$JOBS" || exit 1

status=0
# Every run keeps its logs in a work folder of its own, the test suite's too.
WORK=$(mktemp -d /tmp/velmo-sanitize.XXXXXX)
CTEST_LOG=$WORK/ctest.log
if ! ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure > "$CTEST_LOG" 2>&1; then
  status=1
  grep -E "runtime error|ERROR: [A-Za-z]+Sanitizer" "$CTEST_LOG" | head -20
  # ctest's closing list: "  12 - name (Failed)", one line per failed test.
  failed=$(sed -n '/The following tests FAILED:/,$p' "$CTEST_LOG" |
    sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \((.*)\).*/\1 (\2)/p' | paste -sd, - | sed 's/,/, /g')
  echo "sanitize: TEST SUITE FAILED: ${failed:-no test named, see the log} (log $CTEST_LOG)"
else
  echo "sanitize: $(grep -E 'tests passed' "$CTEST_LOG") (log $CTEST_LOG)"
fi

VELMO=$BUILD/app/shell/velmo
# Outside data is copied so that nothing is ever written next to it.
cp -r "$SHARED/cif" "$WORK/cif"
cp -r "$SHARED/patterns" "$WORK/patterns"

check() {  # exit code, log, what
  # 0 is success and 1 a handled error (an unreadable file); anything else or
  # any sanitizer line is a fault.
  if [ "$1" -gt 1 ] || grep -qE "runtime error|ERROR: [A-Za-z]+Sanitizer" "$2"; then
    status=1
    echo "sanitize: FAULT in $3 (exit $1, log $2)"
    grep -m3 -E "runtime error|ERROR: [A-Za-z]+Sanitizer|SUMMARY" "$2"
  fi
}

build_db() {  # home, cif folder
  mkdir -p "$1/VelmoDB"
  HOME=$1 "$VELMO" --nogui --createdb --recursive --cifdir "$2" --dbout "$1/VelmoDB/reference" > "$1/createdb.log" 2>&1
  check $? "$1/createdb.log" "database build from $2"
  echo "sanitize: database from $2: $(tail -1 "$1/createdb.log")"
}
build_db "$WORK/home-samples" "$ROOT/samples/cif"
build_db "$WORK/home-shared" "$WORK/cif"

runs=0
while IFS= read -r -d '' f; do
  for home in "$WORK/home-samples" "$WORK/home-shared"; do
    log="$home/search-$(echo "${f#"$WORK/patterns/"}" | tr '/ ' '__').log"
    HOME=$home "$VELMO" --nogui --search "$f" > "$log" 2>&1
    check $? "$log" "search of $f"
    runs=$((runs + 1))
  done
done < <(find "$WORK/patterns" -type f ! -name 'README*' ! -name '*.csv' -print0 | sort -z)
echo "sanitize: $runs console searches run (logs in $WORK)"
[ $status -eq 0 ] && echo "sanitize: clean"
exit $status
