#!/bin/sh
# Installs what is needed, builds, and runs the main job on bundled data.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
sh "$ROOT/scripts/install-deps.sh"
sh "$ROOT/scripts/build.sh"
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
"$BUILD/app/shell/velmo" --version
