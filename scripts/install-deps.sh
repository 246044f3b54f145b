#!/bin/sh
# Installs every Debian package velmo needs to build, test and run.
# Idempotent; run as root (or through sudo) on Debian 12.
set -eu
PACKAGES="cmake ninja-build g++ libgtest-dev qt6-base-dev libqt6sql6-sqlite \
libqcustomplot-dev libqcustomplot2.1-qt6 libcminpack-dev libccp4-data \
sqlite3 libsqlite3-dev libexpat1-dev libxcb1-dev xvfb"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
fi
