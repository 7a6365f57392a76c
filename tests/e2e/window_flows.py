"""End-to-end tests of the window's own behaviour in the real host: an
answer of thousands of holders arrives whole, a slow query shows its
progress, the path field has the focus at start and the time-out field
refuses text that is no number; the maximise button follows the window's
state, files dragged over the page show the drop zone and the file picker
takes the page's theme."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from hostdriver import cannot_run
from page_support import Holder, Page

FUSE = os.environ.get("QUARROW_FUSE", "")


class LargeAnswer(unittest.TestCase):
    def test_a_reply_of_3000_holders_arrives_whole(self):
        folder = tempfile.mkdtemp(prefix="quarrow-window-")
        self.addCleanup(shutil.rmtree, folder, True)
        for h in range(3):
            options = []
            for i in range(1000):
                path = os.path.join(folder, f"h{h}-{i}.txt")
                with open(path, "w") as f:
                    f.write("x")
                options += ["--open", path]
            holder = Holder(*options)
            self.addCleanup(holder.stop)
        page = Page.start(self)
        page.js("document.getElementById('timeout').value = '120000'; return true")
        page.query(folder, timeout=120)
        self.assertRegex(page.text("msg"), r"^查询完成：3000 条记录")
        self.assertEqual(page.js("return owners.length"), 3000)
        files = page.js("return new Set(owners.map(o => o.file)).size")
        self.assertEqual(files, 3000)
        # The table, drawn from the start the result message carried and
        # the rest read in pieces, holds exactly the owners of the same
        # reply read whole, in its order.
        page.js("const handles = document.getElementById('handles').checked ? 1 : 0;"
                "ui(queryCommand(arguments[0], handles, 120000), { lane: 'query' })"
                ".then(r => { window.__whole = JSON.parse(r.out).owners.map(o => [o.pid, o.file]); });"
                "return true", folder)
        whole = page.wait("return window.__whole", timeout=120)
        self.assertEqual(page.js("return owners.map(o => [o.pid, o.file])"), whole)
        results = [m for m in page.host.messages() if isinstance(m, dict) and m.get("type") == "result"]
        self.assertEqual(sum(1 for m in results if m.get("outStart", "").count("\n") == 121), 2,
                         "both replies sent their first line and 120 owners inside the message")


class SlowQuery(unittest.TestCase):
    def test_progress_shows_while_a_query_waits_on_a_hung_mount(self):
        if not FUSE or not os.path.exists("/dev/fuse"):
            cannot_run(self, "the FUSE helper or /dev/fuse is missing")
        mount_point = tempfile.mkdtemp(prefix="quarrow-window-fuse-")
        server = subprocess.Popen([FUSE, mount_point], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

        def stop_server():
            try:
                server.stdin.close()
                server.wait(5)
            except (subprocess.TimeoutExpired, OSError):
                server.kill()
                server.wait()
            subprocess.run(["umount", "-l", mount_point], stderr=subprocess.DEVNULL)
            os.rmdir(mount_point)
        self.addCleanup(stop_server)
        if not server.stdout.readline().startswith("ready"):
            cannot_run(self, "the FUSE helper could not mount")
        server.stdin.write("hang\n")
        server.stdin.flush()
        self.assertEqual(server.stdout.readline().strip(), "hung")

        page = Page.start(self)
        page.js("document.getElementById('timeout').value = '60000'; return true")
        page.set_paths(mount_point + "/held")
        page.click("query")
        shown = page.wait("const s = document.getElementById('stat').textContent;"
                          "return /^查询中… [1-9]\\d*\\.\\d 秒 · 正在检查路径$/.test(s) ? s : null", timeout=20)
        self.assertTrue(shown)
        # Both read in one go: the elapsed time ticks between two reads.
        empty, stat = page.js("return ['empty', 'stat'].map(id => document.getElementById(id).textContent)")
        self.assertEqual(empty, stat)
        self.assertFalse(page.js("return document.getElementById('stop').disabled"))
        self.assertIn("--ui progress", page.sent())
        page.click("stop")
        page.wait("return !busy", timeout=20)
        self.assertRegex(page.text("msg"), r"^已停止")


class StartAndFields(unittest.TestCase):
    def test_path_field_has_the_focus_at_start(self):
        page = Page.start(self)
        self.assertEqual(page.js("return document.activeElement && document.activeElement.id"), "paths")
        # Nothing has been asked yet: the table invites input.
        self.assertNotIn("没有匹配", page.text("empty"))

    def test_time_out_field_refuses_text_that_is_no_number(self):
        page = Page.start(self)
        page.js("const t = document.getElementById('timeout'); t.value = 'abc';"
                "t.dispatchEvent(new Event('change')); return true")
        self.assertEqual(page.js("return document.getElementById('timeout').value"), "8000")
        self.assertTrue(page.js("return document.getElementById('timeout').classList.contains('bad')"))
        self.assertEqual(page.text("msg"), "句柄超时必须是 500 到 120000 之间的整数（毫秒），已恢复为 8000")
        self.assertFalse([c for c in page.sent() if c.startswith("--ui config set HandleTimeoutMs")])


def x_tool(page, *args):
    return subprocess.run(list(args), env={**os.environ, "DISPLAY": page.host.display}, capture_output=True,
                          text=True, timeout=10).stdout


def window_geometry(page, window):
    out = x_tool(page, "xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def wait_for_window(page, title, present, timeout=15.0):
    """The visible window titled title once it shows (present) or None once
    none is left."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = x_tool(page, "xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
        if bool(found) == present:
            return found[0] if found else None
        time.sleep(0.1)
    raise AssertionError(f"window {title!r} {'did not show' if present else 'stayed'}")


