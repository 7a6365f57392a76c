// The table's pure side: its columns, the order of rows, the filter, long
// paths cut in the middle and rows as text. No DOM and no host, so the
// page's unit tests load it with helpers.js alone.
'use strict';

// In the order of the header cells in index.html and of ownerCells(). The
// widths fit the default window; setting is the stored width's key.
const TABLE_COLUMNS = [
  { sort: 'bytes', width: 156, setting: 'ColWidthFile' },
  { sort: 'bytes', width: 88, setting: 'ColWidthName' },
  { sort: 'number', width: 56, setting: 'ColWidthPid' },
  { sort: 'bytes', width: 88, setting: 'ColWidthHow' },
  { sort: 'bytes', width: 60, setting: 'ColWidthType' },
  { sort: 'bytes', width: 46, setting: 'ColWidthRestart' },
  { sort: 'time', width: 100, setting: 'ColWidthStart' },
  { sort: 'bytes', width: 72, setting: 'ColWidthHandle' },
  { sort: 'bytes', width: 56, setting: 'ColWidthSource' },
  { sort: 'bytes', width: 100, setting: 'ColWidthExe' },
];
const COLUMN_MIN_WIDTH = 32;
const COLUMN_MAX_WIDTH = 2000;

// Orders two texts as their UTF-8 bytes would: by code point. UTF-16 units
// agree with that except that surrogates (code points above U+FFFF) must
// come after U+E000..U+FFFF.
function compareBytes(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    let x = a.charCodeAt(i);
    let y = b.charCodeAt(i);
    if (x === y) continue;
    if (x >= 0xD800) x = x <= 0xDFFF ? x + 0x2000 : x - 0x800;
    if (y >= 0xD800) y = y <= 0xDFFF ? y + 0x2000 : y - 0x800;
    return x - y;
  }
  return a.length - b.length;
}

// The value a row sorts by in a column. Missing numbers and times sort
// first ascending, like the empty text does.
function sortKey(o, column, cellText) {
  const kind = TABLE_COLUMNS[column].sort;
  if (kind === 'number') return typeof o.pid === 'number' && Number.isFinite(o.pid) ? o.pid : -1;
  // Start times are "YYYY-MM-DD HH:MM:SS", so their text order is their
  // time order; "未知" stands for none.
  if (kind === 'time') return o.startTime ? String(o.startTime) : '';
  return cellText;
}

// True when a text holds a UTF-16 surrogate (a code point above U+FFFF).
const SURROGATE = /[\uD800-\uDFFF]/;

// The owner indices in the order of column (ascending or descending),
// stable: equal rows keep their reply order in both directions. Only text
// columns build the rows' cells; without surrogates in any key the engine's
// own comparison of UTF-16 units is already the byte order.
function sortedOrder(list, cellsOf, column, descending) {
  const kind = TABLE_COLUMNS[column].sort;
  const keys = list.map((o, i) => sortKey(o, column, kind === 'bytes' ? cellsOf(i)[column].text : ''));
  const numeric = kind === 'number';
  const unitOrder = !numeric && !keys.some(k => SURROGATE.test(k));
  const compare = numeric ? (x, y) => x - y : unitOrder ? (x, y) => (x < y ? -1 : x > y ? 1 : 0) : compareBytes;
  const sign = descending ? -1 : 1;
  const order = list.map((_, i) => i);
  order.sort((a, b) => {
    const d = compare(keys[a], keys[b]);
    return d !== 0 ? sign * d : a - b;
  });
  return order;
}

// The filter text as the rows' texts are matched: trimmed, lower case.
function filterNeedle(text) {
  return String(text || '').trim().toLowerCase();
}

// One text a row is matched against: every cell and tool tip.
function rowHaystack(cells) {
  return cells.map(c => c.text + (c.tip ? '\n' + c.tip : '')).join('\n').toLowerCase();
}

// Text cut to at most max characters by taking out the middle, so that the
// end of a path (its file name) stays visible.
function middleCut(text, max) {
  const s = String(text);
  if (!(max >= 1) || s.length <= max) return s;
  if (max < 4) return '…' + s.slice(s.length - (max - 1));
  const slash = s.lastIndexOf('/');
  const name = slash >= 0 ? s.length - slash : s.length;
  // The name keeps its place unless it alone is longer than the room;
  // then at least a few leading characters remain to show where it is.
  const tail = Math.max(Math.min(name, max - 4), Math.ceil((max - 1) / 2));
  const head = max - 1 - tail;
  return s.slice(0, head) + '…' + s.slice(s.length - tail);
}

// Rows as tab-separated lines, headed by the column titles: what Ctrl+C
// and "复制行" put on the clipboard.
function rowsAsText(titles, cellRows) {
  const clean = t => String(t).replace(/[\t\r\n]+/g, ' ');
  return [titles, ...cellRows.map(cells => cells.map(c => c.text))].map(r => r.map(clean).join('\t')).join('\n') + '\n';
}

