#!/usr/bin/env bash
# The installed tool: `cmake --install` into a fresh prefix lays out bin/zanoki, which
# runs from there, started in a working folder of its own on Qt's offscreen platform: it
# makes its data folder and shows its first message, and keeps running until it is ended
# (it has no other way to quit than its window being closed). CPack packs the same layout.
#   install_test.sh BUILD_FOLDER
set -euo pipefail
build="$1"
work=$(mktemp -d)
zanoki_pid=""
cleanup() {
  if [ -n "$zanoki_pid" ]; then kill "$zanoki_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install_test: $*"; [ -f "$work/said.txt" ] && cat "$work/said.txt"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
zanoki="$work/prefix/bin/zanoki"
[ -x "$zanoki" ] || fail "no bin/zanoki"
if readelf -d "$zanoki" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
  fail "the installed program still looks for libraries in the build folder"
fi

mkdir "$work/seller"
(cd "$work/seller" && QT_QPA_PLATFORM=offscreen exec "$zanoki" >"$work/said.txt" 2>&1) &
zanoki_pid=$!
for _ in $(seq 300); do
  grep -q 'ツールを起動しました' "$work/said.txt" && break
  kill -0 "$zanoki_pid" 2>/dev/null || fail "ended before showing its window"
  sleep 0.1
done
grep -q 'ツールを起動しました' "$work/said.txt" || fail "showed no first message within 30 s"
[ -f "$work/seller/zanoki_datas/history.csv" ] || fail "made no data folder in its working folder"
grep -qr 'ツールを起動しました' "$work/seller/zanoki_datas/log" || fail "wrote no day log"
kill -0 "$zanoki_pid" 2>/dev/null || fail "ended after showing its window"
kill "$zanoki_pid"
status=0
wait "$zanoki_pid" || status=$?
zanoki_pid=""
[ "$status" -eq 143 ] || fail "ended with status $status when told to end, not by the signal"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
archive=$(ls "$work"/package/zanoki-*-Linux.tar.gz)
tar -tzf "$archive" | grep -qE '^zanoki-[0-9.]+-Linux/bin/zanoki$' || fail "no bin/zanoki in $archive"
echo "install_test: installed, started, ended; package $(basename "$archive")"
