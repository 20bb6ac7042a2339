#!/usr/bin/env bash
# Installs a build into a temporary prefix (with a blank in its name) and paints with what
# was installed, never with the build tree's data: the studio without a window, the stand-in
# host over the installed plug-in (a silent run with no display at all) and pigmora-paint.
# Then (as root, which the uninstaller needs) uninstalls it again, its boxes answered by the
# ANSWERER library: nothing of the installation and none of its records may stay. First of
# all, an install from a build that lacks a part must stop before it copies anything.
#   InstallTest.sh BUILD STANDIN_HOST PHOTO ANSWERER
set -euo pipefail
build=$1 host=$2 photo=$3 answerer=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "InstallTest: $*" >&2; exit 1; }

# Every store and folder the install and the programs write lies in the temporary folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  PIGMORA_MACHINE_REGISTRY="$work/machine" PIGMORA_LIGHTROOM_PRESETS="$work/presets" \
  PIGMORA_USER_APPDATA="$work/user"
unset PIGMORA_COMMON_APPDATA XDG_RUNTIME_DIR DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# The build's list of parts with one that was never built, as after scripts/render.sh (which
# builds the studio alone): the install stops at once and says how to build what is missing.
{ cat "$build/uninstall/InstallParts.cmake"
  echo "list(APPEND pigmora_parts pigmora_user_guide \"$work/never built.pdf\")"; } >"$work/parts.cmake"
if cmake -DCMAKE_INSTALL_PREFIX="$work/partial" -DPIGMORA_INSTALL_PARTS="$work/parts.cmake" \
    -P "$build/cmake_install.cmake" >"$work/partial.log" 2>&1; then
  fail "an install from a build without a part went through"
fi
grep -qF "$work/never built.pdf" "$work/partial.log" &&
  grep -qF "cmake --build \"$build\" --target pigmora_user_guide" "$work/partial.log" ||
  { cat "$work/partial.log" >&2; fail "the refused install names neither the part nor the command"; }
[ ! -e "$work/partial" ] || fail "the refused install copied: $(find "$work/partial" | head -3)"

prefix="$work/pre fix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "the install failed"; }
programs="$prefix/lib/Corvane/Pigmora 3"
for f in PigmoraStudio PigmoraFilter.so PigmoraUninstall PigmoraRegister pigmora-paint \
    "Corvane Pigmora 3.lnk"; do
  [ -e "$programs/$f" ] || fail "$programs/$f was not installed"
done
[ -f "$prefix/share/Corvane/Pigmora 3/Pigmora/Factory Default.f1s" ] ||
  fail "no factory settings in $prefix/share"

cp "$photo" "$work/photo.jpg"
check_run() {  # name, then the command
  local name=$1; shift
  if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    cat "$work/$name.out" "$work/$name.err" >&2
    fail "$name ended with an error"
  fi
  if grep -q "no factory data folder\|XDG_RUNTIME_DIR" "$work/$name.err"; then
    cat "$work/$name.err" >&2
    fail "$name: $(head -1 "$work/$name.err")"
  fi
}

check_run studio "$programs/PigmoraStudio" -no-ui "-s:$work/studio.jpg" "$work/photo.jpg"
[ -s "$work/studio.jpg" ] || fail "the studio saved no painting"

check_run host "$host" --plugin "$programs/PigmoraFilter.so" --in "$work/photo.jpg" \
  --out "$work/hosted.tif" --silent \
  --parameters "$prefix/share/Corvane/Pigmora 3/Pigmora/Factory Default.f1s"
[ -s "$work/hosted.tif" ] || fail "the stand-in host wrote no result"

check_run paint "$programs/pigmora-paint" -f "Factory Default" -m "Pen & Ink" \
  "$work/photo.jpg" "$work/ink.tif"
[ -s "$work/ink.tif" ] || fail "pigmora-paint saved no painting"

check_run help "$programs/PigmoraStudio" --help
grep -q -- "-no-ui" "$work/help.out" || fail "PigmoraStudio --help printed no usage"

# The programs a user starts by name are on the prefix's PATH, recorded for the uninstaller,
# and pigmora-paint names itself as it is installed.
for f in PigmoraStudio pigmora-paint; do
  [ -L "$prefix/bin/$f" ] || fail "no link $prefix/bin/$f"
  grep -qF "$prefix/bin/$f" "$work/config/Corvane/registry.ini" ||
    fail "$prefix/bin/$f is not recorded in the user's store"
done
check_run linked env PATH="$prefix/bin:$PATH" pigmora-paint -m ink "$work/photo.jpg" "$work/linked.jpg"
[ -s "$work/linked.jpg" ] || fail "pigmora-paint on the PATH saved no painting"
PATH="$prefix/bin:$PATH" pigmora-paint --help >"$work/paint-help.out"
grep -q "^usage: pigmora-paint " "$work/paint-help.out" ||
  fail "pigmora-paint --help names it otherwise: $(head -1 "$work/paint-help.out")"
entry="$prefix/share/applications/Pigmora 3.desktop"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$icon" ] && [ -s "$icon" ] || fail "the desktop entry names no icon that is there: '$icon'"
echo "InstallTest: the installation in $prefix paints"

if [ "$(id -u)" -ne 0 ]; then
  echo "InstallTest: the uninstall is left out: it needs root"
  exit 0
fi
LD_PRELOAD="$answerer" ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 \
  PIGMORA_TEST_BOX_LOG="$work/boxes.jsonl" PIGMORA_TEST_ANSWER=Yes QT_QPA_PLATFORM=offscreen \
  "$programs/PigmoraUninstall" "Pigmora 3" >"$work/uninstall.out" 2>"$work/uninstall.err" ||
  { cat "$work/uninstall.err" >&2; fail "the uninstaller ended with an error"; }
grep -q '"text":"Uninstall Complete"' "$work/boxes.jsonl" ||
  { cat "$work/boxes.jsonl" "$work/uninstall.err" >&2; fail "the uninstaller did not report a complete uninstall"; }
[ ! -e "$prefix" ] || fail "the uninstall left $(find "$prefix" | head -5)"
[ ! -e "$work/presets/Pigmora 3.lrtemplate" ] || fail "the uninstall left the preset"
for value in ServerPath Roots Files Folders; do
  ! grep -q "^$value=" "$work/machine/registry.ini" || fail "the machine store still holds $value"
done
for value in StandalonePath64 "Pigmora 3.desktop" PigmoraStudio pigmora-paint; do
  ! grep -q "^$value=" "$work/config/Corvane/registry.ini" || fail "the user store still holds $value"
done
echo "InstallTest: the uninstall took everything the install placed and recorded"
