#!/usr/bin/env python3
"""The result table with many holders, in the real window: N holder
processes (default 6000) each keep a file of one tmpfs mount open; the page
queries the mount and the bench reports, against its bound,

  * how long the query reply took and how many rows the table shows;
  * how long sorting (each sortable kind of column) and filtering take
    (under 100 ms each);
  * the CPU the web process used while idle with the table shown (10 s,
    under 2 %), and while a query's busy dot and progress tick run (10 s).

The window fills the 1600 x 1000 screen. Needs root (for the tmpfs mount),
Xvfb and WebKitWebDriver:

  QUARROW_EXE=build/release/cli/quarrow \\
  QUARROW_HOLDER=build/release/tests/helpers/quarrow_test_holder \\
  bench/table_bench.py [holders]

Not part of ctest; prints the numbers and exits 1 when a bound is missed.
"""
import contextlib
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import hostdriver  # noqa: E402
from hostdriver import HostSession  # noqa: E402

SAMPLE_SECONDS = 10
SORT_FILTER_BOUND_MS = 100
IDLE_CPU_BOUND = 2.0
SCREEN = (1600, 1000)


def web_process_cpu_seconds(root):
    """CPU seconds (user + system) of the web processes whose environment
    points into root (this bench's host only, not other web views)."""
    total = 0.0
    tick = os.sysconf("SC_CLK_TCK")
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{name}/comm") as f:
                comm = f.read().strip()
        except OSError:
            continue
        if "WebProcess" not in comm and "WebKitWebProces" not in comm:
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if root.encode() not in f.read():
                    continue
        except OSError:
            continue
        total += (int(fields[11]) + int(fields[12])) / tick
    return total


def cpu_share(root, seconds):
    before = web_process_cpu_seconds(root)
    time.sleep(seconds)
    return (web_process_cpu_seconds(root) - before) / seconds * 100


@contextlib.contextmanager
def held_tmpfs(holder, holders, files_per_holder=1, distinct_files=50):
    """A fresh tmpfs mount whose files are held open by `holders` holder
    processes, each holding files_per_holder of them; yields the mount
    point. Everything is ended and unmounted afterwards."""
    work = tempfile.mkdtemp(prefix="quarrow-table-bench-")
    mount = os.path.join(work, "vol")
    os.mkdir(mount)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", mount], check=True)
    started = []
    try:
        made = set()
        for h in range(holders):
            paths = []
            for k in range(files_per_holder):
                n = (h * files_per_holder + k) % distinct_files
                path = os.path.join(mount, f"f{n}")
                if n not in made:
                    open(path, "w").close()
                    made.add(n)
                paths += ["--open", path]
            started.append(subprocess.Popen([holder, *paths], stdin=subprocess.PIPE, stdout=subprocess.PIPE))
        # Each holder says "ready" once every file is open.
        for p in started:
            p.stdout.readline()
        yield mount
    finally:
        for p in started:
            try:
                p.stdin.close()
            except OSError:
                pass
        for p in started:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        subprocess.run(["umount", "-l", mount], check=False)
        os.rmdir(mount)
        os.rmdir(work)


@contextlib.contextmanager
def full_screen_window(exe):
    """The real host on its own 1600 x 1000 X server, its page started up
    and the window filling the screen; yields the HostSession."""
    xvfb, display = hostdriver.start_xvfb(*SCREEN)
    host = HostSession(exe, args=["--gui"], display=display, start=False)
    try:
        host.start()
        host.wait_until_ready()
        host.wait_for("return typeof busy !== 'undefined' && !busy && document.getElementById('msg').textContent !== ''")
        # Without a window manager nothing answers a maximise request, so
        # the window is also placed over the whole screen as maximising
        # would.
        host.execute("window.toolHost.maximize(); return true")
        time.sleep(1.0)
        host._call("POST", f"/session/{host.session}/window/rect",
                   {"x": 0, "y": 0, "width": SCREEN[0], "height": SCREEN[1]})
        time.sleep(1.0)
        yield host
    finally:
        host.stop()
        hostdriver.end_process(xvfb)


def start_query(host, path):
    host.execute("document.getElementById('paths').value = arguments[0];"
                 "document.getElementById('handles').checked = true;"
                 "document.getElementById('timeout').value = '120000'; return true", path)
    host.execute("doQuery(); return true")


# Each sortable kind of column (table_model.js), ascending then again
# (descending), then the filter narrowing and clearing.
SORT_AND_FILTER = """
    const t = [];
    for (const [c, name] of [[2, 'number (PID)'], [6, 'time (start time)'], [0, 'text (object path)'],
                             [1, 'text (name)']]) {
      const a = performance.now(); sortBy(c); const b = performance.now(); sortBy(c);
      t.push(['sort by ' + name, b - a, performance.now() - b]);
    }
    const f = document.getElementById('filter');
    const a = performance.now(); f.value = 'f7'; f.dispatchEvent(new Event('input'));
    const b = performance.now(); const shown = viewOrder.length;
    f.value = ''; f.dispatchEvent(new Event('input'));
    t.push(['filter "f7" (' + shown + ' rows), then cleared', b - a, performance.now() - b]);
    return t;"""


def verdict(missed):
    """Prints the load and what missed its bound; the exit code."""
    print(f"load after: {os.getloadavg()[0]:.2f}")
    if missed:
        print("missed:", ", ".join(missed))
        return 1
    return 0


def main():
    exe = os.environ.get("QUARROW_EXE", "")
    holder = os.environ.get("QUARROW_HOLDER", "")
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 6000
    if not exe or not holder:
        print(__doc__, file=sys.stderr)
        return 2
    missed = []
    print(f"load before: {os.getloadavg()[0]:.2f}")
    with held_tmpfs(holder, count) as mount, full_screen_window(exe) as host:
        rect = host._call("GET", f"/session/{host.session}/window/rect")
        print(f"window: {rect['width']} x {rect['height']}")
        started = time.monotonic()
        start_query(host, mount)
        host.wait_for("return !busy", timeout=150)
        query_s = time.monotonic() - started
        rows = host.execute("return owners.length")
        message = host.execute("return document.getElementById('msg').textContent")
        print(f"holders started: {count}; query reply in {query_s:.2f} s; rows: {rows}; message: {message}")
        print("rows in the document:", host.execute("return document.querySelectorAll('#rows tr').length"))
        if rows < count:
            missed.append("rows")
        for name, first, second in host.execute(SORT_AND_FILTER):
            print(f"  {name}: {first:.1f} ms, again {second:.1f} ms (bound {SORT_FILTER_BOUND_MS} ms)")
            if max(first, second) >= SORT_FILTER_BOUND_MS:
                missed.append(name)
        time.sleep(1.0)
        idle = cpu_share(host.root, SAMPLE_SECONDS)
        print(f"idle web process CPU over {SAMPLE_SECONDS} s with the table shown: {idle:.2f} % "
              f"(bound {IDLE_CPU_BOUND} %)")
        if idle >= IDLE_CPU_BOUND:
            missed.append("idle CPU")
        # The page's busy state as a query has it: the dot blinks with the
        # progress tick, which also asks the host for progress.
        host.execute("setBusy(true); startProgress(); return true")
        busy = cpu_share(host.root, SAMPLE_SECONDS)
        host.execute("stopProgress(); setBusy(false); return true")
        print(f"web process CPU over {SAMPLE_SECONDS} s with the busy dot and progress tick: {busy:.2f} %")
    return verdict(missed)


if __name__ == "__main__":
    sys.exit(main())
