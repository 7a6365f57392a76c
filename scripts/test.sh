#!/usr/bin/env bash
# Builds and runs every test: the release build, the ASan+UBSan build and
# the TSan build (no GUI toolkit), each under a private X server.
# Usage: scripts/test.sh [preset ...]   (default: release asan tsan)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(release asan tsan)
jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
status=0
for preset in "${presets[@]}"; do
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --preset "$preset" -j "$jobs" --timeout 300 || status=1
done
exit $status
