#!/usr/bin/env bash
# Relisting loop figures, from the end-to-end scene (tests/app/e2e) run on a release
# build of the demo program whose waits are 1000 times shorter, so that a relisting's
# time is the work of the program, its browser and the marketplace (its 3-second pauses
# take 3 ms): the program's resident memory while it loops (Chrome and ChromeDriver
# excluded), and the WebDriver commands and wall time of one relisting and of its round.
# Usage: bench/app/loop_figures.sh [BUILD_DIR]   (default: build-figures)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-figures}"
port="${ZANOKI_DEMO_PORT:-48573}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANOKI_BENCH=OFF \
  -DZANOKI_DEMO_CLOCK_SPEED=1000 -DZANOKI_DEMO_PORT="$port" >/dev/null
cmake --build "$build" --target zanoki_demo fake_market_server e2e_driver >/dev/null
python3 "$root/tests/app/e2e/e2e_test.py" --figures --port "$port" --out "$build/figures" \
  --zanoki "$build/app/zanoki_demo" --server "$build/tests/fake_market/fake_market_server" \
  --driver "$build/tests/app/e2e/e2e_driver" | grep -E '^(figure|e2e|FAILED)'
