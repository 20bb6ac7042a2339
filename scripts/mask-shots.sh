#!/usr/bin/env bash
# Screenshots of the mask tool over the bundled sample, for checking its panel and what it
# draws over the preview by eye.
#   scripts/mask-shots.sh [build-dir]
# Starts the built stand-alone program under a virtual X server (xvfb-run) with preferences of
# its own: the last used setting holds three layers (layer 3 current, each with a stroke) and
# the stored last tab is the Layers tab. The mask tool is chosen with A, then:
#   layers.png   the panel with its three layers, the layer dots and the brush cursor
#   dot-hover.png  the pointer over layer 2's dot: that layer's mask
#   overlay.png  M: the current layer's mask over the picture
#   stroke.png   a stroke painted with the pointer while the overlay is shown
#   erase.png    E and a stroke across the first one: the erase tool and its cursor
#   reset.png    R: one empty layer left
#   empty-layer.png  New Layer, then layer 1 chosen by its dot: the empty-mask message
# Each shot has the window's title in a bar above it and a copy of the control tabs alone
# (<name>-tabs.png), in <build-dir>/mask-shots/.
# Exit code 1 when the program does not start, its window does not appear within
# PIGMORA_SHOTS_TIMEOUT seconds (default 60) or it dies.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "mask-shots: no build folder ${1:-$top/build}" >&2; exit 1; }
width=1440
height=900

shots_name=mask-shots
# shellcheck source=scripts/shots-common.sh
. "$top/scripts/shots-common.sh"
run_under_xvfb "${BASH_SOURCE[0]}" "$build"

studio=${PIGMORA_SHOTS_PROGRAM:-$build/app/PigmoraStudio}
[ -x "$studio" ] || { echo "mask-shots: $studio is not built" >&2; exit 1; }
sample="$top/resources/samples/coffee.jpg"
shots="$build/mask-shots"
timeout=${PIGMORA_SHOTS_TIMEOUT:-60}
mkdir -p "$shots"
rm -f "$shots"/*.png

begin_work

# One layer's record of the layer set text: its effect size and its preset.
layer() {
  echo "2 $(key BEse) 3 Factory: Detail Brush $(key BEsi) 1 $1"
}
layers="3 2 $(layer 20) $(layer 40) $(layer 60)"
# Masks of one stroke each: count, size feather flow, point count, points as fractions.
mask1="1 0.12 0.5 0.8 4 0.15 0.3 0.25 0.35 0.35 0.3 0.45 0.4"
mask2="1 0.1 0.5 0.8 3 0.5 0.7 0.6 0.75 0.7 0.7"
mask3="1 0.15 0.6 0.8 3 0.7 0.25 0.78 0.35 0.85 0.3"

conf="$work/home-mask/config/Corvane"
mkdir -p "$conf"
param() { printf '<param keyid=\\"%s\\">%s</param>' "$(key "$1")" "$2"; }
setting="<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?><setting set=\\\"Pigmora 3\\\" filter=\\\"Pigmora\\\" kvxml_version=\\\"1\\\"><languages><lang locale=\\\"en_US\\\" name=\\\"Factory Default\\\" category=\\\"\\\" desc=\\\"\\\"/></languages><parameters>$(param FiMO "$(key FiOP)")$(param SEmo true)$(param PBco "$layers")$(param PBm1 "$mask1")$(param PBm2 "$mask2")$(param PBm3 "$mask3")</parameters></setting>"
{
  printf '[FilterDialog]\nLast%%20Mode=Pigmora\n'
  printf 'Pigmora\\last%%20used="%s"\n' "$setting"
  printf 'Pigmora\\last%%20tab=1\n'
  # The layer list and every brush slider in view.
  for group in PBcm PBds; do
    printf 'Disclosure%%20Control%%20%%28%d%%29=true\n' "$(key $group)"
  done
} >"$conf/Pigmora 3.conf"

# The picture's middle and its top left corner on the screen: the window fills the screen,
# the preview lies between the settings trees and the control tabs, the sample fits into it.
px=733
py=432
corner_x=432
corner_y=232

# A left-button stroke from the preview's middle by the given offsets, in small moves.
drag() {
  local dx=$1 dy=$2 i
  xdotool mousemove $px $py mousedown 1
  for i in $(seq 1 12); do
    xdotool mousemove $((px + dx * i / 12)) $((py + dy * i / 12))
    sleep 0.03
  done
  xdotool mouseup 1
}

start mask "$sample"
xdotool key a
xdotool mousemove $((px - 40)) $((py + 30))
shot layers
tabs_shot layers

# Over layer 2's dot (16 view pixels from the corner, 20 apart): its mask shows.
xdotool mousemove $((corner_x + 36)) $((corner_y + 16))
shot dot-hover
tabs_shot dot-hover

xdotool key m
xdotool mousemove $((px - 40)) $((py + 30))
shot overlay
tabs_shot overlay

drag 160 60
xdotool mousemove $((px + 200)) $((py + 120))
shot stroke
tabs_shot stroke

xdotool key e
drag 40 120
xdotool mousemove $((px + 60)) $((py + 160))
shot erase
tabs_shot erase

xdotool key r
xdotool key m
xdotool mousemove $((px - 80)) $((py - 60))
shot reset
tabs_shot reset

# New Layer (the panel's button, in the control tabs at the screen's right edge), then a click
# on layer 1's dot: an empty layer chosen shows the message for five seconds.
xdotool mousemove 1135 202 click 1
xdotool mousemove $((corner_x + 16)) $((corner_y + 16)) click 1
xdotool mousemove $((px + 100)) $((py + 100))
shot empty-layer
tabs_shot empty-layer
stop
