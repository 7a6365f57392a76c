#!/usr/bin/env python3
"""Integration tests of quarrow.exe under Wine, run by run_under_wine.sh
(which sets up the prefix and keeps one wineserver up).

A real holder (win_holder.exe) keeps C:\\q\\held.txt open and owns a window;
quarrow.exe must find it by handle, in text and JSON, end it, and ask its
window to close; settings must survive a restart of the wineserver. The
reports are compared byte for byte (CRLF line ends) with the files in
expected/, where @PID@ and the other volatile facts are filled in."""

import json
import os
import pathlib
import queue
import random
import re
import subprocess
import sys
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/windows").resolve()
QUARROW = str(BUILD / "cli" / "quarrow.exe")
HOLDER = str(BUILD / "tests" / "helpers" / "windows" / "win_holder.exe")
UICMD = str(BUILD / "tests" / "helpers" / "windows" / "win_uicmd.exe")
DRIVE_C = pathlib.Path(os.environ["WINEPREFIX"]) / "drive_c"
HELD = "C:\\q\\held.txt"
RUN_TIMEOUT = 120

failures = []


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
        if detail:
            print("     " + detail.replace("\n", "\n     "))
    return condition


def note(text):
    print("NOTE " + text)


def quarrow(*args):
    done = subprocess.run(["wine", QUARROW, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_TIMEOUT, check=False)
    return done.returncode, done.stdout, done.stderr


class Holder:
    """win_holder.exe holding a file; started() waits for its "ready"."""

    def __init__(self, path, *options):
        self.process = subprocess.Popen(["wine", HOLDER, path, *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.pid = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=1).strip()
            except queue.Empty:
                if self.process.poll() is not None:
                    break
                continue
            if line.startswith("pid "):
                self.pid = int(line[4:])
            if line == "ready":
                self.image = subprocess.run(["winepath", "-w", HOLDER], stdout=subprocess.PIPE, check=True,
                                            timeout=RUN_TIMEOUT).stdout.decode().strip()
                return
        raise RuntimeError("the holder did not get ready: " + repr(list(self.lines.queue)))

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode(errors="replace"))

    def ended_within(self, seconds):
        try:
            self.process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def crlf_only(data):
    return b"\n" in data and data.count(b"\n") == data.count(b"\r\n")


def masked(report, holder):
    """The report with what changes from run to run replaced by markers: the
    holder's PID, start time, image path and handle value, and the times and
    system-wide handle counts of the statistics."""
    text = report.decode("utf-8")
    text = text.replace(holder.image.replace("\\", "\\\\"), "@HOLDER@").replace(holder.image, "@HOLDER@")
    text = re.sub(r"\b%d\b" % holder.pid, "@PID@", text)
    text = re.sub(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", "@STARTED@", text)
    text = re.sub(r"(fd |\"fds\":\[)\d+", r"\1@FD@", text)
    text = re.sub(r"\d+( ms)", r"#\1", text)
    text = re.sub(r"(\"\w+Ms\"|\"handlesTotal\"|\"fileHandles\"|\"probed\"):\d+", r"\1:#", text)
    text = re.sub(r"(\r\n\S+: \S+ )\d+( \S+，File \S+ )\d+( \S+，\S+ )\d+", r"\1#\2#\3#", text)
    return text.encode("utf-8")


def compare_exact(name, actual, holder):
    expected = (HERE / "expected" / name).read_bytes()
    actual = masked(actual, holder)
    if os.environ.get("QUARROW_WRITE_EXPECTED") == "1":
        (HERE / "expected" / name).write_bytes(actual)
    check(actual == expected, "byte-exact " + name + " (CRLF, volatile facts masked)",
          "expected:\n" + repr(expected) + "\nactual:\n" + repr(actual))


def pids_in(document):
    found = []
    if isinstance(document, dict):
        for key, value in document.items():
            if key == "pid" and isinstance(value, int):
                found.append(value)
            found.extend(pids_in(value))
    elif isinstance(document, list):
        for value in document:
            found.extend(pids_in(value))
    return found


def reply(args):
    """One --ui command through the UI command service, as the window's page
    sends it: the command line of quarrow.exe has no --ui option."""
    done = subprocess.run(["wine", UICMD, " ".join(["--ui", *args])], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=RUN_TIMEOUT, check=False)
    code, out, err = done.returncode, done.stdout, done.stderr
    try:
        return code, json.loads(out.decode("utf-8"))
    except ValueError:
        return code, {"unparsed": out.decode(errors="replace") + err.decode(errors="replace")}


def test_handle_view(holder):
    code, out, err = quarrow("--path", "C:\\q\\HELD.TXT", "--handles")
    text = out.decode("utf-8", errors="replace")
    check(code == 1, "--handles: exit code 1 (found)", f"exit {code}\n{text}\n{err!r}")
    check("held.txt" in text.lower(), "--handles: names the held file (asked in other case)", text)
    check(re.search(r"\b%d\b" % holder.pid, text) is not None, "--handles: names the holder's PID", text)
    check(crlf_only(out), "--handles: every line ends in CRLF", repr(out))
    compare_exact("handles.txt", out, holder)

    code, out, err = quarrow("--path", "C:\\q\\HELD.TXT", "--handles", "--json")
    check(code == 1, "--handles --json: exit code 1", f"exit {code}\n{out!r}\n{err!r}")
    try:
        document = json.loads(out.decode("utf-8"))
    except ValueError as error:
        check(False, "--handles --json: parses", f"{error}\n{out!r}")
        return
    check(holder.pid in pids_in(document), "--handles --json: names the holder's PID", json.dumps(document))
    check(crlf_only(out), "--handles --json: every line ends in CRLF", repr(out))
    compare_exact("handles.json", out, holder)

    code, out, _ = quarrow("--path", "C:\\Q", "--handles")
    text = out.decode("utf-8", errors="replace")
    check(code == 1 and "c:\\q\\held.txt" in text.lower() and str(holder.pid) in text,
          "directory target C:\\Q: the file below it, by its own path", f"exit {code}\n{text}")
    code, out, _ = quarrow("--path", "C:\\QQ", "--handles")
    check(code != 1, "directory target C:\\QQ (a sibling name): nobody found", f"exit {code}\n{out!r}")


def test_restart_manager(holder):
    code, out, _ = quarrow("--path", HELD)
    text = out.decode("utf-8", errors="replace")
    if str(holder.pid) in text:
        note("the Restart Manager path named the holder under Wine (exit %d)" % code)
    else:
        note("the Restart Manager path ran (exit %d) and found nothing: Wine's Restart Manager is a stub, "
             "so this is no test of the per-file view" % code)


def test_usage_text():
    code, out, _ = quarrow("--help")
    expected = (pathlib.Path(__file__).parent / "expected" / "usage.txt").read_bytes()
    check(code == 0 and out == expected, "--help: the usage text of the Windows build, byte for byte with CRLF",
          f"exit {code}\n{out!r}")


def test_ui_is_no_command_line_option():
    code, out, _ = quarrow("--ui", "state")
    check(code == 2 and "未知参数: --ui\r\n" in out.decode("utf-8", errors="replace"),
          "quarrow.exe --ui state: an unknown argument (exit 2), as on Linux", f"exit {code}\n{out!r}")


def test_close_window(holder):
    code, answer = reply(["close", "--pid", str(holder.pid)])
    check(code == 0 and answer.get("ok") is True and answer.get("windows", 0) >= 1,
          "--ui close: a close request reached the holder's window", json.dumps(answer, ensure_ascii=False))
    check(holder.ended_within(20), "--ui close: the holder ended on WM_CLOSE")


def test_close_ignored_then_kill():
    stubborn = Holder("C:\\q\\stubborn.txt", "--ignore-close")
    try:
        code, answer = reply(["close", "--pid", str(stubborn.pid)])
        check(code == 0 and answer.get("windows", 0) >= 1, "--ui close on a window that ignores WM_CLOSE",
              json.dumps(answer, ensure_ascii=False))
        check(not stubborn.ended_within(2), "the holder that ignores WM_CLOSE is still running")
        code, out, err = quarrow("--kill-pid", str(stubborn.pid), "--yes")
        check(code == 0, "--kill-pid PID --yes: exit code 0", f"exit {code}\n{out!r}\n{err!r}")
        check(crlf_only(out), "--kill-pid: every line ends in CRLF", repr(out))
        check(stubborn.ended_within(20), "--kill-pid: the holder has ended")
    finally:
        stubborn.stop()


def restart_wineserver():
    subprocess.run(["wineserver", "--kill"], check=False)
    subprocess.run(["wineserver", "--wait"], check=False)
    subprocess.run(["wineserver", "--persistent"], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "cmd", "/c", "exit"], check=False, timeout=RUN_TIMEOUT)


def test_settings_survive_restart():
    value = random.randint(1000, 9999)
    code, answer = reply(["config", "set", "HandleTimeoutMs", str(value)])
    check(code == 0 and answer.get("value") == value, "--ui config set HandleTimeoutMs",
          json.dumps(answer, ensure_ascii=False))
    restart_wineserver()
    code, answer = reply(["config", "get"])
    check(code == 0 and answer.get("HandleTimeoutMs") == value,
          "--ui config get after a fresh wineserver: the value was kept in the registry",
          json.dumps(answer, ensure_ascii=False))


def main():
    (DRIVE_C / "q").mkdir(parents=True, exist_ok=True)
    holder = Holder(HELD)
    try:
        test_handle_view(holder)
        test_restart_manager(holder)
        test_close_window(holder)
    finally:
        holder.stop()
    test_close_ignored_then_kill()
    test_usage_text()
    test_ui_is_no_command_line_option()
    test_settings_survive_restart()
    if failures:
        print("%d failed: %s" % (len(failures), "; ".join(failures)))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
