#!/usr/bin/env bash
# Start-up benchmark: time to the first drawn window and resident memory of the idle
# window, for ザノキ against a bare Qt window (the anchor), in the same run under Xvfb.
# Usage: bench/app/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build="$(cd "$1" && pwd)"; runs="${2:-10}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

measure() { # mode -> median first paint (ms) and median max RSS (KiB)
  local mode="$1"
  local paint="$work/paint.$mode" rss="$work/rss.$mode"
  : >"$paint"; : >"$rss"
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%M" -o "$work/t" "$build/bench/app/bench_first_paint" "$mode" 2>/dev/null |
      awk '/first_paint_ms/ {print $2}' >>"$paint"
    cat "$work/t" >>"$rss"
  done
  echo "$(median <"$paint") $(median <"$rss")"
}

idle_rss() { # the real tool left idle for 3 s
  /usr/bin/time -f "%M" -o "$work/t" timeout -s INT 3 "$build/app/zanoki" >/dev/null 2>&1 || true
  tail -n 1 "$work/t"
}

read -r z_paint z_rss < <(measure zanoki)
read -r a_paint a_rss < <(measure anchor)
z_idle=$(idle_rss)
echo "first paint: zanoki ${z_paint} ms, anchor (bare Qt window) ${a_paint} ms, ratio $(awk "BEGIN{printf \"%.2f\", $z_paint/$a_paint}")"
echo "max RSS to first paint: zanoki ${z_rss} KiB, anchor ${a_rss} KiB, ratio $(awk "BEGIN{printf \"%.2f\", $z_rss/$a_rss}")"
echo "idle window RSS (zanoki, 3 s): ${z_idle} KiB, ratio to anchor $(awk "BEGIN{printf \"%.2f\", $z_idle/$a_rss}")"
