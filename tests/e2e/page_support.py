"""Helpers for end-to-end tests of the lock query page in the real host:
holder processes, a started page, and the page's own controls."""

import os
import subprocess
import time

from hostdriver import HostSession

QUARROW_EXE = os.environ.get("QUARROW_EXE", "")
HOLDER = os.environ.get("QUARROW_HOLDER", "")

# Wraps toolHost.run so tests can see every command text the page sends.
COMMAND_RECORDER = """
if (!window.__sentCommands) {
  window.__sentCommands = [];
  const run = window.toolHost.run.bind(window.toolHost);
  window.toolHost.run = function (args, opts) { window.__sentCommands.push(String(args)); return run(args, opts); };
}
return true;
"""


class Holder:
    """A quarrow_test_holder process holding paths open until stopped."""

    def __init__(self, *options):
        self.process = subprocess.Popen([HOLDER, *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 2 or line[0] != "ready":
            self.stop()
            raise RuntimeError("holder did not start: " + " ".join(line))
        self.pid = int(line[1])

    def alive(self):
        return self.process.poll() is None

    def wait_gone(self, timeout=10):
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(5)
            except (subprocess.TimeoutExpired, BrokenPipeError, OSError):
                self.process.kill()
                self.process.wait()
        for pipe in (self.process.stdin, self.process.stdout):
            try:
                pipe.close()
            except OSError:
                pass


class Page:
    """The page in a running host, driven through its own controls."""

    def __init__(self, host):
        self.host = host

    @classmethod
    def start(cls, test, display=None, root=None, locale="C.UTF-8"):
        host = HostSession(QUARROW_EXE, args=["--gui"], display=display, root=root, start=False, locale=locale)
        test.addCleanup(host.stop)
        host.start()
        host.wait_until_ready()
        page = cls(host)
        # Start-up is over once the greeting or a query result is shown.
        page.wait("return typeof busy !== 'undefined' && !busy && document.getElementById('msg').textContent !== ''")
        host.execute(COMMAND_RECORDER)
        return page

    def js(self, script, *args):
        return self.host.execute(script, *args)

    def wait(self, script, *args, timeout=15.0):
        return self.host.wait_for(script, *args, timeout=timeout)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent", element_id)

    def click(self, element_id):
        self.js("document.getElementById(arguments[0]).click(); return true", element_id)

    def set_paths(self, text):
        self.js("document.getElementById('paths').value = arguments[0]; return true", text)

    def query(self, text, timeout=30.0):
        self.set_paths(text)
        self.click("query")
        self.wait("return !busy", timeout=timeout)

    def rows(self):
        """The table as lists of cell texts (paths in full: a long one is cut
        in the middle on screen, its tool tip has all of it)."""
        return self.js("return Array.from(document.querySelectorAll('#rows tr'))"
                       ".map(tr => Array.from(tr.children).map(td => td.classList.contains('path') ? td.title : td.textContent))")

    def select_pid(self, pid):
        index = self.js("const i = owners.findIndex(o => o.pid === arguments[0]);"
                        "if (i >= 0) { scrollRowIntoView(viewOrder.indexOf(i));"
                        " Array.from(document.querySelectorAll('#rows tr'))"
                        ".find(tr => tr.children[2].textContent === String(arguments[0])).click(); }"
                        "return i", pid)
        if index < 0:
            raise AssertionError(f"PID {pid} not in the table: {self.rows()}")

    def keys(self, *keys, modifier=None):
        """Presses keys as the user does (WebDriver key actions), each with
        modifier held when given (e.g. "\ue009" for Control)."""
        actions = []
        for key in keys:
            if modifier:
                actions.append({"type": "keyDown", "value": modifier})
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
            if modifier:
                actions.append({"type": "keyUp", "value": modifier})
        self.host._call("POST", f"/session/{self.host.session}/actions",
                        {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def sent(self):
        return self.js("return window.__sentCommands || []")

    def answer_confirm(self, accept, timeout=10.0):
        """Waits for the shared confirmation dialog and presses one of its
        buttons; returns the dialog's text."""
        text = self.wait("""
            const layer = window.__uiLayer;
            if (!layer || layer.hidden) return null;
            const text = layer.querySelector('.ui-text').textContent;
            layer.querySelector(arguments[0] ? '.ui-ok' : '.ui-cancel').click();
            return text;""", bool(accept), timeout=timeout)
        time.sleep(0.05)
        return text

    def close_window_and_wait(self, timeout=15.0):
        """Closes through the page's close button (so the page stores its
        settings) and waits until the host has gone."""
        self.js("document.querySelector('.wb.close').click(); return true")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                self.host.execute("return 1", timeout=2)
                time.sleep(0.1)
            except Exception:
                break
        self.host.close_session()
