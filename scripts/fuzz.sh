#!/bin/sh
# Builds the image reader's fuzz target with clang in build-fuzz/ and runs it for a bounded
# time on a corpus seeded with the reader tests' bad files (run pigmora_app_tests first to
# have them; the TIFF headers that declare huge tiles, strips and sizes are among them) and
# the test photos.
#
#   scripts/fuzz.sh [SECONDS]     (default 60)
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPIGMORA_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target pigmora_image_reader_fuzzer

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
for seeds in "$root"/build*/tests/output/corpus; do
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
done
# Small real photos make good seeds; the large ones only slow each run down.
find "$root/../shared/testdata/photos" -type f \( -iname '*.jpg' -o -iname '*.tif' \) \
  -size -200k -exec cp -n {} "$corpus"/ \; 2>/dev/null || true

cd "$build"
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
  ./tests/fuzz/pigmora_image_reader_fuzzer -max_total_time="$seconds" -max_len=262144 \
  -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$build/" "$corpus"
