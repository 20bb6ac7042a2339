#!/usr/bin/env bash
# Screenshots of PigmoraStudio's real window, for reviewing the layout by eye.
#   scripts/window-shots.sh [build-dir]
# Starts the built stand-alone program under a virtual X server (xvfb-run), once on the
# bundled sample and once on a batch of three pictures made from it, and writes PNG files to
# <build-dir>/window-shots/:
#   one-image.png, batch-of-three.png, tool-hand.png, tool-zoom.png, tool-adjust.png,
#   zoom-band.png, help-menu.png, modified-title.png, restored-layout.png, undo-before.png,
#   undo-to-modified.png, pointer-outside.png, pointer-inside.png, mode-pick-keys.png
# with the window's title written in a bar above each (no window manager draws one), and, on a
# second virtual screen of 1600 x 1000, large-screen.png: a batch of three filling that screen
# with the pointer off the preview; on a third of 1024 x 768, small-screen.png: the same batch
# on a small laptop's screen, where the whole window, its tabs and OK included, must fit.
# The Mode list is found at PIGMORA_SHOTS_MODE_X, PIGMORA_SHOTS_MODE_Y (default: 143 px left
# of the screen's right edge, 72 px down), the Background tab at PIGMORA_SHOTS_TAB_X,
# PIGMORA_SHOTS_TAB_Y (290 px left of the right edge, 17 px down).
# Every run has its own temporary preferences, user data and runtime folders, so it neither
# reads nor changes the user's, and it ends the program it started. A step the shown window
# does not offer (no help button found, a title that does not turn modified) is reported and
# its shot is still taken. Exit code 1 when the program does not start, its window does not
# appear within PIGMORA_SHOTS_TIMEOUT seconds (default 60) or it dies. PIGMORA_SHOTS_PROGRAM
# names another program to start in place of the built PigmoraStudio.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "window-shots: no build folder ${1:-$top/build}" >&2; exit 1; }
# A common laptop screen. The large-screen and small-screen shots run this script once more
# each, on a screen of their own.
if [ -n "${PIGMORA_SHOTS_LARGE_SCREEN:-}" ]; then
  width=1600
  height=1000
elif [ -n "${PIGMORA_SHOTS_SMALL_SCREEN:-}" ]; then
  width=1024
  height=768
else
  width=1440
  height=900
fi

shots_name=window-shots
# shellcheck source=scripts/shots-common.sh
. "$top/scripts/shots-common.sh"
run_under_xvfb "${BASH_SOURCE[0]}" "$build"

studio=${PIGMORA_SHOTS_PROGRAM:-$build/app/PigmoraStudio}
[ -x "$studio" ] || { echo "window-shots: $studio is not built" >&2; exit 1; }
sample="$top/resources/samples/coffee.jpg"
shots="$build/window-shots"
timeout=${PIGMORA_SHOTS_TIMEOUT:-60}
mkdir -p "$shots"
# Only this script's own shots are replaced: other scripts write into the folder too.
names="one-image batch-of-three tool-hand tool-zoom tool-adjust zoom-band help-menu modified-title
  restored-layout undo-before undo-to-modified pointer-outside pointer-inside mode-pick-keys"
[ -n "${PIGMORA_SHOTS_LARGE_SCREEN:-}" ] && names="large-screen"
[ -n "${PIGMORA_SHOTS_SMALL_SCREEN:-}" ] && names="small-screen"
for name in $names; do rm -f "$shots/$name.png"; done
[ -z "${PIGMORA_SHOTS_LARGE_SCREEN:-}${PIGMORA_SHOTS_SMALL_SCREEN:-}" ] && rm -f "$shots"/box-*.png

begin_work

