#!/usr/bin/env bash
# Photographs the settings trees, the preferences dialog, the import's report and the about box
# under Xvfb:
#   scripts/settings-shots.sh [build-dir]
# writes <build-dir>/window-shots/settings-trees.png, settings-preferences.png,
# settings-preferences-matte.png, settings-import-report.png and settings-about.png.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$top/build"}
cmake --build "$build" --target pigmora_settings_gallery -j3
mkdir -p "$build/window-shots"
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tests/pigmora_settings_gallery" "$build/window-shots"
