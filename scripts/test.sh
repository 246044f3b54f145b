#!/bin/sh
# Installs what is needed, builds, and runs every test.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
sh "$ROOT/scripts/install-deps.sh"
# Any compiler warning fails the build, and so the run; the demo
# configures build/ with the same line, so after the demo this compiles and
# links nothing.
VELMO_WERROR=ON sh "$ROOT/scripts/build.sh"
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${VELMO_JOBS:-$(nproc)}"
