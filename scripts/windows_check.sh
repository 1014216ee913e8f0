#!/usr/bin/env bash
# The Windows check: builds tests/windows with the MinGW-w64 cross compiler (every source
# file of the program compiled for Windows, warnings as errors) and runs its test programs
# under Wine in a Wine prefix of its own, removed afterwards.
#   scripts/windows_check.sh [build folder]     (default: build-windows)
# JOBS sets the compile jobs (default: the core count).
# Needs g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev and wine64 (scripts/setup.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-windows}"

# The Windows libcurl, once scripts/windows_libs.sh has built it, links the WebDriver test
# program (run by scripts/windows_exe_check.sh).
libs=$("$root/scripts/windows_libs.sh" --dir || true)
curl_prefix=()
if [ -f "$libs/curl/lib/cmake/CURL/CURLConfig.cmake" ]; then
  curl_prefix=(-DCMAKE_PREFIX_PATH="$libs/curl")
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# ctest starts the test programs through Wine.
wine=$("$root/scripts/wine_path.sh" || true)
emulator=()
if [ -n "$wine" ]; then
  emulator=(-DZANOKI_WINE="$wine")
fi
cmake -S "$root/tests/windows" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" "${curl_prefix[@]}" "${launcher[@]}" \
  "${emulator[@]}" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

if [ -z "$wine" ]; then
  echo "windows check: compiled; Wine is not installed, so no Windows test program ran"
  exit 0
fi

# A fresh prefix, made once before the tests so that they do not race to make it. No X
# display, and neither Mono nor Gecko offered: console programs need none of them.
prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver="$(dirname "$wine")/wineserver"
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1

(cd "$build" && ctest --output-on-failure --timeout 120)
