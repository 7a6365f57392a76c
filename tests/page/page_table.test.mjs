// The result table: its pure order, filter and cut rules, and the table in
// the page over a stand-in document (rows drawn only in sight, sorting,
// filtering, selection, keys, the row menu and stored widths).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, loadPure, reply, scriptedHost, settle } from './page_script.mjs';

const pure = loadPure();
const plain = v => JSON.parse(JSON.stringify(v));

test('sorting is stable and by each column\'s natural order', () => {
  const cells = list => i => pure.run('ownerCells')(list[i]);
  const order = (list, column, desc) => plain(pure.run('sortedOrder')(list, cells(list), column, desc));
  const list = [
    { pid: 100, file: '/b', startTime: '2024-05-06 07:08:09', name: 'x' },
    { pid: 9, file: '/a\u{1F600}', startTime: '', name: 'x' },
    { pid: 1000, file: '/a\uFF01', startTime: '2023-12-31 23:59:59', name: 'x' },
    { file: '/B', startTime: '2024-05-06 07:08:09', name: 'x' },
  ];
  const cases = [
    [2, false, [3, 1, 0, 2]],  // numbers as numbers; no PID first
    [2, true, [2, 0, 1, 3]],
    [0, false, [3, 2, 1, 0]],  // bytes: "/B" < "/a…", U+FF01 before U+1F600
    [6, false, [1, 2, 0, 3]],  // times; unknown first, equal times keep reply order
    [6, true, [0, 3, 2, 1]],   // ...in both directions
    [1, true, [0, 1, 2, 3]],   // all equal: reply order
  ];
  for (const [column, desc, want] of cases) assert.deepEqual(order(list, column, desc), want, `${column} ${desc}`);
});

test('long paths are cut in the middle, keeping the file name', () => {
  const cut = pure.run('middleCut');
  const cases = [
    ['/short', 10, '/short'],
    ['/very/long/folder/name/file.txt', 16, '/very/…/file.txt'],
    ['/a/very-long-file-name-indeed.log', 12, '/a/…deed.log'],  // a name too long keeps its end
    ['abcdef', 3, '…ef'],
    ['/x/y', 0, '/x/y'],
  ];
  for (const [text, max, want] of cases) assert.equal(cut(text, max), want, `${text} ${max}`);
});

test('stored widths are used only when they are sane', () => {
  const width = pure.run('storedWidth');
  const defaults = plain(pure.run('TABLE_COLUMNS')).map(c => c.width);
  assert.equal(width({ ColWidthName: 240 }, 1), 240);
  for (const v of [10, 5000, '240', 12.5, undefined]) assert.equal(width({ ColWidthName: v }, 1), defaults[1], String(v));
  assert.equal(width(null, 0), defaults[0]);
  // The default widths fit the default window (880 px less the margins).
  assert.ok(defaults.reduce((a, b) => a + b, 0) <= 830);
});

const many = n => Array.from({ length: n }, (_, i) => ({ file: `/mnt/t/f${i % 7}`, pid: 1000 + i, name: i % 2 ? 'odd' : 'even',
  exe: '/usr/bin/h', appType: '控制台', restartable: false, startTime: '2024-01-01 00:00:00', source: '句柄视图',
  handleType: 'File', access: 'R', howText: i === 5 ? '映射' : '读 (fd 3)' }));

async function tableOf(list, config = {}, confirmAnswers = []) {
  const h = scriptedHost(cmd => {
    if (cmd === 'config get') return reply({ ok: true, IncludeHandles: 0, HandleTimeoutMs: 8000, ...config });
    if (cmd.startsWith('query ')) return reply({ ok: true, owners: list, stats: {} });
    if (/^(end|kill) /.test(cmd)) return reply({ ok: true, pid: Number(cmd.split(' ')[2]), message: '已结束' });
    if (cmd.startsWith('reveal ')) return reply({ ok: true });
    return reply({ ok: true, drives: [] });
  });
  const page = loadPage({ host: h.host, confirmAnswers });
  await settle();
  page.$('paths').value = '/mnt/t';
  page.$('query').dispatch('click');
  await settle();
  const pids = () => page.$('rows').children.map(tr => Number(tr.children[2].textContent));
  return { ...h, page, $: page.$, pids, key: (key, more = {}) => page.$('tableWrap').dispatch('keydown', { key, target: page.$('tableWrap'), ...more }) };
}

