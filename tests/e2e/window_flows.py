"""End-to-end tests of the window's own behaviour in the real host: an
answer of thousands of holders arrives whole, a slow query shows its
progress, the path field has the focus at start and the time-out field
refuses text that is no number."""

import os
import shutil
import subprocess
import tempfile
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
        self.assertEqual(page.text("empty"), page.text("stat"))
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


if __name__ == "__main__":
    unittest.main()
