#!/usr/bin/env bash
# Builds one of the test galleries and runs it under Xvfb, writing its pictures into
# <build-dir>/window-shots/:
#   scripts/gallery-shots.sh <gallery-target> [build-dir]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=$1
build=${2:-"$top/build"}
cmake --build "$build" --target "$target" -j3
mkdir -p "$build/window-shots"
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tests/$target" "$build/window-shots"
