#!/usr/bin/env bash
# The seller's Windows program, made here: installs what is missing, builds the Windows
# libraries when they are not built yet (scripts/windows_libs.sh, about an hour), builds
# zanoki.exe with the MinGW-w64 cross compiler against them (warnings as errors), lays it
# out with every DLL and Qt plugin it needs beside it and packs that into a ZIP, left in
# the output folder.
#   scripts/windows_package.sh [output folder]      (default: the current folder)
# The build folder is build-windows-exe of the checkout; ZANOKI_WINDOWS_BUILD moves it.
# Extra arguments after the folder go to CMake's configure step (say -DZANOKI_DRIVER_SOURCE=z).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-.}")"
shift $(($# > 0 ? 1 : 0))
build="${ZANOKI_WINDOWS_BUILD:-$root/build-windows-exe}"

"$root/scripts/setup.sh"
"$root/scripts/windows_libs.sh"
libs=$("$root/scripts/windows_libs.sh" --dir)

# nlohmann-json is header-only and the same on every platform: Debian's, in a prefix of its
# own, so that nothing else of /usr/include comes into the Windows build.
json="$build/json"
mkdir -p "$json/include" "$json/share/cmake"
cp -r /usr/include/nlohmann "$json/include/"
cp -r /usr/share/cmake/nlohmann_json "$json/share/cmake/"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
started=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DZANOKI_TESTS=OFF -DZANOKI_BENCH=OFF \
  -DCMAKE_PREFIX_PATH="$libs/qt;$libs/curl;$json" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target zanoki
echo "windows package: zanoki.exe built in $((SECONDS - started)) s"

rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
mkdir -p "$out"
zip=$(ls "$build"/package/zanoki-*-Windows.zip)
cp "$zip" "$out/"
echo "windows package: $out/$(basename "$zip") ($(($(stat -c %s "$zip") / 1024)) KiB)"
