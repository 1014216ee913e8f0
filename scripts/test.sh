#!/usr/bin/env bash
# Installs what is missing, runs the Windows check, then three builds, each with warnings
# as errors: the plain optimized build the seller runs, with the tests of the whole program
# (ctest label "program": started as a process, end to end, installed and packed), after
# which zanoki.exe is built, packed and run under Wine when the Windows libraries are
# built (scripts/windows_exe_check.sh; it says so plainly when they are not); an
# AddressSanitizer + UndefinedBehaviorSanitizer build of everything (the benchmarks too)
# that runs every test; a ThreadSanitizer build of the tests that drive threads (label
# "threads").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# Every source file compiled for Windows; its Windows-only parts tested under Wine.
"$root/scripts/windows_check.sh" "$root/build-windows"
echo "== set-up and Windows check: $SECONDS s"

jobs=$(nproc)
# run_suite DIR TARGET [CMAKE OPTIONS...]: builds TARGET in DIR and runs its tests; with
# $ctest_select set (say "-L threads"), only the tests it selects.
run_suite() {
  local dir="$1" target="$2" started=$SECONDS; shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZANOKI_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
  # shellcheck disable=SC2086 # the selection is several words
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 ${ctest_select:-})
  echo "== $(basename "$dir"): built and tested in $((SECONDS - started)) s"
}

export QT_QPA_PLATFORM=offscreen
ctest_select="-L program" \
  run_suite "$root/build" program_tests -DCMAKE_BUILD_TYPE=Release -DZANOKI_BENCH=OFF
# The Windows program itself, against the test marketplace of that build.
"$root/scripts/windows_exe_check.sh" "$root/build" "$root/build-windows"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_suite "$root/build-asan" all -DZANOKI_SANITIZE=ON
TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1" ctest_select="-L threads" \
  run_suite "$root/build-tsan" thread_tests -DZANOKI_TSAN=ON -DZANOKI_BENCH=OFF
