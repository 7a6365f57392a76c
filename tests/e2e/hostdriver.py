"""Drives the real graphical host for end-to-end tests.

A HostSession starts, for one test:
  * a private X server (Xvfb on a free display, unless `display` is given),
  * WebKitWebDriver on a free port, with the environment variable
    QUARROW_AUTOMATION=1 (the only way the host lets a driver control its
    web view) and private XDG folders, so tests can run in parallel,
  * a WebDriver session whose browser is the host executable itself.

Then it runs scripts in the page, takes screenshots of the whole X screen
and stops everything again, also when a test fails. Only the Python
standard library is used (plain HTTP to the driver, no Selenium).

Usage:
    with HostSession(exe, args=["--gui"]) as host:
        host.wait_for("return document.readyState === 'complete'")
        host.execute("return window.__toolLaunchArgs")

Environment read: QUARROW_E2E_DISPLAY (use that X display instead of
starting one), QUARROW_E2E_KEEP (keep the private folders for inspection).
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 800

# Records every message the host sends to the page, in order, so tests can
# look at replies without depending on the page's own script.
MESSAGE_RECORDER = """
if (!window.__e2e) {
  window.__e2e = [];
  chrome.webview.addEventListener('message', function (e) { window.__e2e.push(e.data); });
}
return true;
"""


class HostError(Exception):
    pass


def cannot_run(test, reason):
    """Stops a test that cannot run on this machine: skipped with the reason,
    except under CI=true, where a green run has to mean every test ran."""
    if os.environ.get("CI") == "true":
        test.fail(f"cannot run, and CI=true allows no skip: {reason}")
    test.skipTest(reason)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end_process(process, grace=5):
    """Asks a child to end, kills it after grace seconds, and reaps it."""
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_xvfb(width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
    """Starts Xvfb on a free display; returns (process, ':N')."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 10
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        process.kill()
        raise HostError("Xvfb did not report a display")
    return process, ":" + number.decode().strip()


