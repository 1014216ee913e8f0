#!/usr/bin/env bash
# The demo: ザノキ against a test marketplace on this machine, never the real one.
# Installs what is missing, builds zanoki_demo (the tool built for the demo marketplace
# on 127.0.0.1, its waits 20 times shorter) and the test marketplace, starts the
# marketplace with a small shop of sample items, and starts the tool in
# ./zanoki_demo_work. Closing the tool's window ends both. Needs a desktop (DISPLAY).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no desktop to show the window on (DISPLAY is not set)" >&2
  exit 1
fi
"$root/scripts/setup.sh"

build="$root/build-demo"
port="${ZANOKI_DEMO_PORT:-48573}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANOKI_BENCH=OFF \
  -DZANOKI_DEMO_PORT="$port" >/dev/null
cmake --build "$build" --target zanoki_demo fake_market_server

work="$PWD/zanoki_demo_work"
mkdir -p "$work/zanoki_datas"
# The demo's first settings: a round every 60 to 90 seconds, no quiet hours, 30 seconds
# between two listings (3 to 4.5 s, and 1.5 s, at the demo's pace).
settings="$work/zanoki_datas/user_info.txt"
[ -e "$settings" ] || printf '60\n30\n\n30\n30\n\n' >"$settings"

"$build/tests/fake_market/fake_market_server" --port "$port" >"$work/market.log" 2>&1 &
market=$!
trap 'kill "$market" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q '^ready' "$work/market.log" && break
  kill -0 "$market" 2>/dev/null || { cat "$work/market.log" >&2; exit 1; }
  sleep 0.1
done

cat <<TEXT
テスト用マーケット(購入ページ): http://127.0.0.1:$port/demo/
ザノキ(デモ)を ${work} で起動します。
  1. 「メルカリログインチェック」: 開いたブラウザで「ログイン」を押す
  2. 「ログイン情報保存(ブラウザ環境バックアップ)」
  3. 「自動出品用CSV生成・差分取得」: zanoki_datas/shuppin.csv の [設定]自動出品回数 と
     [設定]自動出品価格 を表計算ソフトで設定し、CSV(Shift_JIS)で保存して閉じる
  4. 購入ページで「購入する」を押す
  5. 「自動出品ループ処理開始」: 数秒後、購入ページに同じ商品が出品されます
TEXT
# Chrome refuses its sandbox to root.
if [ "$(id -u)" -eq 0 ]; then
  export ZANOKI_CHROME_ARGS="${ZANOKI_CHROME_ARGS:---no-sandbox}"
fi
cd "$work"
"$build/app/zanoki_demo"
