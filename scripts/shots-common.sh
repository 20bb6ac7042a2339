# The helpers of the screenshot scripts that start PigmoraStudio under Xvfb: finding its main
# window, closing boxes shown at the start, waiting for the screen to settle, shots with the
# window's title written above them, and starting and ending the program with preferences of
# its own. Sourced by a script that sets shots_name (the prefix of its messages), work (its
# temporary folder), shots, studio, width, height and timeout; start and stop keep the
# program's process in pid and its window in window.

# Runs the calling script (its path and build folder) again under a virtual X server of
# width x height, unless it already runs there.
run_under_xvfb() {
  [ -n "${PIGMORA_SHOTS_UNDER_XVFB:-}" ] && return 0
  local tool
  for tool in xvfb-run xdotool import compare convert; do
    command -v "$tool" >/dev/null || { echo "$shots_name: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  export PIGMORA_SHOTS_UNDER_XVFB=1
  exec xvfb-run --auto-servernum --server-args="-screen 0 ${width}x${height}x24 -nolisten tcp" \
    "$1" "$2"
}

# The script's temporary folder; the program it started and the folder go when it ends.
begin_work() {
  work=$(mktemp -d)
  pid=""
  trap cleanup EXIT
}

cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

fail() {
  echo "$shots_name: $*" >&2
  if [ -s "$work/studio.log" ]; then
    echo "--- the program's output:" >&2
    tail -n 20 "$work/studio.log" >&2
  fi
  exit 1
}

alive() { kill -0 "$pid" 2>/dev/null; }

# The visible windows of the started program that have a title (menus have none).
own_windows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ -n "$(xdotool getwindowname "$id" 2>/dev/null)" ] && echo "$id"
  done
  return 0
}

# The program's main window: the largest of its windows whose title names the product and
# that is not as small as the progress and message boxes, which may come first.
main_window() {
  local best="" best_area=0 id WIDTH HEIGHT
  for id in $(own_windows); do
    case "$(xdotool getwindowname "$id" 2>/dev/null)" in *Pigmora*) ;; *) continue ;; esac
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    [ "${WIDTH:-0}" -ge 400 ] && [ "${HEIGHT:-0}" -ge 250 ] || continue
    if [ $((WIDTH * HEIGHT)) -gt "$best_area" ]; then
      best=$id
      best_area=$((WIDTH * HEIGHT))
    fi
  done
  echo "$best"
}

# A box the program shows at its start (a report, a question) would take the keys meant for
# the window: each is shot for the record and closed with Escape, which answers no.
dismiss_boxes() {
  local id n=0
  for id in $(own_windows); do
    [ "$id" = "$window" ] && continue
    n=$((n + 1))
    echo "$shots_name: closing the box \"$(xdotool getwindowname "$id")\" shown at the start" >&2
    import -window root "$shots/box-$1-$n.png"
    xdotool windowfocus --sync "$id" key Escape 2>/dev/null || true
    sleep 0.3
  done
}

wait_for_window() {
  local deadline=$((SECONDS + timeout)) id=""
  while [ $SECONDS -lt $deadline ]; do
    alive || fail "PigmoraStudio ended before its window appeared"
    id=$(main_window)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.25
  done
  fail "no PigmoraStudio window within $timeout s"
}

# Waits until two grabs of the screen half a second apart are the same (the preview finished
# drawing), for at most 20 seconds; a picture that keeps changing is taken as it is.
settle() {
  local deadline=$((SECONDS + 20))
  import -window root "$work/a.png"
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.5
    alive || fail "PigmoraStudio ended while its window was shown"
    import -window root "$work/b.png"
    if [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" = "0" ]; then
      return 0
    fi
    mv "$work/b.png" "$work/a.png"
  done
  echo "$shots_name: the window was still changing after 20 s" >&2
}

# No window manager draws a title bar under Xvfb: each shot gets the window's title written
# in a bar above it, so the title can be checked in the picture too.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
shot() {
  local file="$shots/$1.png" title
  settle
  import -window root "$file"
  title=$(xdotool getwindowname "$window" 2>/dev/null || true)
  if [ -f "$font" ]; then
    convert "$file" -gravity north -background '#d6d8db' -splice 0x26 -font "$font" \
      -pointsize 13 -fill '#1d1f22' -annotate +0+5 "${title//%/%%}" "$file"
  fi
  echo "$shots_name: $file ($title)"
}

start() {
  # A start of its own: fresh preferences and data, so the window opens as on a first run.
  local name=$1 home="$work/home-$1"
  shift
  mkdir -p "$home/config" "$home/user" "$home/runtime"
  chmod 700 "$home/runtime"
  XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    PIGMORA_USER_APPDATA="$home/user" LC_ALL=C.UTF-8 \
    "$studio" "$@" >"$work/studio.log" 2>&1 &
  pid=$!
  window=$(wait_for_window)
  # No window manager runs: place the window over the whole screen and give it the keyboard,
  # unless the start is to show where the window put itself.
  if [ -z "${keep_place:-}" ]; then
    xdotool windowmove "$window" 0 0 windowsize "$window" "$width" "$height" 2>/dev/null || true
  fi
  sleep 1
  dismiss_boxes "$name"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
}

stop() {
  # Escape cancels the window, which ends a stand-alone run; a window that ignores it is ended.
  xdotool windowfocus "$window" key Escape 2>/dev/null || true
  local deadline=$((SECONDS + 10))
  while alive && [ $SECONDS -lt $deadline ]; do sleep 0.25; done
  if alive; then
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  pid=""
}