def private_environment(root, display, locale="C.UTF-8"):
    """Environment with private XDG folders below root. The cache folder
    stays the user's: with an empty font cache the web process spends
    seconds building it before its first paint. The language comes from
    LANG=locale alone (C.UTF-8, the default, reads Chinese), whatever the
    user running the tests has set."""
    env = dict(os.environ)
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        env.pop(name, None)
    env["LANG"] = locale
    env.setdefault("XDG_CACHE_HOME", os.path.join(os.path.expanduser("~"), ".cache"))
    for name, sub in (("XDG_RUNTIME_DIR", "run"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                      ("TMPDIR", "tmp"), ("HOME", "home")):
        path = os.path.join(root, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        os.chmod(path, 0o700)
        env[name] = path
    env["DISPLAY"] = display
    env.pop("WAYLAND_DISPLAY", None)
    env["GDK_BACKEND"] = "x11"
    env["NO_AT_BRIDGE"] = "1"
    return env


class HostSession:
    def __init__(self, exe, args=(), display=None, root=None, start=True, locale="C.UTF-8"):
        self.exe = exe
        self.locale = locale
        self.args = list(args)
        self.own_root = root is None
        self.root = root or tempfile.mkdtemp(prefix="quarrow-e2e-")
        self.xvfb = None
        self.display = display or os.environ.get("QUARROW_E2E_DISPLAY")
        self.driver = None
        self.port = None
        self.session = None
        if start:
            self.start()

    # --- life cycle -------------------------------------------------------
    def start(self):
        try:
            if not self.display:
                self.xvfb, self.display = start_xvfb()
            self.env = private_environment(self.root, self.display, self.locale)
            self.open_session()
        except BaseException:
            self.stop()
            raise

    def open_session(self):
        """Starts the driver and the host; returns when the session exists."""
        self.port = free_port()
        env = dict(self.env)
        env["QUARROW_AUTOMATION"] = "1"
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    break
            except OSError:
                if time.monotonic() > deadline:
                    raise HostError("WebKitWebDriver did not start")
                time.sleep(0.05)
        options = {"binary": self.exe, "args": self.args}
        reply = self._call("POST", "/session",
                           {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}, timeout=30)
        self.session = reply["sessionId"]

    def close_session(self):
        """Ends the session and the driver (the driver ends the host)."""
        if self.session:
            try:
                self._call("DELETE", f"/session/{self.session}", timeout=10)
            except Exception:
                pass
            self.session = None
        if self.driver:
            end_process(self.driver)
            self.driver = None

    def stop(self):
        self.close_session()
        if self.xvfb:
            end_process(self.xvfb)
            self.xvfb = None
        if self.own_root and not os.environ.get("QUARROW_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    # --- WebDriver --------------------------------------------------------
    def _call(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
            value = payload.get("value", {})
            raise HostError(f"{method} {path}: {value.get('error')}: {value.get('message')}")
        return payload.get("value")

    def execute(self, script, *args, timeout=30):
        return self._call("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)},
                          timeout=timeout)

    def execute_async(self, script, *args, timeout=30):
        """script calls arguments[arguments.length - 1](value) when done."""
        return self._call("POST", f"/session/{self.session}/execute/async", {"script": script, "args": list(args)},
                          timeout=timeout)

    def wait_for(self, script, *args, timeout=10.0, interval=0.05):
        """Runs script until it returns something truthy; returns that."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.execute(script, *args)
            except HostError:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise HostError(f"timed out waiting for: {script.strip()[:120]}")
            time.sleep(interval)

    def wait_until_ready(self, timeout=15.0):
        """The page has loaded and the bridge to the host is in place."""
        self.wait_for("return document.readyState === 'complete' && !!(window.chrome && chrome.webview)",
                      timeout=timeout)
        self.execute(MESSAGE_RECORDER)

    def wait_until_shown(self, timeout=30.0):
        """The host has revealed its window: while it waits for the page's
        first frame the window is mapped but fully transparent (its
        _NET_WM_WINDOW_OPACITY is 0); revealing removes that property. The
        wait is generous: a sanitizer build on a busy two-core machine can
        take well over ten seconds to its first frame."""
        env = dict(os.environ, DISPLAY=self.display)
        name = os.path.basename(self.exe)
        deadline = time.monotonic() + timeout

        def run(*args):
            return subprocess.run(list(args), env=env, capture_output=True, text=True).stdout

        while True:
            # The main window: mapped and larger than the 440 x 196 splash.
            for window in run("xdotool", "search", "--onlyvisible", "--classname", f"^{name}$").split():
                geometry = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell",
                                                                    window).split() if "=" in line)
                if int(geometry.get("WIDTH", 0)) <= 440:
                    continue
                if not run("xprop", "-id", window, "_NET_WM_WINDOW_OPACITY").strip().endswith("= 0"):
                    return
            if time.monotonic() > deadline:
                raise HostError("the host window was not revealed")
            time.sleep(0.05)

    # --- talking to the host like the page does ---------------------------
    def post(self, message):
        """Posts a string (or a dict as compact JSON text, as the page's
        JSON.stringify writes it) to the host."""
        text = message if isinstance(message, str) else json.dumps(message, separators=(",", ":"),
                                                                     ensure_ascii=False)
        self.execute("chrome.webview.postMessage(arguments[0]); return true;", text)

    def messages(self):
        return self.execute("return window.__e2e || [];")

    def wait_for_message(self, predicate, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            for message in self.messages():
                if isinstance(message, dict) and predicate(message):
                    return message
            if time.monotonic() > deadline:
                raise HostError("no matching message from the host")
            time.sleep(0.03)

    def wait_for_results(self, ids, timeout=10.0):
        """The result messages for these ids, in the order they arrived."""
        wanted = set(ids)
        deadline = time.monotonic() + timeout
        while True:
            results = [m for m in self.messages()
                       if isinstance(m, dict) and m.get("type") == "result" and m.get("id") in wanted]
            if {m["id"] for m in results} >= wanted:
                return results
            if time.monotonic() > deadline:
                raise HostError(f"results missing for {sorted(wanted - {m['id'] for m in results})}")
            time.sleep(0.03)

    # --- the X screen -----------------------------------------------------
    def screenshot(self, path=None):
        """The whole X screen as (width, height, rgb bytes); saved as PNG
        too when path is given."""
        raw = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        if path:
            subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True)
        return Screen(SCREEN_WIDTH, SCREEN_HEIGHT, raw)

    def page_screenshot(self):
        """PNG bytes of the web view as the driver sees it."""
        return base64.b64decode(self._call("GET", f"/session/{self.session}/screenshot"))


class Screen:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def colours_in(self, x, y, width, height, step=4):
        """The set of distinct colours on a grid inside the rectangle."""
        found = set()
        for yy in range(max(0, y), min(self.height, y + height), step):
            for xx in range(max(0, x), min(self.width, x + width), step):
                found.add(self.pixel(xx, yy))
        return found


class PlainHost:
    """The host started directly, without a driver, on its own X server:
    exactly what a user starts. For what the screen shows while it starts
    and for window chrome driven with xdotool."""

    def __init__(self, exe, args=()):
        self.exe = exe
        self.root = tempfile.mkdtemp(prefix="quarrow-e2e-")
        self.process = None
        self.xvfb, self.display = start_xvfb()
        try:
            self.env = private_environment(self.root, self.display)
        except BaseException:
            self.stop()
            raise
        self.args = list(args)

    def start(self):
        self.process = subprocess.Popen([self.exe] + self.args, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process and self.process.poll() is None:
            end_process(self.process)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
            self.xvfb = None
        if not os.environ.get("QUARROW_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    # The same screen helpers as a driven session.
    wait_until_shown = HostSession.wait_until_shown
    screenshot = HostSession.screenshot

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=True,
                              capture_output=True, text=True).stdout

    def window_rect(self):
        """x, y, width, height of the host's main window."""
        name = os.path.basename(self.exe)
        for window in self.xdotool("search", "--onlyvisible", "--classname", f"^{name}$").split():
            out = self.xdotool("getwindowgeometry", "--shell", window)
            values = dict(line.split("=", 1) for line in out.split())
            rect = (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))
            if rect[2] > 440:  # not the splash
                return rect
        raise HostError("no host window")


def run_host_directly(exe, args, env, timeout=10, cwd=None):
    """Runs the host without a driver (a second start), in cwd when given;
    returns the completed process."""
    return subprocess.run([exe] + list(args), env=env, capture_output=True, timeout=timeout, cwd=cwd)
