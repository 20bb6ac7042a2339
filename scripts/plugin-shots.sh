#!/usr/bin/env bash
# A picture of a shown plug-in run, for reviewing by eye.
#   scripts/plugin-shots.sh [build-dir]
# Under a virtual X server (xvfb-run) the stand-in host loads the built PigmoraFilter.so on
# resources/samples/coffee.jpg; PigmoraStudio's window opens while the host waits (under its
# wait notice, over its own window). The screen is grabbed into
# <build-dir>/plugin-shots/shown-run.png, Return accepts in the window, and the rendered
# document is written to <build-dir>/plugin-shots/shown-result.tif. Every run has its own
# temporary preferences, runtime, user data and machine store. Exit code 1 when the
# window does not appear within PIGMORA_SHOTS_TIMEOUT seconds (default 60) or the run fails.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "plugin-shots: no build folder ${1:-$top/build}" >&2; exit 1; }

if [ -z "${PIGMORA_SHOTS_UNDER_XVFB:-}" ]; then
  for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "plugin-shots: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  export PIGMORA_SHOTS_UNDER_XVFB=1
  exec xvfb-run --auto-servernum --server-args="-screen 0 1440x900x24 -nolisten tcp" \
    "${BASH_SOURCE[0]}" "$build"
fi

host_program="$build/app/pigmora_standin_host"
[ -x "$host_program" ] && [ -f "$build/app/PigmoraFilter.so" ] ||
  { echo "plugin-shots: build pigmora_standin_host first" >&2; exit 1; }
timeout=${PIGMORA_SHOTS_TIMEOUT:-60}
shots="$build/plugin-shots"
mkdir -p "$shots"
rm -f "$shots/shown-run.png" "$shots/shown-result.tif"

work=$(mktemp -d)
host=""
cleanup() {
  if [ -n "$host" ] && kill -0 "$host" 2>/dev/null; then
    kill "$host" 2>/dev/null || true
    wait "$host" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config" "$work/runtime" "$work/user" "$work/registry"
chmod 700 "$work/runtime"
cp "$build/app/PigmoraFilter.so" "$work/"
ln -s "$build/app/PigmoraStudio" "$work/Corvane Pigmora 3.lnk"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  PIGMORA_USER_APPDATA="$work/user" PIGMORA_MACHINE_REGISTRY="$work/registry" \
  PIGMORA_COMMON_APPDATA="$build/share"

"$host_program" --plugin "$work/PigmoraFilter.so" --in "$top/resources/samples/coffee.jpg" \
  --out "$shots/shown-result.tif" --log "$work/host.log" 2>"$work/host.err" &
host=$!

deadline=$((SECONDS + timeout))
app="" window=""
while [ $SECONDS -lt $deadline ] && [ -z "$window" ]; do
  kill -0 "$host" 2>/dev/null || { echo "plugin-shots: the host ended early" >&2; cat "$work/host.err" >&2; exit 1; }
  [ -z "$app" ] && app=$(sed -n "s/.*channel '[0-9]*', process \([0-9]*\)\..*/\1/p" "$work/host.err" | head -n 1)
  [ -n "$app" ] && window=$(xdotool search --all --onlyvisible --pid "$app" --name Pigmora 2>/dev/null | head -n 1 || true)
  sleep 0.25
done
[ -n "$window" ] || { echo "plugin-shots: no window within $timeout s" >&2; exit 1; }
sleep 3
import -window root "$shots/shown-run.png"
xdotool windowfocus --sync "$window" key Return
status=0
wait "$host" || status=$?
host=""
grep -E "result|wait" "$work/host.log" || true
[ "$status" -eq 0 ] || { echo "plugin-shots: the run ended with $status" >&2; exit 1; }
echo "plugin-shots: $shots/shown-run.png, $shots/shown-result.tif"
