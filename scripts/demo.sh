#!/bin/sh
# The main job on bundled data: installs what is needed, builds, builds a
# reference database from the CIF files in samples/cif with the console,
# and runs the console search-match on a bundled measured mixture (anatase
# + zincite), printing the ranked phases.  The database and the settings
# live in a folder of their own (VELMO_DEMO_DIR, default build/demo): the
# user's settings and databases are never read or changed.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ "${VELMO_SKIP_INSTALL:-0}" != 1 ]; then
    sh "$ROOT/scripts/install-deps.sh"
fi
# Configured as the test command configures (warnings as errors, whatever
# VELMO_WERROR says outside), so neither rebuilds what the other built.
VELMO_WERROR=ON sh "$ROOT/scripts/build.sh"
BUILD=${VELMO_BUILD_DIR:-$ROOT/build}
VELMO="$BUILD/app/shell/velmo"
DEMO=${VELMO_DEMO_DIR:-$BUILD/demo}
PATTERN=${1:-$ROOT/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml}

rm -rf "$DEMO"
mkdir -p "$DEMO/config/Wq" "$DEMO/db"
# The program's settings for this run: the database folder and a short
# result list (best match first).
cat > "$DEMO/config/Wq/velmo.conf" <<CONF
[databases]
defaultDir=$DEMO/db

[SearchOptions]
maxEntries=10
CONF
export XDG_CONFIG_HOME="$DEMO/config"
unset DISPLAY WAYLAND_DISPLAY

"$VELMO" --version
echo
echo "== Building the reference database from $ROOT/samples/cif"
"$VELMO" --nogui --createdb --cifdir "$ROOT/samples/cif" --dbout "$DEMO/db/samples"
echo
echo "== Search-match of $(basename "$PATTERN")"
# A copy in the demo folder: the program keeps its listing beside the
# pattern it opens, which is not to land in the source tree.
mkdir -p "$DEMO/patterns"
cp "$PATTERN" "$DEMO/patterns/"
"$VELMO" --nogui --search "$DEMO/patterns/$(basename "$PATTERN")"
