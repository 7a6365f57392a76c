#!/usr/bin/env python3
"""How soon the first rows of a very large answer show, in the real window:
100 holder processes each keep 1,000 files of one tmpfs mount open, so the
query of the mount answers 100,000 owners (real ones, through the real host
and the page's own query path). The page times

  * from the moment the reply reaches the page's script (the first parse of
    the host's message) to the first rows in the document, and to the first
    frame painted after them: first rows within 0.3 s;
  * from the click on 查询 to those rows, for scale;
  * from the reply to the whole table (every row in, counted and, with a
    sort column, sorted), for scale.

Once with no sort column and once sorted by a text column: the first rows
then show in reply order under a pending sort mark, and the one sort comes
with the last row. Needs root (for the tmpfs mount), Xvfb and
WebKitWebDriver:

  QUARROW_EXE=build/release/cli/quarrow \\
  QUARROW_HOLDER=build/release/tests/helpers/quarrow_test_holder \\
  bench/table_first_rows_bench.py [holders [files per holder]]

Not part of ctest; prints the numbers and exits 1 when the bound is missed.
"""
import os
import sys

from table_bench import full_screen_window, held_tmpfs, start_query, verdict

FIRST_ROWS_BOUND_MS = 300

# Installed before the query: notes when the reply reaches the page's
# script (the parse of the host's result message starts, its listeners
# run, or the parse of a large reply text starts: whichever comes first),
# when the first rows are in the table's body and when the frame after them
# has been painted. The message's own parse comes first, as the page may
# draw the first rows while the message is handed to its listeners.
WATCH = """
const w = window.__firstRows = { clickAt: performance.now() };
if (!window.__parseWrapped) {
  window.__parseWrapped = true;
  chrome.webview.addEventListener('message', e => {
    const t = window.__firstRows;
    const m = e.data;
    if (t && !t.replyAt && m && m.type === 'result' &&
        (typeof m.outUrl === 'string' || String(m.out || '').length > 1000000)) {
      t.replyAt = performance.now();
    }
  });
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const t = window.__firstRows;
    if (t && !t.replyAt && typeof text === 'string' && text.startsWith('{"type":"result"') &&
        (text.includes('"outUrl"') || text.length > 1000000)) {
      t.replyAt = performance.now();
    }
    if (t && !t.replyChars && typeof text === 'string' && text.length > 1000000) {
      if (!t.replyAt) t.replyAt = performance.now();
      t.replyChars = text.length;
    }
    return parse.call(JSON, text, reviver);
  };
}
const body = document.getElementById('rows');
const seen = new MutationObserver(() => {
  if (w.rowsAt || !w.replyAt || !body.children.length || !owners.length) return;
  w.rowsAt = performance.now();
  w.pendingAtFirstRows = !!document.querySelector('#heads th.sort-pending');
  seen.disconnect();
  requestAnimationFrame(() => setTimeout(() => { w.paintedAt = performance.now(); }, 0));
});
seen.observe(body, { childList: true });
// The count shows once every row is in (and sorted, with a sort column).
const sum = document.getElementById('sum');
const whole = new MutationObserver(() => {
  if (!w.rowsAt || !sum.textContent) return;
  w.wholeAt = performance.now();
  whole.disconnect();
});
whole.observe(sum, { childList: true, characterData: true, subtree: true });
return true;"""


def measure(host, mount, label):
    host.execute(WATCH)
    start_query(host, mount)
    t = host.wait_for("const w = window.__firstRows; return w.paintedAt && w.wholeAt && !busy ? w : null", timeout=180)
    rows = host.execute("return owners.length")
    shown = host.execute("return document.querySelectorAll('#rows tr').length")
    to_rows = t["rowsAt"] - t["replyAt"]
    to_paint = t["paintedAt"] - t["replyAt"]
    parsed = f"{t['replyChars'] / 1e6:.1f} M characters in one parse" if t.get("replyChars") else "read in pieces"
    print(f"{label}: {rows} owners ({parsed}), {shown} rows drawn; "
          f"reply to first rows {to_rows:.0f} ms, to the painted frame {to_paint:.0f} ms "
          f"(bound {FIRST_ROWS_BOUND_MS} ms); click to painted rows {t['paintedAt'] - t['clickAt']:.0f} ms; "
          f"reply to the whole table {t['wholeAt'] - t['replyAt']:.0f} ms"
          f"{'; first rows marked as not yet sorted' if t['pendingAtFirstRows'] else ''}")
    return rows, to_paint, t["pendingAtFirstRows"]


def main():
    exe = os.environ.get("QUARROW_EXE", "")
    holder = os.environ.get("QUARROW_HOLDER", "")
    holders = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    per_holder = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    if not exe or not holder:
        print(__doc__, file=sys.stderr)
        return 2
    expected = holders * per_holder
    missed = []
    print(f"load before: {os.getloadavg()[0]:.2f}")
    with held_tmpfs(holder, holders, per_holder, distinct_files=expected) as mount, \
            full_screen_window(exe) as host:
        for label, column in (("unsorted", -1), ("sorted by object path", 0)):
            if column >= 0:
                host.execute("sortBy(arguments[0]); return true", column)
            rows, to_paint, pending = measure(host, mount, label)
            if rows < expected:
                missed.append(f"{label}: {rows} of {expected} rows")
            if to_paint >= FIRST_ROWS_BOUND_MS:
                missed.append(f"{label}: first rows")
            if column >= 0 and to_paint < FIRST_ROWS_BOUND_MS and not pending:
                missed.append(f"{label}: early rows not marked as not yet sorted")
    return verdict(missed)


if __name__ == "__main__":
    sys.exit(main())
