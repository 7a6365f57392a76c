#!/usr/bin/env bash
# Runs the Windows build under Wine: the cross-built unit tests (ctest, whose
# emulator is wine) and the integration tests (integration.py) against
# quarrow.exe, the test holder and the --ui command driver.
#   bash tests/windows/run_under_wine.sh [BUILD_DIR]     (default build/windows)
# A private prefix lives in BUILD_DIR/wineprefix; one wineserver stays up
# for the whole run (-p) and is ended on exit. Windows are made by Wine's
# null graphics driver, so no X server is needed; crash dialogs are off.
# Under CI=true a missing prerequisite fails the run; elsewhere it skips
# with exit code 77.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/windows}

cannot_run() {
  echo "run_under_wine: cannot run: $*" >&2
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 77
}

for tool in wine wineserver wineboot python3 ctest; do
  command -v "$tool" >/dev/null || cannot_run "$tool is not installed"
done
[ -f "$build/cli/quarrow.exe" ] || cannot_run "$build/cli/quarrow.exe is missing (bash scripts/build-windows.sh)"
[ -f "$build/tests/helpers/windows/win_holder.exe" ] || cannot_run "the test holder was not built in $build"
[ -f "$build/tests/helpers/windows/win_uicmd.exe" ] || cannot_run "the --ui command driver was not built in $build"

export WINEPREFIX
WINEPREFIX=$(realpath "$build")/wineprefix
export WINEDEBUG=-all
# No Mono or Gecko download prompts on first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "=== wine: making the prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
# The settings are read when the server starts: set them, then restart.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver --kill || true
wineserver --wait || true
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
wineserver --persistent </dev/null >/dev/null 2>&1
# The first program of a server's life starts Wine's services
# (winedevice.exe), which outlive it and keep the output they inherited
# open: started under ctest, they would hold its pipe and ctest would wait
# for them forever. Start them here, on nothing ctest reads.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

echo "=== wine: unit tests"
ctest --test-dir "$build" --output-on-failure

echo "=== wine: integration tests"
python3 tests/windows/integration.py "$build"
