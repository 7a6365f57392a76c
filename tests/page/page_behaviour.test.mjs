// The page's script end to end over a stand-in document and a scripted
// host: start-up, queries (including broken replies and stop), paths,
// settings, owner actions and close preparation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, reply, scriptedHost, settle } from './page_script.mjs';

const OWNER = { file: '/tmp/held', pid: 42, name: 'holder', exe: '/usr/bin/holder', appType: '控制台', restartable: false,
  startTime: '2024-05-06 07:08:09', source: '文件视图', handleType: '', access: '', handles: 0, service: '' };

// A host with the usual start-up answers; `more` answers anything else.
function standardHost(more = () => undefined, config = { ok: true, IncludeHandles: 0, HandleTimeoutMs: 8000 }) {
  return scriptedHost((cmd, opts) => {
    const custom = more(cmd, opts);
    if (custom !== undefined) return custom;
    if (cmd === 'config get') return reply(config);
    if (cmd === 'drives') return reply({ ok: true, drives: [{ root: '/', type: '本地磁盘' }, { root: '/mnt/usb', type: '可移动' }] });
    if (cmd.startsWith('config set ')) {
      const [, , key, value] = cmd.split(' ');
      return reply({ ok: true, key, value: Number(value) });
    }
    return reply({ ok: false, message: 'unexpected ' + cmd });
  });
}

async function started(more, config) {
  const h = standardHost(more, config);
  const page = loadPage({ host: h.host, confirmAnswers: [] });
  await settle();
  return { ...h, page, $: page.$ };
}

const commands = sent => sent.map(s => s.args);

test('start-up applies stored settings in range and greets', async () => {
  const cases = [
    [{ ok: true, IncludeHandles: 1, HandleTimeoutMs: 3000 }, true, '3000'],
    [{ ok: true, IncludeHandles: 0, HandleTimeoutMs: 100 }, false, '8000'],
    [{ ok: true, IncludeHandles: 5, HandleTimeoutMs: 200000 }, true, '8000'],
    ['不是 JSON', false, '8000'],
  ];
  for (const [config, checked, timeout] of cases) {
    const { $, sent } = await started(undefined, config);
    assert.equal($('handles').checked, checked, JSON.stringify(config));
    assert.equal($('timeout').value, timeout, JSON.stringify(config));
    assert.equal($('msg').textContent, '拖入文件/目录/卷，或点击“文件…/目录…/卷…”添加后查询');
    assert.equal($('stat').textContent, '就绪');
    // Before the first query the table invites input instead of reporting
    // that nothing matched.
    assert.equal($('empty').textContent, '拖入文件/目录/卷，或点击“文件…/目录…/卷…”添加后点击“查询”');
    assert.deepEqual(commands(sent), ['--ui config get', '--ui drives']);
    assert.equal(sent[0].opts.timeoutMs, 0);
  }
});

test('query: owners fill the table and enable the result actions', async () => {
  const { $, page, sent } = await started(cmd => cmd.startsWith('query ')
    ? reply({ ok: true, has: true, error: '', paths: ['/tmp/held'], owners: [OWNER, { ...OWNER, pid: 43 }],
      stats: { rmMs: 3, handleMs: 4, timedOut: false }, ownerCount: 2 })
    : undefined);
  $('paths').value = '/tmp/held file';
  $('query').dispatch('click');
  assert.equal(page.run('busy'), true);
  assert.equal($('query').disabled, true);
  assert.equal($('stop').disabled, false);
  assert.equal($('empty').textContent, '查询中… 0.0 秒 · 正在开始');
  await settle();

  const q = sent.find(s => s.args.startsWith('--ui query'));
  assert.equal(q.args, '--ui query --paths "/tmp/held file" --handles 0 --timeout 8000');
  assert.equal(q.opts.lane, 'query');
  assert.equal(page.run('busy'), false);
  assert.equal($('rows').children.length, 2);
  assert.equal($('rows').children[1].children[2].textContent, '43');
  assert.equal($('rows').children[0].children[9].title, '/usr/bin/holder');
  assert.equal($('sum').textContent, '共 2 条');
  assert.equal($('empty').hidden, true);
  assert.equal($('msg').textContent, '查询完成：2 条记录，耗时 文件视图 3 ms / 句柄 4 ms');
  assert.equal($('msg').className, 'msgline ok');
  assert.equal($('stat').textContent, '查询完成 · 2 条');
  assert.equal($('dot').style.background, '#37C48C');
  assert.equal($('copy').disabled, false);
  assert.equal($('kill').disabled, true, 'no row selected yet');

  $('rows').children[1].dispatch('click');
  assert.equal(page.run('selected'), 1);
  assert.equal($('rows').children[1].className, 'sel cur');
  assert.equal($('msg').textContent, '已选：holder (PID 43) · /usr/bin/holder');
  assert.equal($('kill').disabled, false);
});

