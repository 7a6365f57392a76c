#!/usr/bin/env python3
"""Exec to first painted page of the window, and its memory at rest.

Starts `quarrow` without arguments (the window) on a private Xvfb screen
(1600x1200x24) N times with the same private XDG folders, the first run
discarded (warm cache), and times each run from just before exec until the
page's own content is on screen: the X server's pixels are read (XGetImage
of the root window, about every 5 ms) until the page's panel colour #1E2025,
which neither the splash nor the window frame uses, covers at least
PAINTED_PIXELS pixels. The splash and the cloaked window do not count; a
white flash (a large all-white area before the page) is reported.

The same is measured for a bare WebKitGTK window showing a static page with
the same panel colour (bench_minimal_webview, bench/minimal_webview.c): the
floor on this machine.

After each run has painted and rested for --rest seconds, the proportional
set size (Pss of /proc/PID/smaps_rollup) of the process and every
descendant (WebKitWebProcess, WebKitNetworkProcess) is summed.

The host writes start-up marks to a pipe this bench passes
(QUARROW_STARTUP_TRACE=fd, host/gtk/startup_trace.h); their medians are
printed relative to exec.

  bench/first_paint.py [--runs 11] [--exe build/release/cli/quarrow]
                       [--floor build/release/bench/bench_minimal_webview]
                       [--rest 4] [--only window|floor]

Only the Python standard library and libX11 (through ctypes) are used.
"""
import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from hostdriver import private_environment, start_xvfb  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SCREEN = (1600, 1200)
PANEL_BGR = bytes((0x25, 0x20, 0x1E))  # #1E2025 as the X server stores it
WHITE_BGR = b"\xff\xff\xff"
PAINTED_PIXELS = 20000
WHITE_FLASH_PIXELS = 50000
TIME_LIMIT = 20.0


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The root window's pixels, read through libX11."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def pixels(self):
        image = self.x11.XGetImage(self.dpy, self.root, 0, 0, SCREEN[0], SCREEN[1], 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x11.XDestroyImage(image)
        return data

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def count_colour(data, bgr):
    # Pixels are B, G, R, pad; a match across two pixels is too rare to matter.
    return data.count(bgr)


def tree_of(pid):
    """pid and its descendants, by the parent links of /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(name))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def kib_field(path, key):
    """The kB value of the line starting with key in a /proc file, 0 if none."""
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def end_tree(pid):
    pids = tree_of(pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for p in pids:
            try:
                os.kill(p, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") and process_name(p) != "?"
                                                  and not _zombie(p) for p in pids):
            time.sleep(0.02)


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
        return stat[stat.rindex(")") + 2] == "Z"
    except OSError:
        return True


def read_marks(read_end, marks):
    with os.fdopen(read_end, "r") as pipe:
        for line in pipe:
            label, _, micros = line.rstrip("\n").rpartition(" ")
            if label and micros.isdigit() and label not in marks:
                marks[label] = int(micros) / 1e6


def run_once(command, env, screen, rest):
    """One start: seconds to the painted page, marks relative to exec, the
    tree's memory at rest, whether a white flash was seen."""
    read_end, write_end = os.pipe()
    env = dict(env)
    env["QUARROW_STARTUP_TRACE"] = str(write_end)
    marks = {}
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    reader = threading.Thread(target=read_marks, args=(read_end, marks), daemon=True)
    reader.start()
    painted, white = None, False
    try:
        while time.monotonic() - started < TIME_LIMIT:
            data = screen.pixels()
            now = time.monotonic()
            if count_colour(data, PANEL_BGR) >= PAINTED_PIXELS:
                painted = now - started
                break
            if count_colour(data, WHITE_BGR) >= WHITE_FLASH_PIXELS:
                white = True
            if process.poll() is not None:
                break
            time.sleep(0.004)
        memory = {}
        if painted is not None:
            time.sleep(rest)
            for pid in tree_of(process.pid):
                name = process_name(pid)
                pss, rss = memory.get(name, (0, 0))
                memory[name] = (pss + kib_field(f"/proc/{pid}/smaps_rollup", "Pss:"),
                                rss + kib_field(f"/proc/{pid}/status", "VmRSS:"))
    finally:
        end_tree(process.pid)
        process.wait()
        reader.join(2)
    relative = {label: at - started for label, at in marks.items()}
    return painted, relative, memory, white


def spread(values):
    values = sorted(values)
    return f"median {statistics.median(values) * 1000:.0f} ms, min {values[0] * 1000:.0f}, max {values[-1] * 1000:.0f}"


class Series:
    """The warm runs of one program."""

    def __init__(self, name, command):
        self.name, self.command = name, command
        self.times, self.marks, self.memories, self.flashes, self.failures = [], {}, [], 0, 0

    def add(self, painted, relative, memory, white):
        if painted is None:
            self.failures += 1
            return
        self.times.append(painted)
        self.memories.append(memory)
        self.flashes += 1 if white else 0
        for label, at in relative.items():
            self.marks.setdefault(label, []).append(at)

    def report(self):
        if not self.times:
            print(f"{self.name}: never painted within {TIME_LIMIT:.0f} s")
            return
        print(f"{self.name}: first painted page {spread(self.times)} ({len(self.times)} warm runs)")
        if self.failures:
            print(f"  {self.failures} runs did not paint within {TIME_LIMIT:.0f} s")
        if self.flashes:
            print(f"  white flash seen in {self.flashes} runs")
        for label, values in sorted(self.marks.items(), key=lambda kv: statistics.median(kv[1])):
            print(f"  {statistics.median(values) * 1000:7.0f} ms  {label}")
        totals = [sum(pss for pss, _ in m.values()) for m in self.memories]
        rss_totals = [sum(rss for _, rss in m.values()) for m in self.memories]
        print(f"  at rest: PSS {statistics.median(totals) / 1024:.0f} MB (median, min {min(totals) / 1024:.0f}, "
              f"max {max(totals) / 1024:.0f}), RSS {statistics.median(rss_totals) / 1024:.0f} MB")
        for n in sorted({n for m in self.memories for n in m}):
            pss = statistics.median([m.get(n, (0, 0))[0] for m in self.memories])
            print(f"    {n}: PSS {pss / 1024:.1f} MB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--exe", default=os.path.join(ROOT, "build/release/cli/quarrow"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build/release/bench/bench_minimal_webview"))
    parser.add_argument("--rest", type=float, default=4.0)
    parser.add_argument("--only", choices=("window", "floor"))
    parser.add_argument("--compare", metavar="EXE", help="another build of quarrow, run in turn with --exe")
    args = parser.parse_args()

    series = []
    if args.only != "floor":
        series.append(Series("window", [args.exe]))
        if args.compare:
            series.append(Series(f"window ({args.compare})", [args.compare]))
    if args.only != "window" and os.path.exists(args.floor):
        series.append(Series("floor (bare WebKitGTK)", [args.floor]))

    with open("/proc/loadavg") as f:
        print(f"load average: {' '.join(f.read().split()[:3])}; {os.cpu_count()} CPUs")
    xvfb, display = start_xvfb(*SCREEN)
    root = tempfile.mkdtemp(prefix="quarrow-paint-")
    screen = None
    try:
        env = private_environment(root, display)
        screen = Screen(display)
        # Run in turn, so that a change of the machine's load falls on all.
        for round_number in range(args.runs + 1):
            for s in series:
                result = run_once(s.command, env, screen, args.rest)
                if round_number > 0:  # the cold run fills the caches
                    s.add(*result)
    finally:
        if screen:
            screen.close()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)
    with open("/proc/loadavg") as f:
        print(f"load average after: {' '.join(f.read().split()[:3])}")
    for s in series:
        s.report()
    return 0


if __name__ == "__main__":
    sys.exit(main())
