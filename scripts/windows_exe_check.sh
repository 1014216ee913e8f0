#!/usr/bin/env bash
# The Windows program itself: when the Windows libraries are built (scripts/windows_libs.sh),
# builds the Windows packages as scripts/windows_package.sh does (the ZIP and the
# installer), and the same program for the test marketplace (zanoki_demo.exe), and starts
# them under Wine as the seller would (tests/windows/exe_test.py). When the libraries are not built, says so and passes.
#   scripts/windows_exe_check.sh LINUX_BUILD WINDOWS_CHECK_BUILD
# LINUX_BUILD holds the test marketplace and e2e_driver (the test command's build),
# WINDOWS_CHECK_BUILD the chromedriver.exe stand-in (scripts/windows_check.sh's folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
linux="$(realpath "$1")"
check_build="$(realpath "$2")"
build="$root/build-windows-exe"
started=$SECONDS
# Its own demo port, so that it never meets the Linux end-to-end test's marketplace.
port=48575
wine=$("$root/scripts/wine_path.sh" || true)
run_test() {
  python3 "$root/tests/windows/exe_test.py" --standin "$check_build/driver_standin.exe" \
    --wine "$wine" --server "$linux/tests/fake_market/fake_market_server" \
    --driver "$linux/tests/app/e2e/e2e_driver" --port $port --out "$build/wine" "$@"
}
webdriver_test=()
if [ -f "$check_build/webdriver_win_test.exe" ]; then
  webdriver_test=(--webdriver-test "$check_build/webdriver_win_test.exe")
fi

if ! libs=$("$root/scripts/windows_libs.sh" --dir); then
  if [ ${#webdriver_test[@]} -gt 0 ]; then
    run_test "${webdriver_test[@]}"
  fi
  echo "== zanoki.exe NOT built and NOT started under Wine: the Windows libraries are not" \
    "built ($libs; scripts/windows_libs.sh builds them, about an hour)"
  exit 0
fi
ZANOKI_WINDOWS_BUILD="$build" "$root/scripts/windows_package.sh" "$build" \
  -DZANOKI_DEMO_PORT=$port
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target zanoki_demo
run_test "${webdriver_test[@]}" --zip "$(ls "$build"/zanoki-*-Windows.zip)" \
  --setup "$(ls "$build"/zanoki-*-Windows-setup.exe)" --demo "$build/app/zanoki_demo.exe"
echo "== zanoki.exe built, packed and run under Wine in $((SECONDS - started)) s"