test('query: any reply, a broken one included, ends the busy state', async () => {
  const cases = [
    [{ code: -3, out: '执行超时', timeout: true }, '查询失败：返回格式错误'],
    [{ code: 0, out: '{"ok":true,"owners":[{"file":"/tmp/a","pid":1' }, '查询失败：返回格式错误'],
    [{ code: -1 }, '查询失败：未知错误'],
    [reply({ ok: false, error: '找不到文件', owners: [] }), '查询失败：找不到文件'],
  ];
  for (const [answer, message] of cases) {
    const { $, page } = await started(cmd => cmd.startsWith('query ') ? answer : undefined);
    $('paths').value = '/tmp/x';
    $('paths').dispatch('keydown', { key: 'Enter' });
    await settle();
    assert.equal(page.run('busy'), false, message);
    assert.equal($('msg').textContent, message);
    assert.equal($('msg').className, 'msgline err');
    assert.equal($('stat').textContent, '查询失败');
    for (const id of ['query', 'paths', 'handles', 'timeout', 'pickVol']) assert.equal($(id).disabled, false, id);
    assert.equal($('stop').disabled, true);
  }
});

test('query: empty field warns and sends nothing; Enter while composing does not query', async () => {
  const { $, sent } = await started();
  $('paths').value = ' ;  ';
  $('paths').value = '   ';
  $('query').dispatch('click');
  assert.equal($('msg').textContent, '请先选择或拖入要查询的文件、目录或卷。');
  assert.equal($('stat').textContent, '请先添加路径');
  $('paths').value = '/tmp/x';
  $('paths').dispatch('keydown', { key: 'Enter', isComposing: true });
  await settle();
  assert.ok(!commands(sent).some(c => c.startsWith('--ui query')));
});

test('stop during a query shows the partial result with the query error', async () => {
  let answerQuery;
  const { $, sent } = await started(cmd => cmd.startsWith('query ')
    ? new Promise(resolve => { answerQuery = resolve; })
    : cmd === 'cancel' ? reply({ ok: true, canceled: true }) : undefined);
  $('paths').value = '/';
  $('query').dispatch('click');
  await settle();
  $('stop').dispatch('click');
  assert.equal($('stop').disabled, true);
  assert.equal($('msg').textContent, '正在停止…');
  assert.equal(commands(sent).at(-1), '--ui cancel');
  answerQuery(reply({ ok: false, error: '句柄枚举失败', owners: [OWNER] }));
  await settle();
  assert.equal($('msg').textContent, '已停止，显示已找到的部分结果（1 条）；句柄枚举失败');
  assert.equal($('msg').className, 'msgline warn');
  assert.equal($('stat').textContent, '已停止 · 1 条');
  assert.equal($('rows').children.length, 1);
});

test('time-out field is clamped and written back at query and on change', async () => {
  const { $, sent } = await started(cmd => cmd.startsWith('query ') ? reply({ ok: true, owners: [] }) : undefined);
  $('timeout').value = '100';
  $('paths').value = '/tmp/x';
  $('query').dispatch('click');
  await settle();
  assert.match(commands(sent).find(c => c.startsWith('--ui query')), / --timeout 500$/);
  assert.equal($('timeout').value, '500');

  $('timeout').value = '999999';
  $('timeout').dispatch('change');
  await settle();
  assert.equal($('timeout').value, '120000');
  assert.equal(commands(sent).at(-1), '--ui config set HandleTimeoutMs 120000');
});

