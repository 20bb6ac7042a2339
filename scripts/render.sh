#!/usr/bin/env bash
# Renders a photograph into a painting with PigmoraStudio (the bundled sample photo when none is
# given), after installing what the machine lacks and building; prints where it saved it.
#   scripts/render.sh [photo] [output] [-- further PigmoraStudio options]
# Without an output the painting goes to <photo name>-Pigmora.jpg in the current folder; the
# photo itself is never written.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/render.sh [photo] [output] [-- further PigmoraStudio options]

Builds PigmoraStudio when needed and paints the photo (the bundled sample photo when none is
given) with the setting last used in the window, else the factory default. The painting goes
to output, or to <photo name>-Pigmora.jpg in the current folder; the photo is never written.
PigmoraStudio --help lists the options that may follow "--".
USAGE
}

# Asked before anything is built; an option that is no file is not taken for a photo.
for arg in "${@:1:2}"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    --) break ;;
    -*) if [ ! -e "$arg" ]; then
          echo "render.sh: unknown option '$arg'" >&2
          usage >&2
          exit 2
        fi ;;
  esac
done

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
