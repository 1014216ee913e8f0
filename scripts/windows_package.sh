#!/usr/bin/env bash
# The seller's Windows program, made here: installs what is missing, builds the Windows
# libraries when they are not built yet (scripts/windows_libs.sh, about an hour), builds
# zanoki.exe with the MinGW-w64 cross compiler against them (warnings as errors), lays it
# out with every DLL and Qt plugin it needs beside it, and makes of that layout both
# packages, left in the output folder: the ZIP (zanoki-<version>-Windows.zip) and the
# per-user installer (zanoki-<version>-Windows-setup.exe, NSIS, app/windows/installer.nsi).
#   scripts/windows_package.sh [output folder]      (default: the current folder)
# The build folder is build-windows-exe of the checkout; ZANOKI_WINDOWS_BUILD moves it.
# Extra arguments after the folder go to CMake's configure step (say -DZANOKI_DRIVER_SOURCE=z).
# JOBS sets the compile jobs (default: the core count).
# Signing, for a distributor with a code-signing certificate: ZANOKI_SIGN_PFX names its
# PKCS#12 file and ZANOKI_SIGN_PASSWORD_FILE a file holding its password; zanoki.exe and
# the installer are then signed with osslsigncode (scripts/setup.sh), timestamped at
# ZANOKI_SIGN_TIMESTAMP_URL (default http://timestamp.digicert.com; none: no timestamp).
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
# Their times are kept: a copy with new ones would rebuild every file that includes them.
cp -rp /usr/include/nlohmann "$json/include/"
cp -rp /usr/share/cmake/nlohmann_json "$json/share/cmake/"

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


version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
version_text=$(sed -n 's/^ZANOKI_VERSION_TEXT:STRING=//p' "$build/CMakeCache.txt")
name="zanoki-$version-Windows"
package="$build/package"
rm -rf "$package"
mkdir -p "$package"
stage="$package/$name"
cmake --install "$build" --prefix "$stage" --strip >/dev/null

sign() { # file: signed in place, when a certificate is given
  [ -n "${ZANOKI_SIGN_PFX:-}" ] || return 0
  local timestamp=(-t "${ZANOKI_SIGN_TIMESTAMP_URL:-http://timestamp.digicert.com}")
  [ "${ZANOKI_SIGN_TIMESTAMP_URL:-}" != none ] || timestamp=()
  osslsigncode sign -pkcs12 "$ZANOKI_SIGN_PFX" -readpass "$ZANOKI_SIGN_PASSWORD_FILE" \
    -n "ザノキ" -h sha256 "${timestamp[@]}" -in "$1" -out "$1.signed" >/dev/null
  mv "$1.signed" "$1"
  echo "windows package: signed $(basename "$1")"
}
sign "$stage/zanoki.exe"

started=$SECONDS
(cd "$package" && zip -qr -X "$name.zip" "$name")
echo "windows package: ZIP packed in $((SECONDS - started)) s"

# The uninstaller removes what the layout holds, file by file, and nothing else.
uninstall_list="$package/uninstall_files.nsh"
(cd "$stage" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') \
  >"$uninstall_list"
setup="$package/$name-setup.exe"
started=$SECONDS
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$stage" -DUNINSTALL_LIST="$uninstall_list" \
  -DOUTFILE="$setup" -DVERSION="$version" -DVERSION_TEXT="$version_text" \
  -DICON="$root/app/windows/zanoki.ico" "$root/app/windows/installer.nsi" >/dev/null
echo "windows package: installer made in $((SECONDS - started)) s"
sign "$setup"

mkdir -p "$out"
for made in "$package/$name.zip" "$setup"; do
  cp "$made" "$out/"
  echo "windows package: $out/$(basename "$made") ($(($(stat -c %s "$made") / 1024)) KiB)"
done
