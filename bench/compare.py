#!/usr/bin/env python3
"""Times quarrow against lsof and fuser on one generated workload.

Starts bench_workload (P processes x F descriptors over a tree and a tmpfs
mount), then runs every command of the table in turn, round after round,
so that all of them see the same system state; checks that the answers
name the same processes, and prints medians, ratios and quarrow's largest
resident set. Needs root (the workload mounts a tmpfs). Not part of ctest.

  bench/compare.py --quarrow build/release/cli/quarrow \
                   --workload build/release/bench/bench_workload \
                   [--procs 200] [--fds 200] [--rounds 7]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, measure_rss=False):
    """Runs argv; returns (milliseconds, stdout text, max RSS in KiB or 0).

    The resident set is taken in a separate run under GNU time: a child
    forked from this interpreter would report the interpreter's high-water
    mark as its own.
    """
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = (time.perf_counter() - start) * 1000.0
    rss = 0
    if measure_rss:
        with tempfile.NamedTemporaryFile("r") as report:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            text = report.read().strip().splitlines()
            rss = int(text[-1]) if text and text[-1].isdigit() else 0
    return elapsed, proc.stdout.decode("utf-8", "replace"), rss


def quarrow_pids(text):
    return {int(p) for p in re.findall(r"\(PID (\d+)\)", text)}


def lsof_pids(text):
    pids = set()
    for line in text.splitlines()[1:]:
        fields = line.split()
        if len(fields) > 1 and fields[1].isdigit():
            pids.add(int(fields[1]))
    return pids


def fuser_pids(text):
    return {int(p) for p in re.findall(r"\d+", text)}


def start_workload(path, procs, fds, root):
    proc = subprocess.Popen([path, "--root", root, "--procs", str(procs), "--fds", str(fds)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    targets = {}
    for line in proc.stdout:
        line = line.rstrip("\n")
        if line == "ready":
            return proc, targets
        kind, _, value = line.partition(" ")
        targets[kind] = value
    raise SystemExit("workload did not start (root needed for its tmpfs)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quarrow", required=True)
    parser.add_argument("--workload", required=True)
    parser.add_argument("--procs", type=int, default=200)
    parser.add_argument("--fds", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="quarrow-bench-")
    workload, t = start_workload(args.workload, args.procs, args.fds, root)
    try:
        q = args.quarrow
        cases = [
            ("quarrow --path FILE", [q, "--path", t["file"]], quarrow_pids),
            ("lsof FILE", ["lsof", t["file"]], lsof_pids),
            ("fuser FILE", ["fuser", t["file"]], fuser_pids),
            ("quarrow --path FILE --handles", [q, "--path", t["file"], "--handles"], quarrow_pids),
            ("quarrow --path DIR", [q, "--path", t["dir"]], quarrow_pids),
            ("lsof +d DIR", ["lsof", "+d", t["dir"]], lsof_pids),
            ("quarrow --path MOUNT", [q, "--path", t["mount"]], quarrow_pids),
            ("fuser -m MOUNT", ["fuser", "-m", t["mount"]], fuser_pids),
        ]
        times = {name: [] for name, _, _ in cases}
        rss = {name: 0 for name, _, _ in cases}
        pids = {}
        for _, argv, _ in cases:  # warm the caches once
            run(argv)
        for round_index in range(args.rounds):
            for name, argv, parse in cases:
                ms, out, maxrss = run(argv, measure_rss=round_index == 0 and name.startswith("quarrow"))
                times[name].append(ms)
                rss[name] = max(rss[name], maxrss)
                pids[name] = parse(out)

        total = 0
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    total += len(os.listdir(f"/proc/{pid}/fd"))
                except OSError:
                    pass
        print(f"workload: {args.procs} processes x {args.fds} descriptors; "
              f"{total} descriptors in /proc during the run; {args.rounds} rounds, interleaved")
        median = {name: statistics.median(v) for name, v in times.items()}
        pairs = [
            ("quarrow --path FILE", "fuser FILE", 0.25),
            ("quarrow --path FILE", "lsof FILE", 0.05),
            ("quarrow --path DIR", "lsof +d DIR", None),
            ("quarrow --path MOUNT", "fuser -m MOUNT", 0.25),
            ("quarrow --path FILE --handles", "fuser FILE", None),
        ]
        print(f"{'command':34} {'median ms':>10} {'pids':>6} {'max RSS MiB':>12}")
        for name, _, _ in cases:
            mem = f"{rss[name] / 1024:.1f}" if name.startswith("quarrow") else ""
            print(f"{name:34} {median[name]:10.1f} {len(pids[name]):6d} {mem:>12}")
        print()
        print(f"{'quarrow':34} {'peer':16} {'ratio':>6} {'target':>7} {'same pids':>10}")
        failed = False
        for ours, peer, target in pairs:
            ratio = median[ours] / median[peer] if median[peer] > 0 else float("inf")
            same = pids[ours] == pids[peer]
            verdict = "" if target is None else ("<= %.2f" % target)
            print(f"{ours:34} {peer:16} {ratio:6.3f} {verdict:>7} {'yes' if same else 'NO':>10}")
            if not same:
                failed = True
                print(f"    only quarrow: {sorted(pids[ours] - pids[peer])}")
                print(f"    only {peer}: {sorted(pids[peer] - pids[ours])}")
        return 1 if failed else 0
    finally:
        workload.stdin.close()
        workload.wait()


if __name__ == "__main__":
    sys.exit(main())