test('time-out field refuses text that is no number and keeps the last good value', async () => {
  const { $, sent } = await started(cmd => cmd.startsWith('query ') ? reply({ ok: true, owners: [] }) : undefined,
    { ok: true, IncludeHandles: 0, HandleTimeoutMs: 3000 });
  for (const typed of ['abc', '12x', '-5', '']) {
    $('timeout').value = typed;
    $('timeout').dispatch('change');
    await settle();
    assert.equal($('timeout').value, '3000', typed);
    assert.equal($('timeout').classList.contains('bad'), true, typed);
    assert.equal($('msg').textContent, '句柄超时必须是 500 到 120000 之间的整数（毫秒），已恢复为 3000', typed);
    assert.equal($('msg').className, 'msgline err');
  }
  assert.equal(commands(sent).filter(c => c.startsWith('--ui config set')).length, 0, 'nothing refused is stored');

  // A query with a refused text in the field does not start.
  $('timeout').value = 'abc';
  $('paths').value = '/tmp/x';
  $('query').dispatch('click');
  await settle();
  assert.equal(commands(sent).filter(c => c.startsWith('--ui query')).length, 0);
  assert.equal($('timeout').value, '3000');

  $('timeout').value = ' 2500 ';
  $('timeout').dispatch('change');
  await settle();
  assert.equal($('timeout').classList.contains('bad'), false);
  assert.equal(commands(sent).at(-1), '--ui config set HandleTimeoutMs 2500');
});

test('a running query shows its elapsed time and phase from the progress command', async () => {
  let finish;
  const progress = [
    { ok: true, running: true, phase: 'resolve', processes: 0, descriptors: 0, matched: 0 },
    { ok: true, running: true, phase: 'scan', processes: 120, descriptors: 4000, matched: 3 },
  ];
  const { $, page, sent } = await started(cmd => {
    if (cmd.startsWith('query ')) return new Promise(resolve => { finish = () => resolve(reply({ ok: true, owners: [] })); });
    if (cmd === 'progress') return reply(progress.length > 1 ? progress.shift() : progress[0]);
    return undefined;
  });
  $('paths').value = '/tmp/x';
  $('query').dispatch('click');
  const waitFor = async test => {
    for (let i = 0; i < 100 && !test(); i++) await new Promise(r => setTimeout(r, 20));
    return test();
  };
  assert.ok(await waitFor(() => /正在扫描描述符/.test($('stat').textContent)), $('stat').textContent);
  assert.match($('stat').textContent,
    /^查询中… \d+\.\d 秒 · 正在扫描描述符：已查看 120 个进程、4000 个描述符，匹配 3 处$/);
  assert.equal($('empty').textContent, $('stat').textContent);
  assert.equal($('stop').disabled, false);
  finish();
  await settle();
  assert.equal(page.run('busy'), false);
  const asked = commands(sent).filter(c => c === '--ui progress').length;
  await new Promise(r => setTimeout(r, 600));
  assert.equal(commands(sent).filter(c => c === '--ui progress').length, asked, 'no progress is asked while idle');
  assert.equal($('stat').textContent, '查询完成 · 0 条');
});

test('open location shows a busy state until the host answers', async () => {
  let answer;
  const { $ } = await withSelectedOwner(cmd => cmd.startsWith('reveal ')
    ? new Promise(resolve => { answer = () => resolve(reply({ ok: true })); }) : undefined, []);
  $('open').dispatch('click');
  await settle();
  assert.equal($('open').disabled, true);
  assert.equal($('open').classList.contains('working'), true);
  assert.equal($('stat').textContent, '正在打开位置…');
  answer();
  await settle();
  assert.equal($('open').disabled, false);
  assert.equal($('open').classList.contains('working'), false);
  assert.equal($('stat').textContent, '已打开位置');
});

test('dropping a mount point turns the handle view on once; duplicates add nothing', async () => {
  const { $, host, sent } = await started();
  $('paths').value = '/tmp/A';
  host.drop(['/tmp/a', '/mnt/usb/']);
  await settle();
  assert.equal($('paths').value, '/tmp/A; /tmp/a; /mnt/usb/');
  assert.equal($('handles').checked, true);
  assert.equal(commands(sent).at(-1), '--ui config set IncludeHandles 1');
  assert.equal($('msg').textContent, '已添加卷并启用句柄视图（卷占用只能由句柄枚举发现）');
  assert.equal($('stat').textContent, '已添加路径');

  const count = sent.length;
  host.drop(['/tmp/A', '/mnt/usb/']);
  await settle();
  assert.equal($('msg').textContent, '路径已在列表中');
  assert.equal($('msg').className, 'msgline warn');
  assert.equal(sent.length, count);

  host.drop(['/srv/x']);
  assert.equal($('msg').textContent, '已添加 1 个路径，点击“查询”开始');
  assert.equal($('msg').className, 'msgline ok');
});

