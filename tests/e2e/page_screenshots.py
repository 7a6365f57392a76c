"""Takes the README screenshots of the lock query page from the real host
under a private X server (not a test; run by hand):

    QUARROW_EXE=build/dev/cli/quarrow QUARROW_HOLDER=build/dev/tests/helpers/quarrow_test_holder \\
        python3 tests/e2e/page_screenshots.py docs/screenshots

Real processes hold real files in a scratch folder; each picture is the
host window cut out of the X screen.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from hostdriver import SCREEN_HEIGHT, SCREEN_WIDTH
from page_support import Holder, Page


def window_shot(page, path):
    rect = page.host._call("GET", f"/session/{page.host.session}/window/rect")
    # The pointer rests in the screen's corner, outside the window, so that
    # no hover mark or tool tip shows in the picture.
    subprocess.run(["xdotool", "mousemove", str(SCREEN_WIDTH - 1), str(SCREEN_HEIGHT - 1)], check=True,
                   env={**os.environ, "DISPLAY": page.host.display})
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        screen = page.host.screenshot()
        if len(screen.colours_in(rect["x"], rect["y"], rect["width"], rect["height"])) > 20:
            break
        time.sleep(0.2)
    # Transitions settle and the X server catches up with the web view
    # (software rendering under Xvfb lags by a second or two).
    time.sleep(2.5)
    geometry = f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}"
    subprocess.run(["import", "-display", page.host.display, "-window", "root", "-crop", geometry, "+repage", path],
                   check=True)
    print("wrote", path)


def stage_files(root):
    folder = os.path.join(root, "报告")
    os.makedirs(folder)
    files = {}
    for name in ("季度汇总.xlsx", "运行日志.log", "会议纪要.md"):
        files[name] = os.path.join(folder, name)
        with open(files[name], "w") as f:
            f.write("quarrow\n")
    return folder, files


class Shots(unittest.TestCase):
    out = "docs/screenshots"

    def test_take(self):
        self.take("C.UTF-8", "")

    def test_take_english(self):
        """The same window in English (LANG=en_US.UTF-8): the main views."""
        self.take("en_US.UTF-8", "-en", every_view=False)

    def take(self, locale, suffix, every_view=True):
        scratch = tempfile.mkdtemp(prefix="quarrow-shots-")
        self.addCleanup(shutil.rmtree, scratch, True)
        folder, files = stage_files(scratch)
        procs = [
            subprocess.Popen(["tail", "-f", files["运行日志.log"]], stdout=subprocess.DEVNULL),
            subprocess.Popen(["python3", "-c", "import sys,time;f=open(sys.argv[1],'a');time.sleep(900)",
                              files["会议纪要.md"]]),
        ]
        for p in procs:
            self.addCleanup(p.wait)
            self.addCleanup(p.kill)
        holder = Holder("--open-rw", files["季度汇总.xlsx"], "--open-dir", folder)
        self.addCleanup(holder.stop)
        time.sleep(0.3)

        page = Page.start(self, locale=locale)
        page.wait("return document.hasFocus()")
        os.makedirs(self.out, exist_ok=True)
        shot = lambda name: window_shot(page, os.path.join(self.out, name.replace(".png", suffix + ".png")))

        shot("page-empty.png")

        page.js("document.getElementById('handles').checked = true; return true")
        page.query(folder)
        page.select_pid(holder.pid)
        shot("page-results.png")

        page.click("kill")
        page.wait("return window.__uiLayer && !window.__uiLayer.hidden")
        shot("page-confirm.png")
        page.answer_confirm(False)

        page.js("document.querySelector('.toolui-settings-toggle').click(); return true")
        page.wait("const m = document.getElementById('tooluiSettingsMask'); return m && !m.hidden")
        shot("page-settings.png")
        if not every_view:
            return
        page.js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return true")
        time.sleep(0.4)

        page.js("document.querySelector('.theme-toggle').click(); return true")
        page.wait("return document.documentElement.getAttribute('data-theme') === 'light'")
        shot("page-light.png")

        # The smallest window the host allows.
        page.host._call("POST", f"/session/{page.host.session}/window/rect", {"width": 720, "height": 520})
        page.js("document.querySelector('.theme-toggle').click(); return true")
        shot("page-minimum.png")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Shots.out = sys.argv.pop(1)
    unittest.main()
