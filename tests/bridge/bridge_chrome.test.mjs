// Window chrome, panels and dialogs of the bridge over a stand-in document.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createWindow, settle } from './fake_window.mjs';

function titleBar() {
  return ['header', { class: 'tb', id: 'tb' },
    ['img', { class: 'logo', src: 'data:image/png;base64,AAAA' }],
    ['span', { class: 'title' }, '文件占用查询'],
    ['span', { class: 'spacer' }],
    ['button', { class: 'wb', 'data-act': 'min' }],
    ['button', { class: 'wb', 'data-act': 'max' }],
    ['button', { class: 'wb close', 'data-act': 'close' }]];
}

function page(...extra) {
  return ['body', {}, titleBar(),
    ['main', { class: 'tool-main' }, ['label', { id: 'lbl' }, 'x']],
    ['footer', {}, ['span', {}, '就绪'], ['span', {}, 'v1.0'], ['span', {}, 'v2.3.4'], ['span', {}, 'r5']],
    ...extra];
}

// A page that binds its own drag, as the lock query page does.
function withPageDrag(env) {
  const drags = [];
  env.doc.getElementById('tb').addEventListener('mousedown', () => drags.push(env.now()));
  return drags;
}

test('two quick close presses on the title bar maximise once and skip the second drag', () => {
  const env = createWindow();
  env.load(page());
  const drags = withPageDrag(env);
  const spacer = env.doc.querySelector('.spacer');
  env.sent.length = 0;

  env.press(spacer, { x: 100, y: 20 });
  env.advance(400);
  env.press(spacer, { x: 103, y: 17 });
  assert.deepEqual(env.strings(), ['max']);
  assert.equal(drags.length, 1, 'the second press never reaches the page');

  env.advance(5000);
  env.sent.length = 0;
  env.press(spacer, { x: 100, y: 20 });
  env.advance(600);
  env.press(spacer, { x: 100, y: 20 });
  assert.deepEqual(env.strings(), [], '600 ms apart: two single presses');
  assert.equal(drags.length, 3);

  const cases = [
    { why: 'too far apart', second: { x: 106, y: 20 } },
    { why: 'right button', second: { x: 100, y: 20, button: 2 } },
  ];
  for (const c of cases) {
    env.advance(5000);
    env.sent.length = 0;
    env.press(spacer, { x: 100, y: 20 });
    env.advance(100);
    env.press(spacer, c.second);
    assert.deepEqual(env.strings(), [], c.why);
  }

  // A press on a window button between the two forgets the first.
  env.advance(5000);
  env.sent.length = 0;
  env.press(spacer, { x: 100, y: 20 });
  env.press(env.doc.querySelector('.wb'), { x: 100, y: 20 });
  env.press(spacer, { x: 100, y: 20 });
  assert.deepEqual(env.strings(), []);
});

test('__bindToolWindow binds drag and window buttons once', () => {
  const env = createWindow();
  env.load(page());
  env.win.__bindToolWindow({ buttons: true });
  env.win.__bindToolWindow({ buttons: true });
  env.sent.length = 0;

  env.press(env.doc.querySelector('.title'), { x: 50, y: 10 });
  env.press(env.doc.querySelector('.wb[data-act="min"]'), { x: 400, y: 10 });
  env.doc.querySelector('.wb[data-act="min"]').click();
  env.doc.querySelector('.wb[data-act="max"]').click();
  env.doc.querySelector('.wb.close').click();
  env.doc.querySelector('.theme-toggle').click();
  assert.deepEqual(env.strings(), ['drag', 'min', 'max', 'close', '__theme:light']);
});

test('the theme button sits before minimise and switches, stores and tells the host', () => {
  const env = createWindow({ exeName: 'quarrow' });
  env.load(page());
  const buttons = env.doc.querySelector('.tb').children.filter(e => e.tagName === 'BUTTON');
  assert.deepEqual(buttons.map(b => b.className), [
    'toolui-settings-toggle', 'toolui-about-toggle', 'theme-toggle', 'wb', 'wb', 'wb close']);
  const toggle = env.doc.querySelector('.theme-toggle');
  assert.equal(toggle.getAttribute('data-act'), 'theme');
  assert.equal(toggle.getAttribute('aria-label'), '切换浅色模式');

  env.sent.length = 0;
  toggle.click();
  assert.equal(env.doc.documentElement.getAttribute('data-theme'), 'light');
  assert.equal(env.storage.getItem('toolTheme:quarrow'), 'light');
  assert.deepEqual(env.strings(), ['__theme:light']);
  assert.equal(toggle.getAttribute('aria-label'), '切换深色模式');

  const brand = env.doc.querySelector('.tb .title-wrap .title-brand');
  assert.ok(brand, 'the brand follows the title');
  assert.equal(env.doc.querySelector('.title-wrap').children[0].className, 'title');
});

