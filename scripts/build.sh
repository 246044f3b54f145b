#!/bin/sh
# Configures and builds velmo in ./build (or $VELMO_BUILD_DIR).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
JOBS=${VELMO_JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$JOBS"
