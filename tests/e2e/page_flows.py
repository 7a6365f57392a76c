"""End-to-end tests of the lock query page in the real host under a private
X server: queries against real holder processes, stop, owner actions with
their confirmations, copy, settings across a restart and the volume
dialog over a real tmpfs mount."""

import os
import subprocess
import tempfile
import time
import unittest

from hostdriver import HostSession, cannot_run, run_host_directly
from page_support import QUARROW_EXE, Holder, Page

TABLE_HEADER = "对象路径\t进程名\tPID\t应用类型\t可重启\t启动时间\t句柄/访问\t来源\t进程路径\t方式"


def held_file(test, name="held file.txt"):
    folder = tempfile.mkdtemp(prefix="quarrow-page-")
    test.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("held\n")
    return path


def start_holder(test, *options):
    holder = Holder(*options)
    test.addCleanup(holder.stop)
    return holder


class PageQuery(unittest.TestCase):
    def test_query_shows_the_holder_in_the_table(self):
        path = held_file(self, 'with "quote" and blank.txt')
        holder = start_holder(self, "--open", path)
        page = Page.start(self)
        page.query(path)
        rows = page.rows()
        self.assertIn([path, str(holder.pid)], [[r[0], r[2]] for r in rows])
        self.assertRegex(page.text("msg"), r"^查询完成：\d+ 条记录，耗时 文件视图 \d+ ms / 句柄 \d+ ms")
        self.assertEqual(page.text("sum"), f"共 {len(rows)} 条")
        self.assertTrue(page.js("return document.getElementById('empty').hidden"))

    def test_stop_during_a_query_shows_the_partial_result(self):
        path = held_file(self)
        start_holder(self, "--open", path)
        page = Page.start(self)
        page.set_paths(path)
        # Stop is pressed while the query is in flight: in the same turn of
        # the page's event loop that started it.
        page.js("document.getElementById('handles').checked = true;"
                "document.getElementById('query').click();"
                "document.getElementById('stop').click(); return true")
        page.wait("return !busy", timeout=30)
        self.assertRegex(page.text("msg"), r"^已停止，显示已找到的部分结果（\d+ 条）")
        self.assertRegex(page.text("stat"), r"^已停止 · \d+ 条$")
        sent = page.sent()
        self.assertTrue(any(c.startswith("--ui query --paths ") for c in sent), sent)
        self.assertIn("--ui cancel", sent)
        self.assertFalse(page.js("return document.getElementById('query').disabled"))

    def test_missing_path_reports_the_service_error(self):
        page = Page.start(self)
        page.query("/nonexistent/quarrow-page-test")
        self.assertTrue(page.text("msg").startswith("查询失败："), page.text("msg"))
        self.assertEqual(page.text("stat"), "查询失败")
        self.assertEqual(page.rows(), [])


class PageLaunch(unittest.TestCase):
    def test_launch_paths_are_queried_at_start_and_on_hand_over(self):
        first = held_file(self, "first held.txt")
        other = held_file(self, "other.txt")
        first_holder = start_holder(self, "--open", first)
        other_holder = start_holder(self, "--open", other)
        host = HostSession(QUARROW_EXE, args=[first], start=False)
        self.addCleanup(host.stop)
        host.start()
        host.wait_until_ready()
        page = Page(host)
        page.wait("return !busy && owners.some(o => o.pid === arguments[0])", first_holder.pid, timeout=30)
        self.assertEqual(page.js("return document.getElementById('paths').value"), first)

        # A second start from the other file's folder, naming it relatively:
        # the running window takes it below that folder, not its own.
        folder, name = os.path.split(other)
        second = run_host_directly(QUARROW_EXE, [name], host.env, cwd=folder)
        self.assertEqual(second.returncode, 0, second.stderr)
        page.wait("return !busy && owners.some(o => o.pid === arguments[0])", other_holder.pid, timeout=30)
        self.assertEqual(page.js("return document.getElementById('paths').value"), first + "; " + other)
        pids = {row[2] for row in page.rows()}
        self.assertTrue({str(first_holder.pid), str(other_holder.pid)} <= pids, page.rows())


