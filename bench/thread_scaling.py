#!/usr/bin/env python3
"""How a /proc walk scales with its threads on this machine.

For each workload size starts bench_workload, then prints the medians of
bench_statx_floor (one statx per descriptor, nothing else) and of
bench_usage_index (the per-file view's whole walk) for each thread count.
The thread rule of platform/linux/scan_threads.cpp is read off this table.
Needs root (the workload mounts a tmpfs). Not part of ctest.

  bench/thread_scaling.py --bench build/release/bench [--sizes 200x200,1000x2000]
                          [--threads 1,2,3,4,6,8] [--rounds 5]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import start_workload  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True, help="folder of the bench programs")
    parser.add_argument("--sizes", default="200x200,1000x2000")
    parser.add_argument("--threads", default="1,2,3,4,6,8")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {f.read().split()[0]}; {os.cpu_count()} CPUs")
    for size in args.sizes.split(","):
        procs, fds = (int(v) for v in size.split("x"))
        root = tempfile.mkdtemp(prefix="quarrow-threads-")
        workload, targets = start_workload(os.path.join(args.bench, "bench_workload"), procs, fds, root)
        try:
            print(f"== {size}")
            sys.stdout.flush()
            rounds = ["--rounds", str(args.rounds), "--threads", args.threads]
            subprocess.run([os.path.join(args.bench, "bench_statx_floor")] + rounds, check=False)
            subprocess.run([os.path.join(args.bench, "bench_usage_index"), targets["file"]] + rounds, check=False)
            sys.stdout.flush()
        finally:
            workload.stdin.close()
            workload.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
