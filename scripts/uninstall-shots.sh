#!/usr/bin/env bash
# Screenshots of PigmoraUninstall's four message boxes, for reviewing them by eye.
#   scripts/uninstall-shots.sh [build-dir]
# Runs the built uninstaller under a virtual X server (xvfb-run) with its stores and roots in a
# temporary folder (nothing real is read or removed) and writes to <build-dir>/uninstall-shots/:
#   coming-soon.png, not-administrator.png (run as nobody), question.png, complete.png
# Needs root, as the uninstaller does. Exit code 1 when a box does not appear within 30 s.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "uninstall-shots: no build folder" >&2; exit 1; }

if [ -z "${PIGMORA_SHOTS_UNDER_XVFB:-}" ]; then
  for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "uninstall-shots: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  export PIGMORA_SHOTS_UNDER_XVFB=1
  exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp" \
    "${BASH_SOURCE[0]}" "$build"
fi

program="$build/bin/PigmoraUninstall"
[ -x "$program" ] || { echo "uninstall-shots: $program is not built" >&2; exit 1; }
shots="$build/uninstall-shots"
mkdir -p "$shots"
work=$(mktemp -d)
chmod 755 "$work"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  [ -n "${PIGMORA_SHOTS_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime" PIGMORA_MACHINE_REGISTRY="$work/machine"
export PIGMORA_COMMON_APPDATA="$work/share" PIGMORA_LIGHTROOM_PRESETS="$work/presets"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# No window manager: the box gets the focus, then the keys.
answer() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key $2 || true
}

# shot <name> <keys to answer with> <command...>: waits for the box, photographs it, answers.
shot() {
  local name=$1 keys=$2
  shift 2
  "$@" >"$work/$name.log" 2>&1 &
  pid=$!
  local wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
    [ -z "$wid" ] && wid=$(xdotool search --onlyvisible --name 'Uninstall|Coming Soon' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "uninstall-shots: no box for $name" >&2; cat "$work/$name.log" >&2; exit 1; }
  sleep 0.5
  import -window "$wid" "$shots/$name.png"
  answer "$wid" "$keys"
  wait "$pid" || true
  pid=""
}

shot coming-soon Return "$program"
# nobody may use the display through a copy of the server's cookie.
cp "${XAUTHORITY:-$HOME/.Xauthority}" "$work/xauth" && chmod 644 "$work/xauth"
shot not-administrator Return setpriv --reuid=65534 --regid=65534 --clear-groups \
  env XAUTHORITY="$work/xauth" XDG_RUNTIME_DIR= "$program" "Pigmora 3"
# The question, answered Yes; then the completion box of the same run.
"$program" "Pigmora 3" >"$work/run.log" 2>&1 &
pid=$!
for name in question complete; do
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^Uninstall$' 2>/dev/null | tail -n1 || true)
    [ -n "$wid" ] && [ "$wid" != "${last:-}" ] && break
    wid=""
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "uninstall-shots: no box for $name" >&2; cat "$work/run.log" >&2; exit 1; }
  sleep 0.5
  import -window "$wid" "$shots/$name.png"
  last=$wid
  if [ "$name" = question ]; then answer "$wid" alt+y; else answer "$wid" Return; fi
  sleep 0.5
done
wait "$pid" || true
pid=""
echo "uninstall-shots: $(ls "$shots" | tr '\n' ' ')in $shots"
