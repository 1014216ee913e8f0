#!/usr/bin/env bash
# Installs what is missing, runs the Windows check, then three builds (the presets
# release, asan and tsan), each with warnings as errors: the plain optimized build the
# seller runs, with the tests of the whole program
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

# The three builds are CMakePresets.json's workflows (cmake --workflow --preset NAME runs
# one alone): each configures, builds its targets and runs its tests, using every core.
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
export QT_QPA_PLATFORM=offscreen
cd "$root"
run_workflow() {
  local started=$SECONDS
  cmake --workflow --preset "$1"
  echo "== $1: built and tested in $((SECONDS - started)) s"
}
run_workflow release
# The Windows program itself, against the test marketplace of that build.
"$root/scripts/windows_exe_check.sh" "$root/build" "$root/build-windows"
run_workflow asan
run_workflow tsan