test('a refused setting shows its message', async () => {
  const { $ } = await started(cmd => cmd.startsWith('config set') ? reply({ ok: false, message: '无法写入注册表配置' }) : undefined);
  $('handles').checked = true;
  $('handles').dispatch('change');
  await settle();
  assert.equal($('msg').textContent, '保存设置失败：无法写入注册表配置');
  assert.equal($('msg').className, 'msgline err');
});

async function withSelectedOwner(more, confirmAnswers) {
  const h = standardHost(cmd => cmd.startsWith('query ') ? reply({ ok: true, owners: [OWNER] }) : more(cmd));
  const page = loadPage({ host: h.host, confirmAnswers });
  await settle();
  page.$('paths').value = '/tmp/held';
  page.$('query').dispatch('click');
  await settle();
  page.$('rows').children[0].dispatch('click');
  return { ...h, page, $: page.$ };
}

// The end-process flow asks to quit first ("请求退出", SIGTERM with a
// grace); only a process still running after it is offered "强制结束".
const ENDED = reply({ ok: true, pid: 42, outcome: 'ended', steps: ['terminate'], endedBy: 'terminate',
  message: '进程 PID 42 已在 SIGTERM 后退出' });
const STILL_RUNNING = reply({ ok: false, pid: 42, outcome: 'stillRunning', steps: ['terminate'], endedBy: '',
  message: '进程 PID 42 收到 SIGTERM 后 3000 ms 内未退出，仍在运行' });
const KILLED = reply({ ok: true, pid: 42, message: '已结束进程 PID 42' });

test('end process: declining the first question sends nothing', async () => {
  const { $, page, sent } = await withSelectedOwner(() => ENDED, [false]);
  $('kill').dispatch('click');
  await settle();
  assert.ok(!commands(sent).some(c => /^--ui (end|kill) /.test(c)));
  assert.deepEqual(page.confirmButtons, ['请求退出']);
  assert.match(page.confirms[0], /^确定要结束 holder \(PID 42\) 吗？\n\n将先请求程序退出（SIGTERM）/);
  assert.equal(await page.run('endProcessFlow(null)'), null);
});

test('end process: a service holder is warned that its manager may restart it', async () => {
  const { page } = await withSelectedOwner(() => ENDED, [false]);
  await page.run("endProcessFlow({ pid: 42, name: 'holder', unit: 'db.service' })");
  assert.match(page.confirms[0], /\n\n它属于系统服务 db\.service，服务管理器可能会重新启动它。\n\n将先请求程序退出/);
});

test('end process: a process that quits is never force-ended, and its row is marked', async () => {
  const { $, page, sent } = await withSelectedOwner(cmd => cmd.startsWith('end ') ? ENDED : KILLED, [true, true]);
  const result = await page.run('endProcessFlow(selectedOwner())');
  await settle();
  assert.deepEqual({ ...result }, { ended: true, endedBy: 'terminate' });
  assert.deepEqual(commands(sent).slice(-2), ['--ui end --pid 42', '--ui query --paths "/tmp/held" --handles 0 --timeout 8000']);
  assert.ok(!commands(sent).some(c => c.startsWith('--ui kill')));
  assert.equal(page.confirms.length, 1);
  assert.equal($('msg').textContent, '进程 PID 42 已在 SIGTERM 后退出', 'the refresh keeps the action message');
  assert.equal($('msg').className, 'msgline ok');
  // Still listed after the refresh: marked, and no longer selectable.
  assert.match($('rows').children[0].className, /\bended\b/);
  assert.equal(page.run('selected'), -1);
  assert.equal($('kill').disabled, true);
});

