#!/usr/bin/env bash
# Photographs the parameter controls' gallery page under Xvfb:
#   scripts/controls-shots.sh [build-dir]
# writes <build-dir>/window-shots/controls-page.png, controls-colormenu.png,
# controls-presetmenu.png, controls-managemenu.png, controls-presetdialog.png and
# controls-settingdialog.png.
exec "$(dirname "${BASH_SOURCE[0]}")/gallery-shots.sh" pigmora_controls_gallery "$@"