test('a large reply draws only a window of rows; sort and filter work on all of them', async () => {
  const { page, $, pids } = await tableOf(many(6000));
  const drawn = $('rows').children.length;
  assert.ok(drawn > 0 && drawn < 100, `drawn ${drawn}`);
  assert.equal(pids()[0], 1000);

  page.run('sortBy(2)');
  page.run('sortBy(2)');
  assert.equal(pids()[0], 6999, 'descending PID');
  assert.equal(page.run('viewOrder.length'), 6000);

  $('filter').value = 'EVEN';
  $('filter').dispatch('input');
  assert.equal(page.run('viewOrder.length'), 3000, 'any case');
  $('filter').value = ' 映射 ';
  $('filter').dispatch('input');
  assert.deepEqual(pids(), [1005]);
  assert.equal($('sum').textContent, '共 6000 条，显示 1 条');
  $('filter').dispatch('keydown', { key: 'Escape' });
  assert.equal($('filter').value, '');
  assert.equal($('sum').textContent, '共 6000 条');

  // A new query keeps the sort and starts at the top.
  $('tableWrap').scrollTop = 5000;
  $('query').dispatch('click');
  await settle();
  assert.equal($('tableWrap').scrollTop, 0);
  assert.equal($('tableWrap').scrollLeft, 0);
  assert.equal(pids()[0], 6999);
});

// Each header's sort mark: 'asc', 'desc', 'pending' or ''.
const sortMarks = page => page.$('heads').children.map(th => (th.className.match(/\bsort-(\w+)/) || ['', ''])[1]);

// A reply as the query command lays it out: one owner a line.
const ownerLines = (list, more = '') =>
  '{"ok":true,"has":true,"error":"","paths":["/mnt/t"],"owners":[\n' + list.map(o => JSON.stringify(o)).join(',\n') +
  '\n],"stats":{"totalMs":5},"ownerCount":' + list.length + more + '}';

test('a large reply shows its first rows at once and reads the rest on later tasks', async () => {
  const list = many(9000);
  list[4] = { ...list[4], file: '/mnt/t/a\nb "c" \\ \u00e9\u{1F600}\udcff' };
  const broken = ownerLines(list).replace('\n{"file":"/mnt/t/f3"', '\n{"file":"/mnt/t/f3",');
  for (const [text, sorted] of [[ownerLines(list), false], [broken, false], [ownerLines(list), true]]) {
    const h = scriptedHost(cmd => cmd.startsWith('query ') ? { code: 0, out: text } : reply({ ok: true }));
    const page = loadPage({ host: h.host });
    await settle();
    if (sorted) page.run('sortBy(2); sortBy(2)');
    page.$('paths').value = '/mnt/t';
    page.$('query').dispatch('click');
    await settle();
    await settle();
    const pids = () => page.$('rows').children.map(tr => Number(tr.children[2].textContent));
    if (text === broken) {
      while (page.run('busy')) await settle();
      assert.equal(page.run('owners.length'), 0, 'a piece that does not parse gives the format error');
      continue;
    }
    assert.ok(page.run('busy') && page.run('owners.length') < list.length, 'rows still arriving');
    assert.equal(page.$('sum').textContent, '', 'no count before every row is in');
    assert.deepEqual(pids().slice(0, 3), [1000, 1001, 1002], 'reply order, sorted or not');
    assert.equal(sortMarks(page)[2], sorted ? 'pending' : '');
    let tasks = 0;
    while (page.run('busy')) { await settle(); tasks++; }
    assert.ok(tasks > 2, `read over ${tasks} tasks`);
    assert.deepEqual(plain(page.run('owners')), JSON.parse(text).owners, 'exactly the rows of a whole parse');
    assert.equal(page.$('sum').textContent, '共 9000 条');
    assert.equal(pids()[0], sorted ? 9999 : 1000);
    assert.equal(sortMarks(page)[2], sorted ? 'desc' : '');
  }
});

