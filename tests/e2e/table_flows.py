"""End-to-end tests of the result table in the real host: sorting by a
header, the filter, the row menu and the keyboard route from selecting a
holder to ending it, against real holder processes."""

import os
import subprocess
import tempfile
import time
import unittest

from page_support import Holder, Page

ARROW_DOWN, ENTER, DELETE, F5, F10 = "\ue015", "\ue007", "\ue017", "\ue035", "\ue03a"
CONTROL, SHIFT, ESCAPE = "\ue009", "\ue008", "\ue00c"


class TableFlows(unittest.TestCase):
    def queried(self, count=3):
        folder = tempfile.mkdtemp(prefix="quarrow-table-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
        holders = []
        for i in range(count):
            path = os.path.join(folder, f"f{i}.txt")
            with open(path, "w") as f:
                f.write("x")
            holder = Holder("--open", path)
            self.addCleanup(holder.stop)
            holders.append(holder)
        page = Page.start(self)
        page.js("document.getElementById('handles').checked = true; return true")
        page.query(folder)
        return page, holders, folder

    def pids(self, page):
        return page.js("return Array.from(document.querySelectorAll('#rows tr'), tr => Number(tr.children[2].textContent))")

    def test_header_click_sorts_and_the_filter_narrows(self):
        page, holders, _ = self.queried()
        page.js("document.querySelectorAll('#heads th')[2].click(); return true")
        self.assertEqual(self.pids(page), sorted(self.pids(page)))
        page.js("document.querySelectorAll('#heads th')[2].click(); return true")
        self.assertEqual(self.pids(page), sorted(self.pids(page), reverse=True))
        self.assertEqual(page.js("return document.querySelectorAll('#heads th')[2].getAttribute('aria-sort')"), "descending")

        page.keys("f", modifier=CONTROL)
        self.assertEqual(page.js("return document.activeElement.id"), "filter")
        page.keys(*"f1.txt")
        page.wait("return viewOrder.length === 1")
        self.assertEqual(self.pids(page), [holders[1].pid])
        page.keys(ESCAPE)
        page.wait("return viewOrder.length === 3")

    def test_row_menu_copies_the_pid_and_opens_the_file_folder(self):
        page, holders, folder = self.queried(1)
        page.js("""const tr = document.querySelector('#rows tr');
                   tr.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 50, clientY: 200}));
                   return true""")
        self.assertFalse(page.js("return document.getElementById('rowMenu').hidden"))
        page.js("document.querySelector('#rowMenu [data-cmd=copyPid]').click(); return true")
        page.wait("return document.getElementById('msg').textContent === '已复制 PID'")
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10, text=True,
                              env={**os.environ, "DISPLAY": page.host.display})
        self.assertEqual(clip.stdout, str(holders[0].pid))
        self.assertTrue(page.js("return document.getElementById('rowMenu').hidden"))
        page.js("""document.querySelector('#rows tr').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true}));
                   document.querySelector('#rowMenu [data-cmd=revealFile]').click(); return true""")
        page.wait("return (window.__sentCommands || []).some(c => c.startsWith('--ui reveal'))")
        self.assertIn(f'--ui reveal --path "{folder}/f0.txt"', page.sent())

    def test_keyboard_only_selects_opens_and_ends_a_holder(self):
        page, holders, _ = self.queried(2)
        page.js("document.getElementById('tableWrap').focus(); return true")
        page.keys(ARROW_DOWN)
        current = page.js("return owners[selected].pid")
        target = next(h for h in holders if h.pid == current)
        page.keys(ENTER)
        page.wait("return (window.__sentCommands || []).some(c => c.startsWith('--ui reveal'))")
        page.js("document.getElementById('tableWrap').focus(); return true")
        page.keys(DELETE)
        first = page.answer_confirm(True)
        self.assertIn(f"(PID {current})", first)
        # It quits on the request (SIGTERM): no forced end is offered.
        self.assertTrue(target.wait_gone(10), "the holder still runs")
        # The list is queried again; the ended holder is gone or marked.
        page.wait("return !busy && (window.__sentCommands || []).filter(c => c.startsWith('--ui query')).length === 2")
        page.wait("return !owners.some((o, i) => o.pid === arguments[0] && selectable(i))", current)
        self.assertNotEqual(page.js("return selected >= 0 ? owners[selected].pid : -1"), current)
        # F5 runs the query again without reloading the page.
        page.js("window.__marker = 1; return true")
        page.keys(F5)
        page.wait("return (window.__sentCommands || []).filter(c => c.startsWith('--ui query')).length === 3")
        self.assertEqual(page.js("return window.__marker"), 1)

    def test_keyboard_reaches_the_table_from_the_filter_and_works_the_row_menu(self):
        page, holders, _ = self.queried(2)
        page.keys("f", modifier=CONTROL)
        page.keys(ARROW_DOWN)
        self.assertEqual(page.js("return document.activeElement.id"), "tableWrap")
        first = page.js("return owners[viewOrder[0]].pid")
        self.assertEqual(page.js("return owners[selected].pid"), first)

        focused_command = "return document.activeElement.getAttribute('data-cmd')"
        page.keys(F10, modifier=SHIFT)
        page.wait("return !document.getElementById('rowMenu').hidden")
        self.assertEqual(page.js(focused_command), "revealFile")
        page.keys(ESCAPE)
        page.wait("return document.getElementById('rowMenu').hidden")

        page.keys(F10, modifier=SHIFT)
        page.wait("return !document.getElementById('rowMenu').hidden")
        page.keys(ARROW_DOWN, ARROW_DOWN, ARROW_DOWN)
        self.assertEqual(page.js(focused_command), "copyPid")
        page.keys(ENTER)
        page.wait("return document.getElementById('msg').textContent === '已复制 PID'")
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10, text=True,
                              env={**os.environ, "DISPLAY": page.host.display})
        self.assertEqual(clip.stdout, str(first))
        self.assertTrue(page.js("return document.getElementById('rowMenu').hidden"))
        self.assertEqual(page.js("return document.activeElement.id"), "tableWrap")


    def test_a_large_sorted_reply_shows_its_first_rows_unsorted_then_ends_sorted(self):
        # One holder of 1,500 files: a reply the host serves, its first
        # owners inside the result message.
        folder = tempfile.mkdtemp(prefix="quarrow-table-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
        paths = [os.path.join(folder, f"{i:04d}.txt") for i in range(1500)]
        for path in paths:
            with open(path, "w") as f:
                f.write("x")
        holder = Holder(*[arg for path in paths for arg in ("--open", path)])
        self.addCleanup(holder.stop)
        page = Page.start(self)
        page.js("const th = document.querySelectorAll('#heads th')[0]; th.click(); th.click(); return true")
        # What the file header and the status line said whenever rows were
        # drawn before every row was in.
        page.js("""window.__early = [];
                   new MutationObserver(() => {
                     if (rowsArriving && owners.length) {
                       window.__early.push([document.querySelectorAll('#heads th')[0].className,
                                            document.getElementById('stat').textContent]);
                     }
                   }).observe(document.getElementById('rows'), { childList: true });
                   return true""")
        page.js("document.getElementById('timeout').value = '60000'; return true")
        page.query(folder, timeout=60)
        self.assertRegex(page.text("msg"), r"^查询完成：1500 条记录")
        early = page.js("return window.__early")
        self.assertTrue(early, "no rows were drawn before the whole reply was in")
        for head, stat in early:
            self.assertIn("sort-pending", head)
            self.assertNotIn("sort-desc", head)
            self.assertEqual(stat, "排序中…")
        head = page.js("return document.querySelectorAll('#heads th')[0].className")
        self.assertIn("sort-desc", head)
        self.assertNotIn("sort-pending", head)
        self.assertEqual(page.js("return document.querySelectorAll('#heads th')[0].getAttribute('aria-sort')"), "descending")
        self.assertEqual(page.js("return viewOrder.map(i => owners[i].file)"), sorted(paths, reverse=True))

if __name__ == "__main__":
    unittest.main()