test('end process: still running offers a forced end, and only then kills', async () => {
  const answer = cmd => cmd.startsWith('end ') ? STILL_RUNNING : cmd.startsWith('kill ') ? KILLED : undefined;
  const cases = [
    // answers, kill sent, result, message, message kind, status
    [[true, true], true, { ended: true, endedBy: 'kill' }, '已结束进程 PID 42', 'ok', '已结束进程 PID 42'],
    [[true, false], false, { ended: false, endedBy: '' },
      '进程 PID 42 收到 SIGTERM 后 3000 ms 内未退出，仍在运行', 'warn', '进程仍在运行'],
  ];
  for (const [answers, killSent, expected, message, kind, stat] of cases) {
    const { $, page, sent } = await withSelectedOwner(answer, answers);
    const result = await page.run('endProcessFlow(selectedOwner())');
    assert.deepEqual({ ...result }, expected);
    assert.deepEqual(page.confirmButtons, ['请求退出', '强制结束']);
    assert.equal(page.confirms[1], 'holder (PID 42) 在 3 秒内没有退出，仍在运行。\n\n强制结束会立即终止它，未保存的数据将无法恢复。是否继续？');
    assert.equal(commands(sent).includes('--ui kill --pid 42'), killSent);
    assert.equal($('msg').textContent, message);
    assert.equal($('msg').className, 'msgline ' + kind);
    assert.equal($('stat').textContent, stat);
  }
});

test('end process: a refusal or a failed forced end shows why', async () => {
  const refused = '拒绝结束系统关键进程（PID 0/4）';
  const stuck = '进程 PID 42 已收到结束信号，但在 3 秒内仍未退出（可能已暂停、被冻结或处于不可中断的等待中）';
  const cases = [
    [cmd => reply({ ok: false, pid: 42, outcome: 'refused', steps: [], endedBy: '', message: refused }),
      '请求退出失败：' + refused, '请求退出失败'],
    [cmd => cmd.startsWith('end ') ? STILL_RUNNING : reply({ ok: false, pid: 42, message: stuck }),
      '结束进程失败：' + stuck, '结束进程失败'],
  ];
  for (const [answer, message, stat] of cases) {
    const { $ } = await withSelectedOwner(cmd => /^(end|kill) /.test(cmd) ? answer(cmd) : undefined, [true, true]);
    $('kill').dispatch('click');
    await settle();
    assert.equal($('msg').textContent, message);
    assert.equal($('msg').className, 'msgline err');
    assert.equal($('stat').textContent, stat);
  }
});

test('try to close: no windows warns, a protected process fails', async () => {
  const cases = [
    [{ ok: true, pid: 42, windows: 0, message: '' }, '未找到可关闭的顶层窗口。如果该进程是服务或后台程序，请改用“结束进程”。', 'warn', '未找到可关闭的窗口'],
    [{ ok: false, pid: 42, windows: -1, message: '该进程受系统保护，无法发送关闭请求。' }, '尝试关闭失败：该进程受系统保护，无法发送关闭请求。', 'err', '尝试关闭失败'],
    [{ ok: true, pid: 42, windows: 2 }, '已向 2 个窗口发送关闭请求，请稍后重新查询', 'ok', '已发送关闭请求'],
  ];
  for (const [answer, message, kind, stat] of cases) {
    const { $, sent } = await withSelectedOwner(cmd => cmd.startsWith('close ') ? reply(answer) : undefined, [true]);
    $('closeApp').dispatch('click');
    await settle();
    assert.ok(commands(sent).includes('--ui close --pid 42'));
    assert.equal($('msg').textContent, message);
    assert.equal($('msg').className, 'msgline ' + kind);
    assert.equal($('stat').textContent, stat);
  }
});

test('open location uses exe, else file, quoted', async () => {
  const { $, page, sent } = await withSelectedOwner(cmd => cmd.startsWith('reveal ') ? reply({ ok: true, path: '' }) : undefined, []);
  page.run('owners[0].exe = ""; owners[0].file = "/tmp/a \\"b\\""');
  $('open').dispatch('click');
  await settle();
  assert.equal(commands(sent).at(-1), '--ui reveal --path "/tmp/a \\"b\\""');
  assert.equal($('msg').textContent, '已打开位置：/tmp/a "b"');
});

test('copy puts the service table on the clipboard; a failed write is reported', async () => {
  const table = '对象路径\t进程名\n/tmp/held\tholder\n';
  const { $, host, clipboard } = await withSelectedOwner(cmd => cmd === 'copytext' ? reply({ ok: true, text: table }) : undefined, []);
  $('copy').dispatch('click');
  await settle();
  assert.deepEqual(clipboard, [table]);
  assert.equal($('msg').textContent, '已复制结果到剪贴板');

  host.clipboardWrite = () => Promise.resolve({ type: 'clipboard', ok: false, text: '' });
  $('copy').dispatch('click');
  await settle();
  assert.equal($('msg').textContent, '复制失败');
  assert.equal($('stat').textContent, '复制失败');
});

