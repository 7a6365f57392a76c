// The page in English: the host names the language at start; the page's
// own texts, the labels of the records and the human texts of the --ui
// replies (which stay Chinese) are shown in English, values carried over.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, loadPure, reply, scriptedHost, settle } from './page_script.mjs';

const OWNER = { file: '/tmp/held', pid: 42, name: 'holder', exe: '/usr/bin/holder', appType: '控制台应用', restartable: false,
  startTime: '', source: 'RM+句柄', handleType: 'File', access: '读|写', handles: 1, service: '' };

async function englishPage(more = () => undefined, confirmAnswers = []) {
  const h = scriptedHost(cmd => {
    const custom = more(cmd);
    if (custom !== undefined) return custom;
    if (cmd === 'config get') return reply({ ok: true, IncludeHandles: 0, HandleTimeoutMs: 8000 });
    if (cmd === 'drives') return reply({ ok: true, drives: [{ root: '/mnt/usb', type: '可移动' }] });
    return reply({ ok: false, message: '未知子命令' });
  });
  const page = loadPage({ host: h.host, confirmAnswers, language: 'en' });
  await settle();
  return { ...h, page, $: page.$ };
}

test('english: greeting, table cells, query outcome with a reply failure', async () => {
  const { $ } = await englishPage(cmd => cmd.startsWith('query ')
    ? reply({ ok: true, owners: [OWNER], stats: { rmMs: 3, handleMs: 4, uninspected: 2 },
      failures: [{ path: '/gone', code: 2, message: '路径不存在：/gone（错误 2）' }] })
    : undefined);
  assert.equal($('msg').textContent, 'Drop files, directories or volumes here, or add them with "File…/Directory…/Volume…", then query');
  assert.equal($('stat').textContent, 'Ready');

  $('paths').value = '/tmp/held';
  $('query').dispatch('click');
  assert.match($('empty').textContent, /^Querying… \d+\.\d s · starting$/);
  await settle();
  const cells = $('rows').children[0].children.map(td => td.textContent);
  assert.deepEqual(cells, ['/tmp/held', 'holder', '42', '', 'Terminal app', 'no', 'unknown', 'File / read|write',
    'File view + descriptors', '/us…/holder']);
  assert.equal($('sum').textContent, '1 records');
  // The path keeps the Chinese brackets it really has.
  assert.equal($('msg').textContent, 'Query done: 1 records, file view 3 ms / descriptors 4 ms; ' +
    '2 processes could not be inspected (permissions or resources); the result may be incomplete; No such path: /gone（错误 2）');
  assert.equal($('stat').textContent, 'Done · 1 records');
});

test('english: confirmations name the owner; reply messages are translated, unknown ones kept', async () => {
  const answers = { kill: { ok: false, pid: 42, message: '进程 PID 42 已收到结束信号，但在 3 秒内仍未退出（可能已暂停、被冻结或处于不可中断的等待中）' } };
  const { $, page } = await englishPage(cmd => {
    if (cmd.startsWith('query ')) return reply({ ok: true, owners: [OWNER], stats: {} });
    if (cmd.startsWith('end ')) {
      return reply({ ok: false, pid: 42, outcome: 'stillRunning', message: '进程 PID 42 收到 SIGTERM 后 3000 ms 内未退出，仍在运行' });
    }
    if (cmd.startsWith('kill ')) return reply(answers.kill);
    if (cmd.startsWith('close ')) return reply({ ok: true, pid: 42, windows: 2, message: '已向 2 个窗口发送关闭请求，请稍后重新查询' });
    return undefined;
  }, [true, true, true, true, true, true, true]);
  $('paths').value = '/tmp/held';
  $('query').dispatch('click');
  await settle();
  $('rows').children[0].dispatch('click');
  assert.equal($('msg').textContent, 'Selected: holder (PID 42) · /usr/bin/holder');

  $('kill').dispatch('click');
  await settle();
  assert.match(page.confirms[0], /^End holder \(PID 42\)\?\n\nThe program is first asked to quit \(SIGTERM\)/);
  assert.equal(page.confirms[1], 'holder (PID 42) did not exit within 3 seconds and is still running.\n\n' +
    'Forcing it ends it at once; unsaved data cannot be recovered. Continue?');
  assert.equal($('msg').textContent, 'Could not end the process: Process PID 42 got the signal to end but had not exited ' +
    'after 3 seconds (it may be stopped, frozen or in an uninterruptible wait)');

  $('closeApp').dispatch('click');
  await settle();
  assert.match(page.confirms[2], /^A close request will be sent to holder \(PID 42\)'s top-level windows/);
  assert.equal($('msg').textContent, 'Close request sent to 2 windows; query again in a moment');

  answers.kill = { ok: false, pid: 42, message: '某个未登记的说明' };
  $('kill').dispatch('click');
  await settle();
  assert.equal($('msg').textContent, 'Could not end the process: 某个未登记的说明');
});

test('english and chinese helpers: tr fills values; reply texts only translate in english', () => {
  const en = loadPure({ language: 'en' });
  const zh = loadPure();
  assert.equal(en.run("tr('共 %d 条', 7)"), '7 records');
  assert.equal(zh.run("tr('共 %d 条', 7)"), '共 7 条');
  assert.equal(en.run("trReply('无法访问路径（权限不足，错误 5）：/a）：b')"), 'Cannot access the path (permission denied, error 5): /a）：b');
  assert.equal(zh.run("trReply('无法访问路径（权限不足，错误 5）：/a）：b')"), '无法访问路径（权限不足，错误 5）：/a）：b');
  assert.equal(en.run("trReply('holder')"), 'holder');
  assert.equal(en.run("trReply('结束进程失败（错误 x）')"), '结束进程失败（错误 x）', 'a number directive takes digits only');
});
