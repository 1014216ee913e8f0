#!/usr/bin/env bash
# Builds the Windows libraries zanoki.exe links against, from Debian's own source packages,
# with the MinGW-w64 cross compiler: Qt (Core, Gui, Widgets, the windows platform plugin and
# the windows style) and libcurl (Windows' own TLS, Schannel; zlib from libz-mingw-w64-dev).
# They go to a cache folder outside the checkout, keyed by their versions, and are reused
# when present: a stamp file written last marks a folder complete.
#   scripts/windows_libs.sh           builds when missing; prints the folder
#   scripts/windows_libs.sh --dir     prints the folder, builds nothing (exit 1 if incomplete)
# ZANOKI_WINDOWS_CACHE moves the cache (default /var/cache/zanoki-windows); JOBS sets the
# compile jobs (default: the core count). Qt takes about an hour on two cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${ZANOKI_WINDOWS_CACHE:-/var/cache/zanoki-windows}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# The host Qt's tools (moc, rcc, uic) build the Windows Qt, so both must be the same version:
# the sources fetched are those of the installed host packages.
source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true; }
upstream() { local v="${1#*:}"; v="${v%%-*}"; echo "${v%%+*}"; }

"$root/scripts/setup.sh"
qt_src=$(source_version qt6-base-dev)
curl_src=$(source_version libcurl4-openssl-dev)
libs="$cache/qt-$(upstream "$qt_src")_curl-$(upstream "$curl_src")"
stamp="$libs/complete"

if [ "${1:-}" = --dir ]; then
  echo "$libs"
  [ -f "$stamp" ]
  exit
fi
if [ -f "$stamp" ]; then
  echo "windows libraries: $libs (built before)"
  exit 0
fi

# apt-get source needs deb-src entries: one for every Debian deb entry of the machine, same
# suites and components, in files of our own (deb822 and one-line formats both).
add_source_entries() {
  local dir=/etc/apt/sources.list.d
  [ -f $dir/zanoki-deb-src.sources ] || [ -f $dir/zanoki-deb-src.list ] && return 0
  local stanzas lines
  stanzas=$(cat $dir/*.sources 2>/dev/null | awk 'BEGIN { RS = ""; ORS = "\n\n" }
    /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /debian\.org/ && !/deb-src/ {
      sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }')
  lines=$(sed -n 's/^deb \(.*debian\.org.*\)/deb-src \1/p' /etc/apt/sources.list 2>/dev/null || true)
  if [ -z "$stanzas$lines" ]; then
    echo "windows libraries: no Debian apt entry to add source entries for" >&2
    exit 1
  fi
  [ -z "$stanzas" ] || printf '%s\n' "$stanzas" | "${as_root[@]}" tee $dir/zanoki-deb-src.sources >/dev/null
  [ -z "$lines" ] || printf '%s\n' "$lines" | "${as_root[@]}" tee $dir/zanoki-deb-src.list >/dev/null
  "${as_root[@]}" apt-get update -qq
}

if [ ! -w "$cache" ] && ! mkdir -p "$cache" 2>/dev/null; then
  "${as_root[@]}" mkdir -p "$cache"
  "${as_root[@]}" chown "$(id -u):$(id -g)" "$cache"
fi
dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "ok installed" ||
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends dpkg-dev
add_source_entries

jobs="${JOBS:-$(nproc)}"
work="$libs.work"
mkdir -p "$work" "$libs"
# The build folders' caches remember the toolchain file's path, so a copy inside the work
# folder keeps a stopped build resumable from any checkout.
toolchain="$work/mingw-w64.cmake"
cp "$root/cmake/mingw-w64.cmake" "$toolchain"

# The source folder is named by its upstream version, so "curl-[0-9]*" never takes the build
# folder "curl-build" beside it for the source when a stopped build is resumed.
fetch() { # package version: unpacks Debian's source (its patches applied) into $work
  (cd "$work" && [ -n "$(find . -maxdepth 1 -type d -name "$1-[0-9]*" -print -quit)" ] ||
    apt-get source -qq --only-source "$1=$2" >/dev/null)
  find "$work" -maxdepth 1 -type d -name "$1-[0-9]*" -print -quit
}

# No CA bundle path of this machine is built in: on Windows, Schannel checks certificates
# against Windows' own store.
build_curl() {
  local src
  src=$(fetch curl "$curl_src")
  cmake -S "$src" -B "$work/curl-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libs/curl" -DBUILD_SHARED_LIBS=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_DISABLE_LDAP=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
  cmake --build "$work/curl-build" -j "$jobs"
  cmake --install "$work/curl-build"
}

# Only what the program uses. Tablet support is off because Debian's source leaves out the
# third-party wintab.h; OpenGL stays on because the windows platform plugin of this Qt
# version does not compile without it. DirectWrite 3 goes with Direct2D: Qt Gui builds its
# DirectWrite font database only with Direct2D on, while the platform plugin asks for it
# whenever DirectWrite 3 is on (it would not link); fonts come through GDI.
build_qt() {
  local src
  src=$(fetch qt6-base "$qt_src")
  cmake -S "$src" -B "$work/qt-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libs/qt" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DFEATURE_vulkan=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_androiddeployqt=OFF -DFEATURE_qmake=OFF
  cmake --build "$work/qt-build" -j "$jobs"
  cmake --install "$work/qt-build"
}

timed() { # name command...: runs it and says how long it took
  local start=$SECONDS
  "${@:2}"
  local took=$((SECONDS - start))
  echo "windows libraries: $1 built in $((took / 60)) min $((took % 60)) s"
}

# A resumed build does not build again a library it has installed already.
[ -f "$libs/curl/lib/cmake/CURL/CURLConfig.cmake" ] || timed "libcurl $(upstream "$curl_src")" build_curl
timed "Qt $(upstream "$qt_src")" build_qt
rm -rf "$work"
date -u +%FT%TZ >"$stamp"
echo "windows libraries: $libs"