test('close preparation stores both settings, then reports ready once', async () => {
  for (const failing of [false, true]) {
    let answers = [];
    const h = standardHost(cmd => {
      if (!cmd.startsWith('config set')) return undefined;
      return new Promise(resolve => answers.push(() => resolve(reply(failing && cmd.includes('Include')
        ? { ok: false, message: 'x' } : { ok: true }))));
    });
    const posted = [];
    const page = loadPage({ host: h.host, posted });
    await settle();
    page.$('handles').checked = true;
    page.$('timeout').value = '70';
    page.window.__toolPrepareClose();
    assert.deepEqual(commands(h.sent).slice(-2), ['--ui config set IncludeHandles 1', '--ui config set HandleTimeoutMs 500']);
    answers[0]();
    await settle();
    assert.deepEqual(posted, failing ? ['close-ready'] : [], 'a failure reports at once');
    answers[1]();
    await settle();
    assert.deepEqual(posted, ['close-ready']);
  }
});

test('without the host the page stays quiet and answers commands itself', async () => {
  const page = loadPage({ host: undefined });
  await settle();
  assert.equal(page.$('stat').textContent, '', 'the static text of the document stands');
  const r = await page.run('ui("state")');
  assert.equal(JSON.parse(r.out).message, '仅宿主环境可用');
  page.window.__toolPrepareClose();
});

// The bridge sets window.__toolLaunchPaths, then fires the launch event.
function launch(page, host, paths) {
  page.window.__toolLaunchPaths = paths;
  host.launch('');
}

test('launch paths are queried once start-up is done; a hand-over during a query queries after it', async () => {
  let finishFirst = null;
  const h = standardHost(cmd => {
    if (!cmd.startsWith('query ')) return undefined;
    if (finishFirst === null) return new Promise(resolve => { finishFirst = () => resolve(reply({ ok: true, owners: [OWNER] })); });
    return reply({ ok: true, owners: [] });
  });
  const page = loadPage({ host: h.host });
  launch(page, h.host, ['/tmp/held', '']);  // the first frame's launch, before start-up has finished
  await settle();
  assert.deepEqual(commands(h.sent), ['--ui config get', '--ui drives', '--ui query --paths "/tmp/held" --handles 0 --timeout 8000']);
  assert.equal(page.$('paths').value, '/tmp/held');

  launch(page, h.host, ['/mnt/usb', '/tmp/held']);  // a second start while the query runs
  await settle();
  assert.equal(commands(h.sent).filter(c => c.startsWith('--ui query')).length, 1, 'waits for the running query');
  assert.equal(page.$('paths').value, '/tmp/held; /mnt/usb');
  finishFirst();
  await settle();
  await settle();
  assert.equal(commands(h.sent).at(-1), '--ui query --paths "/tmp/held; /mnt/usb" --handles 1 --timeout 8000',
    'the volume root turned the handle view on');

  launch(page, h.host, []);  // a start without paths changes nothing
  await settle();
  assert.equal(commands(h.sent).filter(c => c.startsWith('--ui query')).length, 2);
});

test('the close confirmation says what a close request can reach on this desktop', async () => {
  const cases = [
    [{ ok: true, x11: true, wayland: false }, /^将向 holder \(PID 42\) 的顶层窗口发送关闭请求，请求程序自行退出。\n\n/],
    [{ ok: true, x11: true, wayland: true }, /^将向 holder \(PID 42\) 的 X11 顶层窗口发送关闭请求.*（Wayland 原生窗口收不到此请求）/],
    [{ ok: true, x11: false, wayland: true }, /^无法连接 X11 显示：关闭请求无法送达 holder \(PID 42\) 的窗口.*请改用“结束进程”/s],
    [{ ok: false, message: '未知子命令' }, /^将向 holder \(PID 42\) 的顶层窗口发送关闭请求/],
  ];
  for (const [desktop, expected] of cases) {
    const { page, $, sent } = await withSelectedOwner(cmd => cmd === 'desktop' ? reply(desktop) : undefined, [false]);
    $('closeApp').dispatch('click');
    await settle();
    assert.match(page.confirms[0], expected, JSON.stringify(desktop));
    assert.doesNotMatch(page.confirms[0], /WM_CLOSE/);
    assert.ok(!commands(sent).some(c => c.startsWith('--ui close')), 'declined: nothing sent');
  }
});
