"""The window in English: the real host started with LANG=en_US.UTF-8
(whether or not that locale is generated here) shows the page's markup, its
messages, the records' labels and the bridge's dialog in English, while the
--ui replies it receives stay Chinese."""

import os
import subprocess
import tempfile
import unittest

from page_support import Holder, Page


class PageLanguage(unittest.TestCase):
    def test_window_reads_in_english(self):
        folder = tempfile.mkdtemp(prefix="quarrow-lang-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
        path = os.path.join(folder, "held.txt")
        with open(path, "w") as f:
            f.write("held\n")
        holder = Holder("--open", path)
        self.addCleanup(holder.stop)

        page = Page.start(self, locale="en_US.UTF-8")
        self.assertEqual(page.js("return window.__toolLanguage"), "en")
        self.assertEqual(page.js("return document.title"), "File holders")
        self.assertEqual(page.text("query"), "Query")
        self.assertEqual(page.text("kill"), "End process")
        self.assertEqual(page.js("return document.getElementById('paths').placeholder"),
                         "File, directory or volume paths, separated by semicolons; drop works too")
        self.assertEqual(page.js("return Array.from(document.querySelectorAll('#tbl th')).map(t => t.textContent)"),
                         ["Object path", "Process", "PID", "How", "App type", "Restartable", "Started", "Descriptor/access",
                          "Source", "Process path"])
        self.assertEqual(page.text("stat"), "Ready")
        self.assertEqual(page.text("rightInfo"), "File view / descriptor scan")

        page.query(path)
        row = next(r for r in page.rows() if r[2] == str(holder.pid))
        self.assertEqual(row[8], "File view")
        self.assertRegex(page.text("msg"), r"^Query done: \d+ records, file view \d+ ms / descriptors \d+ ms")
        # The reply itself stays Chinese for scripts.
        self.assertIn("文件视图", page.js("return owners.map(o => o.source)"))

        page.select_pid(holder.pid)
        page.click("kill")
        buttons = page.wait("""
            const layer = window.__uiLayer;
            if (!layer || layer.hidden) return null;
            return [layer.querySelector('.ui-cancel').textContent, layer.querySelector('.ui-ok').textContent];""")
        self.assertEqual(buttons, ["Cancel", "Ask to quit"])
        text = page.answer_confirm(False)
        self.assertTrue(text.startswith("End "), text)
        self.assertIn(f"(PID {holder.pid})?", text)
        self.assertTrue(holder.alive())

        missing = os.path.join(folder, "gone")
        page.query(missing)
        self.assertEqual(page.text("msg"), f"Query failed: No such path: {missing}")


if __name__ == "__main__":
    unittest.main()
