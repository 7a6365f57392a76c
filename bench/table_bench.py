#!/usr/bin/env python3
"""The result table with many holders, in the real window: N holder
processes (default 6000) each keep a file of one tmpfs mount open; the page
queries the mount and the bench reports

  * how long the query reply took and how many rows the table shows;
  * how long sorting (each sortable kind of column) and filtering take;
  * the CPU the web process used while idle with the table shown (10 s),
    and while the busy dot runs (10 s).

Needs root (for the tmpfs mount), Xvfb and WebKitWebDriver:

  QUARROW_EXE=build/release/cli/quarrow \\
  QUARROW_HOLDER=build/release/tests/helpers/quarrow_test_holder \\
  bench/table_bench.py [holders]

Not part of ctest; prints the numbers and exits 0.
"""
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


def main():
    exe = os.environ.get("QUARROW_EXE", "")
    holder = os.environ.get("QUARROW_HOLDER", "")
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 6000
    if not exe or not holder:
        print(__doc__, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="quarrow-table-bench-")
    mount = os.path.join(work, "vol")
    os.mkdir(mount)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", mount], check=True)
    holders = []
    host = None
    xvfb = None
    try:
        for i in range(count):
            path = os.path.join(mount, f"f{i % 50}")
            if i < 50:
                open(path, "w").close()
            holders.append(subprocess.Popen([holder, "--open", path], stdin=subprocess.PIPE,
                                            stdout=subprocess.DEVNULL))
        time.sleep(1.0)
        xvfb, display = hostdriver.start_xvfb(1600, 1000)
        host = HostSession(exe, args=["--gui"], display=display, start=False)
        host.start()
        host.wait_until_ready()
        host.wait_for("return typeof busy !== 'undefined' && !busy && document.getElementById('msg').textContent !== ''")
        host.execute("window.toolHost.maximize(); return true")
        time.sleep(1.0)
        host.execute("document.getElementById('paths').value = arguments[0];"
                     "document.getElementById('handles').checked = true; return true", mount)
        started = time.monotonic()
        host.execute("window.__rowsAt = 0; doQuery(); return true")
        host.wait_for("return !busy", timeout=120)
        query_s = time.monotonic() - started
        rows = host.execute("return owners.length")
        message = host.execute("return document.getElementById('msg').textContent")
        print(f"holders started: {count}; query reply in {query_s:.2f} s; rows shown: {rows}; message: {message}")
        print("rows in the document:", host.execute("return document.querySelectorAll('#rows tr').length"))
        timing = host.execute("""
            const t = [];
            for (const [c, name] of [[2, 'PID'], [0, 'object path'], [6, 'start time'], [1, 'name']]) {
              const a = performance.now(); sortBy(c); const b = performance.now(); sortBy(c);
              t.push([name, b - a, performance.now() - b]);
            }
            const f = document.getElementById('filter');
            const a = performance.now(); f.value = 'f7'; f.dispatchEvent(new Event('input'));
            const b = performance.now(); const shown = viewOrder.length;
            f.value = ''; f.dispatchEvent(new Event('input'));
            t.push(['filter "f7" (' + shown + ' rows)', b - a, performance.now() - b]);
            return t;""")
        for name, first, second in timing:
            print(f"  sort/filter {name}: {first:.1f} ms, again {second:.1f} ms")
        time.sleep(1.0)
        print(f"idle web process CPU over {SAMPLE_SECONDS} s with the table shown: {cpu_share(host.root, SAMPLE_SECONDS):.2f} %")
        host.execute("document.body.classList.add('is-busy'); return true")
        print(f"web process CPU over {SAMPLE_SECONDS} s with the busy dot: {cpu_share(host.root, SAMPLE_SECONDS):.2f} %")
        host.execute("document.body.classList.remove('is-busy'); return true")
        return 0
    finally:
        if host:
            host.stop()
        if xvfb:
            hostdriver.end_process(xvfb)
        for p in holders:
            try:
                p.stdin.close()
            except OSError:
                pass
        for p in holders:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        subprocess.run(["umount", "-l", mount], check=False)
        os.rmdir(mount)
        os.rmdir(work)


if __name__ == "__main__":
    sys.exit(main())
