#!/usr/bin/env bash
# Renders a photograph into a painting with PigmoraStudio (the bundled sample photo when none is
# given), after installing what the machine lacks and building; prints where it saved it.
#   scripts/render.sh [photo] [output] [-- further PigmoraStudio options]
# Without an output the painting goes to <photo name>-Pigmora.jpg in the current folder; the
# photo itself is never written.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Only the studio and the data it paints with (factory settings, textures, style sheet):
# scripts/test.sh builds the rest.
"$top/scripts/setup.sh" "$top/build" --target PigmoraStudio

studio="$top/build/app/PigmoraStudio"
if [ ! -x "$studio" ]; then
  echo "render.sh: the build did not produce $studio" >&2
  exit 1
fi

photo="${1:-$top/resources/samples/coffee.jpg}"
name=$(basename "$photo")
output="${2:-$PWD/${name%.*}-Pigmora.jpg}"
shift $(( $# > 2 ? 2 : $# )) || true
[ "${1:-}" = "--" ] && shift
exec "$studio" -no-ui "-s:$output" "$photo" "$@"
