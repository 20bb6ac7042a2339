#!/usr/bin/env bash
# Screenshots of the product dialog's control tabs over the bundled sample, for checking its
# panels by eye.
#   scripts/dialog-shots.sh [build-dir]
# Starts the built stand-alone program under a virtual X server (xvfb-run) once per shot, each
# time with preferences of its own: the last used setting names the medium (marked modified, so
# the window keeps it instead of loading the factory file of its name), the stored last
# tab the tab to open and the stored disclosure states whether the canvas groups are open.
# Writes PNG files to <build-dir>/dialog-shots/, each with the window's title in a bar above
# it and a copy of the control tabs alone (<name>-tabs.png):
#   background-<medium>.png for the ten media, layers.png, colors-color.png (oil paint),
#   colors-tone.png (pencil sketch), canvas-closed.png, canvas-open.png
# Exit code 1 when the program does not start, its window does not appear within
# PIGMORA_SHOTS_TIMEOUT seconds (default 60) or it dies.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "dialog-shots: no build folder ${1:-$top/build}" >&2; exit 1; }
width=1440
height=900

shots_name=dialog-shots
# shellcheck source=scripts/shots-common.sh
. "$top/scripts/shots-common.sh"
run_under_xvfb "${BASH_SOURCE[0]}" "$build"

studio=${PIGMORA_SHOTS_PROGRAM:-$build/app/PigmoraStudio}
[ -x "$studio" ] || { echo "dialog-shots: $studio is not built" >&2; exit 1; }
sample="$top/resources/samples/coffee.jpg"
shots="$build/dialog-shots"
timeout=${PIGMORA_SHOTS_TIMEOUT:-60}
mkdir -p "$shots"
rm -f "$shots"/*.png

begin_work

# A parameter key in decimal: four characters, the first in the most significant byte.
key() {
  local k=$1 value=0 i
  for i in 0 1 2 3; do value=$((value * 256 + $(printf '%d' "'${k:i:1}"))); done
  echo "$value"
}

# One start: name, medium code, tab index, canvas groups open (true or false).
dialog_shot() {
  local name=$1 medium=$2 tab=$3 open=$4 conf="$work/home-$1/config/Corvane"
  mkdir -p "$conf"
  local setting="<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?><setting set=\\\"Pigmora 3\\\" filter=\\\"Pigmora\\\" kvxml_version=\\\"1\\\"><languages><lang locale=\\\"en_US\\\" name=\\\"Factory Default\\\" category=\\\"\\\" desc=\\\"\\\"/></languages><parameters><param keyid=\\\"$(key FiMO)\\\">$(key "$medium")</param><param keyid=\\\"$(key SEmo)\\\">true</param></parameters></setting>"
  {
    printf '[FilterDialog]\nLast%%20Mode=Pigmora\n'
    printf 'Pigmora\\last%%20used="%s"\n' "$setting"
    printf 'Pigmora\\last%%20tab=%d\n' "$tab"
    for group in DSca DSli DSvi; do
      printf 'Disclosure%%20Control%%20%%28%d%%29=%s\n' "$(key $group)" "$open"
    done
  } >"$conf/Pigmora 3.conf"
  start "$name" "$sample"
  # The pointer off the controls, so no tool tip covers them.
  xdotool mousemove $((width / 2)) $((height / 2))
  shot "$name"
  # The control tabs sit at the right edge, below the title bar the shot added.
  convert "$shots/$name.png" -gravity northeast -crop 560x$((height + 26))+0+0 +repage \
    "$shots/$name-tabs.png"
  stop
}

for medium in FiOP FiIM FiWA FiPO FiPA FiPS FiIN FiCP FiCO FiST; do
  dialog_shot "background-$medium" "$medium" 0 false
done
dialog_shot layers FiOP 1 false
dialog_shot colors-color FiOP 2 false
dialog_shot colors-tone FiPS 2 false
dialog_shot canvas-closed FiOP 3 false
dialog_shot canvas-open FiOP 3 true
