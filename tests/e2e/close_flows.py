"""Closing the window while a large query runs: the query's threads must
not touch what the exiting process has already torn down. Sanitizer
reports of the host go to files (log_path), which must stay absent."""

import json
import os
import shutil
import tempfile
import time
import unittest

from hostdriver import HostSession
from page_support import QUARROW_EXE, Holder

ROUNDS = int(os.environ.get("QUARROW_CLOSE_ROUNDS", "5"))  # more for a longer soak by hand
FILES_PER_HOLDER = 500
HOLDERS = 3


def host_processes(root):
    """PIDs of host processes whose environment points into root."""
    exe = os.path.realpath(QUARROW_EXE)
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{name}/exe") != exe:
                continue
            with open(f"/proc/{name}/environ", "rb") as f:
                if root.encode() in f.read():
                    found.append(int(name))
        except OSError:
            continue
    return found


def with_report_path(variable, path, *extra):
    options = [o for o in os.environ.get(variable, "").split(":")
               if o and not o.startswith(("log_path=", "detect_leaks="))]
    return ":".join(options + list(extra) + ["log_path=" + path])


class CloseDuringQuery(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="quarrow-close-")
        if not os.environ.get("QUARROW_E2E_KEEP"):
            self.addCleanup(shutil.rmtree, self.work, True)
        self.folder = os.path.join(self.work, "held")
        os.mkdir(self.folder)
        for h in range(HOLDERS):
            options = []
            for i in range(FILES_PER_HOLDER):
                path = os.path.join(self.folder, f"h{h}-{i}.txt")
                with open(path, "w") as f:
                    f.write("x")
                options += ["--open", path]
            holder = Holder(*options)
            self.addCleanup(holder.stop)
        self.reports = os.path.join(self.work, "reports")
        os.mkdir(self.reports)
        saved = {k: os.environ.get(k) for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS")}
        # The leak check at exit is left out: LeakSanitizer's own thread walk
        # crashes on the dynamic TLS of the web view's threads, with or
        # without a query. Use after free and double free are what this
        # test is about.
        os.environ["ASAN_OPTIONS"] = with_report_path("ASAN_OPTIONS", os.path.join(self.reports, "asan"),
                                                      "detect_leaks=0")
        os.environ["UBSAN_OPTIONS"] = with_report_path("UBSAN_OPTIONS", os.path.join(self.reports, "ubsan"))
        self.addCleanup(lambda: [os.environ.pop(k, None) if v is None else os.environ.__setitem__(k, v)
                                 for k, v in saved.items()])

    def test_closing_while_a_query_of_1500_records_runs(self):
        query = json.dumps(self.folder)
        for round_number in range(ROUNDS):
            host = HostSession(QUARROW_EXE, args=["--gui"], start=False)
            self.addCleanup(host.stop)
            host.start()
            host.wait_until_ready()
            host.execute("window.toolHost.run(arguments[0], {lane: 'query'}); return true",
                         "--ui query --paths " + query + " --handles 1")
            time.sleep(0.02 * (round_number % 5))
            host.post("close")
            deadline = time.monotonic() + 30
            while host_processes(host.root) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(host_processes(host.root), [], f"round {round_number}: the host did not exit")
            host.stop()
            self.assertEqual(os.listdir(self.reports), [], f"round {round_number}: sanitizer reports")


if __name__ == "__main__":
    unittest.main()