def brightness(rgb):
    return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]


def dialog_background(page, window):
    """The colour most of the window shows once it has been drawn (many
    colours, not the black of a window still empty)."""
    x, y, width, height = window_geometry(page, window)
    deadline = time.monotonic() + 15
    while len(page.host.screenshot().colours_in(x, y, width, height)) <= 20:
        if time.monotonic() > deadline:
            raise AssertionError("the dialog was not drawn")
        time.sleep(0.2)
    time.sleep(0.5)
    screen = page.host.screenshot()
    counts = {}
    for yy in range(y + 4, y + height - 4, 4):
        for xx in range(x + 4, x + width - 4, 4):
            colour = screen.pixel(xx, yy)
            counts[colour] = counts.get(colour, 0) + 1
    return max(counts, key=counts.get)


class WindowChrome(unittest.TestCase):
    MAX_BUTTON = "document.querySelector('.wb[data-act=max]')"

    def test_maximise_button_says_restore_while_the_window_is_maximised(self):
        page = Page.start(self)
        label = f"const b = {self.MAX_BUTTON}; return [b.getAttribute('aria-label'), b.title, b.innerHTML]"
        plain = page.js(label)
        self.assertEqual(plain[:2], ["最大化", "最大化"])
        # No window manager runs under Xvfb, so the window never becomes
        # maximised here: the host's state message is delivered to the page
        # the way the host delivers it.
        deliver = "chrome.webview.__deliver(JSON.stringify({type: 'window', maximized: arguments[0]}), true); return true"
        page.js(deliver, True)
        maximised = page.js(label)
        self.assertEqual(maximised[:2], ["还原", "还原"])
        self.assertNotEqual(maximised[2], plain[2])
        self.assertTrue(page.js("return document.documentElement.hasAttribute('data-window-maximized')"))
        page.js(deliver, False)
        self.assertEqual(page.js(label), plain)

    def test_files_dragged_over_the_page_show_the_drop_zone(self):
        page = Page.start(self)
        zone = "return getComputedStyle(document.body, '::after').borderTopStyle"
        self.assertNotEqual(page.js(zone), "dashed")
        drag = """
            const dt = new DataTransfer();
            if (arguments[0]) dt.items.add(new File(['x'], 'held.txt', { type: 'text/plain' }));
            else dt.setData('text/plain', 'words');
            const target = document.getElementById('tableWrap');
            for (const type of ['dragenter', 'dragover'])
              target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
            window.__drag = dt;
            return document.documentElement.hasAttribute('data-tool-dropping')"""
        self.assertFalse(page.js(drag, False), "text dragged over the page is no file drop")
        self.assertTrue(page.js(drag, True))
        self.assertEqual(page.js(zone), "dashed")
        page.js("document.getElementById('tableWrap').dispatchEvent(new DragEvent('dragleave',"
                " { bubbles: true, dataTransfer: window.__drag, relatedTarget: null })); return true")
        self.assertFalse(page.js("return document.documentElement.hasAttribute('data-tool-dropping')"))
        self.assertNotEqual(page.js(zone), "dashed")

    def test_file_picker_takes_the_page_theme(self):
        page = Page.start(self)
        for theme, dark in (("dark", True), ("light", False)):
            page.js("if (document.documentElement.getAttribute('data-theme') !== arguments[0])"
                    " document.querySelector('.theme-toggle').click(); return true", theme)
            page.wait("return document.documentElement.getAttribute('data-theme') === arguments[0]", theme)
            page.click("pickFile")
            dialog = wait_for_window(page, "选择文件", True)
            background = dialog_background(page, dialog)
            if dark:
                self.assertLess(brightness(background), 100, f"the dialog is not dark: {background}")
            else:
                self.assertGreater(brightness(background), 180, f"the dialog is not light: {background}")
            x_tool(page, "xdotool", "windowfocus", "--sync", dialog, "key", "Escape")
            wait_for_window(page, "选择文件", False)
            page.wait("return !document.getElementById('pickFile').disabled")


if __name__ == "__main__":
    unittest.main()
