#!/usr/bin/env bash
# Renders a photograph into a painting (the bundled sample photo when none is given),
# after installing what the machine lacks and building.
#   scripts/render.sh [photo] [output] [-- further PigmoraStudio options]
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh" "$top/build"

studio="$top/build/app/PigmoraStudio"
if [ ! -x "$studio" ]; then
  echo "Pigmora cannot render yet: the application (PigmoraStudio) and its media are not built in this version." >&2
  echo "The image foundation is in place; run scripts/test.sh to check it." >&2
  exit 1
fi

photo="${1:-$top/resources/samples/coffee.jpg}"
output="${2:-$(basename "${photo%.*}")-painted.jpg}"
shift $(( $# > 2 ? 2 : $# )) || true
[ "${1:-}" = "--" ] && shift
exec "$studio" -no-ui "-s:$output" "$photo" "$@"
