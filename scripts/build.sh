#!/bin/sh
# Configures and builds velmo in ./build (or $VELMO_BUILD_DIR).
# Every compiler warning is an error (VELMO_WERROR=ON, the default here;
# the demo and the test command both set it, so they configure build/ alike
# and the second of them compiles and links nothing).  VELMO_WERROR=OFF
# builds through warnings (then the next run with ON compiles everything
# again).  Configuring again with the same line changes no compile or
# link command.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
JOBS=${VELMO_JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMO_WERROR="${VELMO_WERROR:-ON}"
cmake --build "$BUILD" -j "$JOBS"