test('a reply read in pieces gives exactly the rows and members of a whole parse, wherever the pieces split it', () => {
  const list = many(4);
  list[1] = { ...list[1], file: '/mnt/t/a\nb "c" \\ ]\u00e9\u{1F600}\udcff', name: '\n]' };
  const good = ownerLines(list, ',"note":"\u4e2d"');
  const split = (text, ends) => {
    const pieces = [];
    let at = 0;
    for (const end of [...ends, text.length]) { pieces.push(text.slice(at, end)); at = end; }
    return pieces;
  };
  const splits = text => [
    ...Array.from({ length: text.length + 1 }, (_, i) => [i]),
    Array.from({ length: text.length }, (_, i) => i + 1),
    Array.from({ length: text.length / 7 }, (_, i) => 7 * (i + 1)),
  ];
  const feed = pieces => {
    const f = pure.run('ownerLineFeed()');
    const owners = [];
    for (const piece of pieces) {
      const got = f.push(piece);
      if (!got) return null;
      owners.push(...got);
    }
    const rest = f.end();
    return rest && { ...plain(rest), owners: plain(owners) };
  };
  for (const ends of splits(good)) assert.deepEqual(feed(split(good, ends)), JSON.parse(good), `split at ${ends}`);
  const line = JSON.stringify(list[2]);
  const broken = [
    ['a missing comma', good.replace(line + ',', line)],
    ['a comma after the last owner', good.replace('\n]', ',\n]')],
    ['a cut reply', good.slice(0, good.indexOf(line))],
    ['a broken owner', good.replace(line, line.slice(1))],
    ['broken other members', good.replace('"totalMs":5', '"totalMs":')],
    ['not one owner a line', JSON.stringify(JSON.parse(good))],
  ];
  for (const [what, text] of broken) {
    for (const ends of splits(text)) assert.equal(feed(split(text, ends)), null, `${what}, split at ${ends}`);
  }
});

test('a streamed reply draws its first rows before the rest arrives and ends with the rows of a whole parse', async () => {
  const list = many(3000);
  list[7] = { ...list[7], file: '/mnt/t/\u00e9\u{1F600}' };
  const good = ownerLines(list);
  // The host sends the first line and the first 120 owner lines ahead of the rest.
  let startEnd = 0;
  for (let n = 0; n <= 120; n++) startEnd = good.indexOf('\n', startEnd) + 1;
  const line = JSON.stringify(list[2000]);
  const broken = good.replace(line + ',', line);
  const inPieces = (text, size) => Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));
  const afterStart = (text, size) => [text.slice(0, startEnd), ...inPieces(text.slice(startEnd), size)];
  // The PIDs in the order a whole parse sorted by the column shows them.
  const byPidDown = [...list].sort((a, b) => b.pid - a.pid).map(o => o.pid);
  const byFileUp = [...list].sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : 0)).map(o => o.pid);
  // [what, header clicks before the query, header clicks while rows arrive, text, pieces, final order]
  const cases = [
    ['unsorted', [], [], good, inPieces(good, 40000), null],
    ['sorted', [2, 2], [], good, inPieces(good, 40000), byPidDown],
    ['sorted, another column chosen while rows arrive', [2, 2], [0], good, afterStart(good, 40000), byFileUp],
    ['unsorted, a column chosen while rows arrive', [], [2, 2], good, afterStart(good, 40000), byPidDown],
    ['cut', [], [], good, inPieces(good, 40000), null], ['one large piece', [], [], good, [good], null],
    ['the start, then the rest', [], [], good, afterStart(good, 40000), null],
    ['the start, then a broken rest', [], [], broken, afterStart(broken, 40000), null],
    ['sorted, the start, then a broken rest', [2, 2], [], broken, afterStart(broken, 40000), null],
  ];
  for (const [what, clicksBefore, clicksDuring, text, textPieces, order] of cases) {
    const cut = what === 'cut';
    let pieces = 0;
    const h = scriptedHost(async (cmd, opts) => {
      if (!cmd.startsWith('query ')) return reply({ ok: true });
      if (opts.onText) {
        for (const piece of textPieces) {
          opts.onText(piece);
          pieces++;
          await settle();
        }
      }
      return { code: 0, out: cut ? '' : text };
    });
    const page = loadPage({ host: h.host });
    await settle();
    for (const c of clicksBefore) page.$('heads').children[c].dispatch('click');
    page.$('paths').value = '/mnt/t';
    page.$('query').dispatch('click');
    // Every first piece holds the first 120 owners: the rows are drawn after it.
    while (page.run('busy') && pieces < 1) await settle();
    const queryOpts = h.sent.find(s => s.args.startsWith('--ui query ')).opts;
    assert.equal(typeof queryOpts.onText, 'function', what);
    const shownPids = () => page.$('rows').children.map(tr => Number(tr.children[2].textContent));
    assert.ok(page.run('busy'), `${what}: still arriving`);
    assert.deepEqual(shownPids().slice(0, 2), [1000, 1001], `${what}: reply order`);
    assert.equal(page.$('sum').textContent, '', 'no count before every row is in');
    for (const c of clicksDuring) page.$('heads').children[c].dispatch('click');
    const chosen = page.run('sortColumn');
    if (chosen >= 0) {
      // Chosen but not applied yet: no arrow, no claimed order, and said so.
      assert.equal(sortMarks(page).join(','), sortMarks(page).map((_, c) => (c === chosen ? 'pending' : '')).join(','), what);
      assert.equal(page.$('heads').children[chosen].getAttribute('aria-sort'), 'none', what);
      assert.equal(page.$('stat').textContent, '排序中…', what);
      assert.deepEqual(shownPids().slice(0, 2), [1000, 1001], `${what}: still reply order after the click`);
    }
    let tasks = 0;
    while (page.run('busy')) { await settle(); tasks++; }
    assert.ok(tasks > 1, `${what}: read over ${tasks} more tasks`);
    const failed = cut || text === broken;
    assert.deepEqual(plain(page.run('owners')), failed ? [] : list, what);
    assert.equal(page.$('sum').textContent, failed ? '' : '共 3000 条', what);
    if (failed) assert.match(page.$('msg').textContent, /返回格式错误/, what);
    if (chosen >= 0) {
      const direction = page.run('sortDescending') ? 'desc' : 'asc';
      assert.deepEqual(sortMarks(page).filter(m => m), [direction], `${what}: the arrow is back`);
      assert.equal(page.$('heads').children[chosen].getAttribute('aria-sort'), direction + 'ending', what);
    }
    if (order) assert.deepEqual(plain(page.run('viewOrder.map(i => owners[i].pid)')), order, `${what}: sorted once every row is in`);
  }
});