test('a page with its own panels keeps only the theme button', () => {
  const env = createWindow();
  env.load(page(['div', { id: 'settingsMask' }], ['div', { id: 'aboutMask' }]));
  assert.ok(env.doc.querySelector('.theme-toggle'));
  for (const sel of ['.title-brand', '.toolui-settings-toggle', '.toolui-about-toggle', '#tooluiSettingsMask',
    '.toolui-spotlight']) {
    assert.equal(env.doc.querySelector(sel), null, sel);
  }
});

test('opening a panel colours the host border; closing resets it 180 ms later', async () => {
  const env = createWindow();
  env.load(page());
  env.doc.body.computed.backgroundColor = 'rgb(20, 21, 24)';
  const settingsMask = env.doc.getElementById('tooluiSettingsMask');
  settingsMask.computed.backgroundColor = 'rgba(0, 0, 0, 0.5)';
  env.doc.getElementById('tooluiAboutMask').computed.backgroundColor = 'rgba(255, 255, 255, 0.25)';
  env.sent.length = 0;

  env.doc.querySelector('.toolui-settings-toggle').click();
  assert.equal(settingsMask.hidden, false);
  assert.deepEqual(env.strings(), ['__border:0a0b0c']);

  env.sent.length = 0;
  env.doc.querySelector('.toolui-about-toggle').click();
  assert.equal(settingsMask.hidden, true, 'opening one panel closes the other at once');
  assert.equal(env.strings().at(-1), '__border:4f5052');

  env.sent.length = 0;
  env.key('Escape');
  env.advance(179);
  assert.deepEqual(env.strings(), []);
  env.advance(1);
  assert.deepEqual(env.strings(), ['__border:reset']);
  assert.equal(env.doc.getElementById('tooluiAboutMask').hidden, true);
  await settle();
});

test('settings panel saves text size, colour and motion under the tool key', () => {
  const env = createWindow({ exeName: 'quarrow' });
  env.load(page());
  env.doc.querySelector('.toolui-settings-toggle').click();
  env.doc.querySelector('.toolui-seg-btn[data-size="largest"]').click();
  assert.equal(env.doc.documentElement.getAttribute('data-tool-text'), 'largest');

  const colour = env.doc.querySelector('.toolui-colour-input');
  colour.value = '#AABBCC';
  env.dispatch(colour, env.event('input', { bubbles: true }));
  const main = env.doc.querySelector('main');
  assert.equal(main.style.getPropertyValue('--text'), '#aabbcc');
  assert.equal(env.doc.querySelector('.tb').style.getPropertyValue('--text'), '', 'the title bar keeps its colours');

  const motion = env.doc.querySelectorAll('.toolui-switch')[0];
  motion.click();
  assert.equal(env.doc.documentElement.getAttribute('data-tool-motion'), 'off');

  const stored = JSON.parse(env.storage.getItem('toolUi:quarrow'));
  assert.equal(stored.textSize, 'largest');
  assert.equal(stored.textColorDark, '#aabbcc');
  assert.equal(stored.textColorLight, '');
  assert.equal(stored.motion, false);

  // The colour belongs to the dark theme only.
  env.doc.querySelector('.theme-toggle').click();
  assert.equal(main.style.getPropertyValue('--text'), '');
  env.doc.querySelector('.theme-toggle').click();
  assert.equal(main.style.getPropertyValue('--text'), '#aabbcc');
  env.doc.querySelector('.toolui-row-control .toolui-btn').click();
  assert.equal(main.style.getPropertyValue('--text'), '');
});

test('window switches follow the host and send both flags', async () => {
  const env = createWindow();
  env.load(page());
  const boot = env.requests().find(r => r.type === 'winpref');
  env.hostSends({ type: 'action', id: boot.id, ok: true, saveSize: false, savePos: true });
  await settle();
  env.doc.querySelector('.toolui-settings-toggle').click();
  const reads = env.requests().filter(r => r.type === 'winpref');
  assert.equal(reads.length, 2, 'read at boot and again when the panel opens');
  const open = reads.at(-1);
  env.doc.querySelector('.toolui-close').click();
  env.doc.querySelector('.toolui-settings-toggle').click();
  assert.equal(env.requests().filter(r => r.type === 'winpref').length, 2, 'one read at a time');
  env.hostSends({ type: 'action', id: open.id, ok: false });
  await settle();
  const [, sizeSwitch, posSwitch] = env.doc.querySelectorAll('.toolui-switch');
  assert.equal(sizeSwitch.getAttribute('aria-checked'), 'false', 'a reply with ok false is ignored');
  assert.equal(posSwitch.getAttribute('aria-checked'), 'true');

  env.sent.length = 0;
  posSwitch.click();
  assert.deepEqual(env.requests().map(r => [r.op, r.saveSize, r.savePos]), [['set', false, false]]);
});

