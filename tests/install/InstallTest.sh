#!/usr/bin/env bash
# Installs a build into a temporary prefix (with a blank in its name) and paints with what
# was installed, never with the build tree's data: the studio without a window, the stand-in
# host over the installed plug-in (a silent run with no display at all) and pigmora-paint.
#   InstallTest.sh BUILD STANDIN_HOST PHOTO
set -euo pipefail
build=$1 host=$2 photo=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "InstallTest: $*" >&2; exit 1; }

# Every store and folder the install and the programs write lies in the temporary folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  PIGMORA_MACHINE_REGISTRY="$work/machine" PIGMORA_LIGHTROOM_PRESETS="$work/presets" \
  PIGMORA_USER_APPDATA="$work/user"
unset PIGMORA_COMMON_APPDATA XDG_RUNTIME_DIR DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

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