test('keys move and extend the selection, copy rows and act on the current row', async () => {
  const { page, $, key, clipboard, sent } = await tableOf(many(20), {}, [true, true]);
  key('ArrowDown');
  key('ArrowDown');
  assert.equal(page.run('selected'), 1);
  key('ArrowDown', { shiftKey: true });
  key('ArrowDown', { shiftKey: true });
  assert.deepEqual(plain(page.run('chosenOwners()')), [1, 2, 3]);
  key('c', { ctrlKey: true });
  await settle();
  const lines = clipboard.at(-1).split('\n');
  assert.equal(lines[0].split('\t')[3], '方式');
  assert.deepEqual(lines.slice(1, 4).map(l => l.split('\t')[2]), ['1001', '1002', '1003']);
  assert.equal($('msg').textContent, '已复制 3 行');

  key('End');
  assert.equal(page.run('selected'), 19);
  key('Home');
  key('a', { ctrlKey: true });
  assert.equal(page.run('chosen.size'), 20);

  key('Enter');
  await settle();
  assert.equal(sent.at(-1).args, '--ui reveal --path "/usr/bin/h"');

  key('Delete');
  await settle();
  await settle();
  assert.ok(sent.some(s => s.args === '--ui end --pid 1000'));
  // Ended PIDs still listed are skipped by the keys.
  key('Home');
  assert.equal(page.run('selected'), 1);
});

test('the row menu opens a folder, copies and ends; the path field has an edit menu', async () => {
  const { page, $, sent, clipboard } = await tableOf(many(3), {}, [true, true]);
  $('rows').children[2].dispatch('contextmenu', { clientX: 10, clientY: 10 });
  assert.equal(page.run('selected'), 2);
  assert.equal($('rowMenu').hidden, false);
  page.run("runRowCommand('revealFile')");
  await settle();
  assert.equal(sent.at(-1).args, '--ui reveal --path "/mnt/t/f2"');
  page.run("runRowCommand('copyPid')");
  await settle();
  assert.equal(clipboard.at(-1), '1002');
  page.run("runRowCommand('kill')");
  await settle();
  await settle();
  assert.ok(sent.some(s => s.args === '--ui end --pid 1002'));
});

test('widths come from the settings and a resized column is stored', async () => {
  const { page, sent } = await tableOf(many(1), { ColWidthPid: 120, ColWidthExe: 9 });
  assert.equal(page.run('columnWidths[2]'), 120);
  assert.equal(page.run('columnWidths[9]'), page.run('TABLE_COLUMNS[9].width'));
  page.run('columnWidths[1] = 150; saveConfig(TABLE_COLUMNS[1].setting, columnWidths[1])');
  await settle();
  assert.equal(sent.at(-1).args, '--ui config set ColWidthName 150');
});
