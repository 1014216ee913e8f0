#!/usr/bin/env bash
# Installs what the build, the tool and its tests need on Debian 12, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl1-mesa-dev libcurl4-openssl-dev zlib1g-dev nlohmann-json3-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium chromium-driver fonts-noto-cjk tzdata
  xvfb xauth xdotool libxcb1-dev python3 python3-selenium unzip zip
  # The Windows check (scripts/windows_check.sh): cross compiler, zlib for it, Wine; the
  # Windows installer and its signing when asked (scripts/windows_package.sh).
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nsis osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
