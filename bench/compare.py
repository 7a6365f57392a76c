#!/usr/bin/env python3
"""Times quarrow's two scan roads against lsof, fuser and the statx floor.

Starts bench_workload (P processes x F descriptors over a tree of files and
a tmpfs mount), then runs every command of the table in turn, round after
round, so that all of them see the same system state; checks that quarrow's
answers name the same processes as the peers', and prints medians, ratios
and quarrow's peak resident set.

Each quarrow row runs once per road (QUARROW_ROAD=proc and QUARROW_ROAD=bpf)
and shows the road it really took, as its --json stats name it. The floor
row is bench_statx_floor --walk: one listing of every /proc/PID/fd and one
statx per descriptor on the threads the scans pick, nothing else.

--scaling 50x50,200x200,... starts one workload per size instead and prints
the cost per descriptor of the /proc road and of the floor for each.

Needs root (the workload mounts a tmpfs and raises descriptor limits) and
GNU time as /usr/bin/time for the peak resident set. Not part of ctest.

  bench/compare.py --quarrow build/release/cli/quarrow \\
                   --workload build/release/bench/bench_workload \\
                   --floor build/release/bench/bench_statx_floor \\
                   [--procs 200] [--fds 200] [--rounds 7] [--scaling SIZES]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROADS = ("proc", "bpf")


def run(argv, env=None, measure_rss=False):
    """Runs argv; returns (milliseconds, stdout text, max RSS in KiB or 0).

    The resident set is taken in a separate run under GNU time: a child
    forked from this interpreter would report the interpreter's high-water
    mark as its own.
    """
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    elapsed = (time.perf_counter() - start) * 1000.0
    rss = 0
    if measure_rss:
        with tempfile.NamedTemporaryFile("r") as report:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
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


def no_pids(_text):
    return None


def road_env(road):
    env = dict(os.environ)
    env["QUARROW_ROAD"] = road
    return env


def road_taken(argv, env):
    """The road a quarrow run took, as its --json stats say."""
    out = subprocess.run(argv + ["--json"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env).stdout
    try:
        return json.loads(out).get("stats", {}).get("road", "(not reported)")
    except ValueError:
        return "(no json)"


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
    raise SystemExit("workload did not start (root needed for its tmpfs and limits)")


def descriptors_in_proc():
    total = 0
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                total += len(os.listdir(f"/proc/{pid}/fd"))
            except OSError:
                pass
    return total


class Row:
    def __init__(self, name, argv, parse, road=None):
        self.name, self.argv, self.parse, self.road = name, argv, parse, road
        self.env = road_env(road) if road else None
        self.times, self.rss, self.pids, self.taken = [], 0, None, ""

    @property
    def quarrow(self):
        return self.road is not None

    def median(self):
        return statistics.median(self.times)


def measure(rows, rounds):
    """Interleaved rounds: every row once per round, in the same order."""
    for row in rows:  # warm the caches once; learn the road taken
        run(row.argv, row.env)
        if row.quarrow:
            row.taken = road_taken(row.argv, row.env)
    for round_index in range(rounds):
        for row in rows:
            ms, out, rss = run(row.argv, row.env, measure_rss=round_index == 0 and row.quarrow)
            row.times.append(ms)
            row.rss = max(row.rss, rss)
            row.pids = row.parse(out)


def quarrow_rows(q, t, roads):
    rows = []
    for road in roads:
        tag = f"quarrow[{road}]"
        rows += [
            Row(f"{tag} FILE", [q, "--path", t["file"]], quarrow_pids, road),
            Row(f"{tag} FILE --handles", [q, "--path", t["file"], "--handles"], quarrow_pids, road),
            Row(f"{tag} DIR", [q, "--path", t["dir"]], quarrow_pids, road),
            Row(f"{tag} TREE", [q, "--path", t["tree"]], quarrow_pids, road),
            Row(f"{tag} MOUNT", [q, "--path", t["mount"]], quarrow_pids, road),
        ]
    return rows


def print_rows(rows):
    print(f"{'command':32} {'road taken':>16} {'median ms':>10} {'pids':>6} {'peak RSS MiB':>13}")
    for row in rows:
        mem = f"{row.rss / 1024:.1f}" if row.quarrow else ""
        pids = "" if row.pids is None else str(len(row.pids))
        print(f"{row.name:32} {row.taken:>16} {row.median():10.1f} {pids:>6} {mem:>13}")


def compare(args):
    root = tempfile.mkdtemp(prefix="quarrow-bench-")
    workload, t = start_workload(args.workload, args.procs, args.fds, root)
    try:
        q = args.quarrow
        rows = quarrow_rows(q, t, ROADS) + [
            Row("fuser FILE", ["fuser", t["file"]], fuser_pids),
            Row("lsof FILE", ["lsof", t["file"]], lsof_pids),
            Row("lsof +d DIR", ["lsof", "+d", t["dir"]], lsof_pids),
            Row("lsof +D TREE", ["lsof", "+D", t["tree"]], lsof_pids),
            Row("fuser -m MOUNT", ["fuser", "-m", t["mount"]], fuser_pids),
            Row("statx floor", [args.floor, "--walk"], no_pids),
        ]
        if args.skip:
            rows = [row for row in rows if not re.search(args.skip, row.name)]
        measure(rows, args.rounds)
        print(f"workload: {args.procs} processes x {args.fds} descriptors; "
              f"{descriptors_in_proc()} descriptors in /proc during the run; "
              f"{args.rounds} rounds, interleaved; medians")
        print_rows(rows)
        by_name = {row.name: row for row in rows}
        print()
        print(f"{'quarrow':32} {'reference':16} {'ratio':>6} {'same pids':>10}")
        failed = False
        for road in ROADS:
            tag = f"quarrow[{road}]"
            for ours, ref in [("FILE", "fuser FILE"), ("FILE", "lsof FILE"), ("FILE", "statx floor"),
                              ("FILE --handles", "fuser FILE"), ("DIR", "lsof +d DIR"),
                              ("TREE", "lsof +D TREE"), ("MOUNT", "fuser -m MOUNT"),
                              ("MOUNT", "statx floor")]:
                if f"{tag} {ours}" not in by_name or ref not in by_name:
                    continue
                mine, peer = by_name[f"{tag} {ours}"], by_name[ref]
                ratio = mine.median() / peer.median() if peer.median() > 0 else float("inf")
                same = "" if peer.pids is None else ("yes" if mine.pids == peer.pids else "NO")
                print(f"{mine.name:32} {ref:16} {ratio:6.3f} {same:>10}")
                if same == "NO":
                    failed = True
                    print(f"    only quarrow: {sorted(mine.pids - peer.pids)}")
                    print(f"    only {ref}: {sorted(peer.pids - mine.pids)}")
        return 1 if failed else 0
    finally:
        workload.stdin.close()
        workload.wait()


def scaling(args):
    """Cost per descriptor of the /proc road and the floor, size by size."""
    sizes = [tuple(int(v) for v in size.split("x")) for size in args.scaling.split(",")]
    print(f"{'workload':>10} {'descriptors':>12} "
          f"{'FILE ms':>9} {'ns/desc':>8} {'MOUNT ms':>9} {'ns/desc':>8} {'TREE ms':>9} {'ns/desc':>8} "
          f"{'floor ms':>9} {'ns/desc':>8} {'fuser ms':>9} {'FILE RSS MiB':>13}")
    failed = False
    for procs, fds in sizes:
        root = tempfile.mkdtemp(prefix="quarrow-bench-")
        workload, t = start_workload(args.workload, procs, fds, root)
        try:
            q = args.quarrow
            rows = [
                Row("FILE", [q, "--path", t["file"]], quarrow_pids, "proc"),
                Row("MOUNT", [q, "--path", t["mount"]], quarrow_pids, "proc"),
                Row("TREE", [q, "--path", t["tree"]], quarrow_pids, "proc"),
                Row("floor", [args.floor, "--walk"], no_pids),
                Row("fuser", ["fuser", t["file"]], fuser_pids),
            ]
            measure(rows, args.rounds)
            total = descriptors_in_proc()
            file, mount, tree, floor, fuser = rows
            if file.pids != fuser.pids:
                failed = True
            cells = []
            for row in (file, mount, tree, floor):
                cells += [f"{row.median():9.1f}", f"{row.median() * 1e6 / total:8.1f}"]
            print(f"{procs}x{fds:<6} {total:12d} " + " ".join(cells) +
                  f" {fuser.median():9.1f} {file.rss / 1024:13.1f}" + ("" if file.pids == fuser.pids else "  PIDS DIFFER"))
            sys.stdout.flush()
        finally:
            workload.stdin.close()
            workload.wait()
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quarrow", required=True)
    parser.add_argument("--workload", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--procs", type=int, default=200)
    parser.add_argument("--fds", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--scaling", help="sizes as PROCSxFDS, comma-separated")
    parser.add_argument("--skip", default="", help="regular expression: rows to leave out (slow peers)")
    args = parser.parse_args()
    return scaling(args) if args.scaling else compare(args)


if __name__ == "__main__":
    sys.exit(main())
