#!/usr/bin/env bash
# Installs what is missing, builds the tool and starts it in the current folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZANOKI_TESTS=OFF -DZANOKI_BENCH=OFF >/dev/null
cmake --build "$root/build-release" --target zanoki
exec "$root/build-release/app/zanoki" "$@"