# Where the help button is: found by its own icon (as the toolbar draws it on the window's
# grey) in the bottom quarter of the window, where the toolbar sits.
find_help_button() {
  local icon="$build/resources/generated/icons/help_24_normal.png" band_y=$((height * 3 / 4))
  [ -f "$icon" ] || return 1
  import -window root -crop "${width}x$((height - band_y))+0+$band_y" +repage "$work/band.png"
  convert "$icon" -background '#efefef' -flatten "$work/help.png"
  local out score at
  out=$(compare -metric RMSE -subimage-search "$work/band.png" "$work/help.png" null: 2>&1 || true)
  # "12.3 (0.0123) @ 500,40": the normalised error and the top-left corner of the best match.
  score=$(sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' <<<"$out")
  at=$(sed -n 's/.*@ \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$out")
  [ -n "$score" ] && [ -n "$at" ] || return 1
  awk -v s="$score" 'BEGIN { exit !(s < 0.12) }' || return 1
  set -- $at
  echo "$(($1 + 12)) $(($2 + band_y + 12))"
}

modified() { case "$(xdotool getwindowname "$window" 2>/dev/null)" in *"(modified)"*) return 0 ;; esac; return 1; }

# Tab to each control in turn and page it up and down until the title says the setting was
# modified. Page keys step sliders, spin boxes and lists; buttons take no page keys (the arrow
# keys would move the focus back between them) and none is ever pressed: no Space, no Return.
modify_a_parameter() {
  local i key
  for i in $(seq 1 40); do
    xdotool key --clearmodifiers Tab
    for key in Page_Up Page_Down; do
      sleep 0.1
      xdotool key --clearmodifiers "$key"
      sleep 0.2
      modified && return 0
    done
  done
  return 1
}

# A batch of three different pictures from the one sample: as it is, mirrored, and turned.
batch="$work/batch"
mkdir -p "$batch"
cp "$sample" "$batch/coffee-1.jpg"
convert "$sample" -flop "$batch/coffee-2.jpg"
convert "$sample" -rotate 90 "$batch/coffee-3.jpg"
# The one picture goes in as a copy too: a key that accepted the window by mistake writes its
# result beside the picture, never into the source tree.
photo="$work/photo/coffee.jpg"
mkdir -p "$work/photo"
cp "$sample" "$photo"

# The large screen: the preview takes all the width the two panels leave, the buttons stay
# in their panel, and with the pointer over the tabs no brush ring shows in the preview.
if [ -n "${PIGMORA_SHOTS_LARGE_SCREEN:-}" ]; then
  start large "$batch/coffee-1.jpg" "$batch/coffee-2.jpg" "$batch/coffee-3.jpg"
  xdotool mousemove $((width - 100)) $((height / 2))
  shot large-screen
  stop
  exit 0
fi
if [ -n "${PIGMORA_SHOTS_SMALL_SCREEN:-}" ]; then
  start small "$batch/coffee-1.jpg" "$batch/coffee-2.jpg" "$batch/coffee-3.jpg"
  xdotool mousemove $((width - 100)) $((height / 2))
  shot small-screen
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" -le "$width" ] ||
    echo "window-shots: the window is $WIDTH px wide on a screen of $width" >&2
  stop
  exit 0
fi

start one "$photo"
shot one-image
# The tool keys act outside text fields only, and the zoom field may hold the focus: a middle
# click gives it to the preview, where no tool does anything with that button.
xdotool mousemove $((width / 2)) $((height / 2)) click 2
xdotool mousemove $((width / 2 + 40)) $((height / 3))
for tool in "z:tool-zoom" "a:tool-adjust" "h:tool-hand"; do
  xdotool key --clearmodifiers "${tool%%:*}"
  shot "${tool#*:}"
done
# The zoom tool's rectangle while it is dragged. Its dashes keep moving, so the shot is taken
# without waiting for the screen to settle. An X grab leaves the pointer out: the zoom-in
# cursor's picture is laid in where the pointer is, at its hot spot (6, 5).
xdotool key --clearmodifiers z
xdotool mousemove $((width / 2 - 160)) $((height / 2 - 120)) mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove_relative 40 30
  sleep 0.05
done
sleep 0.4
import -window root "$shots/zoom-band.png"
cursor="$build/ui/preview/pictures/cursors/magnifying_glass_zoom_in_16_cursor.png"
if [ -f "$cursor" ]; then
  eval "$(xdotool getmouselocation --shell)"
  convert "$shots/zoom-band.png" "$cursor" -geometry "+$((X - 6))+$((Y - 5))" -composite \
    "$shots/zoom-band.png"
fi
xdotool mouseup 1
echo "window-shots: $shots/zoom-band.png"
# Back to the fitted view and the hand for the shots that follow.
xdotool key --clearmodifiers ctrl+0 h
if at=$(find_help_button); then
  set -- $at
  before=$(xdotool search --onlyvisible --pid "$pid" | wc -l)
  xdotool mousemove "$1" "$2" click 1
  sleep 0.5
  shot help-menu
  # Escape closes the menu; with no menu open it would cancel the window instead.
  if [ "$(xdotool search --onlyvisible --pid "$pid" | wc -l)" -gt "$before" ]; then
    xdotool key Escape
  else
    echo "window-shots: the help button opened no menu" >&2
  fi
  # Off the button, so the next shots show it at rest.
  xdotool mousemove $((width / 2 + 40)) $((height / 3))
  sleep 0.3
else
  echo "window-shots: the window shows no help button; help-menu.png shows the window" >&2
  shot help-menu
fi
stop

# An edit on a start of its own: the adjustment tool above turned to the Layers tab, whose
# layer-effect controls change the current layer silently and leave the title as it is.
start modified "$photo"
if ! modify_a_parameter; then
  echo "window-shots: no control changed the title to modified" >&2
fi
shot modified-title
stop

start batch "$batch/coffee-1.jpg" "$batch/coffee-2.jpg" "$batch/coffee-3.jpg"
shot batch-of-three
stop

# The adjustment tool's brush ring: none with the pointer over the tabs, one under the pointer
# in the preview (the shot leaves the pointer out; the ring marks where it is).
start pointer "$photo"
xdotool mousemove $((width - 100)) $((height / 2))
shot pointer-outside
xdotool mousemove $((width / 2 - 150)) $((height / 2 - 60)) sleep 0.2 mousemove_relative 10 10
shot pointer-inside
stop

# A medium picked in the Mode list keeps the keyboard only until a click in the preview (the
# middle button, which paints nothing): then Z picks the zoom tool and a held Space shows the
# photo as it is, where the list would have opened on it. The hand goes first, so the click
# leaves the Background tab (and its Mode list) in front.
start mode "$photo"
xdotool mousemove $((width / 2 - 150)) $((height / 2)) click 2
xdotool key --clearmodifiers h
xdotool mousemove "${PIGMORA_SHOTS_TAB_X:-$((width - 290))}" "${PIGMORA_SHOTS_TAB_Y:-17}" click 1
sleep 0.3
xdotool mousemove "${PIGMORA_SHOTS_MODE_X:-$((width - 143))}" "${PIGMORA_SHOTS_MODE_Y:-72}" click 1
sleep 0.8
xdotool key --clearmodifiers Down Return
sleep 0.5
xdotool mousemove $((width / 2 - 150)) $((height / 2)) click 2
xdotool key --clearmodifiers z
xdotool keydown space
shot mode-pick-keys
xdotool keyup space
stop

# The layout between two starts: both splitters dragged (the settings trees' and the one above
# the batch strip) and the window made smaller off the corner, then cancelled; the next start
# of the same preferences puts it all back.
drag() {
  xdotool mousemove "$1" "$2" sleep 0.2 mousedown 1 sleep 0.2 mousemove "$1" $(($2 + $3 / 2)) \
    sleep 0.2 mousemove "$1" $(($2 + $3)) sleep 0.2 mouseup 1
  sleep 0.3
}
start layout "$batch/coffee-1.jpg" "$batch/coffee-2.jpg" "$batch/coffee-3.jpg"
drag "${PIGMORA_SHOTS_TREES_HANDLE_X:-281}" "${PIGMORA_SHOTS_TREES_HANDLE_Y:-385}" -200
drag "${PIGMORA_SHOTS_STRIP_HANDLE_X:-720}" "${PIGMORA_SHOTS_STRIP_HANDLE_Y:-806}" -150
xdotool windowmove "$window" 60 40 windowsize "$window" 1300 820 2>/dev/null || true
sleep 0.5
stop
keep_place=1 start layout "$batch/coffee-1.jpg" "$batch/coffee-2.jpg" "$batch/coffee-3.jpg"
shot restored-layout
stop

# Undo to a modified step: the start loads a last used setting that was modified (one step),
# '.' picks the next factory setting (a second step), Ctrl+Z goes back to the first.
undo_home="$work/home-undo/config/Corvane"
mkdir -p "$undo_home"
last='<?xml version=\"1.0\" encoding=\"UTF-8\"?><setting set=\"Pigmora 3\" filter=\"Pigmora\" kvxml_version=\"1\"><languages><lang locale=\"en_US\" name=\"Factory Default\" category=\"\" desc=\"\"/></languages><parameters><param keyid=\"1347707507\">60</param><param keyid=\"1397058927\">true</param></parameters></setting>'
printf '[FilterDialog]\nLast%%20Mode=Pigmora\nPigmora\\last%%20used="%s"\n' "$last" >"$undo_home/Pigmora 3.conf"
start undo "$photo"
xdotool mousemove $((width / 2)) $((height / 2)) click 2
xdotool key --clearmodifiers period
shot undo-before
xdotool key --clearmodifiers ctrl+z
shot undo-to-modified
modified || echo "window-shots: the undo did not bring the modified setting back" >&2
stop

# The large and the small screen, each on a virtual screen of its own.
PIGMORA_SHOTS_UNDER_XVFB="" PIGMORA_SHOTS_LARGE_SCREEN=1 "${BASH_SOURCE[0]}" "$build"
PIGMORA_SHOTS_UNDER_XVFB="" PIGMORA_SHOTS_SMALL_SCREEN=1 "${BASH_SOURCE[0]}" "$build"

