#!/usr/bin/env bash
# Installs what is missing, builds the tool and starts it in the current folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZANOKI_TESTS=OFF -DZANOKI_BENCH=OFF >/dev/null
cmake --build "$root/build-release" --target zanoki
# Chrome refuses to run as root with its sandbox on: as the demo does, root's Chrome gets
# --no-sandbox (unless ZANOKI_CHROME_ARGS is set), and the script says so.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZANOKI_CHROME_ARGS:-}" ]; then
  export ZANOKI_CHROME_ARGS=--no-sandbox
  echo "run: started as root, so Chrome runs with --no-sandbox (its sandbox off);" \
    "start the tool as a normal user to keep it on" >&2
fi
exec "$root/build-release/app/zanoki" "$@"