class PageActions(unittest.TestCase):
    def queried(self):
        path = held_file(self)
        holder = start_holder(self, "--open", path)
        page = Page.start(self)
        page.query(path)
        page.select_pid(holder.pid)
        return page, holder

    def test_end_process_asks_to_quit_first(self):
        page, holder = self.queried()
        page.click("kill")
        page.wait("return !!window.__uiLayer && !window.__uiLayer.hidden")
        self.assertEqual(page.js("return window.__uiLayer.querySelector('.ui-ok').textContent"), "请求退出")
        first = page.answer_confirm(True)
        self.assertIn(f"(PID {holder.pid})", first)
        self.assertTrue(holder.wait_gone(10), "the holder still runs")
        page.wait("return document.getElementById('stat').textContent !== '正在请求退出…'")
        self.assertEqual(page.text("msg"), f"进程 PID {holder.pid} 已在 SIGTERM 后退出")
        self.assertIn(f"--ui end --pid {holder.pid}", page.sent())
        self.assertFalse([c for c in page.sent() if c.startswith("--ui kill")])

    def test_a_process_ignoring_the_request_is_offered_a_forced_end(self):
        path = held_file(self)
        holder = start_holder(self, "--ignore-term", "--open", path)
        page = Page.start(self)
        page.query(path)
        page.select_pid(holder.pid)
        page.click("kill")
        page.answer_confirm(True)
        # The grace of three seconds passes before the second question.
        page.wait("return !!window.__uiLayer && !window.__uiLayer.hidden", timeout=15)
        self.assertEqual(page.js("return window.__uiLayer.querySelector('.ui-ok').textContent"), "强制结束")
        self.assertTrue(holder.alive(), "SIGTERM was ignored: still running before the forced end")
        second = page.answer_confirm(True)
        self.assertIn("仍在运行", second)
        self.assertTrue(holder.wait_gone(10), "the holder still runs")
        page.wait("return document.getElementById('stat').textContent !== '正在结束进程…'")
        self.assertEqual(page.text("msg"), f"已结束进程 PID {holder.pid}")

    def test_declining_the_first_question_sends_nothing(self):
        page, holder = self.queried()
        page.click("kill")
        page.answer_confirm(False)
        time.sleep(0.3)
        self.assertFalse([c for c in page.sent() if c.startswith(("--ui kill", "--ui end"))])
        self.assertTrue(holder.alive())

    def test_copy_puts_the_table_on_the_clipboard(self):
        page, holder = self.queried()
        page.click("copy")
        page.wait("return document.getElementById('msg').textContent === '已复制结果到剪贴板'")
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10,
                              env=dict(os.environ, DISPLAY=page.host.display)).stdout.decode()
        lines = clip.split("\n")
        self.assertEqual(lines[0], TABLE_HEADER)
        self.assertTrue(any(line.split("\t")[2:3] == [str(holder.pid)] for line in lines[1:]), clip)
        self.assertNotIn("\r", clip)


class PageSettings(unittest.TestCase):
    def test_settings_survive_a_restart(self):
        page = Page.start(self)
        self.assertFalse(page.js("return document.getElementById('handles').checked"))
        self.assertEqual(page.js("return document.getElementById('timeout').value"), "8000")
        page.js("const t = document.getElementById('timeout'); t.value = '2500';"
                "t.dispatchEvent(new Event('change')); return true")
        page.wait("return (window.__sentCommands || []).includes('--ui config set HandleTimeoutMs 2500')")
        # The check box is only stored by the close preparation.
        page.js("document.getElementById('handles').checked = true; return true")
        page.close_window_and_wait()

        again = Page.start(self, display=page.host.display, root=page.host.root)
        self.assertTrue(again.js("return document.getElementById('handles').checked"))
        self.assertEqual(again.js("return document.getElementById('timeout').value"), "2500")


class PageVolumes(unittest.TestCase):
    def test_volume_dialog_lists_mount_points(self):
        if os.geteuid() != 0:
            cannot_run(self, "mounting a tmpfs needs root")
        mount_point = tempfile.mkdtemp(prefix="quarrow-page-vol-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount_point], check=True)
        self.addCleanup(lambda: (subprocess.run(["umount", "-l", mount_point]), os.rmdir(mount_point)))

        page = Page.start(self)
        page.click("pickVol")
        page.wait("return document.getElementById('volModal').classList.contains('on')")
        items = page.js("return Array.from(document.querySelectorAll('#volList .volitem')).map(b => b.textContent)")
        self.assertIn(mount_point + "  (内存盘)", items)
        self.assertIn("/  (", "\n".join(items))

        page.js("Array.from(document.querySelectorAll('#volList .volitem'))"
                ".find(b => b.textContent.startsWith(arguments[0] + '  ')).click(); return true", mount_point)
        self.assertFalse(page.js("return document.getElementById('volModal').classList.contains('on')"))
        self.assertEqual(page.js("return document.getElementById('paths').value"), mount_point)
        self.assertTrue(page.js("return document.getElementById('handles').checked"))
        self.assertEqual(page.text("msg"), "已添加卷并启用句柄视图（卷占用只能由句柄枚举发现）")
        page.wait("return (window.__sentCommands || []).includes('--ui config set IncludeHandles 1')")

        # Escape closes the dialog again.
        page.click("pickVol")
        page.wait("return document.getElementById('volModal').classList.contains('on')")
        page.js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); return true")
        self.assertFalse(page.js("return document.getElementById('volModal').classList.contains('on')"))


if __name__ == "__main__":
    unittest.main()