test('the about panel shows the page\'s name, identifier, version and description', () => {
  const env = createWindow({
    setup(win, doc) {
      doc.title = '文件占用查询';
      const meta = (name, content) => {
        const m = doc.createElement('meta');
        m.setAttribute('name', name);
        m.setAttribute('content', content);
        doc.head.appendChild(m);
      };
      meta('tool-cli', 'Quarrow.exe');
      meta('tool-desc', '查询文件/目录被哪个进程占用，并尝试解锁。');
    },
  });
  env.load(page());
  const about = env.doc.getElementById('tooluiAboutMask');
  const textOf = sel => about.querySelector(sel).textContent;
  assert.equal(textOf('.toolui-about-name'), '文件占用查询');
  assert.equal(textOf('.toolui-about-id'), 'Quarrow');
  assert.equal(textOf('.toolui-about-version'), 'v2.3.4', 'the last footer span that looks like a version');
  assert.equal(textOf('.toolui-about-desc'), '查询文件/目录被哪个进程占用，并尝试解锁。');
  assert.equal(about.querySelector('.toolui-about-icon').getAttribute('src'), 'data:image/png;base64,AAAA');
});

test('dialogs resolve with the values the host sends back', async () => {
  const env = createWindow();
  env.load(page());
  const layer = () => env.win.__uiLayer;

  const confirmed = env.win.uiConfirm('继续？', '确认', '结束');
  await settle();
  assert.equal(layer().hidden, false);
  assert.equal(layer().querySelector('.ui-ok').textContent, '结束');
  assert.equal(env.doc.activeElement, layer().querySelector('.ui-ok'));
  layer().querySelector('.ui-ok').click();
  assert.equal(await confirmed, true);
  assert.equal(layer().hidden, true);

  const declined = env.win.uiConfirm('继续？');
  await settle();
  assert.equal(layer().querySelector('.ui-title').hidden, true, 'no title, no title line');
  env.key('Escape');
  assert.equal(await declined, false);

  const backdrop = env.win.uiConfirm('继续？');
  await settle();
  env.press(layer());
  assert.equal(await backdrop, false);

  const typed = env.win.uiPrompt('名称', 'abc', '重命名');
  await settle();
  const input = layer().querySelector('.ui-input');
  assert.equal(env.doc.activeElement, input);
  input.value = 'new name';
  env.key('Enter');
  assert.equal(await typed, 'new name');

  const cancelled = env.win.uiPrompt('名称', 'abc');
  await settle();
  layer().querySelector('.ui-cancel').click();
  assert.equal(await cancelled, null);

  const alerted = env.win.uiAlert('完成');
  await settle();
  assert.equal(layer().querySelector('.ui-cancel').hidden, true);
  env.key('Enter');
  assert.equal(await alerted, undefined);

  // A second dialog waits for the first.
  const one = env.win.uiConfirm('一');
  const two = env.win.uiConfirm('二');
  await settle();
  assert.equal(layer().querySelector('.ui-text').textContent, '一');
  env.key('Escape');
  assert.equal(await one, false);
  await settle();
  assert.equal(layer().querySelector('.ui-text').textContent, '二');
  layer().querySelector('.ui-ok').click();
  assert.equal(await two, true);
});

test('dropped files go to the host with their File objects', () => {
  const env = createWindow({ withAdditionalObjects: true });
  env.load(page());
  const files = [{ name: 'a.txt' }];
  files.item = i => files[i];
  const over = env.event('dragover', { bubbles: true, dataTransfer: { types: ['Files'], files, dropEffect: 'none' } });
  env.dispatch(env.doc.body, over);
  assert.equal(over.defaultPrevented, true);
  assert.equal(over.dataTransfer.dropEffect, 'copy');

  env.sent.length = 0;
  const drop = env.event('drop', { bubbles: true, dataTransfer: { types: ['Files'], files } });
  env.dispatch(env.doc.querySelector('main'), drop);
  assert.equal(drop.defaultPrevented, true);
  assert.equal(env.sent.length, 1);
  assert.equal(env.sent[0].message.type, 'dropFiles');
  assert.equal(env.sent[0].objects, files);

  const text = env.event('drop', { bubbles: true, dataTransfer: { types: ['text/plain'], files: [] } });
  env.dispatch(env.doc.body, text);
  assert.equal(text.defaultPrevented, false, 'drops without files are left to the page');
});
