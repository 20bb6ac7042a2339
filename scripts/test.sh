#!/usr/bin/env bash
# Builds Pigmora twice (optimised, and with AddressSanitizer and UndefinedBehaviorSanitizer)
# after installing what the machine lacks, and runs every test in both builds.
#   scripts/test.sh [ctest arguments...]
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Desktop sessions set XDG_RUNTIME_DIR and CI runners often do not; the programs must pass
# both ways. The optimised build is built and tested without one, the sanitizer build (whose
# leak check once failed only with one set) under a fresh private folder of its own.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/pigmora-test-runtime.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
in_env() {
  if [ "$1" = build-sanitize ]; then
    env XDG_RUNTIME_DIR="$runtime" "${@:2}"
  else
    env -u XDG_RUNTIME_DIR "${@:2}"
  fi
}

in_env build "$top/scripts/setup.sh" "$top/build"
in_env build-sanitize "$top/scripts/setup.sh" "$top/build-sanitize" --sanitize

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"

status=0
failed=()
for b in build build-sanitize; do
  echo "== tests in $b"
  in_env "$b" ctest --test-dir "$top/$b" --output-on-failure --parallel "$jobs" "$@" || { status=1; failed+=("$b"); }
done
# The failures again at the end, where a log cut to its last lines still shows them: the
# names, then the failed tests run once more on their own (the run stays failed either way).
for b in "${failed[@]}"; do
  echo "== failed in $b:"
  cat "$top/$b/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
  echo "== the failed tests of $b once more, alone:"
  in_env "$b" ctest --test-dir "$top/$b" --rerun-failed --output-on-failure || true
done
exit $status
