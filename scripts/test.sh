#!/usr/bin/env bash
# Builds and runs every test: the release build, the ASan+UBSan build and
# the TSan build (no GUI toolkit), each under a private X server.
# Usage: scripts/test.sh [preset ...]   (default: release asan tsan)
# With CI=true a test that cannot run here is an error, never a skip:
# configuring fails when a test's program or library is missing, a test
# that cannot run fails, and so does a run that reports a skipped test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(release asan tsan)
jobs=$(nproc)
# Most tests spend their time waiting (on X, child processes, time-outs):
# twice as many at once as there are cores keeps the cores busy. The
# web-view and fuzzer tests claim two slots each (their PROCESSORS), so no
# more of them share the cores than before.
test_jobs=$((jobs * 2))
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
log=$(mktemp)
cpu_log=$(mktemp)
trap 'rm -f "$log" "$cpu_log"' EXIT
# Sets cpu to the user + system seconds of this script's finished children
# (`times` has to run in this shell, not in a subshell).
count_cpu() {
  times >"$cpu_log"
  cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
                       printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_log")
}
status=0
for preset in "${presets[@]}"; do
  start=$SECONDS
  echo "=== $preset: build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  count_cpu
  echo "=== $preset: build took $((SECONDS - start)) s; CPU so far $cpu s"
  echo "=== $preset: test"
  # Many window tests run at once: room for more X clients than the default 256.
  xvfb-run -a -s "-screen 0 1600x1200x24 -maxclients 1024" \
    ctest --preset "$preset" -j "$test_jobs" --timeout 300 2>&1 | tee "$log" || status=1
  if [ "${CI:-}" = true ] && grep -Eq '\((Skipped|Disabled)\)$' "$log"; then
    echo "=== $preset: tests did not run (listed above), which CI=true does not allow"
    status=1
  fi
  count_cpu
  echo "=== $preset: $((SECONDS - start)) s; CPU so far $cpu s"
done
exit $status