// A stored column width, or the default when none (or nonsense) is stored.
function storedWidth(config, column) {
  const v = config ? config[TABLE_COLUMNS[column].setting] : undefined;
  return typeof v === 'number' && Number.isInteger(v) && v >= COLUMN_MIN_WIDTH && v <= COLUMN_MAX_WIDTH
    ? v : TABLE_COLUMNS[column].width;
}

// A query reply laid out one owner a line (each owner object alone on its
// line, the reply's other members on the first and the last line), read a
// piece at a time: null when the text is not laid out so or its other
// members do not parse. rest holds those members with an empty owners
// array; next(lines, chars) gives the following owners, at least lines of
// them or about chars characters' worth, up to the end; null when a piece
// does not parse.
function ownerLineReader(text) {
  const HEAD_END = '"owners":[';
  const headEnd = text.indexOf('\n');
  const tailStart = text.lastIndexOf('\n');
  if (headEnd < HEAD_END.length || tailStart <= headEnd || !text.startsWith(HEAD_END, headEnd - HEAD_END.length) ||
      !text.startsWith(']', tailStart + 1)) {
    return null;
  }
  let rest;
  try {
    rest = JSON.parse(text.slice(0, headEnd) + text.slice(tailStart + 1));
  } catch (e) {
    return null;
  }
  if (!rest || typeof rest !== 'object' || Array.isArray(rest) || !Array.isArray(rest.owners)) return null;
  let at = headEnd + 1;
  return {
    rest,
    done: () => at >= tailStart,
    next(lines, chars) {
      if (at >= tailStart) return [];
      let end = at;
      if (lines > 0) {
        for (let n = 0; n < lines && end < tailStart; n++) end = text.indexOf('\n', end + 1);
      } else {
        end = at + chars >= tailStart ? tailStart : text.indexOf('\n', at + chars);
      }
      // Every line but the last ends with the comma between owners.
      const piece = text.slice(at, end < tailStart ? end - 1 : end);
      at = end + 1;
      try {
        const list = JSON.parse('[' + piece + ']');
        return Array.isArray(list) ? list : null;
      } catch (e) {
        return null;
      }
    },
  };
}

// The same layout read as its text arrives. push(piece) takes the next
// piece of the text (pieces may split lines anywhere) and gives the owners
// of the lines it completed, [] when none; null from the first piece that
// shows the text is not laid out so or holds a line that does not parse.
// end() gives the reply's other members with an empty owners array once
// the whole text is in, else null.
function ownerLineFeed() {
  const HEAD_END = '"owners":[';
  let head = null;
  let carry = '';
  let tail = null;
  let lines = 0;
  let failed = false;
  const fail = () => { failed = true; return null; };
  const list = part => {
    try {
      const owners = JSON.parse('[' + part + ']');
      return Array.isArray(owners) ? owners : fail();
    } catch (e) {
      return fail();
    }
  };
  return {
    push(piece) {
      if (failed) return null;
      if (tail !== null) {
        tail += piece;
        return [];
      }
      const text = carry + piece;
      let start = 0;
      if (head === null) {
        const n = text.indexOf('\n');
        if (n < 0) {
          carry = text;
          return [];
        }
        head = text.slice(0, n);
        if (!head.endsWith(HEAD_END)) return fail();
        start = n + 1;
      }
      // The line that starts with the array's end holds the other members.
      const mark = text.startsWith(']', start) ? start - 1 : text.indexOf('\n]', start);
      if (mark >= start || (mark === start - 1 && text.startsWith(']', start))) {
        const stop = mark + 1;
        tail = text.slice(stop);
        carry = '';
        // The last owner line ends without the comma between owners.
        const part = text.slice(start, Math.max(start, mark));
        if (!part) return lines ? fail() : [];
        lines += 1;
        return list(part);
      }
      // A line without the comma may be the last owner's: it waits to see
      // whether the array's end follows.
      let last = text.lastIndexOf('\n');
      if (last >= start && text.charCodeAt(last - 1) !== 0x2C) last = text.lastIndexOf('\n', last - 1);
      if (last < start) {
        carry = text.slice(start);
        return [];
      }
      carry = text.slice(last + 1);
      if (text.charCodeAt(last - 1) !== 0x2C) return fail();
      lines += 1;
      return list(text.slice(start, last - 1));
    },
    end() {
      if (failed || tail === null) return null;
      try {
        const rest = JSON.parse(head + tail);
        return rest && typeof rest === 'object' && !Array.isArray(rest) && Array.isArray(rest.owners) ? rest : null;
      } catch (e) {
        return null;
      }
    },
  };
}
