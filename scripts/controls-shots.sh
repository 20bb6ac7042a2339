#!/usr/bin/env bash
# Photographs the parameter controls' gallery page under Xvfb:
#   scripts/controls-shots.sh [build-dir]
# writes <build-dir>/window-shots/controls-page.png, controls-colormenu.png,
# controls-presetmenu.png, controls-managemenu.png, controls-presetdialog.png and
# controls-settingdialog.png.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$top/build"}
cmake --build "$build" --target pigmora_controls_gallery -j8
mkdir -p "$build/window-shots"
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tests/pigmora_controls_gallery" "$build/window-shots"
