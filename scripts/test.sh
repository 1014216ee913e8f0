#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a plain build with
# warnings as errors, and an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# Every source file compiled for Windows; its Windows-only parts tested under Wine.
"$root/scripts/windows_check.sh" "$root/build-windows"

jobs=$(nproc)
run_suite() {
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZANOKI_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

export QT_QPA_PLATFORM=offscreen
run_suite "$root/build"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_suite "$root/build-asan" -DZANOKI_SANITIZE=ON -DZANOKI_BENCH=OFF
