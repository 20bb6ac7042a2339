#!/usr/bin/env bash
# Installs what a Debian 12 machine lacks for building Pigmora, then configures and builds
# everything, or only the named targets (and what they need).
#   scripts/setup.sh [build-dir] [--sanitize] [--target NAME ...]
# Safe to run again: packages already present are not touched, and an up-to-date
# build returns at once.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"
sanitize=OFF
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --target)
      [ $# -ge 2 ] || { echo "setup.sh: --target needs a name" >&2; exit 2; }
      targets+=(--target "$2"); shift ;;
    -*) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1" ;;
  esac
  shift
done

# Everything the whole product builds against, and what its tests run under.
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev libgl-dev
  libboost-dev libexempi-dev libjpeg62-turbo-dev libtiff-dev liblcms2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  # The window shots (scripts/window-shots.sh): the X platform plug-in, a font, window
  # control and the screen grabber.
  qt6-qpa-plugins fonts-dejavu-core xdotool imagemagick
  # The bench's image file cases time djpeg and cjpeg, and tiffcp, beside our own code.
  libjpeg-turbo-progs libtiff-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup.sh: need root (or sudo) to install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIGMORA_SANITIZE="$sanitize" >/dev/null
fi
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
