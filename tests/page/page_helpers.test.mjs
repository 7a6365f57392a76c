// The page's pure helpers: quoting checked against the host's real argument
// splitter, reply parsing, time-out clamping, path merging, cell texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { loadPure } from './page_script.mjs';

const page = loadPure();
// Values made in the page's context have that context's prototypes.
const plain = v => JSON.parse(JSON.stringify(v));
const quote = p => page.run('quote')(p);

// Splits every text with the splitter the host uses (tests/helpers/argsplit).
function split(texts) {
  const exe = process.env.QUARROW_ARGSPLIT;
  assert.ok(exe, 'QUARROW_ARGSPLIT names the splitter helper');
  const r = spawnSync(exe, { input: texts.join('\0'), encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trimEnd().split('\n').map(line => JSON.parse(line));
}

test('quote: every path comes back unchanged from the host splitter', () => {
  const paths = [
    '/tmp/plain',
    '/tmp/with blanks/and\ttab',
    '/tmp/"quoted"',
    'C:\\dir\\',
    'C:\\dir\\\\',
    '\\',
    '\\\\server\\share\\',
    'a\\"b',
    'a\\\\"b',
    '"',
    '""',
    'a""b',
    '',
    ' leading and trailing ',
    '/tmp/文件 占用/报告.txt',
    '/tmp/line\nbreak',
    '/tmp/x; /tmp/y',
    '--handles',
    '/tmp/ends with quote"',
    '/tmp/ends with slash-quote\\"',
  ];
  const texts = paths.map(p => '--ui reveal --path ' + quote(p));
  const got = split(texts);
  paths.forEach((p, i) => {
    assert.deepEqual(got[i], ['--ui', 'reveal', '--path', p], 'path ' + JSON.stringify(p) + ' quoted as ' + texts[i]);
  });
});

test('quote: doubles only backslashes that precede a quote', () => {
  assert.equal(quote('a\\b'), '"a\\b"');
  assert.equal(quote('a\\'), '"a\\\\"');
  assert.equal(quote('a\\"b'), '"a\\\\\\"b"');
  assert.equal(quote(''), '""');
});

test('query command: the path text and options split back into their arguments', () => {
  const text = '/tmp/a b; /tmp/"c"\\; /mnt/usb\\';
  const cmd = page.run('queryCommand')(text, 1, 2500);
  assert.deepEqual(split(['--ui ' + cmd])[0], ['--ui', 'query', '--paths', text, '--handles', '1', '--timeout', '2500']);
  assert.match(page.run('queryCommand')('/x', 0, 8000), / --handles 0 --timeout 8000$/);
});

test('parse: JSON objects pass, anything else is a format error', () => {
  const parse = page.run('parse');
  const formatError = { ok: false, message: '返回格式错误' };
  const cases = [
    [{ out: '{"ok":true,"owners":[]}' }, { ok: true, owners: [] }],
    [{ code: 0 }, {}],
    [{ code: 0, out: null }, {}],
    [null, {}],
    [{ out: '执行超时' }, formatError],
    [{ out: '' }, formatError],
    [{ out: '{"ok":true,"owners":[{"file":"/tmp/a","pi' }, formatError],
    [{ out: 'null' }, formatError],
    [{ out: '[1,2]' }, formatError],
    [{ out: '42' }, formatError],
  ];
  for (const [input, want] of cases) {
    assert.deepEqual(plain(parse(input)), want, JSON.stringify(input));
  }
});

test('clampTimeout: base-10 reading clamped to 500..120000', () => {
  const clamp = page.run('clampTimeout');
  const cases = [
    ['8000', 8000], ['500', 500], ['120000', 120000], ['100', 500], ['0', 500], ['-9000', 500],
    ['120001', 120000], ['99999999999', 120000], ['abc', 500], ['', 500], ['  1500', 1500],
    ['2500ms', 2500], ['0x20', 500], ['1e5', 500], ['007000', 7000],
  ];
  for (const [text, want] of cases) assert.equal(clamp(text), want, JSON.stringify(text));
});

test('mergePaths: case-sensitive de-duplication and field normalising', () => {
  const merge = page.run('mergePaths');
  page.run('volumeRoots = []');

  let r = merge('/tmp/A;; \n /tmp/b ;', ['/tmp/a', '/tmp/A', ' /tmp/b ', '', null, '/tmp/c', '/tmp/c']);
  assert.equal(r.text, '/tmp/A; /tmp/b; /tmp/a; /tmp/c');
  assert.equal(r.added, 2);
  assert.equal(r.volume, false);

  r = merge('/tmp/A\r\n/tmp/b', ['/tmp/A', '/tmp/b']);
  assert.equal(r.added, 0);
  assert.equal(r.text, '/tmp/A; /tmp/b', 'nothing added still rewrites the field');

  r = merge('', ['  /srv/data  ']);
  assert.deepEqual([r.text, r.added], ['/srv/data', 1]);
});

test('isVolumeRoot: only the listed mount points, trailing slashes ignored', () => {
  page.run('volumeRoots = ["/", "/mnt/usb", "/media/盘 1"]');
  const isRoot = page.run('isVolumeRoot');
  const cases = [
    ['/', true], ['//', true], ['/mnt/usb', true], ['/mnt/usb/', true], ['/media/盘 1', true],
    ['/mnt', false], ['/mnt/usb2', false], ['/mnt/USB', false], ['/mnt/usb/file', false], ['', false],
    ['C:', false], ['C:\\', false],
  ];
  for (const [p, want] of cases) assert.equal(isRoot(p), want, p);
  assert.equal(page.run('mergePaths')('/tmp/a', ['/mnt/usb/']).volume, true);
  page.run('volumeRoots = []');
  assert.equal(isRoot('/'), false, 'without a drives list nothing is a volume root');
});

test('owner texts: labels, handle text and the ten cells', () => {
  const label = page.run('ownerLabel');
  const handle = page.run('handleText');
  const cells = o => plain(page.run('ownerCells')(o).map(c => c.text));

  assert.equal(label({ name: 'vim', pid: 42 }), 'vim (PID 42)');
  assert.equal(label({ pid: 0 }), '(未知进程) (PID 0)');
  assert.equal(label({ name: 'x' }), 'x (PID ?)');

  assert.equal(handle({}), '');
  assert.equal(handle({ handleType: '', access: '' }), '');
  assert.equal(handle({ access: 'R' }), 'File / R');
  assert.equal(handle({ handleType: 'Directory' }), 'Directory / 未知');

  assert.deepEqual(cells({}), ['', '(未知进程)', '', '', '', '否', '未知', '', '', '(无法读取)']);
  assert.deepEqual(
    cells({ file: '/tmp/a', name: 'cat', pid: 7, appType: '控制台', restartable: true, startTime: '2024-01-02 03:04:05',
      handleType: 'File', access: 'RW', source: '句柄视图', exe: '/usr/bin/cat' }),
    ['/tmp/a', 'cat', '7', '', '控制台', '是', '2024-01-02 03:04:05', 'File / RW', '句柄视图', '/usr/bin/cat']);
  assert.deepEqual(plain(page.run('ownerCells')({}).map(c => c.cls)), ['path', '', 'num', '', '', '', 'mono', 'mono', '', 'path']);

  // How it is held: the text with the lock after " · ", the detail and the
  // lock in the tip; the unit after the type and in its tip.
  const held = page.run('ownerCells')({ appType: '服务', unit: 'nginx.service', howText: '写 (fd 3)',
    howDetail: '写 (fd 3)\n映射', lockText: '锁: 写, 整个文件' });
  assert.deepEqual(plain([held[3].text, held[3].tip, held[4].text, held[4].tip]),
    ['写 (fd 3) · 锁: 写, 整个文件', '写 (fd 3)\n映射\n锁: 写, 整个文件', '服务 (nginx.service)', 'nginx.service']);
  const lockOnly = page.run('ownerCells')({ howText: '', howDetail: '', lockText: '锁: 读, 字节 0–99', unit: '' });
  assert.deepEqual(plain([lockOnly[3].text, lockOnly[3].tip, lockOnly[4].text]), ['锁: 读, 字节 0–99', '锁: 读, 字节 0–99', '']);
});

test('queryOutcome: stopped, failed, timed out and complete replies', () => {
  const outcome = (reply, n, stopped) => plain(page.run('queryOutcome')(reply, n, stopped));
  assert.deepEqual(outcome({ ok: false, error: '句柄枚举失败' }, 3, true), {
    text: '已停止，显示已找到的部分结果（3 条）；句柄枚举失败', kind: 'warn', stat: '已停止 · 3 条', colour: '#F0A43A' });
  assert.equal(outcome({ ok: true, error: 'ignored' }, 1, true).text, '已停止，显示已找到的部分结果（1 条）');
  assert.deepEqual(outcome({ ok: false, message: '返回格式错误' }, 0, false), {
    text: '查询失败：返回格式错误', kind: 'err', stat: '查询失败', colour: '#EF5B5B' });
  assert.equal(outcome({ ok: false, error: '找不到路径', message: 'm' }, 0, false).text, '查询失败：找不到路径');
  assert.equal(outcome({}, 0, false).text, '查询失败：未知错误', 'a reply without text is a failure');
  assert.deepEqual(outcome({ ok: true, stats: { rmMs: 12, handleMs: '9', timedOut: true } }, 2, false), {
    text: '查询完成：2 条记录，耗时 RM 12 ms / 句柄 0 ms（句柄枚举超时，结果可能不完整）', kind: 'warn',
    stat: '查询完成 · 2 条', colour: '#37C48C' });
  assert.equal(outcome({ ok: true, stats: { rmMs: 5, handleMs: 6, timedOut: false } }, 4, false).kind, 'ok');
  // Processes that could not be looked into and paths that failed make a
  // complete-looking answer a warning that says why.
  const partial = outcome({ ok: true, stats: { rmMs: 1, handleMs: 2, uninspected: 3 },
    failures: [{ path: '/x', code: 2, message: '路径不存在：/x' }] }, 0, false);
  assert.equal(partial.text, '查询完成：0 条记录，耗时 RM 1 ms / 句柄 2 ms；3 个进程无法检查（权限或资源不足），结果可能不完整；路径不存在：/x');
  assert.equal(partial.kind, 'warn');
});
