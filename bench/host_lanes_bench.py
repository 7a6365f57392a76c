#!/usr/bin/env python3
"""How soon the graphical host answers, on the real window (see
tests/e2e/hostdriver.py for what it needs: Xvfb, WebKitWebDriver):

  * a quick query-lane task while the control lane is busy for 1.5 s:
    within 1.2 s;
  * a task with a 100 ms time-out whose command runs 2 s: within 1.5 s;
  * a second start handing its arguments to the first: within 3 s.

  QUARROW_EXE=build/release/cli/quarrow \\
  QUARROW_E2E_HOST=build/release/tests/e2e/quarrow_e2e_host \\
  xvfb-run -a bench/host_lanes_bench.py

Prints each time against its bound; exits 1 when one is missed. Not part
of ctest.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from hostdriver import HostSession, run_host_directly  # noqa: E402


def run_message(task_id, args, lane="control", timeout_ms=0):
    return {"type": "run", "id": task_id, "args": args, "lane": lane, "timeoutMs": timeout_ms}


def started_host(exe, args=("--gui",)):
    host = HostSession(exe, args=list(args))
    host.wait_until_ready()
    return host


def query_beside_busy_control(exe):
    host = started_host(exe)
    try:
        host.post(run_message("slow-control", "--ui test-sleep 1500"))
        host.post(run_message("quick-query", "--ui test-sleep 50", lane="query"))
        started = time.monotonic()
        host.wait_for_results(["quick-query"])
        seconds = time.monotonic() - started
        host.wait_for_results(["slow-control"])
        return seconds
    finally:
        host.stop()


def time_limit(exe):
    host = started_host(exe)
    try:
        started = time.monotonic()
        host.post(run_message("limited", "--ui test-sleep 2000", timeout_ms=100))
        host.wait_for_results(["limited"])
        return time.monotonic() - started
    finally:
        host.stop()


def second_start(exe):
    host = started_host(exe, ("--gui", "first"))
    try:
        started = time.monotonic()
        second = run_host_directly(exe, ["--gui", "two words"], host.env)
        seconds = time.monotonic() - started
        if second.returncode != 0:
            raise RuntimeError("the second start failed: " + second.stderr)
        return seconds
    finally:
        host.stop()


def main():
    product = os.environ.get("QUARROW_EXE", "")
    e2e_host = os.environ.get("QUARROW_E2E_HOST", "")
    if not product or not e2e_host:
        print(__doc__, file=sys.stderr)
        return 2
    missed = False
    for name, measure, exe, bound in (
        ("query lane beside a busy control lane", query_beside_busy_control, e2e_host, 1.2),
        ("100 ms time-out of a 2 s command", time_limit, e2e_host, 1.5),
        ("second start hands over", second_start, product, 3.0),
    ):
        seconds = measure(exe)
        missed = missed or seconds >= bound
        print(f"{name}: {seconds:.2f} s (bound {bound} s){'' if seconds < bound else '  MISSED'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
