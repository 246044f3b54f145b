#!/bin/sh
# Configures and builds velmo in ./build (or $VELMO_BUILD_DIR).
# VELMO_WERROR=ON turns every compiler warning into an error (the test run
# sets it, so that a warning fails CI).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
JOBS=${VELMO_JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMO_WERROR="${VELMO_WERROR:-OFF}"
cmake --build "$BUILD" -j "$JOBS"
